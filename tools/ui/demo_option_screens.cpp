/*
 * Builds the splash, options and credits screens through a UIKitBuilder, and supplies their texts
 * and the splash's picture. DEMOUI_OptionScreens makes one Builder, whose styles and page settings
 * the screens share; each screen function then creates its elements, its page if it has rows, and
 * last the screen that refers to them. The screens hold only text numbers and a picture name, so
 * the results of DEMOUI_OptionTexts and DEMOUI_SplashPicture must go into the same data for them
 * to show anything.
 */
#include "tools/ui/demo_option_screens.h"

#include "core/game_variables.h"
#include "tools/render/picture_writer.h"
#include "tools/ui/element_writer.h"
#include "tools/ui/screen_writer.h"
#include "tools/ui/ui_writer.h"

namespace {

// These numbers are separate from the constants of the same names in demo_screens.cpp, where
// T_OPTIONS is 723. T_CREDIT_FIRST must stay last: the credits take 887 to 897, so a constant
// added after it would share a number with a credit line.
enum : int16_t {
    T_OPTIONS = 880,
    T_MUSIC,
    T_EFFECTS,
    T_VOICE,
    T_CONTROLS,
    T_BACK,
    T_CREDITS,
    T_CREDIT_FIRST,  // the credits' lines follow
};

// The empty strings are the gaps between sections. Each still uses up a text number, which keeps a
// line's number equal to T_CREDIT_FIRST plus its index.
const char* const kCredits[] = {
    "Programming", "The engine team", "", "Art",   "The demo's boxes and walls", "",
    "Sound",       "A few test tones", "", "Thanks", "Everyone who played",
};
constexpr int16_t kCreditCount = int16_t(sizeof kCredits / sizeof kCredits[0]);

const DemoMenuText kTexts[] = {
    {T_OPTIONS, "Options"}, {T_MUSIC, "Music"}, {T_EFFECTS, "Effects"}, {T_VOICE, "Voice"},
    {T_CONTROLS, "Controls"}, {T_BACK, "Back"}, {T_CREDITS, "Credits"},
};

// The menus in demo_screens.cpp push the options, controls and credits by their own constants for
// these ids, so a change here has to be made there too.
constexpr int16_t kSplash = 1008;
constexpr int16_t kOptions = 1030;
constexpr int16_t kControls = 1031;
constexpr int16_t kCreditsScreen = 1040;
constexpr int16_t kActionPop = 3;
constexpr int16_t kActionPush = 5;
constexpr int16_t kHandlerList = 0;
// The volumes run from 0 to 128; a step is a sixteenth.
constexpr float kVolumeMaximum = 128.0f;
constexpr float kVolumeStep = 8.0f;
constexpr int32_t kSliderSound = 1;

class Builder {
public:
    explicit Builder(UIKitBuilder& b) : m_b(b) {
        UITextStyle style{};
        style.colour = 0x80808080u;
        style.scaleX = style.scaleY = 1.0f;
        // This style is made while the alignment is still 0; the next one differs from it only in
        // being centred.
        m_left = b.Style(style);
        style.alignment = 1;
        m_centred = b.Style(style);
        UIKitPageSettings settings;
        settings.focusColour = 0x80806020u;
        settings.sounds = {1, 1, 1, 1, 1, 1, 0, 0};
        m_settings = UIKIT_PageSettings(b, settings);
    }
    // Makes a text at a fixed place, or with y 0 one that takes its place from its row. Screen
    // titles pass a real y, so they do not push anything down.
    uint32_t Text(int16_t number, float x, float y, bool centred) {
        UITextRecord t{};
        t.header.type = ELEM_TEXT;
        // A text placed by its row (y 0) pushes the rows after it below it.
        if (y == 0.0f) t.header.flags = kElemFlowOn;
        t.textNumber = number;
        t.slot = -1;
        t.x = x;
        t.y = y;
        return m_b.Text(t, centred ? m_centred : m_left);
    }
    uint32_t Root(const std::vector<uint32_t>& children) {
        UIGroupRecord g{};
        g.header.type = ELEM_GROUP;
        g.reappearEvent = -1;
        return m_b.Group(g, children);
    }
    // A slider on the row's line, right of its label.
    uint32_t Slider(int16_t variable) {
        // The bar is bound to the game variable by number and leaves y at 0, like a label placed
        // by its row.
        UIBarRecord bar{};
        bar.variable = variable;
        bar.depth = kUIKitElementDepth;
        bar.x = 0.55f;
        bar.length = 0.3f;
        bar.thickness = 0.02f;
        bar.textureWidth = bar.textureHeight = 1.0f;
        bar.step = kVolumeStep;
        bar.minimum = 0.0f;
        bar.maximum = kVolumeMaximum;
        bar.colour = 0x80608080u;
        bar.blendColour = 0x80608080u;
        bar.sound = kSliderSound;
        return UIKIT_Bar(m_b, bar);
    }
    // A row with only a text does nothing when chosen; second is an element beside the label, 0
    // for none.
    struct Row {
        int16_t text;
        int16_t action = 0;
        int32_t value = 0;
        uint32_t second = 0;
    };
    // Builds a page with one item per row, in the order given, and returns its id so that the
    // caller can hand it to Screen.
    int16_t Page(int16_t id, float x, float y, const std::vector<Row>& rows) {
        UIKitPage page;
        page.id = id;
        page.handler = kHandlerList;
        page.x = x;
        page.y = y;
        page.settings = m_settings;
        for (const Row& row : rows) {
            UIKitFullItem item;
            item.action = row.action;
            item.value = row.value;
            // A page in the middle of the screen gets centred labels and any other page
            // left-aligned ones, which leaves room for sliders. The exact comparison works because
            // callers pass the literal 0.5f.
            item.label = Text(row.text, 0.0f, 0.0f, x == 0.5f);
            item.second = row.second;
            page.items.push_back(UIKIT_Item(m_b, item));
        }
        UIKIT_Page(m_b, page);
        return id;
    }
    void Screen(int16_t id, int16_t page, const std::vector<uint32_t>& children) {
        UIKitScreen screen;
        screen.id = id;
        screen.page = page;
        screen.root = Root(children);
        UIKIT_Screen(m_b, screen);
    }
    UIKitBuilder& Kit() { return m_b; }

private:
    UIKitBuilder& m_b;
    uint32_t m_left = 0;
    uint32_t m_centred = 0;
    uint32_t m_settings = 0;
};

void Splash(Builder& m) {
    UIKitBuilder& b = m.Kit();
    UIPanelRecord panel{};
    panel.alignX = panel.alignY = 1;
    panel.segments = 6;
    panel.depth = kUIKitPanelDepth;
    panel.x = 0.5f;
    panel.y = 0.45f;
    panel.radiusX = panel.radiusY = 0.03f;
    panel.width = 0.5f;
    panel.height = 0.45f;
    const uint32_t back = UIKIT_Panel(b, panel, UIKIT_ElementStyle(b, 0x60202840u));
    UIPictureRecord picture{};
    picture.alignX = picture.alignY = 1;
    picture.depth = kUIKitElementDepth;
    picture.x = 0.5f;
    picture.y = 0.42f;
    for (uint32_t& colour : picture.colours) colour = 0x80808080u;
    UIKIT_SetName(picture.name, kPictureNameSize, kDemoSplashPicture);
    UIKIT_SetName(picture.wideName, kPictureNameSize, "none");
    const uint32_t shown = UIKIT_Picture(b, picture);
    // The page is 0 because the splash has no rows to choose from.
    m.Screen(kSplash, 0, {back, shown});
}

void Options(Builder& m) {
    // The sliders are created while the row list is evaluated, so before Page makes the labels.
    // The controls row pushes screen 1031, which DEMOUI_FrontEndScreens builds.
    const int16_t page = m.Page(kOptions, 0.3f, 0.35f,
                                {{T_MUSIC, 0, 0, m.Slider(GV_MUSIC_VOLUME)},
                                 {T_EFFECTS, 0, 0, m.Slider(GV_SFX_VOLUME)},
                                 {T_VOICE, 0, 0, m.Slider(GV_VOICE_VOLUME)},
                                 {T_CONTROLS, kActionPush, kControls},
                                 {T_BACK, kActionPop, 0}});
    m.Screen(kOptions, page, {m.Text(T_OPTIONS, 0.5f, 0.2f, true)});
}

void Credits(Builder& m) {
    UIKitBuilder& b = m.Kit();
    UITextStyle style{};
    style.alignment = 1;
    style.colour = 0x80808080u;
    style.scaleX = style.scaleY = 1.0f;
    style.wrapWidth = 0.6f;
    const uint32_t styled = b.Style(style);
    UIScrollBar bar{};
    bar.depth = kUIKitElementDepth;
    bar.left = 0.82f;
    bar.right = 0.84f;
    bar.top = 0.3f;
    bar.bottom = 0.7f;
    bar.colour = 0x80808080u;
    UIScrollListRecord list{};
    // Six of the eleven lines show at a time, so the list has to scroll to show the rest.
    list.visibleLines = 6;
    list.x = 0.5f;
    list.y = 0.3f;
    list.speed = 0.5f;
    list.pause = 2.0f;
    std::vector<UIKitListEntry> entries;
    // DEMOUI_OptionTexts numbers the lines by the same sum, and the two must agree: index 3,
    // "Art", is text 890 in both.
    for (int16_t i = 0; i < kCreditCount; ++i) entries.push_back({int16_t(T_CREDIT_FIRST + i), 0});
    const uint32_t scrolling = UIKIT_ScrollList(b, list, styled, UIKIT_ScrollBar(b, bar), entries);
    const int16_t page = m.Page(kCreditsScreen, 0.5f, 0.8f, {{T_BACK, kActionPop, 0}});
    m.Screen(kCreditsScreen, page, {m.Text(T_CREDITS, 0.5f, 0.2f, true), scrolling});
}

}  // namespace

