/*
 * Pins down how the growable arrays manage count, capacity and memory. PushBack doubles a full
 * block, while Reserve, Resize and Assign size it exactly, so the tests check Capacity as closely
 * as the contents. Other cases cover erasing, copying into raw storage and arguments that refer to
 * the array being changed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/util/growable_array.h"

namespace {

// Three 32-bit fields make 12 bytes, and the defaulted comparison lets the checks compare whole
// records.
struct Record12 {
    uint32_t a, b, c;
    bool operator==(const Record12&) const = default;
};

std::vector<uint32_t> Values(const GrowableArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.begin(), array.end());
}

TEST(PtrVector, PushBackDoublesFromOne) {
    PtrVector<int> vector;
    EXPECT_EQ(vector.Capacity(), 0u);
    int values[9];
    // Capacity changes only when a push finds the block full: the third push goes from 2 to 4, the
    // fourth fits, and the fifth goes to 8.
    const uint32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        Ptr32<int>* slot = vector.PushBack(&values[i]);
        // The returned slot points into the current block, so it is compared before another push
        // can replace that block.
        EXPECT_EQ(slot, vector.Data() + i);
        EXPECT_EQ(vector.Capacity(), capacities[i]) << i;
        EXPECT_EQ(vector.Count(), uint32_t(i + 1));
    }
    for (int i = 0; i < 9; ++i) EXPECT_EQ(vector[i].Get(), &values[i]);
}

TEST(PtrVector, ResizeAndErase) {
    PtrVector<int> vector;
    int a = 0, b = 0, c = 0;
    // Growing by Resize takes exactly three places, not the four that doubling would give.
    vector.Resize(3, &a);
    EXPECT_EQ(vector.Capacity(), 3u);
    vector[1] = &b;
    vector[2] = &c;
    // Erasing keeps the position, which now holds the next element.
    Ptr32<int>* at = vector.Erase(vector.begin());
    EXPECT_EQ(at, vector.begin());
    EXPECT_EQ(at->Get(), &b);
    EXPECT_EQ(vector.Count(), 2u);
    EXPECT_EQ(vector.end(), vector.begin() + 2);
    // Shrinking keeps the block and the first element, which is &b since the erase above; the null
    // fill value is not used.
    vector.Resize(1, nullptr);
    EXPECT_EQ(vector.Count(), 1u);
    EXPECT_EQ(vector.Capacity(), 3u);
    EXPECT_EQ(vector[0].Get(), &b);
}

TEST(GrowableArray, ReserveIsExact) {
    GrowableArray<uint32_t> array;
    array.Reserve(0);
    EXPECT_EQ(array.Data(), nullptr);  // capacity 0 owns no memory
    array.Reserve(5);
    EXPECT_EQ(array.Capacity(), 5u);
    array.Resize(3, 7);
    uint32_t* block = array.Data();
    array.Reserve(4);  // already enough: the block stays
    EXPECT_EQ(array.Data(), block);
    EXPECT_EQ(array.Capacity(), 5u);
    array.Reserve(6);
    EXPECT_EQ(array.Capacity(), 6u);
    EXPECT_EQ(Values(array), (std::vector<uint32_t>{7, 7, 7}));
}

TEST(GrowableArray, ResizeGrowsExactlyAndFills) {
    struct Case {
        uint32_t from, to;
        uint32_t capacity;
        std::vector<uint32_t> values;
    };
    // Only new places get the fill value: going from 2 to 5 keeps two ones and adds three nines.
    // Going from 4 to 2 lowers the count but leaves the capacity at 4.
    const Case cases[] = {
        {0, 3, 3, {9, 9, 9}},
        {2, 5, 5, {1, 1, 9, 9, 9}},
        {4, 2, 4, {1, 1}},
        {3, 3, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        GrowableArray<uint32_t> array;
        array.Resize(c.from, 1);
        array.Resize(c.to, 9);
        EXPECT_EQ(array.Capacity(), c.capacity) << c.from << "->" << c.to;
        EXPECT_EQ(Values(array), c.values) << c.from << "->" << c.to;
    }
    // The fill value may be an element of the array itself.
    GrowableArray<uint32_t> array;
    array.Resize(1, 5);
    // The capacity is 1 here, so the array has to grow while the argument still refers to an
    // element in the old block. The value must be read before that block is given up.
    array.Resize(4, array[0]);
    EXPECT_EQ(Values(array), (std::vector<uint32_t>{5, 5, 5, 5}));
}

TEST(Array12, EraseRange) {
    struct Case {
        uint32_t first, last;
        std::vector<uint32_t> remaining;  // the a fields
    };
    // The last index is not erased: {1, 3} removes records 1 and 2 and leaves 0, 3 and 4. The
    // equal pair {2, 2} removes nothing.
    const Case cases[] = {
        {0, 1, {1, 2, 3, 4}}, {1, 3, {0, 3, 4}}, {3, 5, {0, 1, 2}}, {0, 5, {}}, {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Array12<Record12> array;
        array.Reserve(5);
        // The fields of a record are tied together, so the b check below shows that records moved
        // whole.
        for (uint32_t i = 0; i < 5; ++i) array.Resize(i + 1, Record12{i, i * 10, i * 100});
        Record12* result = array.EraseRange(array.begin() + c.first, array.begin() + c.last);
        EXPECT_EQ(result, array.begin() + c.first);
        std::vector<uint32_t> remaining;
        for (const Record12& r : array) {
            EXPECT_EQ(r.b, r.a * 10);
            remaining.push_back(r.a);
        }
        EXPECT_EQ(remaining, c.remaining) << c.first << ".." << c.last;
    }
}

TEST(Array12, CopyConstruct) {
    const Record12 source[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Record12 destination[4] = {};
    // Copying starts at the second place, so a write in front of the target would show in
    // destination[0]. The result is the end of the copied range.
    Record12* end = Array12<Record12>::CopyConstruct(destination + 1, source, source + 3);
    EXPECT_EQ(end, destination + 4);
    EXPECT_EQ(destination[0], Record12{});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(destination[i + 1], source[i]);
    // With a null destination the result is null, not a pointer moved on by three.
    EXPECT_EQ(Array12<Record12>::CopyConstruct(nullptr, source, source + 3), nullptr);
}

TEST(ByteArray, AssignCopiesExactly) {
    ByteArray source;
    source.Resize(5, 0xAB);
    // Extra room in the source and a larger old block in the target show that Assign sizes the
    // target by the source's count of 5, not by 20 or 40.
    source.Reserve(20);
    ByteArray target;
    target.Resize(40, 1);
    target.Assign(source);
    EXPECT_EQ(target.Count(), 5u);
    EXPECT_EQ(target.Capacity(), 5u);
    EXPECT_NE(target.Data(), source.Data());
    for (uint8_t byte : target) EXPECT_EQ(byte, 0xAB);

    // Assigning an array to itself must not lose the bytes by dropping its block first.
    target.Assign(target);
    EXPECT_EQ(target.Count(), 5u);
    for (uint8_t byte : target) EXPECT_EQ(byte, 0xAB);

    const ByteArray empty;
    target.Assign(empty);
    EXPECT_EQ(target.Count(), 0u);
    EXPECT_EQ(target.Capacity(), 0u);
    EXPECT_EQ(target.Data(), nullptr);
}

}  // namespace
