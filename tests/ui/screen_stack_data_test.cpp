// The screen stack on UI data written by the data kit and loaded as the game
// loads it: the depth each see-through layer draws at, overlays shown again
// when the stack empties, the controller screen's music volume, the heads-up
// top layer, and items found and run by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "audio/sound_groups.h"
#include "core/loop/main_loop.h"
#include "platform/pc/input_devices.h"
#include "render/port/font.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/ui/element_kit_test_kit.h"
#include "tests/ui/ui_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"
#include "tools/ui/screen_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/elements/element_records.h"
#include "ui/elements/model_preview.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"

namespace {

using BuildScreens = std::function<void(UIKitBuilder&)>;

class StackDataTest : public worldtest::WorldTest {
public:
    StackDataTest() {
        UI_CreateScreenSet();
        UI_Init();
        UI_ClearTextSlots();
        g_gameTracker.timeMult = 1.0f;
    }
    ~StackDataTest() override {
        UI_PopAllScreens();
        UI_CloseAllOverlays();
        if (m_overlayArena) UI_FreeOverlayArena();
        UI_Init();
        FONT_Shutdown();
        if (font) SECTION_Unload(&font);
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
        g_mainLoop.state = 0;
    }

    // Serves the screens as "uigeneral" with the fixed font and loads them.
    void Serve(BuildScreens build) {
        kit.objects.push_back(UIKIT_Object("uigeneral", 20, build));
        font = elementkit::OpenWithFixedFont(*this);
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    }
    void CreateOverlayArena() {
        UI_CreateOverlayArena(4096);
        m_overlayArena = true;
    }

    // A line of text at height y, so that each screen's glyphs are told
    // apart by their line.
    static uint32_t TextAt(UIKitBuilder& b, float y) {
        UITextStyle style{};
        style.colour = 0x80808080u;
        style.scaleX = style.scaleY = 1.0f;
        UITextRecord t{};
        t.header.type = ELEM_TEXT;
        t.textNumber = 1;
        t.slot = -1;
        t.x = 0.1f;
        t.y = y;
        return b.Text(t, b.Style(style));
    }
    static uint32_t Root(UIKitBuilder& b, std::vector<uint32_t> children) {
        UIGroupRecord g{};
        g.header.type = ELEM_GROUP;
        g.reappearEvent = -1;
        return b.Group(g, children);
    }

