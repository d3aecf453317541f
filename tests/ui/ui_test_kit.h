#pragma once
// UI elements in memory of their own, a fixed-advance font written by the
// kit, and the port on a recording device, for tests of element drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/text.h"
#include "ui/menus/hit_regions.h"
#include "ui/screens/ui_arena.h"

namespace uitest {

// Every glyph of the font advances 8 pixels (8 wide, spacing 1, less the
// pixel the font takes off every advance): a glyph is
// 1/64 of the screen's width; lines are 16 pixels high (the font's line is a
// pixel less than its glyph height and the extra).
constexpr float kGlyph = 8.0f / 512.0f;
constexpr float kLine = 16.0f / 448.0f;

inline FontDesc FixedFont() {
    FontDesc desc;
    desc.pictures[0] = "glyphs";
    desc.pictures[1] = "icons";
    desc.glyphHeight = 16;
    desc.spacing = 1;
    desc.lineExtra = 1;
    for (uint32_t code = 32; code < 127; ++code) desc.glyphs.push_back({code, 8, 0, 0});
    return desc;
}

// Records built in memory: zeroed blocks that live as long as the fixture.
class Records {
public:
    template <class T>
    T* New(size_t bytes = sizeof(T)) {
        m_blocks.emplace_back(new uint8_t[bytes]());
        return reinterpret_cast<T*>(m_blocks.back().get());
    }
    UIElement* Base(int16_t type, uint16_t flags = 0) {
        UIElementHeader* h = New<UIElementHeader>();
        h->type = type;
        h->flags = flags;
        return reinterpret_cast<UIElement*>(h);
    }
    UIGroupRecord* Group(std::vector<UIElement*> children, float x = 0, float y = 0, uint16_t flags = 0) {
        UIGroupRecord* g = New<UIGroupRecord>(offsetof(UIGroupRecord, children) + 4 * children.size());
        g->header.type = ELEM_GROUP;
        g->header.flags = flags;
        g->reappearEvent = -1;
        g->x = x;
        g->y = y;
        g->childCount = int32_t(children.size());
        for (size_t i = 0; i < children.size(); ++i) g->children[i] = children[i];
        return g;
    }
    UITextStyle* Style(int16_t alignment = 0, float wrap = 0.0f, uint32_t colour = 0x80808080u) {
        UITextStyle* s = New<UITextStyle>();
        UI_InitTextStyle(s);
        s->alignment = alignment;
        s->wrapWidth = wrap;
        s->colour = colour;
        return s;
    }
    template <class T = UITextRecord>
    T* Text(int16_t type, int16_t textNumber, float x, float y, UITextStyle* style) {
        T* t = New<T>();
        UITextRecord* r = reinterpret_cast<UITextRecord*>(t);
        r->header.type = type;
        r->textNumber = textNumber;
        r->slot = -1;
        r->x = x;
        r->y = y;
        r->style = style;
        return t;
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};

template <class T>
UIElement* E(T* record) {
    return reinterpret_cast<UIElement*>(record);
}

// The port on a recording device with the fixed font loaded, a frame begun,
// the screen arena of 4096 bytes, and hit regions being recorded.
class UIDrawTest : public testing::Test {
protected:
    UIDrawTest() {
        // The cases measure the 4:3 screen, whatever mode a test before
        // them left applied.
        GFX_SetWidescreen1610(false);
        GFX_SetWidescreenMode(false);
        FILE_SetDataPrefix("pc-w\\");
        FILE_CreateFileLoader(m_folder.Path().c_str());
        ResourceWriter writer;
        writer.AddSection(FONTKIT_Section(FixedFont()));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(writer.Write(&bytes, &error)) << error;
        WriteTestFile(m_folder / "pc-w/fontdata.drm", bytes);
        WriteTestFile(m_folder / "pc-w/glyphs.raw", PICTURE_Write(8, 16, 3));
        WriteTestFile(m_folder / "pc-w/icons.raw", PICTURE_Write(16, 16, 3));
        m_file = SECTION_RequestLoad("pc-w\\fontdata.drm", nullptr, 0, 0, nullptr);
        FILE_GetFileSystem()->WaitAll();
        FONT_Init();
        FONT_SetOrigin(0, 0);
        FONT_SetLineGap(0);
        UI_SelectArena(1);
        UI_SetHeapMode(false);
        UI_FreeArena();
        UI_CreateArena(4096);
        UI_BeginHitRegions();
    }
    ~UIDrawTest() override {
        UI_EndHitRegions();
        UI_FreeArena();
        FONT_Shutdown();
        if (m_file) SECTION_Unload(&m_file);
        FILE_DestroyFileSystems();
        FILE_SetDataPrefix("");
        GFX_SetWidescreenMode(false);
    }
    // The glyph quads the queued text makes.
    static std::vector<PortShape> Glyphs() {
        GFX_ResetFrameLists();
        FONT_FlushText();
        return PORTKIT_ReadOverlay();
    }
    // A quad's left edge and top in screen fractions.
    static float Left(const PortShape& s) { return (s.vertices[0].x + 1.0f) * 0.5f; }
    static float Top(const PortShape& s) { return (s.vertices[0].y + 1.0f) * 0.5f; }
    static std::vector<UIHitRegion> Regions() {
        std::vector<UIHitRegion> out;
        for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i) out.push_back(*UI_GetHitRegion(i));
        return out;
    }

    TempFolder m_folder;
    RecordedPort m_port;
    SectionFile* m_file = nullptr;
    Records records;
};

}  // namespace uitest
