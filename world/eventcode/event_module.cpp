/*
 * Turns the 32-bit DLL stored in a unit's data into level code that runs as guest code. On load,
 * the module's bytes are copied to level code's heap, relocated there, opened to the guest and
 * asked for their exports, whose addresses are kept in the unit's slot for the per-frame run and
 * the trigger calls. The image stays in file layout, so relative addresses go through the section
 * table before use. The order is fixed: parse, check, relocate, grant, then call. Unloading frees
 * the copy and clears the slot's addresses, and a zero address is what makes the callers skip a
 * unit.
 */
#include "world/eventcode/event_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/memory/heap.h"
#include "core/memory/ptr32.h"
#include "core/resources/section_file.h"
#include "core/resources/section_format.h"
#include "core/resources/section_resolver.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/module_format.h"
#include "world/eventcode/positional_sound_services.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/eventcode/value_fades.h"
#include "world/eventcode/wave_stream.h"
#include "world/game_tracker.h"
#include "world/units/stream_unit.h"

namespace {

constexpr int kPendingCount = 16;

// Values of high-adjust relocations waiting for their low halves.
struct PendingTable {
    // A set flag means that value[p] still waits for its low half; the match clears it so that the
    // place can be used again.
    bool used[kPendingCount];
    uint32_t value[kPendingCount];
};

// Compares length with what is left after offset instead of adding the two, so no sum can wrap.
// With a size of 100, offset 90 takes a length of 10 but not 11.
bool Inside(const ModuleImageInfo& info, uint32_t offset, uint64_t length) {
    return offset <= info.size && length <= info.size - offset;
}

// File offset of length bytes at a relative address; 0 when the address lies
// in no section or the bytes run past the image.
uint32_t Locate(const ModuleImageInfo& info, uint32_t address, uint64_t length) {
    // Zero can stand for failure because the image begins with its DOS header, which is no target
    // of a lookup.
    const uint32_t offset = EVENTMODULE_RvaToFileOffset(info, address);
    return offset && Inside(info, offset, length) ? offset : 0;
}

// Makes no range test of its own; it relies on EVENTMODULE_ParseHeaders having checked that the NT
// headers lie inside the image.
uint32_t NtWord(const ModuleImageInfo& info, uint32_t field) {
    return LE_Get32(info.nt, field);
}

// The value a relocation stores for an address v of the module: the file
// position of what it addresses for an image still in file layout, v itself
// for one relocated before.
uint32_t TranslateValue(const ModuleImageInfo& info, uint32_t v) {
    // With an image base of 0x10000000 and a section at 0x1000 whose raw bytes start at 0x400, v =
    // 0x10001234 gives 0x1234 and then 0x634. The caller adds delta: the image's address for a
    // fresh image, the distance moved for one that already holds addresses.
    if (!info.unrelocated) return v;
    return EVENTMODULE_RvaToFileOffset(info, v - NtWord(info, kNtImageBase));
}

// Walks the import descriptors; with neutralise set, points every import at
// the routine that ends the game. False when a table lies outside the image.
bool WalkImports(const ModuleImageInfo& info, bool neutralise) {
    const uint32_t directory = EVENTMODULE_RvaToFileOffset(info, NtWord(info, kNtImportDirectory));
    // A module without imports is valid, so this counts as success.
    if (directory == 0) return true;
    for (uint32_t d = directory;; d += kImportDescriptorSize) {
        if (!Inside(info, d, kImportDescriptorSize)) return false;
        // A descriptor with no name ends the list.
        if (LE_Get32(info.image + d, kImportName) == 0) return true;
        const uint32_t lookup = Locate(info, LE_Get32(info.image + d, kImportLookupTable), 4);
        const uint32_t addresses = Locate(info, LE_Get32(info.image + d, kImportAddressTable), 4);
        if (!lookup || !addresses) return false;
        // The two tables are walked in step. The end is read from the lookup table, which is left
        // unwritten, so overwriting the address table cannot disturb the walk.
        for (uint32_t e = 0;; e += 4) {
            if (!Inside(info, lookup + e, 4) || !Inside(info, addresses + e, 4)) return false;
            if (LE_Get32(info.image, lookup + e) == 0) break;
            if (neutralise) LE_Put32(info.image, addresses + e, EVENTMODULE_UnresolvedImportAddress());
        }
    }
}

// One block; false when it is inconsistent (an unknown type, a target or a
// consumed entry outside the image or block). With apply unset nothing is
// written.
bool RelocateBlock(const ModuleImageInfo& info, uint32_t block, uint32_t count, uint32_t delta, bool apply,
                   PendingTable& pending) {
    // The page is translated once and the entries' offsets are added to the result. It is 0 for a
    // page in no section.
    const uint32_t page = EVENTMODULE_RvaToFileOffset(info, LE_Get32(info.image, block));
    uint8_t* entries = info.image + block + kRelocBlockHead;
    for (uint32_t e = 0; e < count; ++e) {
        const uint16_t entry = LE_Get16(entries, 2 * e);
        // The upper 4 bits are the type and the lower 12 the offset in the page: 0x3123 is type 3
        // at offset 0x123.
        const uint8_t type = entry >> 12;
        const uint32_t target = page + (entry & 0xFFF);
        if (type == RELOC_PADDING) continue;
        if (type != RELOC_LOW && type != RELOC_HIGHLOW && type != RELOC_HIGHADJ && type != RELOC_JUMP) return false;
        // A high-adjust entry takes the next entry as its low half, so it cannot be the last one
        // of a block.
        if (type == RELOC_HIGHADJ && e + 1 >= count) return false;
        const uint32_t width = type == RELOC_LOW || type == RELOC_HIGHADJ ? 2 : 4;
        // A page in no section leaves its entries alone.
        if (page == 0) {
            // Steps over the low half as well, or it would be read as a relocation of its own.
            if (type == RELOC_HIGHADJ) ++e;
            continue;
        }
        if (!Inside(info, target, width)) return false;
        uint8_t* at = info.image + target;
        switch (type) {
        case RELOC_HIGHLOW:
            if (apply) LE_Put32(at, 0, delta + TranslateValue(info, LE_Get32(at, 0)));
            break;
        case RELOC_LOW: {
            // The checking pass stores no pending values, so there is nothing to match.
            if (!apply) break;
            const uint16_t low = LE_Get16(at, 0);
            // Finds the high half by the low 16 bits of the old full address. The new low half
            // must come from that full value, since translation may move the address by an amount
            // that 16 bits alone do not tell. This works only when the high half came earlier in
            // the walk.
            for (int p = 0; p < kPendingCount; ++p) {
                if (!pending.used[p] || uint16_t(pending.value[p]) != low) continue;
                pending.used[p] = false;
                LE_Put16(at, 0, uint16_t(delta + TranslateValue(info, pending.value[p])));
                break;
            }
            // Without a matching high half the low half is left as it is.
            break;
        }
        case RELOC_HIGHADJ: {
            // Moves on to the consumed entry in both passes, so that they step through the block
            // alike.
            ++e;
            if (!apply) break;
            const uint16_t lowHalf = LE_Get16(entries, 2 * e);
            // Both halves are signed, so a low half of 0x8000 or more takes one from the high
            // half: 0x1001 and 0x8234 make 0x10010000 - 0x7DCC = 0x10008234.
            const uint32_t full = uint32_t(int32_t(int16_t(LE_Get16(at, 0))) * 65536) + uint32_t(int32_t(int16_t(lowHalf)));
            for (int p = 0; p < kPendingCount; ++p) {
                if (pending.used[p]) continue;
                pending.used[p] = true;
                pending.value[p] = full;
                break;
            }
            const uint32_t r = delta + TranslateValue(info, full);
            // The new low half goes back into the relocation entry itself, so that a later
            // relocation of the same image can rebuild the full address from it.
            LE_Put16(entries, 2 * e, uint16_t(r));
            // Adding 0x8000 makes up for the sign of the low half. For r = 0x00508634 the low half
            // is 0x8634 and the high half 0x51, and 0x510000 - 0x79CC is r again; a plain shift
            // would give 0x50 and miss by 0x10000.
            LE_Put16(at, 0, uint16_t(uint32_t(int32_t(r + 0x8000) >> 16)));
            break;
        }
        case RELOC_JUMP: {
            if (!apply) break;
            const uint32_t w = LE_Get32(at, 0);
            // The low 26 bits hold the target in units of 4 bytes, which gives a 28-bit address.
            // The image base is therefore cut to 28 bits before it is subtracted, and the upper 6
            // bits of the word are put back unchanged.
            uint32_t a = (w & 0x03FFFFFF) * 4;
            if (info.unrelocated)
                a = EVENTMODULE_RvaToFileOffset(info, a - (NtWord(info, kNtImageBase) & 0x0FFFFFFF));
            LE_Put32(at, 0, uint32_t(int32_t(delta + a) >> 2) | (w & 0xFC000000));
            break;
        }
        }
    }
    return true;
}

bool WalkRelocations(const ModuleImageInfo& info, uint32_t delta, bool apply) {
    // Lives for the whole walk and not for one block, so a low half may follow its high half in a
    // later block.
    PendingTable pending{};
    uint32_t remaining = NtWord(info, kNtRelocSize);
    // A module without relocations is valid, but one that states a size and has its directory in
    // no section is refused.
    if (remaining == 0) return true;
    uint32_t block = EVENTMODULE_RvaToFileOffset(info, NtWord(info, kNtRelocDirectory));
    if (block == 0) return false;
    while (remaining != 0) {
        if (!Inside(info, block, kRelocBlockHead)) return false;
        const uint32_t blockSize = LE_Get32(info.image, block + 4);
        // A block shorter than its own head would never move the walk on.
        if (remaining < blockSize || blockSize < kRelocBlockHead || !Inside(info, block, blockSize)) return false;
        remaining -= blockSize;
        // Entries are 2 bytes each: a block of 16 bytes with a head of 8 holds 4.
        const uint32_t count = (blockSize - kRelocBlockHead) / 2;
        if (!RelocateBlock(info, block, count, delta, apply, pending)) return false;
        block += kRelocBlockHead + 2 * count;
    }
    return true;
}

// Reached when level code calls through an import, since WalkImports puts this trap's address in
// their place.
void UnresolvedImport(GuestCpu&, uint32_t, void*) {
    PC_FatalError("Unrecognised imported function!\n");
}

// Zero until the first request for it; one trap then serves the imports of all modules.
uint32_t s_unresolvedImport;

// Level code runs only from its module's code sections, as they lie in the
// image (file layout). It may read its whole image and write only the
// sections marked writable; code stays read-only even where a writable
// section's bytes overlap it.
void GrantImage(uint8_t* image, uint32_t size, const char* name) {
    ModuleImageInfo info;
    // Parses afresh because relocation has changed the signature in the image.
    if (EVENTMODULE_ParseHeaders(image, size, &info) != kModuleOk) return;
    const uint32_t origin = PTR32_Address(image);
    // The image's address is also the key its code regions are added under, so old regions of the
    // same image go before new ones are added.
    GUEST_RemoveCodeRegions(origin);
    // The whole image is opened for reading first, and the two loops then refine that for single
    // sections.
    GUEST_Grant(image, size, GUEST_READ_ONLY);
    for (uint32_t s = 0; s < info.sectionCount; ++s) {
        const uint8_t* section = info.sections + s * kSectionEntrySize;
        const uint32_t characteristics = LE_Get32(section, kSectionCharacteristics);
        if ((characteristics & kSectionWrite) && !(characteristics & (kSectionCode | kSectionExecute)))
            GUEST_Grant(image + LE_Get32(section, kSectionRawOffset), LE_Get32(section, kSectionRawSize),
                        GUEST_READ_WRITE);
    }
    // Needs a loop of its own: in a shared one, a writable section listed after a code section
    // could make bytes they share writable again.
    for (uint32_t s = 0; s < info.sectionCount; ++s) {
        const uint8_t* section = info.sections + s * kSectionEntrySize;
        const uint32_t raw = LE_Get32(section, kSectionRawSize);
        // A section without raw bytes has nothing in the image to grant or run.
        if (raw == 0 || !(LE_Get32(section, kSectionCharacteristics) & (kSectionCode | kSectionExecute))) continue;
        GUEST_Grant(image + LE_Get32(section, kSectionRawOffset), raw, GUEST_READ_ONLY);
        GUEST_AddCodeRegion(origin + LE_Get32(section, kSectionRawOffset), raw, name, origin);
    }
}

// Types not listed count as plain data, so a new section type is open to level code unless it is
// added here.
bool IsPlainData(uint16_t type) {
    switch (type) {
    case SECTIONTYPE_EMPTY:
    case SECTIONTYPE_ANIMATION:
    case SECTIONTYPE_TEXTURE:
    case SECTIONTYPE_SOUNDBANK:
    case SECTIONTYPE_DTPDATA:
    case SECTIONTYPE_SHADER:
        return false;
    default:
        return true;
    }
}

// Level code reads a loaded unit's records (intros, markers, signals, the
// unit's own level record) through the services that hand them out, and
// hands them back to others: the plain-data sections of the unit's file are
// granted read-only while the unit is loaded. Textures, sounds, animations
// and shaders are not level code's.
void GrantUnitData(const StreamUnit* slot, GuestAccess access) {
    // The same walk grants and revokes, depending on access. The unit's file and its sections must
    // therefore still be there when access is taken away.
    const SectionResourceList* list = slot->file ? slot->file->resources : nullptr;
    if (!list) return;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SectionResource& entry = list->entries[i];
        if (entry.handle == kSectionNoHandle || !IsPlainData(entry.type)) continue;
        SectionResolver* resolver = SECTION_GetResolver(entry.type);
        void* data = resolver ? resolver->GetData(entry.handle) : nullptr;
        if (!data) continue;
        // Takes the smaller of the two sizes, so the grant passes neither the file's entry nor the
        // data the resolver holds.
        const uint32_t size = std::min(entry.size, resolver->GetSize(entry.handle));
        GUEST_Grant(data, size, access);
    }
}

