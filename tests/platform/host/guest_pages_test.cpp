// The map of the memory level code may use: grants byte for byte, pages
// shared between grants of different access (a record's writable fields
// beside read-only ones), checked against a plain byte-per-byte model, for
// every byte of a range and for any byte of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/guest_pages.h"
#include "platform/host/host.h"

namespace {

constexpr uint32_t kPage = 4096;

// A reserved, committed stretch of low memory, taken out of the map again
// when the test ends.
class LowStretch {
public:
    explicit LowStretch(uint32_t pages) : m_size(pages * kPage), m_base(HOST_ReserveLow(m_size)) {
        EXPECT_NE(m_base, nullptr);
        EXPECT_TRUE(HOST_Commit(m_base, m_size));
    }
    ~LowStretch() { HOST_Release(m_base, m_size); }
    uint8_t* At(uint32_t offset) const { return static_cast<uint8_t*>(m_base) + offset; }
    uint32_t Address(uint32_t offset) const { return uint32_t(uintptr_t(At(offset))); }
    uint32_t Size() const { return m_size; }

private:
    uint32_t m_size;
    void* m_base;
};

// A small generator of our own: the same runs on every machine.
struct Steps {
    uint64_t state;
    uint32_t Next(uint32_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33) % below;
    }
};

TEST(GuestPagesTest, GrantsMatchAByteModelAcrossManySharedPages) {
    // Far more pages than the map once had room to share: every page gets
    // a grant that ends inside it.
    constexpr uint32_t kPages = 300;
    LowStretch stretch(kPages);
    std::vector<uint8_t> model(stretch.Size(), 0);
    const auto grant = [&](uint32_t from, uint32_t size, uint8_t access) {
        HOST_SetGuestAccess(stretch.At(from), size, access);
        // A grant of anything includes reading.
        const uint8_t stored = access ? uint8_t(access | HOST_GUEST_READ) : 0;
        for (uint32_t i = from; i < from + size; ++i) model[i] = stored;
    };
    const auto check = [&](uint32_t from, uint32_t size) {
        for (uint8_t access : {HOST_GUEST_READ, uint8_t(HOST_GUEST_READ | HOST_GUEST_WRITE)}) {
            bool expected = true;
            for (uint32_t i = from; i < from + size; ++i) expected = expected && (model[i] & access) == access;
            ASSERT_EQ(HOST_HasGuestAccess(stretch.Address(from), size, access), expected)
                << "bytes " << from << "+" << size << " access " << int(access);
            bool some = false;
            for (uint32_t i = from; i < from + size; ++i) some = some || (model[i] & access) == access;
            ASSERT_EQ(HOST_HasAnyGuestAccess(stretch.Address(from), size, access), some)
                << "some of bytes " << from << "+" << size << " access " << int(access);
        }
    };
    for (uint32_t p = 0; p < kPages; ++p) grant(p * kPage + 100, 8, HOST_GUEST_READ | HOST_GUEST_WRITE);
    Steps steps{7};
    const uint8_t kinds[] = {0, HOST_GUEST_READ, HOST_GUEST_READ | HOST_GUEST_WRITE};
    for (int round = 0; round < 4000; ++round) {
        const uint32_t from = steps.Next(stretch.Size() - 1);
        const uint32_t size = 1 + steps.Next(round % 8 == 0 ? 3 * kPage : 64);
        grant(from, std::min(size, stretch.Size() - from), kinds[steps.Next(3)]);
        const uint32_t at = steps.Next(stretch.Size() - 1);
        check(at, 1 + steps.Next(std::min<uint32_t>(stretch.Size() - at, 2 * kPage)));
    }
    // Whole pages coming back to one access drop their byte maps: the map
    // keeps working when everything is granted and taken away again.
    grant(0, stretch.Size(), HOST_GUEST_READ);
    check(0, stretch.Size());
    grant(0, stretch.Size(), 0);
    check(0, stretch.Size());
}

TEST(GuestPagesTest, EdgesOfARecord) {
    LowStretch stretch(2);
    // A record across the page boundary, its middle word read-only.
    const uint32_t record = kPage - 8;
    HOST_SetGuestAccess(stretch.At(record), 16, HOST_GUEST_READ | HOST_GUEST_WRITE);
    HOST_SetGuestAccess(stretch.At(record + 6), 4, HOST_GUEST_READ);
    const uint8_t rw = HOST_GUEST_READ | HOST_GUEST_WRITE;
    const struct {
        uint32_t offset, size;
        bool read, write;
    } cases[] = {
        {0, 16, true, false}, {0, 6, true, true},    {10, 6, true, true},   {5, 2, true, false},
        {9, 2, true, false},  {16, 1, false, false}, {0xFFFF, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const uint32_t address = c.offset == 0xFFFF ? stretch.Address(record) - 1 : stretch.Address(record + c.offset);
        EXPECT_EQ(HOST_HasGuestAccess(address, c.size, HOST_GUEST_READ), c.read);
        EXPECT_EQ(HOST_HasGuestAccess(address, c.size, rw), c.write);
    }
    // Nothing below 64 KB and nothing past 4 GB is ever granted.
    EXPECT_FALSE(HOST_HasGuestAccess(0x1000, 4, HOST_GUEST_READ));
    EXPECT_FALSE(HOST_HasGuestAccess(0xFFFFFFFEu, 4, HOST_GUEST_READ));
    HOST_SetGuestAccess(stretch.At(record), 16, 0);
}

}  // namespace
