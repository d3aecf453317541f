#include "ui/debug/debug_menu_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "core/game_variables.h"
#include "tests/world/progress/general_data_fixture.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

// Input actions pressed and held this frame on every controller.
class FakeInput : public DebugMenuInput {
public:
    std::set<int32_t> pressed, held;
    bool Pressed(int32_t, int32_t action) override { return pressed.count(action) != 0; }
    bool Held(int32_t, int32_t action) override { return held.count(action) != 0; }
    void Stick(int32_t, float* x, float* y) override { *x = *y = 0.0f; }
};

class DebugItemsTest : public testing::Test {
protected:
    void SetUp() override {
        DEBUGMENU_SetInput(&m_input);
        DEBUGMENU_ResetTables();
    }
    void TearDown() override {
        DEBUGMENU_SetInput(nullptr);
        DEBUGMENU_ResetTables();
    }
    static DebugMenuItem ValueItem(int32_t type, void* variable, int32_t minimum, int32_t maximum) {
        return DebugMenuItem{type, minimum, maximum, 0, uint32_t(reinterpret_cast<uintptr_t>(variable)), 0};
    }

    FakeInput m_input;
};

enum Key { NONE, UP, DOWN, UP_ALT, DOWN_ALT };

void Press(FakeInput* input, Key key, int32_t held) {
    input->pressed.clear();
    input->held.clear();
    if (key == UP) input->pressed.insert(4);
    if (key == DOWN) input->pressed.insert(3);
    if (key == UP_ALT) input->pressed.insert(50);
    if (key == DOWN_ALT) input->pressed.insert(49);
    if (held) input->held.insert(held);
}

