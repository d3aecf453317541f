/*
 * Turns the byte stream of one resource file into resources with a state machine that keeps its
 * place between calls of Receive. The header sets everything up: sections are checked, matched
 * against the language and, where they apply, given a handle from their resolver or from the old
 * list on a reload. Bodies then follow in file order, either passed over or split into a
 * relocation table, held until the section is complete, and data, sent on to the resolver. The
 * handles and marks decide later what Done reports and what Cancelled releases or abandons. Both
 * end by deleting the loader.
 */
#include "core/resources/section_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/ptr32.h"
#include "core/resources/section_resolver.h"
#include "platform/pc/fatal_error.h"

namespace {

constexpr uint32_t kRelocationSize = sizeof(SectionRelocation);

uint32_t Smaller(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The relocation table and the data.
uint64_t BodySize(const SectionHeader& header) {
    return uint64_t(header.size) + uint64_t(kRelocationSize) * SECTION_RelocationCount(header);
}

// The mark lives in the loader's copy of the headers. A marked section with a handle has a
// resource that this load does not fill; one without a handle does not apply.
bool IsMarked(const SectionHeader& header) {
    return (header.flags & kSectionSkipMark) != 0;
}

void SetMark(SectionHeader* header, bool marked) {
    header->flags = uint8_t(marked ? header->flags | kSectionSkipMark : header->flags & ~kSectionSkipMark);
}

// Roles of the sections of a reload.
enum ReloadRole : uint8_t {
    ROLE_NONE,         // applies in neither language
    ROLE_KEPT,         // applies in both: keeps its resource
    ROLE_REMEMBERED,   // old language only, waiting for its replacement
    ROLE_NEW,          // new language only
    ROLE_REPLACEMENT,  // new language only, streamed into a remembered resource
};

}  // namespace

SectionLoader::SectionLoader(SectionFile* file, SectionLoadCallback callback, uint32_t user1, uint32_t user2,
                             void** out)
    : m_file(file),
      m_name(file->name),
      m_reload(false),
      m_callback(callback),
      m_user1(user1),
      m_user2(user2),
      m_out(out) {
}

SectionLoader::SectionLoader(SectionFile* file, SectionResourceList* oldResources, uint32_t oldMask)
    : m_file(file), m_name(file->name), m_reload(true), m_oldResources(oldResources), m_oldMask(oldMask) {
}

// Neither resource list is freed here. Done passes the new list to the file or Cancelled frees it,
// and the old one goes in SetUpReload or Cancelled.
SectionLoader::~SectionLoader() {
    FreeRelocations();
    delete[] m_headers;
    delete[] m_handles;
}

void SectionLoader::Detach() {
    m_detached = true;
    m_file = nullptr;
    m_name = nullptr;
    m_callback = nullptr;
    m_out = nullptr;
}

void SectionLoader::Begin(FileRequest*, uint32_t size) {
    m_fileSize = size;
}

// Returns how many bytes from position on are dealt with. That is less than length when a resolver
// takes only part of its data, and more when a skip reaches beyond this piece; the next call must
// start at position plus the result, as the state has moved on by just that much.
uint32_t SectionLoader::Receive(const void* data, uint32_t length, uint32_t position) {
    if (length == 0) return 0;
    // Passing over everything left makes the reader finish at its next step.
    if (m_detached) return m_fileSize > position ? m_fileSize - position : length;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t used = 0;
    for (;;) {
        const uint32_t atHand = length - used;
        switch (m_state) {
            case STATE_HEADER:
                used += ReadHeader(bytes, length);
                m_current = 0;
                m_state = STATE_SKIP;
                break;
            case STATE_SKIP: {
                uint64_t skip = 0;
                // A run of marked sections becomes one skip, and the state moves on before the
                // return because the skipped bytes count as used. With 3 sections, a first piece
                // of 268 bytes and marks on bodies of 300 and 500, the header uses 68, 200 are at
                // hand and the result is 868, where section 2 starts.
                while (m_current < m_sectionCount && IsMarked(m_headers[m_current])) {
                    skip += BodySize(m_headers[m_current]);
                    ++m_current;
                }
                m_state = m_current < m_sectionCount ? STATE_RELOC_COUNT : STATE_FILE_DONE;
                // Every body was checked to lie within the file, so the skip
                // fits what is left of it.
                if (skip > atHand) return used + uint32_t(skip);
                used += uint32_t(skip);
                break;
            }
            case STATE_RELOC_COUNT: {
                const uint32_t count = SECTION_RelocationCount(m_headers[m_current]);
                m_relocationsExpected = count * kRelocationSize;
                m_relocationsWritten = 0;
                if (count) {
                    m_relocations = new uint8_t[4 + m_relocationsExpected];
                    memcpy(m_relocations, &count, 4);
                }
                m_state = STATE_RELOCATIONS;
                break;
            }
            case STATE_RELOCATIONS: {
                const uint32_t n = Smaller(m_relocationsExpected - m_relocationsWritten, atHand);
                if (n) {
                    memcpy(m_relocations + 4 + m_relocationsWritten, bytes + used, n);
                    m_relocationsWritten += n;
                    used += n;
                }
                if (m_relocationsWritten < m_relocationsExpected) return used;
                m_dataExpected = m_headers[m_current].size;
                if (m_dataExpected == 0) {
                    // Complete at once: nothing to patch, no Loaded.
                    FreeRelocations();
                    NextSection();
                } else {
                    m_state = STATE_DATA;
                }
                break;
            }
            case STATE_DATA: {
                if (atHand == 0) return used;
                const SectionHeader& header = m_headers[m_current];
                const uint32_t n = Smaller(m_dataExpected, atHand);
                // What is still expected gives the offset: with 60 of 100 bytes to come, the
                // resolver is told 40. Its answer is capped at n, since a larger one could make
                // m_dataExpected wrap below zero.
                const uint32_t taken = Smaller(
                    ResolverOf(m_current)->Receive(m_handles[m_current], bytes + used, n, header.size - m_dataExpected),
                    n);
                used += taken;
                m_dataExpected -= taken;
                // A resolver that took less than it was offered ends the call, so the rest can be
                // offered again later; asking again at once would spin if it took nothing.
                if (m_dataExpected == 0)
                    CompleteSection();
                else if (taken < n)
                    return used;
                break;
            }
            case STATE_FILE_DONE:
                // Bytes behind the last section belong to none.
                return length;
        }
    }
}

uint32_t SectionLoader::ReadHeader(const uint8_t* bytes, uint32_t length) {
    if (m_fileSize < sizeof(SectionFileHead))
        PC_FatalError("%s is truncated: %u bytes cannot hold its header\n", m_name, m_fileSize);
    SectionFileHead head;
    memcpy(&head, bytes, sizeof head);
    if (head.version != kSectionFileVersion)
        PC_FatalError("Wrong mkloadob version data %x, code %x\nrebuild needed\n", head.version, kSectionFileVersion);
    // In 32 bits, a count of 0x40000000 would wrap to a header of just 8 bytes and pass the checks
    // below; in 64 bits it fails. Three sections need 8 + 3 * 20 = 68.
    const uint64_t headerBytes = sizeof(SectionFileHead) + uint64_t(sizeof(SectionHeader)) * head.sectionCount;
    if (headerBytes > m_fileSize)
        PC_FatalError("%s is truncated: a header of %u sections needs %llu bytes, the file holds %u\n", m_name,
                      head.sectionCount, static_cast<unsigned long long>(headerBytes), m_fileSize);
    if (headerBytes > length)
        PC_FatalError("%s: a header of %u sections does not arrive in the first read of %u bytes\n", m_name,
                      head.sectionCount, length);
    m_sectionCount = head.sectionCount;
    m_headers = new SectionHeader[m_sectionCount];
    memcpy(m_headers, bytes + sizeof head, sizeof(SectionHeader) * m_sectionCount);
    CheckSections(uint32_t(headerBytes));
    m_handles = new uint32_t[m_sectionCount];
    // Set before any resource is begun, because DataOf and Cancelled take this value to mean that
    // the section holds nothing.
    for (uint32_t k = 0; k < m_sectionCount; ++k) m_handles[k] = kSectionNoHandle;
    const uint32_t languageMask = FILE_GetFileSystem()->GetLanguageMask();
    if (m_reload) {
        SetUpReload(languageMask);
    } else {
        SetUpResources(languageMask);
        if (m_out) *m_out = m_sectionCount ? DataOf(0) : nullptr;
    }
    return uint32_t(headerBytes);
}

// Before anything is begun: every section can be loaded and lies within the
// file, so the body can be streamed and skipped without further checks.
void SectionLoader::CheckSections(uint32_t headerBytes) const {
    // Bodies lie end to end, so one running sum gives each section's end: after a header of 68
    // bytes, bodies of 300, 500 and 132 end at 368, 868 and 1000, and the file needs at least 1000
    // bytes.
    uint64_t end = headerBytes;
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        const SectionHeader& header = m_headers[k];
        if (!SECTION_GetResolver(header.type))
            PC_FatalError("%s: section %u has type %u, which no resolver loads\n", m_name, k, header.type);
        end += BodySize(header);
        if (end > m_fileSize)
            PC_FatalError("%s is truncated: section %u ends at byte %llu, the file holds %u\n", m_name, k,
                          static_cast<unsigned long long>(end), m_fileSize);
    }
}