// Whether [address, address + size) lies in one of the plain-data sections
// GrantUnitData grants of a loaded unit.
bool InUnitData(const StreamUnit& slot, uintptr_t address, size_t size) {
    // Must pick sections and sizes just as GrantUnitData does, or the answer would differ from
    // what level code was granted.
    const SectionResourceList* list = slot.file ? slot.file->resources : nullptr;
    if (!list) return false;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SectionResource& entry = list->entries[i];
        if (entry.handle == kSectionNoHandle || !IsPlainData(entry.type)) continue;
        SectionResolver* resolver = SECTION_GetResolver(entry.type);
        const uintptr_t data = resolver ? reinterpret_cast<uintptr_t>(resolver->GetData(entry.handle)) : 0;
        if (!data) continue;
        const uint32_t bytes = std::min(entry.size, resolver->GetSize(entry.handle));
        // Subtracts instead of adding, so a large size cannot wrap. For data at 0x1000 with 0x100
        // bytes, address 0x10F0 with size 0x10 fits and size 0x11 does not. A range that spans two
        // sections is refused.
        if (address >= data && address - data <= bytes && size <= bytes - (address - data)) return true;
    }
    return false;
}

// The image each unit slot's level code runs from: a copy of the unit's
// module in level code's heap. The unit's own data stays the engine's.
uint8_t* s_unitImages[kStreamUnitCount];
// Keeps its old value after an unload, so it counts only while the slot's image is not null.
uint32_t s_unitImageSizes[kStreamUnitCount];

}  // namespace

