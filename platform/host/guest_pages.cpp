/*
 * Keeps a map of which bytes of the 32-bit address space level code may read or write. A page with
 * the same access throughout is held as a small value in one table; a page with mixed access names
 * a record holding one read bit and one write bit per byte. HOST_SetGuestAccess cuts a range at
 * page borders and changes each piece, making a record when a page becomes mixed and giving it
 * back when the page is uniform again. The two query functions walk a range the same way and
 * change nothing.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/guest_pages.h"
#include "platform/host/host.h"

// One entry per page. Values 0 to 3 are the access of the whole page, so the zeroed table starts
// with nothing granted; a nonzero multiple of 4 names record value / 4 - 1, so 8 means record 1.
uint16_t g_hostGuestPages[1u << (32 - kHostGuestPageShift)];
HostGuestSharedPage* g_hostGuestShared[0xFFFFu / 4];

namespace {

constexpr uint32_t kPageSize = 1u << kHostGuestPageShift;
constexpr uint32_t kWordsPerPage = kPageSize / 64;
// Nothing below 64 KB is ever mapped: null pointers and small offsets from
// them stay faults.
constexpr uint64_t kLowestGrant = 0x10000;
// Shared pages are those at the edges of records level code is handed and
// those where writable fields sit beside read-only ones (instance records,
// the game tracker, blocks of level code's heap); map values 4, 8, ...
// name them.
constexpr uint32_t kSharedPageCount = 0xFFFFu / 4;

using SharedPage = HostGuestSharedPage;
// One bit per byte of the page: SetPage fills the whole array by its sizeof, while Uniform walks
// it by kWordsPerPage, so the two must agree.
static_assert(sizeof(SharedPage::read) == kWordsPerPage * sizeof(uint64_t));

// Made as they are first needed, from the C library: the map is the
// host's, never memory level code may use.
SharedPage** const s_shared = g_hostGuestShared;
uint32_t s_sharedMade;
uint32_t s_sharedFree;  // every record below this index is in use

bool IsShared(uint16_t value) {
    return value != 0 && (value & 3) == 0;
}

// Only for values that pass IsShared; 0 would give an index below the table.
SharedPage& SharedOf(uint16_t value) {
    return *s_shared[value / 4 - 1];
}

// The record's memory is kept for reuse. Lowering s_sharedFree keeps its rule that no free record
// lies below it.
void DropShared(uint16_t value) {
    const uint32_t k = value / 4 - 1;
    s_shared[k]->used = false;
    if (k < s_sharedFree) s_sharedFree = k;
}

// Returns the lowest free record, making a new one only when all made so far are in use. A reused
// record still has its old bits, so the caller must fill both maps.
uint32_t TakeShared() {
    uint32_t k = s_sharedFree;
    while (k < s_sharedMade && s_shared[k]->used) ++k;
    if (k == s_sharedMade) {
        if (k == kSharedPageCount) {
            HOST_DebugOutput("Too many pages of low memory are shared between level code and the engine\n");
            HOST_TerminateProcess(255);
        }
        s_shared[k] = static_cast<SharedPage*>(calloc(1, sizeof(SharedPage)));
        if (!s_shared[k]) {
            HOST_DebugOutput("No memory for the map of level code's memory\n");
            HOST_TerminateProcess(255);
        }
        ++s_sharedMade;
    }
    s_sharedFree = k + 1;
    s_shared[k]->used = true;
    return k;
}

// Sets or clears the bits [from, to).
void SetBits(uint64_t* bits, uint32_t from, uint32_t to, bool on) {
    for (uint32_t b = from; b < to;) {
        const uint32_t word = b / 64, shift = b % 64;
        // Stops at the end of the word: [60, 70) is done as 4 bits of word 0, then 6 bits of word
        // 1. A full word gets its own mask because shifting a 64-bit value by 64 is undefined.
        const uint32_t count = to - b < 64 - shift ? to - b : 64 - shift;
        const uint64_t mask = (count == 64 ? ~0ull : ((1ull << count) - 1)) << shift;
        bits[word] = on ? bits[word] | mask : bits[word] & ~mask;
        b += count;
    }
}

bool AllBits(const uint64_t* bits, uint32_t from, uint32_t to) {
    for (uint32_t b = from; b < to;) {
        const uint32_t word = b / 64, shift = b % 64;
        const uint32_t count = to - b < 64 - shift ? to - b : 64 - shift;
        const uint64_t mask = (count == 64 ? ~0ull : ((1ull << count) - 1)) << shift;
        if ((bits[word] & mask) != mask) return false;
        b += count;
    }
    return true;
}

// Whether some bit of [from, to) is set in every map the access names.
bool AnyBits(const SharedPage& page, uint8_t access, uint32_t from, uint32_t to) {
    for (uint32_t b = from; b < to;) {
        const uint32_t word = b / 64, shift = b % 64;
        const uint32_t count = to - b < 64 - shift ? to - b : 64 - shift;
        // Narrowing one mask by both maps means that, for read and write together, a single byte
        // must allow both.
        uint64_t bits = (count == 64 ? ~0ull : ((1ull << count) - 1)) << shift;
        if (access & HOST_GUEST_READ) bits &= page.read[word];
        if (access & HOST_GUEST_WRITE) bits &= page.write[word];
        if (bits) return true;
        b += count;
    }
    return false;
}

// The whole-page value a shared page has come back to, or 0xFF.
uint16_t Uniform(const SharedPage& page) {
    // A uniform page has every word all zeros or all ones, so the first word decides what the rest
    // must equal. 0xFFFF can't be mistaken for a result, which is at most the two access bits.
    const uint64_t read = page.read[0], write = page.write[0];
    if ((read != 0 && read != ~0ull) || (write != 0 && write != ~0ull)) return 0xFFFF;
    for (uint32_t w = 1; w < kWordsPerPage; ++w)
        if (page.read[w] != read || page.write[w] != write) return 0xFFFF;
    return uint16_t((read ? HOST_GUEST_READ : 0) | (write ? HOST_GUEST_WRITE : 0));
}

void SetPage(uint32_t page, uint32_t from, uint32_t to, uint8_t access) {
    uint16_t& value = g_hostGuestPages[page];
    if (from == 0 && to == kPageSize) {
        // The table entry is the only link to the record, so it is given back before the entry is
        // overwritten.
        if (IsShared(value)) DropShared(value);
        value = access;
        return;
    }
    if (!IsShared(value)) {
        if (value == access) return;
        const uint32_t k = TakeShared();
        SharedPage& shared = *s_shared[k];
        // Spreads the page's old access over all its bytes first, so those outside [from, to) keep
        // it.
        memset(shared.read, (value & HOST_GUEST_READ) ? 0xFF : 0, sizeof shared.read);
        memset(shared.write, (value & HOST_GUEST_WRITE) ? 0xFF : 0, sizeof shared.write);
        value = uint16_t(4 * (k + 1));
    }
    SharedPage& shared = SharedOf(value);
    SetBits(shared.read, from, to, access & HOST_GUEST_READ);
    SetBits(shared.write, from, to, access & HOST_GUEST_WRITE);
    // Folding a uniform page back into a plain value frees its record for other pages, as their
    // number is limited.
    const uint16_t uniform = Uniform(shared);
    if (uniform != 0xFFFF) {
        DropShared(value);
        value = uniform;
    }
}

}  // namespace

void HOST_SetGuestAccess(const void* address, size_t size, uint8_t access) {
    uint64_t from = reinterpret_cast<uintptr_t>(address);
    uint64_t to = from + size;
    // The range is clipped at both ends; if nothing is left, or size is 0, the loop doesn't run.
    if (from < kLowestGrant) from = kLowestGrant;
    if (to > HOST_LowLimit()) to = HOST_LowLimit();
    // Any grant includes reading, so a byte made writable here is readable too.
    if (access) access |= HOST_GUEST_READ;
    while (from < to) {
        const uint32_t page = uint32_t(from >> kHostGuestPageShift);
        const uint64_t pageStart = uint64_t(page) << kHostGuestPageShift;
        const uint64_t end = to < pageStart + kPageSize ? to : pageStart + kPageSize;
        SetPage(page, uint32_t(from - pageStart), uint32_t(end - pageStart), access);
        from = end;
    }
}

// True only if every byte of the range has all the access asked for. An empty range passes, and
// one running past 4 GB is refused before the table is indexed.
bool HOST_HasGuestAccess(uint32_t address, uint32_t size, uint8_t access) {
    const uint64_t to = uint64_t(address) + size;
    if (to > (1ull << 32)) return false;
    for (uint64_t at = address; at < to;) {
        const uint32_t page = uint32_t(at >> kHostGuestPageShift);
        const uint64_t pageStart = uint64_t(page) << kHostGuestPageShift;
        const uint64_t end = to < pageStart + kPageSize ? to : pageStart + kPageSize;
        const uint16_t value = g_hostGuestPages[page];
        if (IsShared(value)) {
            const SharedPage& shared = SharedOf(value);
            const uint32_t from = uint32_t(at - pageStart), until = uint32_t(end - pageStart);
            if ((access & HOST_GUEST_READ) && !AllBits(shared.read, from, until)) return false;
            if ((access & HOST_GUEST_WRITE) && !AllBits(shared.write, from, until)) return false;
        } else if ((value & access) != access) {
            return false;
        }
        at = end;
    }
    return true;
}

// True once one byte has all the access asked for. Unlike HOST_HasGuestAccess, a range past 4 GB
// is cut there and its lower part still searched, and an empty range gives false.
bool HOST_HasAnyGuestAccess(uint32_t address, uint32_t size, uint8_t access) {
    uint64_t to = uint64_t(address) + size;
    if (to > (1ull << 32)) to = 1ull << 32;
    for (uint64_t at = address; at < to;) {
        const uint32_t page = uint32_t(at >> kHostGuestPageShift);
        const uint64_t pageStart = uint64_t(page) << kHostGuestPageShift;
        const uint64_t end = to < pageStart + kPageSize ? to : pageStart + kPageSize;
        const uint16_t value = g_hostGuestPages[page];
        if (IsShared(value)) {
            if (AnyBits(SharedOf(value), access, uint32_t(at - pageStart), uint32_t(end - pageStart))) return true;
        } else if ((value & access) == access) {
            return true;
        }
        at = end;
    }
    return false;
}
