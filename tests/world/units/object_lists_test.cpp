// "objlist.dat": rows by unit id, their lists, and files that lie.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/pc/fatal_error.h"
#include "tests/world/units/world_test_kit.h"
#include "world/units/object_format.h"

namespace {

using namespace worldtest;

using ObjectListsTest = WorldTest;

// A row's index is its unit id, and index 0 doubles as the answer for a name that is not found, so
// row 0 stays unused here. Lookups by name ignore case: "ALPHA" finds "Alpha" in row 1.
TEST_F(ObjectListsTest, RowsAreFoundByNameAndIdAndOnlyUsedRowsHaveLists) {
    kit.rows = {{"", {}}, {"Alpha", {4, 5}}, {"", {}}, {"exactly16chars__", {7}}};
    Open();
    EXPECT_EQ(OBJECT_GetUnitObjectListRowCount(), 4);
    EXPECT_EQ(OBJECT_GetUnitObjectListIndex("ALPHA"), 1);
    EXPECT_EQ(OBJECT_GetUnitObjectListIndex("exactly16chars__"), 3);
    // This name has 17 characters and shares its first 16 with row 3, so a lookup that stopped
    // comparing after 16 would wrongly return 3.
    EXPECT_EQ(OBJECT_GetUnitObjectListIndex("exactly16chars__x"), 0);
    EXPECT_EQ(OBJECT_GetUnitObjectListIndex("gamma"), 0);
    EXPECT_EQ(OBJECT_FindUnitObjectList("gamma"), nullptr);
    EXPECT_STREQ(OBJECT_GetUnitObjectListName(3), "exactly16chars__");
    EXPECT_STREQ(OBJECT_GetUnitObjectListName(9), "");

    const int16_t* alpha = OBJECT_GetObjectListOfRow(1);
    ASSERT_NE(alpha, nullptr);
    // Element 0 of a list is its count and the ids follow, so {4, 5} reads back as 2, 4, 5.
    EXPECT_EQ(alpha[0], 2);
    EXPECT_EQ(alpha[1], 4);
    EXPECT_EQ(alpha[2], 5);
    EXPECT_EQ(OBJECT_GetObjectListOfRow(3)[1], 7);
    EXPECT_EQ(OBJECT_GetObjectListOfRow(2), nullptr);
    // A unit id beyond the rows has no list.
    EXPECT_EQ(OBJECT_GetObjectListOfRow(4), nullptr);
    EXPECT_EQ(OBJECT_GetObjectListOfRow(-1), nullptr);
}

TEST_F(ObjectListsTest, AnAbsentFileIsAnEmptyList) {
    // Without the file the queries still answer, with no rows and a null list, while a malformed
    // file ends the program.
    kit.objectLists = false;
    Open();
    EXPECT_EQ(OBJECT_GetUnitObjectListRowCount(), 0);
    EXPECT_EQ(OBJECT_FindUnitObjectList("alpha"), nullptr);
}

TEST_F(ObjectListsTest, RowCountsAndListsBeyondTheFileAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> change;
        const char* message;
    };
    // The file built below ends with beta's list, the 16-bit words 2, 2, 3. So size - 6 is the low
    // byte of its count and size - 5 the high byte, where 0x80 makes the count negative. Cutting 5
    // bytes leaves half of that count.
    const Case cases[] = {
        {"row count", [](std::vector<uint8_t>* f) { (*f)[0] = 3; }, "the rows run past the end of the file"},
        {"huge row count", [](std::vector<uint8_t>* f) { memset(f->data(), 0xFF, 4); },
         "the rows run past the end of the file"},
        {"list count", [](std::vector<uint8_t>* f) { (*f)[f->size() - 6] = 40; }, "a list runs past the end of the file"},
        {"negative list count", [](std::vector<uint8_t>* f) { (*f)[f->size() - 5] = 0x80; },
         "a list has a negative count"},
        {"list cut off", [](std::vector<uint8_t>* f) { f->resize(f->size() - 5); }, "a list runs past the end of the file"},
        {"short file", [](std::vector<uint8_t>* f) { f->resize(3); }, "too short for its row count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so the changed kit and archive do not reach the
        // next case.
        EXPECT_EXIT(
            {
                std::vector<uint8_t> file = OBJLIST_Build({{"alpha", {1}}, {"beta", {2, 3}}});
                c.change(&file);
                AddFile("\\ZOVE\\PC-W\\objlist.dat", file);
                kit.objectLists = false;
                Open();
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("objlist.dat is malformed: ") + c.message);
    }
}

}  // namespace
