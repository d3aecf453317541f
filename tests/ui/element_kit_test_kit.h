#pragma once
// Elements written by the data kit into a UI object, served with a
// fixed-advance font and pictures from the archive of a small world, loaded
// as the game loads them and drawn on the recording port with a frame time
// the test sets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/port/font.h"
#include "render/port/mode_word.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/ui/ui_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"
#include "tools/ui/element_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/pictures.h"
#include "ui/menus/hit_regions.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"

namespace elementkit {

constexpr int16_t kScreen = 10;

// The elements one test writes: each answers the offsets of its records.
using BuildElements = std::function<std::vector<uint32_t>(UIKitBuilder&)>;

// Adds the fixed-advance font and the "glyphs" and "icons" pictures to the
// test's world, opens it and loads the font as the UI draws with it.
inline SectionFile* OpenWithFixedFont(worldtest::WorldTest& test) {
    test.kit.pictures.push_back({"glyphs", PICTURE_Write(8, 16, 3)});
    test.kit.pictures.push_back({"icons", PICTURE_Write(16, 16, 3)});
    ResourceWriter writer;
    writer.AddSection(FONTKIT_Section(uitest::FixedFont()));
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.Write(&bytes, &error)) << error;
    test.AddFile("PC-W\\fontdata.drm", bytes);
    test.Open();
    SectionFile* font = SECTION_RequestLoad("PC-W\\fontdata.drm", nullptr, 0, 0, nullptr);
    test.loader.WaitAll();
    FONT_Init();
    FONT_SetOrigin(0, 0);
    FONT_SetLineGap(0);
    return font;
}

class ElementKitTest : public worldtest::WorldTest {
public:
    ElementKitTest() {
        UI_CreateScreenSet();
        UI_ResetPictureCache();
        g_gameTracker.frameTimeUs = 0;
    }
    ~ElementKitTest() override {
        if (root) root->Close();
        UI_ResetPictureCache();
        UI_EndHitRegions();
        FONT_Shutdown();
        if (font) SECTION_Unload(&font);
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
        GFX_SetWidescreenMode(false);
        g_gameTracker.frameTimeUs = 0;
    }

    // Serves the elements as the children of screen 10's root group, with
    // the font and the pictures of the names given, loads the UI object,
    // binds and opens the root (answering whether it opened).
    bool Serve(BuildElements build, const std::vector<std::string>& pictures = {}) {
        kit.objects.push_back(UIKIT_Object("uigeneral", 20, [build](UIKitBuilder& b) {
            const std::vector<uint32_t> children = build(b);
            UIGroupRecord head{};
            head.header.type = ELEM_GROUP;
            head.reappearEvent = -1;
            b.Screen(kScreen, 0, 0, b.Group(head, children));
        }));
        for (const std::string& name : pictures) kit.pictures.push_back({name, PICTURE_Write(64, 32, 3)});
        font = OpenWithFixedFont(*this);
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        const uint8_t* screen = reinterpret_cast<const uint8_t*>(g_uiScreenSet->FindScreen(kScreen));
        if (!screen) return false;
        root = reinterpret_cast<const Ptr32<UIElement>*>(screen + kUIScreenRootOffset)->Get();
        UIElement::BindGroup(root);
        UI_SelectArena(1);
        const bool opened = root->Open(UIOpenContext{0, nullptr, nullptr});
        if (!opened) root = nullptr;
        return opened;
    }
    // Child i of the root, as its record.
    template <class T = UIElement>
    T* Child(int32_t i) const {
        return reinterpret_cast<T*>(reinterpret_cast<UIGroupRecord*>(root)->children[i].Get());
    }
    // The quads (or triangles) one draw of the element queues on the port.
    std::vector<PortShape> Draw(UIElement* e, int corners = 4) {
        GFX_ResetFrameLists();
        DrawStateStack state;
        state.Init();
        UI_BeginHitRegions();
        e->Draw(&state);
        UI_EndHitRegions();
        return PORTKIT_ReadOverlay(corners);
    }
    static uint32_t WordOf(uint32_t mode, int32_t slot = 0) { return GFX_MakeModeWord(slot, mode); }

    RecordedPort port;
    SectionFile* font = nullptr;
    UIElement* root = nullptr;
};

}  // namespace elementkit
