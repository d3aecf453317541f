// Action tables recognising taps, holds and sequences on scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/general_data.h"
#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kKeyG = 0x22;  // logical button 4
constexpr int32_t kKeyH = 0x23;  // logical button 5
constexpr int32_t kKeyS = 0x1F;  // digital stick down: axis 1 positive

ActionRow s_rows[300];
ActionDefinition s_definitions[300];
ActionTable s_table;

ActionDefinition Button(int32_t button, uint32_t w, uint32_t h, uint32_t m, int32_t step = 0, uint8_t tag = 0) {
    return ActionDefinition{tag, uint8_t(0x10 | step), uint16_t(button), w, h, m, 0.5f, 1.0f};
}

class ActionMapTest : public PadFixture {
protected:
    void UseTable(const std::vector<ActionRow>& rows, const std::vector<ActionDefinition>& definitions) {
        for (size_t i = 0; i < rows.size(); ++i) s_rows[i] = rows[i];
        for (size_t i = 0; i < definitions.size(); ++i) s_definitions[i] = definitions[i];
        s_table.rowCount = uint32_t(rows.size());
        s_table.rows = s_rows;
        s_table.definitionCount = uint32_t(definitions.size());
        s_table.definitions = s_definitions;
        Pad()->SetActionTable(&s_table, 0);
        Pad()->Clear();
        Frame();
    }
    uint32_t Flags(int32_t action) { return Pad()->GetActionMap()->GetAction(action).flags; }

    // Frames with the key held from frame `press` to frame `release`; the
    // action's flags after every frame.
    std::vector<uint32_t> Run(int32_t scan, int32_t press, int32_t release, int32_t frames, int32_t action = 1) {
        std::vector<uint32_t> flags;
        for (int32_t f = 0; f < frames; ++f) {
            if (f == press) Key(scan, true);
            if (f == release) Key(scan, false);
            Frame();
            flags.push_back(Flags(action));
        }
        return flags;
    }
};

TEST_F(ActionMapTest, PressesTapsAndHolds) {
    struct Case {
        const char* what;
        uint32_t w, h, m;
        int32_t release;
        std::vector<uint32_t> flags;
    };
    const Case cases[] = {
        {"plain press", 200, 0, 0, 3, {0x14, 4, 4, 0x20, 0, 0}},
        {"tap within the release window", 200, 150, 0, 3, {0x14, 4, 4, 0x22, 0, 0}},
        {"release after the window", 200, 50, 0, 3, {0x14, 4, 4, 0x20, 0, 0}},
        // 500 ms is 16 frames of 33 ms; the press counts from the frame after.
        // Until a row first fires or fails its action is up.
        {"hold long enough", 200, 0, 500, 40, std::vector<uint32_t>(15, 8)},
        {"hold released early", 200, 0, 500, 5, {8, 8, 8, 8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseTable({{1, 0, 0, 255, 0}}, {Button(4, c.w, c.h, c.m)});
        const std::vector<uint32_t> flags = Run(kKeyG, 0, c.release, int32_t(c.flags.size()));
        EXPECT_EQ(flags, c.flags);
        Key(kKeyG, false);
        Frame();
        Frame();
    }
    // The hold fires once the minimum time has passed.
    UseTable({{1, 0, 0, 255, 0}}, {Button(4, 200, 0, 500)});
    const std::vector<uint32_t> flags = Run(kKeyG, 0, 100, 20);
    int32_t fired = -1;
    for (size_t f = 0; f < flags.size() && fired < 0; ++f)
        if (flags[f] == 0x14) fired = int32_t(f);
    EXPECT_EQ(fired, 16);
    EXPECT_EQ(flags.back(), 4u);
}

TEST_F(ActionMapTest, SecondStepMustFollowWithinItsWindow) {
    // G then H within 200 ms of G's node being satisfied, G held throughout.
    UseTable({{7, 0, 0, 1, 0}}, {Button(4, 200, 0, 0, 0), Button(5, 200, 0, 0, 1)});
    Key(kKeyG, true);
    Frame();
    EXPECT_EQ(Flags(7), 8u);
    Key(kKeyH, true);
    Frame();
    EXPECT_EQ(Flags(7), 0x14u);
    Frame();
    EXPECT_EQ(Flags(7), 4u);
    Key(kKeyG, false);
    Key(kKeyH, false);
    Frame();
    EXPECT_EQ(Flags(7), 0x20u);

    // Too late: the row goes idle without firing.
    Frame();
    Key(kKeyG, true);
    Frame();
    for (int32_t i = 0; i < 8; ++i) Frame();
    Key(kKeyH, true);
    Frame();
    Frame();
    EXPECT_EQ(Flags(7) & 0x14u, 0u);
}

TEST_F(ActionMapTest, AxisRangeFiresWhileTheStickIsInIt) {
    ActionDefinition axis{0, 0x20, 1, 200, 0, 0, 0.5f, 1.0f};
    UseTable({{3, 0, 0, 255, 0}}, {axis});
    Key(kKeyS, true);
    Frame();
    EXPECT_EQ(Flags(3), 0x14u);
    Frame();
    EXPECT_EQ(Flags(3), 4u);
    Key(kKeyS, false);
    Frame();
    EXPECT_EQ(Flags(3), 0x20u);
}

TEST_F(ActionMapTest, PushAndPopShiftTheTimers) {
    UseTable({{1, 0, 0, 255, 0}}, {Button(4, 200, 0, 500)});
    Key(kKeyG, true);
    for (int32_t i = 0; i < 10; ++i) Frame();  // 297 ms held of 500
    EXPECT_EQ(Flags(1), 8u);
    PAD_PushState();
    for (int32_t i = 0; i < 90; ++i) Frame();  // three seconds in a menu, G still held
    PAD_PopState();
    // The popped state lost no held time and gained none: 203 ms are left.
    int32_t frames = 0;
    while (Flags(1) != 0x14 && frames < 20) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 7);
}

TEST_F(ActionMapTest, ChannelsMarksTagsAndLimits) {
    UseTable({{1, 5, 0, 255, 0}, {2, 6, 1, 255, 0}}, {Button(4, 200, 0, 0, 0, 77), Button(5, 200, 0, 0, 0, 78)});
    EXPECT_EQ(Pad()->GetActionMap()->GetActionTag(2), 78);
    EXPECT_EQ(Pad()->GetActionMap()->GetActionTag(9), 0);
    Key(kKeyG, true);
    Frame();
    EXPECT_EQ(Flags(1), 0x14u);
    // Switching the channel off releases its action once; its rows rest.
    EXPECT_TRUE(ActionMap::SetChannelEnabled(5, false));
    EXPECT_EQ(Flags(1), 0x20u);
    Frame();
    EXPECT_EQ(Flags(1), 0u);
    EXPECT_FALSE(ActionMap::SetChannelEnabled(5, true));
    // Held through, G is not pressed again; a marked action's buttons count
    // as just pressed for two updates.
    Frame();
    EXPECT_EQ(Flags(1), 0u);
    Pad()->GetActionMap()->MarkActionBindings(1);
    Frame();
    EXPECT_EQ(Flags(1), 0x14u);
    Frame();
    EXPECT_EQ(Flags(1), 0x14u);
    Frame();
    EXPECT_EQ(Flags(1), 4u);

    // A table that needs more binding nodes has the rest refused.
    std::vector<ActionRow> rows;
    for (int32_t r = 0; r < 100; ++r) rows.push_back({uint8_t(r), 0, 0, 1, 0});
    rows.push_back({200, 0, 9, 255, 0});  // a definition the table does not hold
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    UseTable(rows, {Button(4, 200, 0, 0), Button(5, 200, 0, 0, 1)});
    const std::string warnings = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Pad()->GetActionMap()->GetNodeCount(), kActionNodeLimit);
    EXPECT_NE(warnings.find("binding nodes"), std::string::npos);
    EXPECT_NE(warnings.find("does not hold"), std::string::npos);
    // Release windows of 0 mean none.
    EXPECT_EQ(s_definitions[0].releaseWindow, kNoReleaseWindow);
}

}  // namespace