    RecordedPort port;
    SectionFile* font = nullptr;

private:
    bool m_overlayArena = false;
};

// The depth each line's glyphs were queued at (their sort depth), by the
// line's top in 1/100 of the screen; every glyph of a line lies at the same
// depth.
std::map<int, float> DepthByLine(const std::vector<PortShape>& glyphs) {
    std::map<int, float> depth;
    for (const PortShape& g : glyphs) {
        const int line = int((g.vertices[0].y + 1.0f) * 50.0f + 0.5f);
        if (depth.count(line)) {
            EXPECT_EQ(depth[line], g.key) << line;
        }
        depth[line] = g.key;
    }
    return depth;
}

std::vector<PortShape> DrawStack() {
    GFX_ResetFrameLists();
    UI_Draw();
    FONT_FlushText();
    return PORTKIT_ReadOverlay();
}

// Screens 101 (opaque), 102 and 103 (see-through) write their text on the
// lines at 0.1, 0.4 and 0.7. Each screen below the top one lies 50 further in, so
// the one two below lies 100 further in; an opaque screen ends the walk.
TEST_F(StackDataTest, SeeThroughLayersDrawFiftyDeeperEach) {
    Serve([](UIKitBuilder& b) {
        b.Screen(101, 0, 0, Root(b, {TextAt(b, 0.1f)}));
        b.Screen(102, 0, kScreenSeeThrough, Root(b, {TextAt(b, 0.4f)}));
        b.Screen(103, 0, kScreenSeeThrough, Root(b, {TextAt(b, 0.7f)}));
        b.Screen(104, 0, 0, Root(b, {TextAt(b, 0.4f)}));
    });
    for (int32_t id : {101, 102, 103}) ASSERT_TRUE(UI_PushScreen(id, 0)) << id;
    std::map<int, float> depth = DepthByLine(DrawStack());
    ASSERT_EQ(depth.size(), 3u);
    ASSERT_TRUE(depth.count(10) && depth.count(40) && depth.count(70));
    EXPECT_FLOAT_EQ(depth[40] - depth[70], 50.0f);
    EXPECT_FLOAT_EQ(depth[10] - depth[70], 100.0f);
    EXPECT_EQ(UI_GetDrawDepthOffset(), 0.0f) << "back to 0 after the draw";

    // Under an opaque top only the top draws, at the top's depth.
    const float top = depth[70];
    ASSERT_TRUE(UI_PushScreen(104, 0));
    depth = DepthByLine(DrawStack());
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_FLOAT_EQ(depth[40], top);

    // An empty stack draws nothing.
    UI_PopAllScreens();
    EXPECT_TRUE(DrawStack().empty());
}

// An overlay whose timed action runs every second with a stream (one the
// data lacks, so nothing plays): showing it sets the countdown to 30
// frames, so the countdown tells whether it was shown.
TEST_F(StackDataTest, OverlaysAreShownAgainWhenTheLastScreenGoes) {
    Serve([](UIKitBuilder& b) {
        UIKitScreen hud;
        hud.id = kUIOverlayHud;
        hud.root = Root(b, {TextAt(b, 0.1f)});
        hud.timed = UIKitTimedAction{};
        hud.timed->period = 1.0f;
        hud.timed->stream = "missing";
        UIKIT_Screen(b, hud);
        b.Screen(1, 0, 0, Root(b, {}));
        b.Screen(2, 0, 0, Root(b, {}));
    });
    CreateOverlayArena();
    UI_OpenOverlay(kUIOverlayHud);
    UIScreen* hud = g_uiScreenSet->FindScreen(kUIOverlayHud);
    ASSERT_TRUE(hud && UI_IsOverlayOpen(kUIOverlayHud));
    UITimedAction* timed = hud->timed.Get();
    ASSERT_NE(timed, nullptr);
    // Opening does not show an overlay: the heads-up start does not either.
    timed->countdown = 5.0f;
    ASSERT_TRUE(UI_PushScreen(1, 0));
    ASSERT_TRUE(UI_PushScreen(2, 0));
    UI_PopScreen();
    EXPECT_EQ(timed->countdown, 5.0f) << "a screen is still open";
    UI_PopScreen();
    EXPECT_EQ(timed->countdown, 30.0f);
}

// Overlay 5000 holds a model preview, whose model stands in the world
// while the overlay is active: the first screen pushed deactivates the
// overlay and its model goes, and updating the overlays under the screen
// does not bring it back; a second screen and its pop leave it so;
// the last pop shows the overlay again and its model returns.
TEST_F(StackDataTest, OverlaysHideUnderTheFirstScreenAndShowAfterTheLast) {
    ObjectDesc crate = worldtest::Object("crate", 1);
    crate.flags2 = kObjectNoAnimations;
    kit.objects.push_back(crate);
    Serve([](UIKitBuilder& b) {
        UIModelRecord head{};
        head.animEntry = -1;
        head.distance = 100;
        head.x = head.y = 0.5f;
        head.scale = head.depthScale = 1.0f;
        UIKIT_SetName(head.name, sizeof head.name, "crate");
        const uint32_t preview = UIKIT_Model(b, head, UIKIT_ElementStyle(b, 0x80808080u));
        b.Screen(kUIOverlayHud, 0, 0, Root(b, {preview}));
        b.Screen(kUIOverlayHud1, 0, 0, Root(b, {}));
        b.Screen(1, 0, 0, Root(b, {}));
        b.Screen(2, 0, 0, Root(b, {}));
    });
    g_gameTracker.currentUnitId = 1;
    CreateOverlayArena();
    // With the heads-up layer 5001 beside it every overlay is drawn.
    UI_OpenOverlay(kUIOverlayHud);
    UI_OpenOverlay(kUIOverlayHud1);
    UIScreen* hud = g_uiScreenSet->FindScreen(kUIOverlayHud);
    ASSERT_TRUE(hud && hud->root && UI_IsOverlayOpen(kUIOverlayHud));
    UIElement* preview = reinterpret_cast<UIGroupRecord*>(hud->root.Get())->children[0].Get();
    auto model = [&] { return UI_GetPreviewInstance(preview); };
    // Frames as the game runs them: the overlays are updated every frame
    // and drawn while no screen stands.
    auto frames = [](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            UI_UpdateOverlays();
            if (!UI_IsMenuOpen()) UI_DrawOverlays();
        }
    };
    auto seen = [&] {
        const Instance* instance = model();
        return instance && !(instance->flags & INSTANCE_FLAG_HIDDEN);
    };

