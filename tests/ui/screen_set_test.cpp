// The UI data objects and their screen set, the run-time arenas, and the
// check that refuses a damaged UI object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/world/units/world_test_kit.h"
#include "tools/ui/demo_option_screens.h"
#include "tools/ui/demo_screens.h"
#include "tools/ui/demo_ui.h"
#include "tools/ui/ui_writer.h"
#include "ui/elements/element.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace {

using BuildUI = std::function<void(UIKitBuilder&)>;

class ScreenSetTest : public worldtest::WorldTest {
public:
    ScreenSetTest() { UI_CreateScreenSet(); }
    ~ScreenSetTest() override {
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
    }
    void Serve(BuildUI general, BuildUI frontEnd = nullptr) {
        kit.objects = {UIKIT_Object("uigeneral", 20, general), UIKIT_Object("uifrontend", 21, frontEnd)};
        Open();
    }
    static int16_t Id(const void* record) { return record ? UI_RecordId(record) : int16_t(-1); }
};

TEST_F(ScreenSetTest, ScreensAndPagesAreFoundInTheirTable) {
    // The general table holds ids of the front end's range too; only the
    // front-end table answers them.
    Serve(
        [](UIKitBuilder& b) {
            b.Screen(7, 0, 0, 0);
            b.Screen(1000, 0, 0, 0);
            b.Page(0, {});
            b.Page(12, {});
            b.Page(1500, {});
        },
        [](UIKitBuilder& b) {
            b.Screen(1000, 0, 0x10, 0);
            b.Page(1500, {});
        });
    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    EXPECT_EQ(Id(g_uiScreenSet->FindScreen(7)), 7);
    EXPECT_EQ(g_uiScreenSet->FindScreen(1000), nullptr);
    EXPECT_EQ(g_uiScreenSet->FindPage(1500), nullptr);
    EXPECT_EQ(g_uiScreenSet->FindPage(0), nullptr);
    EXPECT_EQ(Id(g_uiScreenSet->FindPage(12)), 12);
    EXPECT_EQ(g_uiScreenSet->FindScreen(8), nullptr);
    // 65543 is 7 in 16 bits.
    EXPECT_EQ(Id(g_uiScreenSet->FindScreen(65543)), 7);

    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    const uint8_t* screen = reinterpret_cast<const uint8_t*>(g_uiScreenSet->FindScreen(1000));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen[4], 0x10) << "the front end's screen 1000";
    EXPECT_EQ(Id(g_uiScreenSet->FindPage(1500)), 1500);
    EXPECT_EQ(UI_GetArenaSize(), kUIArenaFrontEnd);

    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    EXPECT_EQ(g_uiScreenSet->FindScreen(1000), nullptr);
    EXPECT_EQ(UI_GetArenaSize(), kUIArenaInGame);
}

TEST_F(ScreenSetTest, EnablingTheFrontEndLetsItsObjectGo) {
    Serve(nullptr, nullptr);
    g_uiScreenSet->EnableFrontEnd(true);  // nothing while the front end is not loaded
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    ObjectData* data = OBJECT_RequestByName("uifrontend")->data;
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->flags & 0x8000u, 0u);
    g_uiScreenSet->EnableFrontEnd(true);
    EXPECT_EQ(data->flags & 0x8000u, 0u);
    g_uiScreenSet->EnableFrontEnd(false);
    EXPECT_NE(data->flags & 0x8000u, 0u);
}

TEST_F(ScreenSetTest, LoadingWithTheSameSizeKeepsTheArenaAndRewindsIt) {
    Serve(nullptr);
    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    UIArena* arena = UI_GetScreenArena();
    uint8_t* const block = arena->marks[0];
    ASSERT_NE(block, nullptr);
    ASSERT_NE(UI_Alloc(100, kUIAllocRecord), nullptr);
    UI_PushArenaMark();
    uint8_t* const firstMark = arena->cursor;
    ASSERT_NE(UI_Alloc(200, kUIAllocRecord), nullptr);
    UI_PushArenaMark();
    ASSERT_NE(UI_Alloc(300, kUIAllocRecord), nullptr);

    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    EXPECT_EQ(arena->marks[0], block);
    EXPECT_EQ(arena->top, 0);
    EXPECT_EQ(arena->cursor, firstMark);
    EXPECT_EQ(arena->end, block + kUIArenaInGame);
}