uint32_t EVENTMODULE_UnresolvedImportAddress() {
    if (!s_unresolvedImport) s_unresolvedImport = GUEST_AddTraps(1, UnresolvedImport, nullptr);
    return s_unresolvedImport;
}

uint32_t EVENTMODULE_RvaToFileOffset(const ModuleImageInfo& info, uint32_t address) {
    // The first matching section in the table wins, which matters at the inclusive end where two
    // sections touch. With a section at 0x1000, size 0x200 and raw offset 0x400, 0x1010 gives
    // 0x410 and 0x1200 still gives 0x600. The end is summed in 64 bits so that it cannot wrap.
    for (uint32_t s = 0; s < info.sectionCount; ++s) {
        const uint8_t* section = info.sections + s * kSectionEntrySize;
        const uint32_t va = LE_Get32(section, kSectionVirtualAddress);
        const uint32_t vsize = LE_Get32(section, kSectionVirtualSize);
        if (va <= address && uint64_t(address) <= uint64_t(va) + vsize)
            return LE_Get32(section, kSectionRawOffset) + (address - va);
    }
    return 0;
}

int32_t EVENTMODULE_ParseHeaders(uint8_t* image, uint32_t size, ModuleImageInfo* info) {
    *info = ModuleImageInfo{};
    // Set before the first call of Inside, which takes its bound from info.
    info->image = image;
    info->size = size;
    if (!image || size < kModuleDosHeaderSize || LE_Get16(image, 0) != kModuleDosMagic) return kModuleBadData;
    const uint32_t nt = LE_Get32(image, kModuleDosNtOffset);
    // This one test covers the fixed header fields that are read later without a test of their
    // own.
    if (!Inside(*info, nt, kNtHeadersRead)) return kModuleBadData;
    info->nt = image + nt;
    // The signature doubles as the record of whether the image has been relocated.
    info->unrelocated = 1;
    const uint32_t signature = LE_Get32(info->nt, 0);
    if (signature == kModuleSignatureRelocated) info->unrelocated = 0;
    else if (signature != kModuleSignatureFresh) return kModuleBadData;
    const uint16_t characteristics = LE_Get16(info->nt, kNtCharacteristics);
    if (LE_Get16(info->nt, kNtMachine) != kModuleMachineI386 || !(characteristics & kModuleExecutable) ||
        !(characteristics & kModuleDll))
        return kModuleBadData;
    // The section table follows the optional header, whose length the module states itself.
    const uint32_t table = nt + kNtSectionTable + LE_Get16(info->nt, kNtOptionalSize);
    const uint32_t count = LE_Get16(info->nt, kNtSectionCount);
    if (!Inside(*info, table, uint64_t(count) * kSectionEntrySize)) return kModuleBadData;
    info->sections = image + table;
    info->sectionCount = count;
    for (uint32_t s = 0; s < count; ++s) {
        uint8_t* section = info->sections + s * kSectionEntrySize;
        // Parsing can write to the image: a virtual size of 0x1F0 with 0x200 raw bytes is raised
        // to 0x200, so that addresses in the rest of the raw data resolve too. A virtual size of
        // 0x300 there is an error.
        const uint32_t vsize = LE_Get32(section, kSectionVirtualSize);
        const uint32_t raw = LE_Get32(section, kSectionRawSize);
        if (!Inside(*info, LE_Get32(section, kSectionRawOffset), raw)) return kModuleBadData;
        // In file layout a section has only its raw bytes: a longer virtual
        // size would be uninitialised data the module cannot have.
        if (vsize < raw) LE_Put32(section, kSectionVirtualSize, raw);
        if (vsize > raw) {
            LE_Put32(section, kSectionVirtualSize, raw);
            return kModuleUninitialisedTail;
        }
    }
    return kModuleOk;
}