// Two passes, because the list is allocated at its exact length before the resources are begun.
// Entries follow section order, which SetUpReload relies on when it matches them again. The common
// mask takes in sections that do not apply too: masks 3 and 1 give 1, so a later change of the bit
// worth 2 reloads the file.
void SectionLoader::SetUpResources(uint32_t languageMask) {
    uint32_t common = 0xFFFFFFFFu;
    uint32_t count = 0;
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        SectionHeader& header = m_headers[k];
        common &= header.languageMask;
        if (SECTION_Applies(header.languageMask, languageMask))
            ++count;
        else
            SetMark(&header, true);
    }
    m_newResources = SECTION_CreateResourceList(count);
    uint32_t entry = 0;
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        SectionHeader& header = m_headers[k];
        if (!SECTION_Applies(header.languageMask, languageMask)) continue;
        bool alreadyLoaded = false;
        m_handles[k] = ResolverOf(k)->Begin(header.id, header.tag, header.size, &alreadyLoaded);
        // Also clears the bit when the resource is new, so a bit 0 stored in the file has no
        // effect. A resource that was already loaded needs no bytes from this file.
        SetMark(&header, alreadyLoaded);
        m_newResources->entries[entry++] = {m_handles[k], header.type, header.size};
    }
    m_file->commonLanguageMask = common;
}