// A damaged object is refused with a warning naming it, and none of its
// screens are found; the other object still loads.
TEST_F(ScreenSetTest, DamagedObjectsAreRefused) {
    struct Case {
        const char* what;
        BuildUI build;
        const char* problem;
    };
    UIGroupRecord group{};
    group.header.type = ELEM_GROUP;
    const Case cases[] = {
        {"a negative screen count",
         [](UIKitBuilder& b) {
             b.Screen(3, 0, 0, 0);
             b.PutWord(b.Finish(), 0xFFFFFFFFu);
         },
         "screen list has a negative count"},
        {"a screen outside the data",
         [](UIKitBuilder& b) {
             b.Screen(3, 0, 0, 0);
             const uint32_t table = b.Finish();
             // The slot is relocated: it points 16 MB past the section.
             b.PutWord(table + 4, 0x1000000);
         },
         "screen list lies outside"},
        {"a group claiming more children than it holds",
         [&](UIKitBuilder& b) {
             const uint32_t root = b.Group(group, {b.Base(0)});
             b.PutWord(root + offsetof(UIGroupRecord, childCount), 1000);
             b.Screen(3, 0, 0, root);
         },
         "group lies outside"},
        {"a group's child outside the data",
         [&](UIKitBuilder& b) {
             const uint32_t root = b.Group(group, {b.Base(0)});
             // The child slot is relocated: it points 16 MB past the section.
             b.PutWord(root + offsetof(UIGroupRecord, children), 0x1000000);
             b.Screen(3, 0, 0, root);
         },
         "element lies outside"},
        {"a track with more keys than its data",
         [](UIKitBuilder& b) {
             UIKitSet set;
             set.colour = std::vector<ColourKey>{ColourKey{}};
             const uint32_t list = b.Keyframes({set});
             // The track is the first record laid out for the set.
             const uint32_t track = list - sizeof(KeyframeSet) - sizeof(KeyTrack) - sizeof(ColourKey);
             b.Section().PutHalf(track + 2, 60000);
             b.Screen(3, 0, 0, 0, list);
         },
         "keyframe track lies outside"},
        {"elements nested too deeply",
         [&](UIKitBuilder& b) {
             uint32_t element = b.Base(0);
             for (int i = 0; i < 80; ++i) element = b.Group(group, {element});
             b.Screen(3, 0, 0, element);
         },
         "nested too deeply"},
        {"a text whose style lies past the data",
         [](UIKitBuilder& b) {
             UITextRecord text{};
             text.header.type = ELEM_TEXT;
             const uint32_t element = b.Text(text, 0);
             b.PutWord(element + offsetof(UITextRecord, style), 0x200);
             UIGroupRecord root{};
             b.Screen(3, 0, 0, b.Group(root, {element}));
         },
         "text style"},
        {"an element read as two kinds",
         [](UIKitBuilder& b) {
             UITextRecord text{};
             text.header.type = ELEM_TEXT;
             const uint32_t shared = b.Text(text, 0);
             UIValueSwitchRecord values{};
             values.header.type = ELEM_VALUE_SWITCH;
             // The switch reads its child as a group, the group as a text.
             UIGroupRecord root{};
             b.Screen(3, 0, 0, b.Group(root, {shared, b.ValueSwitch(values, {{shared, 1.0f}})}));
         },
         "read as two kinds"},
        {"records lying across one another",
         [](UIKitBuilder& b) {
             UIGroupRecord root{};
             const uint32_t group = b.Group(root, {0});
             b.Point(group + offsetof(UIGroupRecord, children), group + 8);
             b.Screen(3, 0, 0, group);
         },
         "lie across one another"},
        {"a screen over the object's own record",
         [](UIKitBuilder& b) {
             b.Screen(3, 0, 0, 0);
             // The screen list (one slot and its end) and the page list (its
             // end) lie just before the table; the slot is relocated.
             const uint32_t table = b.Finish();
             b.PutWord(table - 12, 0x40);
         },
         "lie across one another"},
        {"a page item outside the data",
         [](UIKitBuilder& b) {
             const uint32_t page = b.Page(4, {b.Item({})});
             b.PutWord(page + kUIPageFixedSize, 0x1000000);
         },
         "page item lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit = WorldKit{};
        archive = ArchiveWriter{};
        Serve(c.build, [](UIKitBuilder& b) { b.Screen(1001, 0, 0, 0); });
        testing::internal::CaptureStderr();
        g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find("WARNING: UI object uigeneral refused"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(c.problem), std::string::npos) << warnings;
        EXPECT_EQ(g_uiScreenSet->FindScreen(3), nullptr);
        EXPECT_EQ(g_uiScreenSet->GetGeneralTable(), nullptr);
        EXPECT_EQ(Id(g_uiScreenSet->FindScreen(1001)), 1001);
        worldtest::DropUnitsAndObjects();
    }
}

// The sample screens of the data kit: their element trees bind and open
// with their records in the screen arena, and close again.
TEST_F(ScreenSetTest, KitScreensBindOpenAndClose) {
    Serve(DEMOUI_SampleScreens);
    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    for (int16_t id : {6000, 5000}) {
        SCOPED_TRACE(id);
        const uint8_t* screen = reinterpret_cast<const uint8_t*>(g_uiScreenSet->FindScreen(id));
        ASSERT_NE(screen, nullptr);
        UIElement* root = reinterpret_cast<const Ptr32<UIElement>*>(screen + kUIScreenRootOffset)->Get();
        ASSERT_NE(root, nullptr);
        UIElement::BindGroup(root);
        UI_PushArenaMark();
        uint8_t* const before = UI_GetScreenArena()->cursor;
        EXPECT_TRUE(root->Open(UIOpenContext{0, nullptr, nullptr}));
        EXPECT_GT(UI_GetScreenArena()->cursor, before);
        // The first child of each root is the stacked group of two texts.
        UIGroupRecord* group = reinterpret_cast<UIGroupRecord*>(root);
        if (id == 6000) group = reinterpret_cast<UIGroupRecord*>(group->children[0].Get());
        const UITextRecord* title = reinterpret_cast<const UITextRecord*>(group->children[0].Get());
        ASSERT_NE(title->state.Get(), nullptr);
        EXPECT_FALSE(UI_IsOutsideArena(title->state.Get()));
        root->Close();
        EXPECT_EQ(title->state.Get(), nullptr);
        UI_PopArenaMark();
        EXPECT_EQ(UI_GetScreenArena()->cursor, before);
    }
}

// --- Arenas -------------------------------------------------------------------

class ArenaTest : public testing::Test {
protected:
    void SetUp() override {
        UI_SelectArena(1);
        UI_SetHeapMode(false);
        UI_FreeArena();
        UI_CreateArena(4096);
    }
    void TearDown() override { UI_FreeArena(); }
    UIArena* arena = UI_GetScreenArena();
};

TEST_F(ArenaTest, AllocationsAlignByKind) {
    struct Case {
        int32_t kind;
        uintptr_t cursorLow;  // the cursor's address modulo 64 before
        uintptr_t placedLow;  // where the record lands, modulo 64
    };
    const Case cases[] = {{3, 0x10, 0}, {3, 0, 0}, {2, 0x11, 0x14}, {2, 0x14, 0x14},
                          {1, 0x11, 0x12}, {0, 0x11, 0x11}, {7, 0x13, 0x13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        UI_ReleaseArenaMarks();
        arena->cursor = arena->marks[0];
        // Bring the cursor to the wanted remainder with unaligned bytes.
        const uintptr_t at = reinterpret_cast<uintptr_t>(arena->cursor);
        ASSERT_NE(UI_Alloc(uint32_t((c.cursorLow - at % 64 + 64) % 64 + 64), 0), nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(arena->cursor) % 64, c.cursorLow);
        const uintptr_t before = reinterpret_cast<uintptr_t>(arena->cursor);
        const uintptr_t placed = reinterpret_cast<uintptr_t>(UI_Alloc(24, c.kind));
        EXPECT_EQ(placed % 64, c.placedLow);
        EXPECT_LT(placed - before, 64u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(arena->cursor), placed + 24);
    }
}

TEST_F(ArenaTest, AnExhaustedArenaAnswersNullAndStaysAsItWas) {
    ASSERT_NE(UI_Alloc(4000, 0), nullptr);
    // The block's own alignment is the allocator's: keep the cursor off a
    // 64-byte boundary so the next one lies ahead of it.
    if (reinterpret_cast<uintptr_t>(arena->cursor) % 64 == 0) {
        ASSERT_NE(UI_Alloc(1, 0), nullptr);
    }
    uint8_t* const cursor = arena->cursor;
    const uintptr_t end = reinterpret_cast<uintptr_t>(arena->end);
    const uintptr_t left = end - reinterpret_cast<uintptr_t>(cursor);
    EXPECT_EQ(UI_Alloc(200, kUIAllocRecord), nullptr);
    EXPECT_EQ(arena->cursor, cursor);
    // A size the remaining bytes hold, but not once the boundary is paid.
    const uintptr_t boundary = (reinterpret_cast<uintptr_t>(cursor) + 63) & ~uintptr_t(63);
    ASSERT_LT(boundary, end);
    const uintptr_t tooBig = end - boundary + 1;
    ASSERT_LE(tooBig, left);
    EXPECT_EQ(UI_Alloc(uint32_t(tooBig), 3), nullptr);
    EXPECT_EQ(arena->cursor, cursor);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(UI_Alloc(uint32_t(tooBig - 1), 3)), boundary);
    EXPECT_EQ(arena->cursor, arena->end);
    arena->cursor = cursor;
    EXPECT_NE(UI_Alloc(uint32_t(left), 0), nullptr);
    EXPECT_EQ(arena->cursor, arena->end);
    EXPECT_FALSE(UI_IsOutsideArena(arena->marks[0] + 10));
    EXPECT_FALSE(UI_IsOutsideArena(nullptr));
    int outside;
    EXPECT_TRUE(UI_IsOutsideArena(&outside));
}

TEST_F(ArenaTest, AFullMarkStackDropsFurtherMarks) {
    uint8_t* marks[8] = {arena->marks[0]};
    for (int i = 1; i <= 7; ++i) {
        ASSERT_NE(UI_Alloc(16, 0), nullptr);
        marks[i] = arena->cursor;
        UI_PushArenaMark();
    }
    ASSERT_EQ(arena->top, 7);
    ASSERT_NE(UI_Alloc(16, 0), nullptr);
    testing::internal::CaptureStderr();
    UI_PushArenaMark();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: UI arena mark stack is full"), std::string::npos);
    EXPECT_EQ(arena->top, 7);
    EXPECT_EQ(UI_PopArenaMark(), 6);
    EXPECT_EQ(arena->cursor, marks[7]);
    // Popping below the first mark rewinds to the block's start.
    for (int i = 6; i >= 1; --i) EXPECT_EQ(UI_PopArenaMark(), i - 1);
    EXPECT_EQ(arena->cursor, marks[1]);
    EXPECT_EQ(UI_PopArenaMark(), 0);
    EXPECT_EQ(arena->cursor, marks[0]);
}

TEST_F(ArenaTest, HeapModeTakesRecordsFromTheHeapAndTheOverlayArenaIsSeparate) {
    UI_SetHeapMode(true);
    void* record = UI_Alloc(40, kUIAllocRecord);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 4, 0u);
    EXPECT_TRUE(UI_IsOutsideArena(record));
    UI_FreeRecord(record);
    EXPECT_EQ(UI_Alloc(40, 9), nullptr);
    UI_SetHeapMode(false);

    UI_CreateOverlayArena(512);
    UI_SelectArena(0);
    EXPECT_EQ(UI_GetArenaSize(), 512u);
    void* overlay = UI_Alloc(40, kUIAllocRecord);
    UI_PushArenaMark();
    UI_PushArenaMark();
    UI_SelectArena(1);
    EXPECT_TRUE(UI_IsOutsideArena(overlay));
    EXPECT_EQ(UI_GetArenaSize(), 4096u);
    UI_FreeOverlayArena();
    EXPECT_EQ(UI_GetOverlayArena()->top, -1);
    EXPECT_EQ(UI_GetOverlayArena()->cursor, nullptr);
}