void EVENTMODULE_NeutraliseImports(const ModuleImageInfo& info) {
    // The result can be dropped because EVENTMODULE_ApplyRelocations has already made the same
    // walk without writing.
    WalkImports(info, true);
}

int32_t EVENTMODULE_ApplyRelocations(uint8_t* image, uint32_t size, uint32_t delta) {
    ModuleImageInfo info;
    const int32_t result = EVENTMODULE_ParseHeaders(image, size, &info);
    if (result != kModuleOk) return result;
    // Everything is checked before the first byte changes.
    if (info.unrelocated && !WalkImports(info, false)) return kModuleBadData;
    // A first pass over the blocks with apply unset. The second pass goes over the same blocks, so
    // its result is not looked at.
    if (!WalkRelocations(info, delta, false)) return kModuleBadData;
    if (info.unrelocated) EVENTMODULE_NeutraliseImports(info);
    WalkRelocations(info, delta, true);
    // Marks the stored values as addresses. Without the mark, a later relocation would translate
    // them from the image base a second time.
    if (info.unrelocated) LE_Put32(info.nt, 0, kModuleSignatureRelocated);
    return kModuleOk;
}

void EVENTMODULE_Relocate(uint8_t* image, uint32_t size, uint32_t delta, const char* name) {
    const int32_t code = EVENTMODULE_ApplyRelocations(image, size, delta);
    if (code != kModuleOk) PC_FatalError("Error relocating module code %d", code);
    // Comes before the call below, as the guest cannot run code that has not been added as a
    // region.
    GrantImage(image, size, name);
    // Has to follow the relocation, since the export lookup is fatal for a fresh image.
    const uint32_t relocate = EVENTMODULE_GetExport(image, size, "EventRelocate");
    if (!relocate) PC_FatalError("Error finding module relocation entry-point");
    GUEST_Call(relocate, &delta, 1);
}

