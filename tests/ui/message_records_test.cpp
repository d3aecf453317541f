// The message record stack: nested records give back the text slots of
// their time, the buttons reach the top record, the stack grows past its
// reserve.
#include <gtest/gtest.h>

#include <vector>

#include "ui/screens/screen_stack.h"
#include "ui/screens/message_records.h"

namespace {

// The record callbacks are plain functions that can't reach the fixture, so what they saw is kept
// at file scope. SetUp clears it before each test.
std::vector<int32_t> s_pressed;
int32_t s_updates;

void Press(int32_t value) {
    s_pressed.push_back(value);
}

// True on the third call alone. A fourth call would answer false and still raise s_updates, so a
// count of 3 proves the calls stopped.
bool DoneOnThird(int32_t) {
    return ++s_updates == 3;
}

class MessageRecordsTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        UI_ClearTextSlots();
        // The stack outlives a test, so it is emptied first; the depths checked below count from
        // zero.
        UI_FreeMessageRecords();
        UI_ReserveMessageRecords();
        s_pressed.clear();
        s_updates = 0;
    }
    void TearDown() override {
        UI_FreeMessageRecords();
        UI_ClearTextSlots();
    }
};

TEST_F(MessageRecordsTest, NestedRecordsRestoreTheirSlots) {
    static const char* outer[] = {"a", "b", "c", "d"};
    static const char* inner[] = {"w", "x", "y", "z"};
    EXPECT_EQ(UI_PushMessageRecord(Press, 1, Press, 2, nullptr, 0), 1);
    // Written after the push, so the outer record holds the empty texts from before it, and the
    // inner push then saves a, b, c, d.
    for (int32_t i = 0; i < 4; ++i) UI_SetTextSlot(18 + i, outer[i]);
    EXPECT_EQ(UI_PushMessageRecord(Press, 3, nullptr, 0, nullptr, 0), 2);
    for (int32_t i = 0; i < 4; ++i) UI_SetTextSlot(18 + i, inner[i]);
    // Slot 22 lies just past the four slots 18 to 21 that a record gives back, so its text
    // outlives both pops.
    UI_SetTextSlot(22, "kept");

    UI_MessageFirstButton();
    UI_MessageSecondButton();  // none on the inner record
    EXPECT_EQ(s_pressed, (std::vector<int32_t>{3}));

    // A pop returns the depth that is left, and popping an empty stack stays at 0.
    EXPECT_EQ(UI_PopMessageRecord(), 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(UI_GetTextSlot(18 + i), outer[i]);
    UI_MessageSecondButton();
    EXPECT_EQ(s_pressed, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(UI_PopMessageRecord(), 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(UI_GetTextSlot(18 + i), "");
    EXPECT_STREQ(UI_GetTextSlot(22), "kept");
    EXPECT_EQ(UI_PopMessageRecord(), 0);
    UI_MessageFirstButton();  // empty: nothing
    EXPECT_EQ(s_pressed.size(), 2u);
}

TEST_F(MessageRecordsTest, UpdateRunsUntilItAnswersTrue) {
    UI_PushMessageRecord(nullptr, 0, nullptr, 0, DoneOnThird, 0);
    // Six calls against an answer on the third leave three in which a finished update could
    // wrongly run again.
    for (int frame = 0; frame < 6; ++frame) UI_MessageUpdate();
    EXPECT_EQ(s_updates, 3);
}

TEST_F(MessageRecordsTest, GrowsPastItsReserve) {
    static const char* texts[20] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                    "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
    for (int32_t i = 0; i < 20; ++i) {
        // Set before the push this time, so record i saves texts[i] and its pop brings that text
        // back over the later ones.
        UI_SetTextSlot(18, texts[i]);
        EXPECT_EQ(UI_PushMessageRecord(Press, i, nullptr, 0, nullptr, 0), i + 1);
    }
    for (int32_t i = 19; i >= 0; --i) {
        UI_MessageFirstButton();
        EXPECT_EQ(s_pressed.back(), i);
        EXPECT_EQ(UI_PopMessageRecord(), i);
        EXPECT_STREQ(UI_GetTextSlot(18), texts[i]);
    }
}

}  // namespace