// Each value type adds the step (1; 10, 100 or 1000 while 51, 52 or 53 is
// held) in the pressed direction and stays inside its limits.
TEST_F(DebugItemsTest, ValueItemsStepAndClamp) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t minimum, maximum;
        int32_t start;
        Key key;
        int32_t held;
        int32_t expected;
    };
    const Case cases[] = {
        {"int at maximum stays", DEBUGTYPE_INT, 0, 4, 4, UP, 0, 4},
        {"int below minimum stops", DEBUGTYPE_INT, 0, 4, 0, DOWN, 0, 0},
        {"int step 10 clamped", DEBUGTYPE_INT, 0, 4, 2, UP_ALT, 51, 4},
        {"int step 100 down", DEBUGTYPE_INT, -8192, 8192, 0, DOWN_ALT, 52, -100},
        {"int step 1000", DEBUGTYPE_INT, -8192, 8192, 0, UP, 53, 1000},
        {"int nothing pressed", DEBUGTYPE_INT, 0, 100, 7, NONE, 51, 7},
        {"short clamped", DEBUGTYPE_SHORT, 0, 4096, 4000, UP, 52, 4096},
        {"short down", DEBUGTYPE_SHORT, 0, 32767, 20000, DOWN, 53, 19000},
        {"unsigned byte up", DEBUGTYPE_UBYTE, 0, 1, 0, UP, 0, 1},
        {"unsigned byte at maximum", DEBUGTYPE_UBYTE, 0, 1, 1, UP, 0, 1},
        {"unsigned byte under minimum", DEBUGTYPE_UBYTE, 10, 200, 15, DOWN, 51, 10},
        {"signed byte leaves -127 by one", DEBUGTYPE_SBYTE, -127, 127, -127, UP, 0, -126},
        {"off byte leaves -127 for 0", DEBUGTYPE_SBYTE_OFF, -127, 127, -127, UP, 0, 0},
        {"off byte up by 10", DEBUGTYPE_SBYTE_OFF, -127, 127, -127, UP, 51, -117},
        {"off byte from -126 down", DEBUGTYPE_SBYTE_OFF, -127, 127, -126, DOWN, 0, -127},
        {"off byte at maximum", DEBUGTYPE_SBYTE_OFF, -127, 100, 95, UP, 51, 100},
    };
    for (const Case& c : cases) {
        alignas(4) uint8_t storage[4] = {};
        switch (c.type) {
            case DEBUGTYPE_INT: *reinterpret_cast<int32_t*>(storage) = c.start; break;
            case DEBUGTYPE_SHORT: *reinterpret_cast<int16_t*>(storage) = int16_t(c.start); break;
            case DEBUGTYPE_UBYTE: storage[0] = uint8_t(c.start); break;
            default: *reinterpret_cast<int8_t*>(storage) = int8_t(c.start); break;
        }
        DebugMenuItem item = ValueItem(c.type, storage, c.minimum, c.maximum);
        Press(&m_input, c.key, c.held);
        DEBUGMENU_RunItem(&item, 0, 0);
        int32_t value = 0;
        switch (c.type) {
            case DEBUGTYPE_INT: value = *reinterpret_cast<int32_t*>(storage); break;
            case DEBUGTYPE_SHORT: value = *reinterpret_cast<int16_t*>(storage); break;
            case DEBUGTYPE_UBYTE: value = storage[0]; break;
            default: value = *reinterpret_cast<int8_t*>(storage); break;
        }
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST_F(DebugItemsTest, FloatItemsStepByAHundredthWith53) {
    struct Case {
        float start;
        Key key;
        int32_t held;
        int32_t minimum, maximum;
        float expected;
    };
    const Case cases[] = {
        {1.0f, UP, 53, 1, 10, 1.01f}, {10.0f, UP, 0, 1, 10, 10.0f},  {5.0f, DOWN, 51, 0, 1024, 0.0f},
        {-5.0f, UP, 52, -1024, 0, 0.0f}, {3.5f, NONE, 0, 0, 10, 3.5f},
    };
    for (const Case& c : cases) {
        float value = c.start;
        DebugMenuItem item = ValueItem(DEBUGTYPE_FLOAT, &value, c.minimum, c.maximum);
        Press(&m_input, c.key, c.held);
        DEBUGMENU_RunItem(&item, 0, 0);
        EXPECT_FLOAT_EQ(value, c.expected) << c.start;
    }
}

// A bit item flips its mask on either direction, never on accept; the
// change callback sees the variable.
TEST_F(DebugItemsTest, BitItemsFlipAndCallbacksSeeTheVariable) {
    uint32_t word = 0x10;
    DebugMenuItem bit{DEBUGTYPE_BIT, 0, 0, 0, uint32_t(reinterpret_cast<uintptr_t>(&word)), 0x101};
    Press(&m_input, NONE, 0);
    m_input.pressed.insert(54);
    DEBUGMENU_RunItem(&bit, 0, 0);
    EXPECT_EQ(word, 0x10u);
    Press(&m_input, DOWN, 0);
    DEBUGMENU_RunItem(&bit, 0, 0);
    EXPECT_EQ(word, 0x111u);
    Press(&m_input, UP_ALT, 0);
    DEBUGMENU_RunItem(&bit, 0, 0);
    EXPECT_EQ(word, 0x10u);

    static void* seen;
    seen = nullptr;
    int32_t value = 3;
    DebugMenuItem item = ValueItem(DEBUGTYPE_INT, &value, 0, 9);
    item.aux = uint32_t(reinterpret_cast<uintptr_t>(+[](void* variable) { seen = variable; }));
    Press(&m_input, UP, 0);
    DEBUGMENU_RunItem(&item, 0, 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(seen, &value);
}

// A get/set item reads through its function with the user value, clamps
// and writes back.
TEST_F(DebugItemsTest, GetSetItemsGoThroughTheirFunction) {
    static int32_t stored, lastUser;
    stored = 95;
    lastUser = 0;
    DebugGetSet access = [](int32_t set, int32_t user, int32_t value) {
        lastUser = user;
        if (set) stored = value;
        return stored;
    };
    DebugMenuItem item{DEBUGTYPE_GETSET, 0, 100, 0, uint32_t(reinterpret_cast<uintptr_t>(access)), 42};
    Press(&m_input, UP, 51);
    DEBUGMENU_RunItem(&item, 0, 0);
    EXPECT_EQ(stored, 100);
    EXPECT_EQ(lastUser, 42);
}

// Entering a submenu keeps the menu's selection in its end record, and the
// submenu shows the selection it had the last time.
TEST_F(DebugItemsTest, SubmenusRestoreTheirSelection) {
    DebugMenuItem* main = DEBUGMENU_GetMenu(DEBUGMENU_MAIN);
    DebugMenuItem* player = DEBUGMENU_GetMenu(DEBUGMENU_PLAYER);
    DebugMenuItem* health = DEBUGMENU_GetMenu(DEBUGMENU_HEALTH);
    ASSERT_EQ(g_debugMenuCurrent, main);
    Press(&m_input, NONE, 0);
    m_input.pressed.insert(54);
    auto choose = [&](const char* label) {
        DebugMenuItem* item = DEBUGMENU_FindItem(g_debugMenuCurrent, label);
        ASSERT_NE(item, nullptr) << label;
        g_debugMenuSelection = int32_t(item - g_debugMenuCurrent);
        DEBUGMENU_RunItem(item, 0, 0);
    };
    choose("Caltho Menu...");  // main: selection 4
    EXPECT_EQ(g_debugMenuCurrent, player);
    EXPECT_EQ(g_debugMenuSelection, 0);
    choose("Health System    ...");  // player menu: selection 3
    EXPECT_EQ(g_debugMenuCurrent, health);
    choose("Caltho Menu...");  // health menu: selection 1
    EXPECT_EQ(g_debugMenuCurrent, player);
    EXPECT_EQ(g_debugMenuSelection, 3);
    choose("Main Menu...");
    EXPECT_EQ(g_debugMenuCurrent, main);
    EXPECT_EQ(g_debugMenuSelection, 4);
    // Back into the health menu through the player menu: its last selection.
    choose("Caltho Menu...");
    choose("Health System    ...");
    EXPECT_EQ(g_debugMenuSelection, 1);
}

// The chapter list: back to the main menu, then one item a chapter named as
// its record, closed by an end record; the main menu's item leads to it.
// Only selections 2 and on start a chapter (selection s, chapter s - 1).
TEST_F(DebugItemsTest, ChapterListIsBuiltFromTheChapterTable) {
    static GeneralDataFixture general;
    uint8_t* saved = g_generalGameData;
    general.Install();
    general.SetChapterCount(3);
    DebugMenuItem* main = DEBUGMENU_GetMenu(DEBUGMENU_MAIN);
    DebugMenuItem* chapters = DEBUGMENU_FindItem(main, "Chapters");
    ASSERT_NE(chapters, nullptr);
    g_debugMenuSelection = int32_t(chapters - main);
    Press(&m_input, NONE, 0);
    m_input.pressed.insert(54);
    DEBUGMENU_RunItem(chapters, 0, 0);

    DebugMenuItem* list = g_debugMenuCurrent;
    ASSERT_NE(list, main);
    EXPECT_EQ(g_debugMenuSelection, 0);
    EXPECT_EQ(list[0].type, DEBUGTYPE_SUBMENU);
    EXPECT_STREQ(DEBUGMENU_Label(&list[0]), "main menu...");
    EXPECT_EQ(list[0].target, uint32_t(reinterpret_cast<uintptr_t>(main)));
    const char* names[] = {"chapter0", "chapter1", "chapter2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i + 1].type, DEBUGTYPE_CALL);
        EXPECT_STREQ(DEBUGMENU_Label(&list[i + 1]), names[i]);
    }
    EXPECT_EQ(list[4].type, DEBUGTYPE_END);
    EXPECT_EQ(list[4].minimum, 0);
    EXPECT_EQ(chapters->type, DEBUGTYPE_SUBMENU);
    EXPECT_EQ(chapters->target, uint32_t(reinterpret_cast<uintptr_t>(list)));

    // Selection 1 (chapter 0) and selections past the table start nothing.
    g_gameTracker.exitRequest = 0;
    for (int32_t s : {0, 1, 4, 9}) {
        g_debugMenuSelection = s;
        DEBUGMENU_StartChapter(nullptr, 0, 0);
        EXPECT_EQ(g_gameTracker.exitRequest, 0) << s;
    }
    g_generalGameData = saved;
}

TEST_F(DebugItemsTest, DefaultsAndFadeGroups) {
    g_debugMenuSwitches.combatCamera[0] = g_debugMenuSwitches.combatCamera[1] = 1;
    g_debugMenuSwitches.vertigo = 12;
    g_debugMenuSwitches.playerDebug = 0x1;
    DEBUGMENU_SetDefaults();
    EXPECT_EQ(g_debugMenuSwitches.playerDebug, 0x1201u);
    EXPECT_EQ(g_debugMenuSwitches.combatCamera[0], 0);
    EXPECT_EQ(g_debugMenuSwitches.combatCamera[1], 0);
    EXPECT_EQ(g_debugMenuSwitches.vertigo, 0);
    EXPECT_EQ(g_debugMenuSwitches.projectedShadows, 1);

    GAMEVAR_Set(126, 0.0f, false);
    DEBUGMENU_TriggerAllFadeGroups(nullptr, 0, 0);
    EXPECT_EQ(GAMEVAR_Get(126), 10.0f);
}

// The bits the other parts of the user interface test are the ones the
// items flip.
TEST_F(DebugItemsTest, ItemsFlipTheTrackerBitsOthersRead) {
    struct Case {
        int32_t menu;
        const char* label;
        uint32_t* word;
        uint32_t mask;
    };
    GameTracker& t = g_gameTracker;
    const Case cases[] = {
        {DEBUGMENU_MISC, "Disable Hints", &t.debugFlags, 0x800000},
        {DEBUGMENU_HEALTH, "Invincible", &t.debugFlags2, 0x100000},
        {DEBUGMENU_UI, "UI Debug Menus Enabled", &t.debugFlags4, 0x40000},
        {DEBUGMENU_UI, "Unlock All Unlockables", &t.debugFlags4, 0x400000},
    };
    for (const Case& c : cases) {
        DebugMenuItem* item = DEBUGMENU_FindItem(DEBUGMENU_GetMenu(c.menu), c.label);
        ASSERT_NE(item, nullptr) << c.label;
        const uint32_t before = *c.word;
        Press(&m_input, UP, 0);
        DEBUGMENU_RunItem(item, 0, 0);
        EXPECT_EQ(*c.word ^ before, c.mask) << c.label;
        DEBUGMENU_RunItem(item, 0, 0);
        EXPECT_EQ(*c.word, before) << c.label;
    }
    // "Crash Now" does nothing.
    DebugMenuItem* crash = DEBUGMENU_FindItem(DEBUGMENU_GetMenu(DEBUGMENU_MISC), "Crash Now");
    ASSERT_NE(crash, nullptr);
    Press(&m_input, NONE, 0);
    m_input.pressed.insert(54);
    DEBUGMENU_RunItem(crash, 0, 0);
}

// "Give All Cinematics" sets every cinematic's unlock bit, both words of
// the saved header's level-code bits; "Switch Player Character" reaches the
// player's switch, which without a player only warns.
TEST_F(DebugItemsTest, CallItemsReachTheirServices) {
    // A header of its own: the run's images stay as other tests left them.
    static uint8_t s_header[kSaveMusicName];
    uint8_t* const live = g_savedMemoryLive;
    g_savedMemoryLive = s_header;
    LE_Put32(g_savedMemoryLive, kSaveLevelCodeBits, 1);
    LE_Put32(g_savedMemoryLive, kSaveLevelCodeBits + 4, 0);
    Press(&m_input, NONE, 0);
    m_input.pressed.insert(54);
    DebugMenuItem* cinematics = DEBUGMENU_FindItem(DEBUGMENU_GetMenu(DEBUGMENU_MISC), "Give All Cinematics");
    ASSERT_NE(cinematics, nullptr);
    DEBUGMENU_RunItem(cinematics, 0, 0);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCodeBits), 0xFFFFFFFFu);
    EXPECT_EQ(LE_Get32(g_savedMemoryLive, kSaveLevelCodeBits + 4), 0xFFFFFFFFu);
    g_savedMemoryLive = live;

    DebugMenuItem* switchItem = DEBUGMENU_FindItem(DEBUGMENU_GetMenu(DEBUGMENU_PLAYER), "Switch Player Character");
    ASSERT_NE(switchItem, nullptr);
    g_gameTracker.playerInstance = nullptr;
    testing::internal::CaptureStderr();
    DEBUGMENU_RunItem(switchItem, 0, 0);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("switched while there is no player"), std::string::npos) << warnings;
}