uint32_t EVENTMODULE_GetExport(uint8_t* image, uint32_t size, const char* name) {
    ModuleImageInfo info;
    if (EVENTMODULE_ParseHeaders(image, size, &info) != kModuleOk) return 0;
    if (info.unrelocated) PC_FatalError("Error, getting entry-point from an unrelocated PE");
    // The export tables hold relative addresses even after relocation, so each step from here on
    // is translated by Locate.
    const uint32_t directory = Locate(info, NtWord(info, kNtExportDirectory), kExportDirectorySize);
    if (!directory) return 0;
    const uint8_t* exports = image + directory;
    const uint32_t count = LE_Get32(exports, kExportNameCount);
    // The table's length is worked out in 64 bits, so a huge count fails the range test instead of
    // wrapping to a small length.
    const uint32_t names = Locate(info, LE_Get32(exports, kExportNames), uint64_t(count) * 4);
    const uint32_t ordinals = Locate(info, LE_Get32(exports, kExportOrdinals), uint64_t(count) * 2);
    if (!names || !ordinals) return 0;
    const size_t wanted = strlen(name);
    for (uint32_t i = 0; i < count; ++i) {
        // Compares the closing zero as well, so that EventMain does not match a longer name that
        // begins with it. A name too close to the end of the image is passed over.
        const uint32_t at = Locate(info, LE_Get32(image, names + 4 * i), wanted + 1);
        if (!at || memcmp(image + at, name, wanted + 1) != 0) continue;
        // The name's position selects an ordinal, and the ordinal selects the function: if name 2
        // has ordinal 5, the address is read 20 bytes into the function table.
        const uint16_t k = LE_Get16(image, ordinals + 2 * i);
        const uint32_t entry = Locate(info, LE_Get32(exports, kExportFunctions) + 4u * k, 4);
        if (!entry) return 0;
        const uint32_t function = Locate(info, LE_Get32(image, entry), 1);
        return function ? PTR32_Address(image + function) : 0;
    }
    return 0;
}

