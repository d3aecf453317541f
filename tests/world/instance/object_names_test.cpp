// The object name list: ids by name, names by id, and lines that lie.
#include <gtest/gtest.h>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "tests/world/units/world_test_kit.h"

namespace {

using namespace worldtest;

// Parses small object lists and checks lookups by id and by name, the handling of bad ids, and the
// link to tracked objects. Load puts the text into the archive as the list file and must do so
// before OpenArchive, after which the tests read g_objectNameList. A list starts with its line
// count, followed by lines of id and name.
class ObjectNamesTest : public WorldTest {
public:
    void Load(const std::string& text) {
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        kit.objectLists = false;
        OpenArchive();
    }
};

// The table's count is the highest id, 5, not the 3 lines announced. The blank line does not use
// up one of those 3, since the crate line after it is still read.
TEST_F(ObjectNamesTest, IdsWithGapsLeaveNamelessEntriesThatAreNeverFound) {
    Load("3\r\n1,door\r\n\r\n5,Lamp,extra\n3,  crate  \n");
    ASSERT_NE(g_objectNameList, nullptr);
    EXPECT_EQ(g_objectNameList->count, 5);
    EXPECT_STREQ(OBJECT_GetNameById(1), "door");
    EXPECT_EQ(OBJECT_GetNameById(2), nullptr);
    EXPECT_STREQ(OBJECT_GetNameById(3), "crate");
    EXPECT_EQ(OBJECT_GetNameById(4), nullptr);
    EXPECT_STREQ(OBJECT_GetNameById(5), "Lamp");  // cut at the second comma
    EXPECT_EQ(OBJECT_GetNameById(6), nullptr);
    EXPECT_EQ(OBJECT_GetNameById(0), nullptr);
    for (int32_t id = 1; id <= 5; ++id) EXPECT_EQ(OBJECT_GetNameEntry(id)->trackerIndex, -1);

    EXPECT_EQ(OBJECT_GetIdByName("LAMP"), 5);
    EXPECT_EQ(OBJECT_GetIdByName("door"), 1);
    EXPECT_EQ(OBJECT_GetIdByName("window"), 0);
    EXPECT_EQ(OBJECT_GetIdByName(""), 0);
}

TEST_F(ObjectNamesTest, IdsOutsideTheRangeAreRefusedWithAWarning) {
    testing::internal::CaptureStderr();
    // 2147483648 is one more than an int32_t can hold, and the id after it overflows 64 bits as
    // well. The leading 5 lets the reader get past all four bad lines to the good one.
    Load("5\n0,zero\n-4,negative\n2147483648,huge\n9999999999999999999999,huger\n2,two\n");
    const std::string warnings = testing::internal::GetCapturedStderr();
    // The space after each number keeps a longer id from matching.
    for (const char* id : {"id 0 ", "id -4 ", "id 2147483648 "})
        EXPECT_NE(warnings.find(std::string("object ") + id), std::string::npos) << id << warnings;
    // Only the good line made an entry: no write before the table, no table
    // sized by a bad id.
    EXPECT_EQ(g_objectNameList->count, 2);
    EXPECT_STREQ(OBJECT_GetNameById(2), "two");
    EXPECT_EQ(OBJECT_GetIdByName("zero"), 0);
    EXPECT_LT(MEM_GetMainHeap()->GetAllocationSize(g_objectNameList), 256u);
}

TEST_F(ObjectNamesTest, TheLineCountBoundsTheLinesRead) {
    Load("1\n1,first\n2,second\n");
    EXPECT_EQ(g_objectNameList->count, 1);
    EXPECT_EQ(OBJECT_GetIdByName("second"), 0);
}

// Even with no line count to read, the list object exists, so lookups by name answer 0.
TEST_F(ObjectNamesTest, AMissingFileGivesAnEmptyList) {
    Load("");
    EXPECT_EQ(g_objectNameList->count, 0);
    EXPECT_EQ(OBJECT_GetIdByName("door"), 0);
}

TEST_F(ObjectNamesTest, ReadingAgainRefreshesTheNamesOfTrackedObjects) {
    kit.objects = {Object("door", 1)};
    Open();
    OBJECT_Track(1);
    PumpUntilIdle();
    OBJECT_LoadNameList();
    // Compares addresses, not text: after the reload the tracker must point at the name inside the
    // new list, and so must the object's data below.
    EXPECT_EQ(g_objectTracker[0].name, OBJECT_GetNameById(1));
    EXPECT_STREQ(g_objectTracker[0].name, "door");
    EXPECT_EQ(g_objectTracker[0].data->name.Get(), g_objectTracker[0].name);
    EXPECT_EQ(OBJECT_GetNameEntry(1)->trackerIndex, 0);
}

}  // namespace