// --- The demo's menus ------------------------------------------------------------

// The ids game code pushes: splash, front end, pause menus, controller,
// loading, message box and question, the save manager's screens, the quit
// questions, level end, rewards and game over.
constexpr int32_t kEnginePushedIds[] = {1008, 1001, 1023, 2102, 1,    4,    5,    6,    45,   3000, 2000,
                                        2100, 6000, 6021, 4017, 4025, 4600, 4601, 4603, 4604, 4605, 4626,
                                        4701, 4702, 8,    13,   14,   15,   21,   50,   51,   62};

TEST_F(ScreenSetTest, TheDemoHoldsEveryScreenTheEnginePushes) {
    kit.objects = DEMOUI_Objects();
    Open();
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    for (int32_t id : kEnginePushedIds) EXPECT_NE(g_uiScreenSet->FindScreen(id), nullptr) << id;
}

// Every screen of the demo's menus opens: its page names handlers, actions
// and specials inside their tables, has its settings, and its elements
// bind and open. The heads-up display opens as an overlay.
TEST_F(ScreenSetTest, EveryScreenOfTheDemoOpens) {
    kit.objects = DEMOUI_Objects();
    kit.pictures.emplace_back(kDemoSplashPicture, DEMOUI_SplashPicture());
    Open();
    g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    testing::internal::CaptureStderr();
    for (int32_t id : DEMOUI_ScreenIds()) {
        if (id == kUIOverlayHud) continue;
        EXPECT_TRUE(UI_PushScreen(id, 0)) << id;
        UI_PopAllScreens();
    }
    UI_CreateOverlayArena(4096);
    UI_OpenOverlay(kUIOverlayHud);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    UI_CloseAllOverlays();
    UI_FreeOverlayArena();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no page was refused";
}

}  // namespace