uint32_t EVENTMODULE_FindEventMain(uint8_t* image, uint32_t size) {
    if (!image) return 0;
    const uint32_t main = EVENTMODULE_GetExport(image, size, "EventMain");
    // EventMain is required of a module, while the two trigger exports may be missing and then
    // give 0.
    if (!main) PC_FatalError("Error finding module entry-point");
    return main;
}

uint32_t EVENTMODULE_FindCallTrigger(uint8_t* image, uint32_t size) {
    return image ? EVENTMODULE_GetExport(image, size, "CallTrigger") : 0;
}

uint32_t EVENTMODULE_FindIsTriggerActive(uint8_t* image, uint32_t size) {
    // Null needs no test here, because the header parse refuses it and the lookup answers 0.
    return EVENTMODULE_GetExport(image, size, "IsTriggerActive");
}

void EVENTMODULE_LoadUnitModule(StreamUnit* slot) {
    StreamUnitData* data = slot->data;
    uint8_t* image = data->eventModule;
    // A slot keeps the exports of the unit it held before: a unit without
    // level code must not answer triggers through them.
    slot->eventMain = slot->callTrigger = slot->isTriggerActive = 0;
    // Comes before the test for a module, so the records of a unit without level code are readable
    // too.
    GrantUnitData(slot, GUEST_READ_ONLY);
    if (!image) return;
    const uint32_t size = SECTION_BytesFrom(image, slot->file);
    // A unit without a module has already left, and EVENT_RunUnitEventCode does not apply the
    // defaults of such a unit either.
    if (UnitRenderSettings* settings = data->settings) {
        // The defaults are written every frame: check them once here.
        const uint8_t* record = reinterpret_cast<const uint8_t*>(settings);
        // A record that ends before the difficulty fields has no defaults.
        // EVENT_ApplyDifficultyDefaults makes the same test and otherwise relies on the checks
        // made here.
        if (SECTION_BytesFrom(record, slot->file) >= kSettingsDifficultyEnd) {
            const uint32_t count = LE_Get32(record, kSettingsDifficultyCount);
            const UnitDifficultyDefault* list =
                reinterpret_cast<const UnitDifficultyDefault*>(uintptr_t(LE_Get32(record, kSettingsDifficultyList)));
            // Divides the bytes left by the entry size instead of multiplying count, which could
            // overflow.
            if (count && (!list || SECTION_BytesFrom(list, slot->file) / sizeof(UnitDifficultyDefault) < count))
                PC_FatalError("Bad data in unit %s: difficulty defaults run past the end of their section", slot->name);
            if (count && reinterpret_cast<uintptr_t>(list) % alignof(UnitDifficultyDefault))
                PC_FatalError("Bad data in unit %s: difficulty defaults are misaligned", slot->name);
            // The variable number is later used as an index without another test.
            for (uint32_t e = 0; e < count; ++e)
                if (list[e].variable >= kEventVariableCount)
                    PC_FatalError("Bad data in unit %s: difficulty default %u names event variable %u", slot->name, e,
                                  list[e].variable);
        }
    }
    // A reference, so that EVENTMODULE_LoadImage fills in the slot's own entry before the module's
    // EventRelocate runs.
    uint8_t*& copy = s_unitImages[STREAM_SlotIndex(slot)];
    // Gives back a copy the slot may still hold; the pointer would otherwise be overwritten and
    // its memory lost.
    EVENTMODULE_FreeImage(copy);
    s_unitImageSizes[STREAM_SlotIndex(slot)] = size;
    EVENTMODULE_LoadImage(image, size, slot->name, copy);
    // The exports are looked up in the copy, as only its code is relocated and granted.
    slot->eventMain = EVENTMODULE_FindEventMain(copy, size);
    slot->callTrigger = EVENTMODULE_FindCallTrigger(copy, size);
    slot->isTriggerActive = EVENTMODULE_FindIsTriggerActive(copy, size);
    EVENTMODULE_ReportHeap(slot->name);
}