// One frame of free movement: the stick moves in the plane by its angle
// turned by the camera's heading, or along the camera's view in the camera
// mode; action 66 with up or down moves vertically only.
TEST(DebugFreeMoveTest, MovesByStickDirectionsAndCamera) {
    struct Case {
        const char* name;
        DebugFreeMoveInput in;
        float x, y, z;
        bool clears;
    };
    auto input = [](float sx, float sy, bool camera) {
        DebugFreeMoveInput in{};
        in.stickX = sx;
        in.stickY = sy;
        in.cameraMode = camera;
        in.frameFactor = 1.0f;
        return in;
    };
    DebugFreeMoveInput up = input(0.0f, 0.5f, false);
    up.vertical = up.up = true;
    DebugFreeMoveInput down = input(0.0f, 0.0f, false);
    down.vertical = down.down = true;
    down.frameFactor = 2.0f;
    DebugFreeMoveInput raise = input(1.0f, 0.0f, true);
    raise.raise = true;
    DebugFreeMoveInput lower = input(0.0f, 0.0f, true);
    lower.lower = true;
    DebugFreeMoveInput turned = input(1.0f, 0.0f, false);
    turned.cameraYaw = float(M_PI) / 2.0f;
    const Case cases[] = {
        // (0, -128 L, 0) turned by the stick's angle: 0 for right, pi/2 for up.
        {"planar right", input(1.0f, 0.0f, false), 0.0f, -128.0f, 0.0f, false},
        {"planar up", input(0.0f, 1.0f, false), 128.0f, 0.0f, 0.0f, false},
        {"planar right, camera turned a quarter", turned, 128.0f, 0.0f, 0.0f, false},
        {"planar no stick", input(0.0f, 0.0f, false), 0.0f, 0.0f, 0.0f, false},
        // Camera mode, camera unturned: straight along y at 128 L.
        {"camera stick", input(0.5f, 0.0f, true), 0.0f, 64.0f, 0.0f, false},
        {"camera raise", raise, 0.0f, 128.0f, 128.0f, false},
        {"camera lower", lower, 0.0f, 0.0f, -128.0f, false},
        // Vertical: stick y x -100, or -100 per frame unit.
        {"vertical up", up, 64.0f, 0.0f, -50.0f, true},
        {"vertical down", down, 0.0f, 0.0f, -200.0f, true},
    };
    for (const Case& c : cases) {
        const DebugFreeMove move = DEBUGMENU_FreeMoveStep(c.in);
        EXPECT_NEAR(move.delta.x, c.x, 1e-3f) << c.name;
        EXPECT_NEAR(move.delta.y, c.y, 1e-3f) << c.name;
        EXPECT_NEAR(move.delta.z, c.z, 1e-3f) << c.name;
        EXPECT_EQ(move.clearVerticalVelocity, c.clears) << c.name;
    }
}

// In the camera mode the held directions only turn the move: its length
// stays 128 L whatever they are and wherever the camera looks.
TEST(DebugFreeMoveTest, CameraModeKeepsTheSpeed) {
    for (int mask = 0; mask < 16; ++mask) {
        DebugFreeMoveInput in{};
        in.up = mask & 1;
        in.down = mask & 2;
        in.left = mask & 4;
        in.right = mask & 8;
        in.stickX = 0.6f;
        in.stickY = -0.8f;
        in.cameraMode = true;
        in.cameraPitch = 0.3f;
        in.cameraYaw = -1.1f;
        in.frameFactor = 1.5f;
        const Vector d = DEBUGMENU_FreeMoveStep(in).delta;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 192.0f, 1e-2f) << mask;
    }
}

}  // namespace
