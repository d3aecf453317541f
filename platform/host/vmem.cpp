#include "platform/host/host.h"
#include "platform/host/low_memory.h"

#include <sys/mman.h>

#if defined(HALCYRA_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Everything the game addresses must fit a 32-bit slot. Under AddressSanitizer
// the shadow memory begins just below 2 GB, so low memory ends there.
#if defined(HALCYRA_ASAN)
constexpr uintptr_t kLowLimit = 0x7FFF8000u;
#else
constexpr uintptr_t kLowLimit = 0x100000000u;
#endif
// Leave the first 512 MB to the executable image and the C library's own heap.
constexpr uintptr_t kFirstHint = 0x20000000u;
constexpr uintptr_t kHintStep = 0x01000000u;

void* MapFixedNoReplace(uintptr_t at, size_t size) {
    void* p = mmap(reinterpret_cast<void*>(at), size, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (reinterpret_cast<uintptr_t>(p) != at) {  // kernels that ignore the flag treat it as a hint
        munmap(p, size);
        return nullptr;
    }
    return p;
}

}  // namespace

uint64_t HOST_LowLimit() {
    return kLowLimit;
}

bool HOST_IsLowAddress(const void* address, size_t size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a < kLowLimit && size <= kLowLimit - a;
}

void* HOST_ReserveLowPages(size_t size) {
    for (uintptr_t at = kFirstHint; at + size <= kLowLimit; at += kHintStep) {
        if (void* p = MapFixedNoReplace(at, size)) return p;
    }
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (!HOST_IsLowAddress(p, size)) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

void* HOST_ReserveLow(size_t size) {
    size = (size + 4095) & ~size_t(4095);
    void* p = HOST_ReserveLowPages(size);
#if defined(HALCYRA_ASAN)
    // Game memory holds the only references to some library allocations; the
    // leak checker must look inside it (it skips pages not yet committed).
    if (p) __lsan_register_root_region(p, size);
#endif
    return p;
}

bool HOST_Commit(void* address, size_t size) {
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

void HOST_PreferLargePages(void* address, size_t size) {
#if defined(MADV_HUGEPAGE)
    madvise(address, size, MADV_HUGEPAGE);  // refused where huge pages are not built in: the range stays as it is
#else
    (void)address;
    (void)size;
#endif
}

void HOST_Decommit(void* address, size_t size) {
    HOST_SetGuestAccess(address, size, 0);
    // Mapping fresh inaccessible pages over the range drops the old ones.
    mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void HOST_Release(void* address, size_t size) {
    size = (size + 4095) & ~size_t(4095);
    HOST_SetGuestAccess(address, size, 0);
#if defined(HALCYRA_ASAN)
    __lsan_unregister_root_region(address, size);
#endif
    munmap(address, size);
}