void EVENTMODULE_ReportHeap(const char* unit) {
    const Heap* heap = MEM_GetLevelCodeHeap();
    // snprintf cuts the line to this buffer if the unit's name is long.
    char text[200];
    snprintf(text, sizeof text, "Level code of %s loaded; %s: %u blocks, %u bytes in use, %u KB of %u KB obtained\n",
             unit, heap->GetName(), heap->GetAllocationCount(), heap->GetBytesAllocated(), heap->GetCommitted() >> 10,
             heap->GetCapacity() >> 10);
    HOST_DebugOutput(text);
}

void EVENTMODULE_UnloadUnitModule(StreamUnit* slot) {
    const int index = STREAM_SlotIndex(slot);
    EVENTMODULE_FreeImage(s_unitImages[index]);
    // EVENTMODULE_FreeImage gets the pointer by value, so the entry is cleared here; otherwise the
    // next load would free the same image again.
    s_unitImages[index] = nullptr;
    GrantUnitData(slot, GUEST_NO_ACCESS);
    // Zeroes stop the frame run and the trigger calls from entering code that has been freed.
    slot->eventMain = slot->callTrigger = slot->isTriggerActive = 0;
}

void EVENTMODULE_LoadImage(const uint8_t* bytes, uint32_t size, const char* name, uint8_t*& image) {
    // Asks for at least one byte, so that null can only mean that the heap has no room.
    image = static_cast<uint8_t*>(MEM_GetLevelCodeHeap()->Allocate(size ? size : 1, 0));
    if (!image) PC_FatalError("Not enough memory for the level code of %s", name);
    memcpy(image, bytes, size);
    // The copy's address serves as delta because a fresh image's values are turned into file
    // offsets: offset 0x634 in a copy at 0x00500000 becomes 0x00500634.
    EVENTMODULE_Relocate(image, size, PTR32_Address(image), name);
}

void EVENTMODULE_FreeImage(uint8_t* image) {
    if (!image) return;
    // The regions go before the memory, so that whatever the heap puts there next cannot be run as
    // this module's code.
    GUEST_RemoveCodeRegions(PTR32_Address(image));
    MEM_GetLevelCodeHeap()->Free(image);
}

bool EVENTMODULE_InUnitData(const void* address, size_t size) {
    for (const StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED && InUnitData(slot, reinterpret_cast<uintptr_t>(address), size)) return true;
    return false;
}