    // Shown once the stack empties, as the heads-up display starts.
    ASSERT_TRUE(UI_PushScreen(1, 0));
    UI_PopScreen();
    frames(2);
    ASSERT_TRUE(seen());
    const int32_t live = g_instanceLiveCount;

    ASSERT_TRUE(UI_PushScreen(1, 0));
    EXPECT_EQ(model(), nullptr);
    EXPECT_EQ(g_instanceLiveCount, live - 1);
    frames(3);
    EXPECT_EQ(model(), nullptr) << "updated under a screen";
    ASSERT_TRUE(UI_PushScreen(2, 0));
    UI_PopScreen();
    frames(3);
    EXPECT_EQ(model(), nullptr) << "a screen still stands";

    UI_PopScreen();
    ASSERT_NE(model(), nullptr);
    frames(2);
    EXPECT_TRUE(seen());
    EXPECT_EQ(g_instanceLiveCount, live);
    g_gameTracker.currentUnitId = 0;
}

// A pad lost in play takes the music away while screen 3000 stands; the
// pad's return pops the screen and gives the volume back.
TEST_F(StackDataTest, ThePadsReturnRestoresTheMusicVolume) {
    Serve([](UIKitBuilder& b) { b.Screen(kUIScreenPadLost, 0, 0, Root(b, {TextAt(b, 0.5f)})); });
    audiotest::SoundInfoScope sound;
    FakeHostInput host;
    INPUT_SetHostInput(&host);
    testing::internal::CaptureStderr();
    host.PlugPad(0);
    INPUT_Init();
    INPUT_Rescan();
    g_mainLoop.state = MAINSTATE_PLAY;
    const int32_t before = SOUND_GetMusicVolume();
    SOUND_SetMusicVolume(77);
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());

    host.UnplugPad(0);
    INPUT_Rescan();
    UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenPadLost);
    EXPECT_EQ(SOUND_GetMusicVolume(), 0);
    UI_Update();
    EXPECT_EQ(UI_GetStackDepth(), 1);

    host.PlugPad(0);
    INPUT_Rescan();
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(SOUND_GetMusicVolume(), 77);

    SOUND_SetMusicVolume(before);
    INPUT_Shutdown();
    INPUT_SetHostInput(nullptr);
    testing::internal::GetCapturedStderr();
}