// Sorts the sections into roles, hands old resources to their replacements and begins what is
// left. Say sections 0, 1 and 2 have masks 3, 1 and 2 and the language goes from 1 to 2: section 0
// is kept, 1 is remembered and 2 is new. If 1 and 2 share id and type and the resolver keeps
// resources until replaced, 2 takes over the handle of 1; otherwise 1 is released and 2 begun. The
// new list holds 0 and 2.
void SectionLoader::SetUpReload(uint32_t languageMask) {
    // The old list holds one entry for each section that applied before, in
    // section order; a file that no longer matches it cannot be reloaded.
    uint32_t* oldHandles = new uint32_t[m_sectionCount];
    uint8_t* roles = new uint8_t[m_sectionCount];
    uint32_t common = 0xFFFFFFFFu;
    uint32_t oldEntry = 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        const SectionHeader& header = m_headers[k];
        common &= header.languageMask;
        const bool before = SECTION_Applies(header.languageMask, m_oldMask);
        const bool now = SECTION_Applies(header.languageMask, languageMask);
        oldHandles[k] = kSectionNoHandle;
        if (before) {
            const bool matches = m_oldResources && oldEntry < m_oldResources->count &&
                                 m_oldResources->entries[oldEntry].type == header.type;
            if (!matches)
                PC_FatalError("%s changed while it was loaded: section %u does not match the resources it had\n",
                              m_name, k);
            oldHandles[k] = m_oldResources->entries[oldEntry++].handle;
        }
        if (now) ++count;
        roles[k] = before && now ? ROLE_KEPT : before ? ROLE_REMEMBERED : now ? ROLE_NEW : ROLE_NONE;
    }
    if (m_oldResources && oldEntry != m_oldResources->count)
        PC_FatalError("%s changed while it was loaded: it had %u resources, %u of its sections applied\n", m_name,
                      m_oldResources->count, oldEntry);

    auto release = [&](uint32_t k) {
        if (m_headers[k].type != SECTIONTYPE_EMPTY && oldHandles[k] != kSectionNoHandle)
            ResolverOf(k)->Release(oldHandles[k]);
    };
    // Kept resources are passed over; old ones go unless they wait for their
    // replacement.
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        // A new section stays unmarked when it becomes a replacement below, so its bytes are
        // streamed into the resource it takes over.
        SetMark(&m_headers[k], roles[k] != ROLE_NEW);
        if (roles[k] == ROLE_KEPT) m_handles[k] = oldHandles[k];
        // Released now and dropped from the roles, so the search below ignores it and a new
        // section of the same id goes through Begin.
        if (roles[k] == ROLE_REMEMBERED && !ResolverOf(k)->KeepsUntilReplaced()) {
            release(k);
            roles[k] = ROLE_NONE;
        }
    }
    for (uint32_t r = 0; r < m_sectionCount; ++r) {
        if (roles[r] != ROLE_REMEMBERED) continue;
        // Old sections that shared one resource hand it over once: a second
        // replacement would stream into the block sized for the first. The
        // use goes, and a new section of the id then finds it loaded.
        bool handedOver = false;
        for (uint32_t j = 0; j < m_sectionCount && !handedOver; ++j)
            handedOver =
                roles[j] == ROLE_REPLACEMENT && m_headers[j].type == m_headers[r].type && m_handles[j] == oldHandles[r];
        uint32_t k = 0;
        while (k < m_sectionCount &&
               !(roles[k] == ROLE_NEW && m_headers[k].id == m_headers[r].id && m_headers[k].type == m_headers[r].type))
            ++k;
        if (k == m_sectionCount || handedOver) {
            release(r);
            continue;
        }
        ResolverOf(k)->Reuse(oldHandles[r], m_headers[k].id, m_headers[k].size);
        m_handles[k] = oldHandles[r];
        roles[k] = ROLE_REPLACEMENT;
    }
    for (uint32_t k = 0; k < m_sectionCount; ++k) {
        if (roles[k] != ROLE_NEW) continue;
        SectionHeader& header = m_headers[k];
        bool alreadyLoaded = false;
        m_handles[k] = ResolverOf(k)->Begin(header.id, header.tag, header.size, &alreadyLoaded);
        SetMark(&header, alreadyLoaded);
    }

    m_newResources = SECTION_CreateResourceList(count);
    uint32_t entry = 0;
    for (uint32_t k = 0; k < m_sectionCount; ++k)
        if (SECTION_Applies(m_headers[k].languageMask, languageMask))
            m_newResources->entries[entry++] = {m_handles[k], m_headers[k].type, m_headers[k].size};
    SECTION_FreeResourceList(m_oldResources);
    m_oldResources = nullptr;
    m_file->commonLanguageMask = common;
    delete[] oldHandles;
    delete[] roles;
}