uint8_t* EVENTMODULE_UnitImage(const StreamUnit* slot) {
    return s_unitImages[STREAM_SlotIndex(slot)];
}

uint32_t EVENTMODULE_UnitImageSize(const StreamUnit* slot) {
    return s_unitImages[STREAM_SlotIndex(slot)] ? s_unitImageSizes[STREAM_SlotIndex(slot)] : 0;
}

void EVENT_ApplyDifficultyDefaults(StreamUnit* slot) {
    const UnitRenderSettings* settings = slot->data->settings;
    int32_t* variables = EVENT_GetEventVariables();
    // Without a settings record or event variables there is nothing to write.
    if (!settings || !variables) return;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(settings);
    if (SECTION_BytesFrom(record, slot->file) < kSettingsDifficultyEnd) return;
    const uint32_t count = LE_Get32(record, kSettingsDifficultyCount);
    const UnitDifficultyDefault* list =
        reinterpret_cast<const UnitDifficultyDefault*>(uintptr_t(LE_Get32(record, kSettingsDifficultyList)));
    const int32_t difficulty = MATH_TruncateToInt32(GAMEVAR_Get(GV_DIFFICULTY));
    for (uint32_t e = 0; e < count; ++e) {
        const UnitDifficultyDefault& entry = list[e];
        // A zero for the easiest or hardest setting means that none is given. With easiest 0,
        // normal 5 and hardest 9, difficulty 0 gives 5, 1 gives 5 and 2 gives 9.
        int32_t value = difficulty == 0 ? entry.easiest : difficulty == 2 ? entry.hardest : 0;
        if (value == 0) value = entry.normal;
        variables[entry.variable] = value;
    }
}

void EVENT_RunUnitEventCode() {
    TRACE_NoteCall("EVENT_RunUnitEventCode");
    // Fades, sound streams and positional sounds are brought up to date first, so level code sees
    // this frame's state of them.
    EVENT_UpdateValueFades();
    EVENT_ServiceSoundStreams();
    EVENT_ServicePositionalSounds();
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED || !slot.data->eventModule || !slot.eventMain) continue;
        // Repeated before each run, so a change level code made to one of these variables is
        // overwritten by the next frame. When two loaded units name the same variable, each unit's
        // code starts with its own default.
        EVENT_ApplyDifficultyDefaults(&slot);
        const uint32_t arguments[3] = {PTR32_Address(&g_gameTracker), PTR32_Address(&slot),
                                       PTR32_Address(&g_eventServicesTable)};
        GUEST_Call(slot.eventMain, arguments, 3);
    }
}

namespace {

// Null when the unit is in no slot or its slot is not in the loaded state; callers turn that into
// an answer of 0.
StreamUnit* LoadedUnit(int32_t unitId) {
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED && slot.unitId == unitId) return &slot;
    return nullptr;
}

}  // namespace

int32_t EVENT_CallUnitTrigger(int32_t unitId, int32_t trigger) {
    StreamUnit* slot = LoadedUnit(unitId);
    if (!slot || !slot->callTrigger) return 0;
    const uint32_t argument = uint32_t(trigger);
    // The trigger's answer is what the export leaves in eax. A trigger may answer 0 itself, so
    // callers cannot tell that from a missing unit or export.
    return int32_t(GUEST_Call(slot->callTrigger, &argument, 1).eax);
}

int32_t EVENT_IsUnitTriggerActive(int32_t unitId, int32_t trigger) {
    StreamUnit* slot = LoadedUnit(unitId);
    // A missing unit or export reads as a trigger that is not active.
    if (!slot || !slot->isTriggerActive) return 0;
    const uint32_t argument = uint32_t(trigger);
    return int32_t(GUEST_Call(slot->isTriggerActive, &argument, 1).eax);
}

int32_t EVENT_ResetLevelState() {
    TRACE_NoteCall("EVENT_ResetLevelState");
    EVENT_ResetValueFadeState();
    // Modules receive this table as an argument of EventMain, so the camera pointer is set here
    // before they use it.
    g_eventServicesTable.camera = &g_camera;
    EVENT_ResetWaveStream();
    return 0;
}

void EVENT_ClearPlayerSwitch() {}