namespace {

// The general data's table array: a scheme whose table or definitions lie
// at an address not aligned for their records is refused as one outside
// the bank's file is, with a warning; the aligned one is found.
alignas(16) uint8_t s_general[kGeneralGameDataSize];
alignas(16) uint8_t s_bytes[256];
Ptr32<const ActionTable> s_slots[4];

TEST(ActionTableLookupTest, MisalignedRecordsAreRefused) {
    uint8_t* const saved = g_generalGameData;
    g_generalGameData = s_general;
    GENERAL_SetSourceFile(nullptr);
    auto* tablesWord = reinterpret_cast<Ptr32<const Ptr32<const ActionTable>>*>(s_general + kGeneralActionTablesOffset);
    *tablesWord = s_slots;
    auto* aligned = reinterpret_cast<ActionTable*>(s_bytes);
    auto* shifted = reinterpret_cast<ActionTable*>(s_bytes + 64 + 1);
    auto* rows = reinterpret_cast<ActionRow*>(s_bytes + 128);
    auto* definitions = reinterpret_cast<ActionDefinition*>(s_bytes + 160);
    struct Case {
        const char* what;
        const ActionTable* table;
        uint32_t rowOffset, definitionOffset;
        bool found;
    } cases[] = {
        {"aligned", aligned, 0, 0, true},
        {"table", shifted, 0, 0, false},
        {"rows of bytes", aligned, 1, 0, true},  // a row is five bytes: any address holds one
        {"definitions", aligned, 0, 2, false},
    };
    for (const Case& c : cases) {
        memset(s_bytes, 0, sizeof s_bytes);
        ActionTable table{1, reinterpret_cast<ActionRow*>(reinterpret_cast<uint8_t*>(rows) + c.rowOffset), 1,
                          reinterpret_cast<ActionDefinition*>(reinterpret_cast<uint8_t*>(definitions) +
                                                              c.definitionOffset)};
        memcpy(const_cast<ActionTable*>(c.table), &table, sizeof table);
        s_slots[0] = c.table;
        testing::internal::CaptureStderr();
        const ActionTable* found = PAD_GetActionTable(0);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, c.found ? c.table : nullptr) << c.what;
        EXPECT_EQ(warnings.find("control scheme 0 has no action table") != std::string::npos, !c.found)
            << c.what << ": " << warnings;
    }
    // The slot itself out of line: the array starts one byte on.
    *tablesWord = reinterpret_cast<const Ptr32<const ActionTable>*>(reinterpret_cast<uint8_t*>(s_slots) + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PAD_GetActionTable(0), nullptr);
    testing::internal::GetCapturedStderr();
    g_generalGameData = saved;
}

}  // namespace