SectionResolver* SectionLoader::ResolverOf(uint32_t section) const {
    return SECTION_GetResolver(m_headers[section].type);
}

// Sections without a resource (other languages) have no data.
void* SectionLoader::DataOf(uint32_t section) const {
    const uint32_t handle = m_handles[section];
    return handle == kSectionNoHandle ? nullptr : ResolverOf(section)->GetData(handle);
}

void SectionLoader::CompleteSection() {
    const SectionHeader& header = m_headers[m_current];
    // Null for a resolver that keeps no bytes; ApplyRelocation then sees a size of 0 and rejects
    // each relocation of kinds 0 to 3.
    uint8_t* base =
        ResolverOf(m_current)->HoldsSectionBytes() ? static_cast<uint8_t*>(DataOf(m_current)) : nullptr;
    const uint32_t count = SECTION_RelocationCount(header);
    for (uint32_t i = 0; i < count; ++i) {
        SectionRelocation relocation;
        memcpy(&relocation, m_relocations + 4 + i * kRelocationSize, kRelocationSize);
        ApplyRelocation(i, relocation, base);
    }
    // After the patches, so the resolver gets to see the section with its addresses and handles in
    // place.
    ResolverOf(m_current)->Loaded(m_handles[m_current], header);
    FreeRelocations();
    NextSection();
}