void DEMOUI_OptionScreens(UIKitBuilder& b) {
    Builder m(b);
    Splash(m);
    Options(m);
    Credits(m);
}

std::vector<DemoMenuText> DEMOUI_OptionTexts() {
    std::vector<DemoMenuText> texts(std::begin(kTexts), std::end(kTexts));
    for (int16_t i = 0; i < kCreditCount; ++i) texts.push_back({T_CREDIT_FIRST + i, kCredits[i]});
    return texts;
}

// A soft square of light over a dark ground, 64 by 64.
std::vector<uint8_t> DEMOUI_SplashPicture() {
    constexpr uint32_t kSize = 64;
    std::vector<uint8_t> texels(kSize * kSize * 4, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const bool inner = x >= 12 && x < 52 && y >= 12 && y < 52;
            // Four bytes a texel, row by row: the first bright texel, at 12, 12, starts at byte 4
            // * (12 * 64 + 12) = 3120. The bright square covers 12 to 51 both ways, 40 texels a
            // side.
            uint8_t* t = &texels[4 * (y * kSize + x)];
            t[0] = inner ? 0xE0 : 0x30;
            t[1] = inner ? 0xC0 : 0x30;
            t[2] = inner ? 0x80 : 0x40;
            t[3] = 0xFF;
        }
    return PICTURE_Write(kSize, kSize, 3, texels);
}