// Level code shows and hides the heads-up top layer; it opens once, only
// beside fewer than three overlays, and closes only as the last one.
TEST_F(StackDataTest, TheTopLayerOpensOnceAndClosesAsTheLast) {
    Serve([](UIKitBuilder& b) {
        for (int16_t id : {kUIOverlayHud, kUIOverlayHud1, kUIOverlayHud2}) b.Screen(id, 0, 0, Root(b, {}));
        b.Screen(5003, 0, 0, Root(b, {}));
    });
    CreateOverlayArena();
    const int32_t marks = UI_GetOverlayArena()->top;
    using Switch = void (*)(int32_t);
    for (Switch set : {&UI_SetOverlay5002, &UI_OpenOverlay5002Direct}) {
        set(1);
        EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
        set(1);
        EXPECT_EQ(UI_GetOverlayArena()->top, marks + 1) << "opened once";
        set(0);
        EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
        EXPECT_EQ(UI_GetOverlayArena()->top, marks);

        // Not the last overlay: closing it waits.
        set(1);
        UI_OpenOverlay(kUIOverlayHud);
        set(0);
        EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
        UI_CloseAllOverlays();

        // Three open already: refused, and no mark is left behind.
        for (int32_t id : {kUIOverlayHud, kUIOverlayHud1, 5003}) UI_OpenOverlay(id);
        const int32_t three = UI_GetOverlayArena()->top;
        set(1);
        EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
        EXPECT_EQ(UI_GetOverlayArena()->top, three);
        UI_CloseAllOverlays();
    }
    EXPECT_EQ(UI_GetOverlayArena()->top, marks);
}

// Screen 20's page holds items 1055 and 1056, and a sub-page with item
// 1057; item 1056 pushes screen 21 with special 5, item 1057 pushes 22.
TEST_F(StackDataTest, ItemsAreFoundByIdOnTheStackAndRunOnce) {
    Serve([](UIKitBuilder& b) {
        UIKitPageSettings settings;
        const uint32_t settingsAt = UIKIT_PageSettings(b, settings);
        auto item = [&](int16_t id, int16_t action, int32_t value, int16_t special, int16_t subPage) {
            UIKitFullItem i;
            i.id = id;
            i.action = action;
            i.value = value;
            i.special = special;
            i.subPage = subPage;
            i.label = TextAt(b, 0.2f);
            return UIKIT_Item(b, i);
        };
        UIKitPage inner;
        inner.id = 31;
        inner.settings = settingsAt;
        inner.items = {item(1057, 5, 22, 0, 0)};
        UIKIT_Page(b, inner);
        UIKitPage outer;
        outer.id = 30;
        outer.settings = settingsAt;
        outer.items = {item(1055, 0, 0, 0, 0), item(1056, 5, 21, 5, 0), item(1058, 0, 0, 0, 31)};
        UIKIT_Page(b, outer);
        b.Screen(20, 30, 0, Root(b, {}));
        b.Screen(21, 0, 0, Root(b, {}));
        b.Screen(22, 0, 0, Root(b, {}));
    });
    EXPECT_EQ(UI_FindScreenElement(1056), nullptr) << "nothing is open";
    ASSERT_TRUE(UI_PushScreen(20, 0));
    UIPageItem* item = UI_FindScreenElement(1056);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 21);
    EXPECT_EQ(UI_FindScreenElement(1059), nullptr);
    ASSERT_NE(UI_FindScreenElement(1057), nullptr) << "items of sub-pages count";
    EXPECT_EQ(UI_FindScreenElement(1057)->value, 22);

    // A greyed item is not run.
    item->flags |= kItemGreyed;
    UI_ActivateElement(item);
    EXPECT_EQ(UI_GetTopScreenId(), 20);
    item->flags &= ~kItemGreyed;

    UI_ActivateElement(item);
    EXPECT_EQ(UI_GetTopScreenId(), 21);
    EXPECT_EQ(UI_GetStackDepth(), 2) << "run once";
    EXPECT_EQ(UI_GetPendingCallback(), MENU_GetSpecialCallback(5));
    // The item is still found below the new top, and runs there.
    UI_SetPendingCallback(nullptr, 0);
    UI_ActivateElement(UI_FindScreenElement(1057));
    EXPECT_EQ(UI_GetTopScreenId(), 22);
    EXPECT_EQ(UI_GetPendingCallback(), nullptr) << "the item names no special";

    // Once its screen is gone the item is not run.
    UIPageItem* gone = UI_FindScreenElement(1056);
    UI_PopAllScreens();
    UI_ActivateElement(gone);
    EXPECT_FALSE(UI_IsMenuOpen());
}

}  // namespace