void SectionLoader::ApplyRelocation(uint32_t index, const SectionRelocation& relocation, uint8_t* base) const {
    const uint32_t kind = RELOC_Kind(relocation);
    if (kind > RELOC_ID_TO_DATA) return;
    // A section whose resolver keeps no bytes (textures, sound banks) has
    // nothing to patch.
    const uint32_t size = base ? m_headers[m_current].size : 0;
    // Testing size first keeps size - 4 from wrapping. A section of 100 bytes accepts offsets up
    // to 96.
    if (size < 4 || relocation.offset > size - 4)
        BadRelocation(index, "patches the word at offset %u, outside the section's %u bytes", relocation.offset, size);
    const uint32_t target = RELOC_Target(relocation);
    uint32_t word;
    memcpy(&word, base + relocation.offset, 4);
    if (kind == RELOC_SECTION_POINTER) {
        if (target >= m_sectionCount)
            BadRelocation(index, "points into section %u of a file of %u sections", target, m_sectionCount);
        // The word holds an offset: 0x20 into a section at 0x5000 becomes 0x5020. The target may
        // come later in the file, since the header step sets up all sections that apply before a
        // body is read.
        word += PTR32_Address(DataOf(target));
    } else {
        SectionResolver* resolver = SECTION_GetResolver(target);
        if (!resolver) BadRelocation(index, "looks up section type %u, which has no resolver", target);
        if (kind == RELOC_ID_TO_HANDLE) {
            word = resolver->Lookup(word);
        } else if (kind == RELOC_ID_TO_LOW16) {
            // With idHigh 1 and a word of 0xABCD0234 the id is 0x10234; a handle of 0x57 then
            // gives 0xABCD0057, the upper half untouched.
            const uint32_t id = uint32_t(relocation.idHigh) << 16 | (word & 0xFFFFu);
            const uint32_t handle = resolver->Lookup(id);
            if (handle > 0xFFFFu)
                BadRelocation(index, "turns id 0x%X of type %u into 0x%X, which does not fit 16 bits", id, target,
                              handle);
            word = (word & 0xFFFF0000u) | handle;
        } else {
            word = PTR32_Address(resolver->GetData(resolver->Lookup(word)));
        }
    }
    memcpy(base + relocation.offset, &word, 4);
}

void SectionLoader::BadRelocation(uint32_t index, const char* format, ...) const {
    char what[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(what, sizeof what, format, arguments);
    va_end(arguments);
    const SectionHeader& header = m_headers[m_current];
    PC_FatalError("Bad relocation in %s: section %u (type %u, id %u), relocation %u %s\n", m_name, m_current,
                  header.type, header.id, index, what);
}

// Goes by way of the skip state, so marked sections that follow are passed over too.
void SectionLoader::NextSection() {
    ++m_current;
    m_state = m_current < m_sectionCount ? STATE_SKIP : STATE_FILE_DONE;
}

void SectionLoader::FreeRelocations() {
    delete[] m_relocations;
    m_relocations = nullptr;
}

void SectionLoader::Done(FileRequest*) {
    // Only a file too short to hold a header ends without one.
    if (m_state != STATE_FILE_DONE)
        PC_FatalError("%s is truncated: %u bytes cannot hold its header\n", m_name, m_fileSize);
    SectionFile* file = m_file;
    file->resources = m_newResources;
    m_newResources = nullptr;
    // Runs once all sections are complete, and only for those this load filled; marked ones were
    // kept, were already loaded or do not apply.
    for (uint32_t k = 0; k < m_sectionCount; ++k)
        if (!IsMarked(m_headers[k])) ResolverOf(k)->Finished(m_handles[k], m_headers[k]);
    // Cleared before the callback, so SECTION_IsLoaded is true there and SECTION_Unload takes the
    // path for a loaded file instead of cancelling.
    file->request = nullptr;
    file->loader = nullptr;
    m_request->Release();
    // Last, as the callback may unload the file.
    if (!m_reload && m_callback) m_callback(m_sectionCount ? DataOf(0) : nullptr, m_user1, m_user2, file);
    delete this;
}

void SectionLoader::Cancelled(FileRequest*) {
    if (m_headers) {
        FreeRelocations();
        for (uint32_t k = 0; k < m_sectionCount; ++k) {
            if (m_handles[k] == kSectionNoHandle) continue;
            // Sections before the current one are complete and marked ones were not this load's to
            // fill, so their use is released; the rest may be empty or partly filled and are
            // abandoned. With m_current 2 of 4 and section 3 marked, 0, 1 and 3 are released and 2
            // is abandoned, as far as they have handles.
            if (k < m_current || IsMarked(m_headers[k]))
                ResolverOf(k)->Release(m_handles[k]);
            else
                ResolverOf(k)->Abandon(m_handles[k]);
        }
        SECTION_FreeResourceList(m_newResources);
        m_newResources = nullptr;
    } else {
        // A reload that never began: its file goes, and the resources with it.
        SECTION_ReleaseResources(m_oldResources);
        m_oldResources = nullptr;
    }
    m_request->Release();
    if (m_file) {
        m_file->request = nullptr;
        m_file->loader = nullptr;
    }
    delete this;
}
