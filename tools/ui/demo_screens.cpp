#include "tools/ui/demo_screens.h"

#include <string>

#include "tools/demo/demo_data.h"
#include "tools/ui/element_writer.h"
#include "tools/units/general_bank.h"
#include "ui/menus/nav_code.h"
#include "tools/ui/screen_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"

namespace {

// Texts from 700 on.
enum : int16_t {
    T_OK = 700,
    T_YES,
    T_NO,
    T_RESUME,
    T_QUIT,
    T_START,
    T_NAME,
    T_MAIN_MENU,
    T_PAUSE,
    T_QUIT_QUESTION,
    T_PAD_LOST,
    T_LOADING,
    T_SPLASH,
    T_TYPE_NAME,
    T_SAVING,
    T_LEVEL_END,
    T_REWARDS,
    T_GAME_OVER,
    T_SAVES,
    T_PROFILE,
    T_MENU,
    T_NEW_GAME,
    T_LOAD,
    T_OPTIONS,
    T_EXTRAS,
    T_SAVE,
    T_QUIT_TO_TITLE,
    T_QUIT_TO_TITLE_QUESTION,
    T_CONTROLS,
    T_BINDINGS,
    T_STICKS,
    T_DEVICE,
    T_DEFAULTS,
    T_BACK,
    T_PRESS_KEY,
    T_CHEATS,
    T_INVINCIBLE,
    T_ALL_WEAPONS,
    T_COMBAT_CAMERA,
    T_OFF,
    T_ON,
    T_CREDITS,
    T_DONE,
};

const DemoMenuText kTexts[] = {
    {T_OK, "OK"},
    {T_YES, "Yes"},
    {T_NO, "No"},
    {T_RESUME, "Resume"},
    {T_QUIT, "Quit"},
    {T_START, "Start"},
    {T_NAME, "Profile name"},
    {T_MAIN_MENU, "Main menu"},
    {T_PAUSE, "Paused"},
    {T_QUIT_QUESTION, "Quit the game?"},
    {T_PAD_LOST, "The controller was disconnected."},
    {T_LOADING, "Loading"},
    {T_SPLASH, "A demo of the engine"},
    {T_TYPE_NAME, "Type a name, then press Enter"},
    {T_SAVING, "Saving"},
    {T_LEVEL_END, "Level complete"},
    {T_REWARDS, "Rewards"},
    {T_GAME_OVER, "Game over"},
    {T_SAVES, "Saved games"},
    {T_PROFILE, "Profile"},
    {T_MENU, "Menu"},
    {T_NEW_GAME, "New game"},
    {T_LOAD, "Load"},
    {T_OPTIONS, "Options"},
    {T_EXTRAS, "Extras"},
    {T_SAVE, "Save"},
    {T_QUIT_TO_TITLE, "Quit to the title"},
    {T_QUIT_TO_TITLE_QUESTION, "Leave the game and return to the title?"},
    {T_CONTROLS, "Controls"},
    {T_BINDINGS, "Key bindings"},
    {T_STICKS, "Sticks: %s"},
    {T_DEVICE, "Device: %s"},
    {T_DEFAULTS, "Restore the defaults"},
    {T_BACK, "Back"},
    {T_PRESS_KEY, "Press the key or button for the control"},
    {T_CHEATS, "Cheats"},
    {T_INVINCIBLE, "Invincible"},
    {T_ALL_WEAPONS, "All weapons"},
    {T_COMBAT_CAMERA, "Combat camera"},
    {T_OFF, "Off"},
    {T_ON, "On"},
    {T_CREDITS, "Credits"},
    {T_DONE, "Done"},
};

// Rows of the action table.
constexpr int16_t kActionPop = 3;
constexpr int16_t kActionPush = 5;
constexpr int16_t kActionEndPlay = 10;
constexpr int16_t kActionQuit = 12;
constexpr int16_t kActionNewGame = 22;
constexpr int16_t kActionOpenSaves = 24;
constexpr int16_t kActionSave = 32;
constexpr int16_t kActionCancelOptions = 38;
constexpr int16_t kActionDefaultBindings = 54;
constexpr int16_t kActionStickPreset = 56;
constexpr int16_t kActionInputDevice = 57;
constexpr int16_t kActionApplyCheats = 94;
constexpr int16_t kActionStoreCheats = 95;
// The special that ends play once the fade of row 10 is complete.
constexpr int16_t kSpecialEndPlay = 1;
// List fillers of the save screens.
constexpr uint16_t kFillerSavesToWrite = 9;
constexpr uint16_t kFillerSavesToLoad = 10;
constexpr uint16_t kFillerProfiles = 11;
// Page input handlers.
constexpr int16_t kHandlerList = 0;
constexpr int16_t kHandlerMessage = 6;
constexpr int16_t kHandlerKeyCapture = 13;
constexpr int16_t kHandlerTextEntry = 19;

// Screens of the menus that the engine does not ask for by id.
constexpr int16_t kScreenKeyCapture = 24;
constexpr int16_t kScreenQuitToTitle = 47;
constexpr int16_t kScreenOptions = 1030;
constexpr int16_t kScreenControls = 1031;
constexpr int16_t kScreenCredits = 1040;
constexpr int16_t kScreenExtras = 1050;
constexpr int16_t kScreenQuitFrontEnd = 4701;
constexpr int16_t kScreenProfiles = 1060;

// Text slots the engine fills: the stick preset's and the input device's
// names, the hint texts and the objective.
constexpr int8_t kSlotStickPreset = 16;
constexpr int8_t kSlotHint = 22;
constexpr int8_t kSlotHintSecond = 23;
constexpr int8_t kSlotObjective = 28;
constexpr int8_t kSlotDevice = 31;
// Fade groups of the heads-up display: the health bar shows with every
// change of her health; the hint texts with groups 7 and 22, a waiting hint with 8, the
// objective with 23.
constexpr uint8_t kAlwaysShown = 0;  // fade group 0 never fades
constexpr uint8_t kFadeHealth = 1;
constexpr uint8_t kFadeHint = 7;
constexpr uint8_t kFadeHintWait = 8;
constexpr uint8_t kFadeHintLong = 22;
constexpr uint8_t kFadeObjective = 23;
// The health bar: her health and her health at its last reset, which the
// player publishes.
constexpr int16_t kVariableMeter = 63;
constexpr int16_t kVariableMeterMaximum = 64;
// The controls screen's bindings list: its filler, and six rows of 16
// pixels in its window.
constexpr uint16_t kFillerBindings = 12;
constexpr int16_t kBindingRows = 6;
constexpr int16_t kBindingRowHeight = 16;

// A cheat of the extras: the game variable that holds it and its name.
struct DemoCheat {
    int16_t variable;
    int16_t text;
};
constexpr DemoCheat kCheats[] = {{42, T_INVINCIBLE}, {41, T_ALL_WEAPONS}, {47, T_COMBAT_CAMERA}};

class Menus {
public:
    explicit Menus(UIKitBuilder& b) : m_b(b) {
        UITextStyle style{};
        style.alignment = 1;
        style.colour = 0x80808080u;
        style.scaleX = style.scaleY = 1.0f;
        m_style = b.Style(style);
        UIKitPageSettings settings;
        settings.focusColour = 0x80806020u;
        settings.sounds = {1, 0, 0, 1, 1, 0, 0, 0};
        m_settings = UIKIT_PageSettings(b, settings);
        m_elementStyle = UIKIT_ElementStyle(b, 0x60303030u);
        m_darkStyle = UIKIT_ElementStyle(b, 0x70181820u);
    }

    // A text placed by its row (y 0) pushes the rows after it below it.
    static uint16_t RowFlow(float y) { return y == 0.0f ? kElemFlowOn : 0; }
    uint32_t Text(int16_t number, float y, int16_t slot = -1) {
        UITextRecord t{};
        t.header.type = ELEM_TEXT;
        t.header.flags = RowFlow(y);
        t.textNumber = number;
        t.slot = -1;
        t.x = 0.5f;
        t.y = y;
        if (slot < 0) return m_b.Text(t, m_style);
        UIFormatStringRecord f{};
        f.text = t;
        f.text.header.type = ELEM_FORMAT_STRING;
        f.text.textNumber = 0;
        f.direct = 1;
        f.argumentSlot = slot;
        return m_b.FormatString(f, m_style);
    }
    uint32_t Root(const std::vector<uint32_t>& children) {
        UIGroupRecord g{};
        g.header.type = ELEM_GROUP;
        g.reappearEvent = -1;
        return m_b.Group(g, children);
    }
    struct Row {
        int16_t text;
        int16_t action;
        int32_t value = 0;
        uint32_t flags = 0;
        int16_t special = 0;
        uint32_t label = 0;   // 0: the text centred in the row
        uint32_t option = 0;  // an option selector beside the label
        int16_t id = 0;
        uint32_t list = 0;  // a dynamic list below the label
    };
    int16_t Page(int16_t id, int16_t handler, const std::vector<Row>& rows, float y = 0.5f) {
        UIKitPage page;
        page.id = id;
        page.handler = handler;
        page.x = 0.5f;
        page.y = y;
        page.settings = m_settings;
        for (const Row& row : rows) {
            UIKitFullItem item;
            item.id = row.id;
            item.action = row.action;
            item.special = row.special;
            item.value = row.value;
            item.flags = row.flags;
            item.label = row.label ? row.label : Text(row.text, 0.0f);
            item.option = row.option;
            item.list = row.list;
            page.items.push_back(UIKIT_Item(m_b, item));
        }
        UIKIT_Page(m_b, page);
        return id;
    }
    void Screen(int16_t id, int16_t page, uint32_t flags, const std::vector<uint32_t>& texts) {
        UIKitScreen screen;
        screen.id = id;
        screen.page = page;
        screen.flags = flags;
        screen.root = Root(texts);
        UIKIT_Screen(m_b, screen);
    }
    // A titled screen whose one row closes it.
    void Notice(int16_t id, int16_t title, uint32_t flags = 0) {
        Screen(id, Page(id, kHandlerList, {{T_OK, kActionPop}}), flags, {Text(title, 0.3f)});
    }
    void Plain(int16_t id, int16_t title, uint32_t flags = 0) { Screen(id, 0, flags, {Text(title, 0.4f)}); }

    // A text whose format takes a slot's text (a row naming a setting).
    uint32_t SlotText(int16_t format, int8_t slot, float x, float y) {
        UIFormatStringRecord f{};
        f.text.header.type = ELEM_FORMAT_STRING;
        f.text.header.flags = RowFlow(y);
        f.text.textNumber = format;
        f.text.slot = -1;
        f.text.x = x;
        f.text.y = y;
        f.argumentSlot = slot;
        // Room for the longest name the slot takes.
        f.bufferSize = 64;
        return m_b.FormatString(f, m_style);
    }
    // A text on fade groups of the heads-up display, showing a slot's text,
    // centred at x and wrapped to the width of its panel.
    uint32_t FadingSlot(int8_t slot, uint8_t groupA, uint8_t groupB, float x, float y, float wrapWidth) {
        UIFormatStringRecord f{};
        f.text.header.type = ELEM_FORMAT_STRING;
        f.text.slot = -1;
        f.text.x = x;
        f.text.y = y;
        f.text.fadeGroupA = groupA;
        f.text.fadeGroupB = groupB;
        f.direct = 1;
        f.argumentSlot = slot;
        UITextStyle style{};
        style.alignment = 1;
        style.wrapWidth = wrapWidth;
        style.colour = 0x80808080u;
        style.scaleX = style.scaleY = 1.0f;
        return m_b.FormatString(f, m_b.Style(style));
    }
    // A screen whose one item is a list a filler builds (saves, profiles):
    // active as soon as it has the focus, each row the text the filler
    // gives it, and back closes the screen.
    void List(int16_t id, int16_t title, uint16_t filler) {
        UIFormatStringRecord row{};
        row.text.header.type = ELEM_FORMAT_STRING;
        row.text.slot = -1;
        row.direct = 1;
        row.argumentSlot = -1;
        UIKitDynamicList list;
        list.filler = filler;
        list.visibleRows = 6;
        list.rowHeight = 24;
        list.rowElements = {m_b.FormatString(row, m_style)};
        UIKitFullItem item;
        item.list = UIKIT_DynamicList(m_b, list);
        item.flags = kItemFocusActivates | kItemClosesPage;
        UIKitPage page;
        page.id = id;
        page.handler = kHandlerList;
        page.x = 0.5f;
        page.y = 0.4f;
        page.settings = m_settings;
        page.items = {UIKIT_Item(m_b, item)};
        UIKIT_Page(m_b, page);
        Screen(id, id, 0, {Text(title, 0.3f)});
    }
    // Off and On for a game variable.
    uint32_t Toggle(int16_t variable) {
        UIOptionRecord option{};
        option.variable = variable;
        option.x = 0.7f;
        return UIKIT_Option(m_b, option, {{Text(T_OFF, 0.0f), 0, 0.0f, 0}, {Text(T_ON, 0.0f), 0, 1.0f, 0}});
    }
    uint32_t Panel(uint8_t group, float x, float y, float width, float height, bool dark = false) {
        UIPanelRecord panel{};
        panel.fadeGroupA = group;
        panel.slot = -1;
        panel.segments = 4;
        panel.depth = kUIKitPanelDepth;
        panel.x = x;
        panel.y = y;
        panel.width = width;
        panel.height = height;
        panel.radiusX = panel.radiusY = 6.0f;
        panel.texture[2] = panel.texture[3] = 1.0f;
        return UIKIT_Panel(m_b, panel, dark ? m_darkStyle : m_elementStyle);
    }
    // A dark panel behind a menu's title and rows, so that they read over
    // the scene or the title's backdrop.
    uint32_t MenuPanel(float top, float bottom) {
        return Panel(kAlwaysShown, 0.3f, top, 0.4f, bottom - top, true);
    }
    uint32_t HealthBar() {
        UIBarRecord bar{};
        bar.fadeGroup = kFadeHealth;
        bar.variable = kVariableMeter;
        bar.maximumVariable = kVariableMeterMaximum;
        bar.depth = kUIKitElementDepth;
        bar.x = 0.06f, bar.y = 0.08f;
        bar.length = 0.3f, bar.thickness = 8.0f;
        bar.textureWidth = bar.textureHeight = 1.0f;
        bar.maximum = 1.0f;
        bar.colour = 0x80206020u;
        return UIKIT_Bar(m_b, bar);
    }
    // The bindings: a row per bindable control (list filler 12), its name
    // and the names of its keys and buttons side by side, six rows at a
    // time with a scroll bar beside them.
    uint32_t BindingsList() {
        UITextStyle left{};
        left.colour = 0x80808080u;
        left.scaleX = left.scaleY = 1.0f;
        const uint32_t style = m_b.Style(left);
        auto column = [&](float x) {
            UIFormatStringRecord f{};
            f.text.header.type = ELEM_FORMAT_STRING;
            f.text.slot = -1;
            f.text.x = x;
            f.direct = 1;
            f.argumentSlot = -1;
            return m_b.FormatString(f, style);
        };
        UIScrollBar bar{};
        bar.barFlags = kScrollBarRelative;
        bar.depth = kUIKitElementDepth;
        bar.left = 0.32f;
        bar.right = 0.335f;
        bar.bottom = float(kBindingRows * kBindingRowHeight) / 448.0f;
        bar.colour = 0x80808080u;
        UIKitDynamicList list;
        list.filler = kFillerBindings;
        list.rowHeight = kBindingRowHeight;
        list.flags = kListUpLeaves;
        list.visibleRows = kBindingRows;
        list.scrollBar = UIKIT_ScrollBar(m_b, bar);
        list.rowElements = {column(0.2f), column(0.55f)};
        return UIKIT_DynamicList(m_b, list);
    }
    uint32_t Heroine() {
        UIModelRecord model{};
        model.animEntry = -1;
        model.distance = 300;
        model.x = 0.75f, model.y = 0.55f;
        model.scale = model.depthScale = 1.0f;
        model.turnSpeed = 1.0f;
        UIKIT_SetName(model.name, sizeof model.name, kDemoPreviewObject);
        return UIKIT_Model(m_b, model, m_elementStyle);
    }

private:
    UIKitBuilder& m_b;
    uint32_t m_style = 0;
    uint32_t m_settings = 0;
    uint32_t m_elementStyle = 0;
    uint32_t m_darkStyle = 0;
};

}  // namespace

void DEMOUI_GeneralScreens(UIKitBuilder& b) {
    Menus m(b);
    // Pause menus, on a panel: leaving the last one resumes play. The
    // heroine turns beside them. Resume is the default item, which back
    // confirms wherever the focus stands.
    for (int16_t id : {1, 4, 5, 6, 45})
        m.Screen(id,
                 m.Page(id, kHandlerList,
                        {{T_RESUME, kActionPop, 0, kItemDefault},
                         {T_SAVE, kActionSave},
                         {T_LOAD, kActionOpenSaves},
                         {T_QUIT_TO_TITLE, kActionPush, kScreenQuitToTitle}}),
                 kScreenResumesWhenLast,
                 {m.MenuPanel(0.25f, 0.84f), m.Text(T_PAUSE, 0.3f), m.Heroine()});
    // Yes fades play out and then ends it, back to the title; back answers
    // No.
    m.Screen(kScreenQuitToTitle,
             m.Page(kScreenQuitToTitle, kHandlerList,
                    {{T_YES, kActionEndPlay, 0, 0, kSpecialEndPlay}, {T_NO, kActionPop, 0, kItemDefault}}),
             0, {m.Text(T_QUIT_TO_TITLE_QUESTION, 0.3f)});
    // The key capture waits for a key or button for the chosen control.
    m.Screen(kScreenKeyCapture, m.Page(kScreenKeyCapture, kHandlerKeyCapture, {{T_PRESS_KEY, 0}}), 0,
             {m.Text(T_CONTROLS, 0.3f)});
    m.Plain(3000, T_PAD_LOST);
    for (int16_t id : {2000, 2100}) m.Plain(id, T_LOADING);
    m.Notice(2102, T_MAIN_MENU);
    // The message box and the question answer through the message record.
    m.Screen(6000, m.Page(6000, kHandlerMessage, {{T_OK, 0}}), kScreenMessage, {m.Text(0, 0.35f, 17)});
    m.Screen(6021, m.Page(6021, kHandlerMessage, {{T_YES, 0}, {T_NO, 0}}), kScreenMessage,
             {m.Text(0, 0.3f, 18), m.Text(0, 0.38f, 19)});
    for (int16_t id : {4017, 4025, 4626}) m.Notice(id, T_SAVES);
    // Saving lists the saves and a new slot; the save device screen lists
    // the saves to load.
    m.List(4600, T_SAVES, kFillerSavesToWrite);
    m.List(4601, T_SAVES, kFillerSavesToLoad);
    m.Plain(4603, T_SAVING);
    for (int16_t id : {4604, 4605})
        m.Screen(id, m.Page(id, kHandlerTextEntry, {{T_OK, kActionPop}}), 0,
                 {m.Text(T_TYPE_NAME, 0.3f), m.Text(0, 0.38f, 30)});
    for (int16_t id : {4701, 4702})
        m.Screen(id, m.Page(id, kHandlerList, {{T_YES, kActionQuit}, {T_NO, kActionPop, 0, kItemDefault}}), 0,
                 {m.Text(T_QUIT_QUESTION, 0.3f)});
    for (int16_t id : {8, 21, 50, 51}) m.Notice(id, T_LEVEL_END);
    for (int16_t id : {13, 62}) m.Notice(id, T_REWARDS);
    for (int16_t id : {14, 15}) m.Notice(id, T_GAME_OVER);
    // The heads-up display of play: the health bar, the hint panel (the
    // hint and a waiting hint's text) and the objective panel, each on its
    // fade group. A text wider than its panel wraps within it: the hint
    // panel takes a line of each of its two texts, the objective's panel two
    // lines of the objective.
    m.Screen(5000, 0, 0,
             {m.HealthBar(), m.Panel(kFadeHint, 0.1f, 0.78f, 0.8f, 0.12f),
              m.FadingSlot(kSlotHint, kFadeHint, kFadeHintLong, 0.5f, 0.79f, 0.76f),
              m.FadingSlot(kSlotHintSecond, kFadeHintWait, 0, 0.5f, 0.84f, 0.76f),
              m.Panel(kFadeObjective, 0.54f, 0.05f, 0.44f, 0.13f),
              m.FadingSlot(kSlotObjective, kFadeObjective, 0, 0.76f, 0.07f, 0.4f)});
}

void DEMOUI_FrontEndScreens(UIKitBuilder& b) {
    Menus m(b);
    // The main menu: a new game (or the profile's saved one), the saves,
    // the profiles, the options, the extras (storing the cheats first, so
    // that leaving them can tell what changed) and quitting, on a panel.
    for (int16_t id : {1001, 1023})
        m.Screen(id,
                 m.Page(id, kHandlerList,
                        {{T_NEW_GAME, kActionNewGame},
                         {T_LOAD, kActionOpenSaves},
                         {T_PROFILE, kActionPush, kScreenProfiles},
                         {T_OPTIONS, kActionPush, kScreenOptions},
                         {T_EXTRAS, kActionStoreCheats, kScreenExtras},
                         {T_QUIT, kActionPush, kScreenQuitFrontEnd}}),
                 0, {m.MenuPanel(0.25f, 0.99f), m.Text(T_MAIN_MENU, 0.3f)});
    // The profiles, and a row that makes a new one under a typed name.
    m.List(kScreenProfiles, T_PROFILE, kFillerProfiles);
    // Controls: the bindings (each row pushes the key capture), the stick
    // preset and the input device by name (left and right step them), and
    // the defaults.
    m.Screen(kScreenControls,
             m.Page(kScreenControls, kHandlerList,
                    {{T_BINDINGS, 0, 0, 0, 0, 0, 0, 0, m.BindingsList()},
                     {0, kActionStickPreset, 0, 0, 0, m.SlotText(T_STICKS, kSlotStickPreset, 0.5f, 0.0f)},
                     {0, kActionInputDevice, 0, 0, 0, m.SlotText(T_DEVICE, kSlotDevice, 0.5f, 0.0f)},
                     {T_DEFAULTS, kActionDefaultBindings},
                     {T_BACK, kActionPop}},
                    0.3f),
             0, {m.Text(T_CONTROLS, 0.2f)});
    // Extras: the cheats as toggles, the credits; Done applies the cheats
    // that changed, Back restores them.
    std::vector<Menus::Row> extras;
    for (const DemoCheat& cheat : kCheats) extras.push_back({cheat.text, 0, 0, 0, 0, 0, m.Toggle(cheat.variable)});
    extras.push_back({T_CREDITS, kActionPush, kScreenCredits});
    extras.push_back({T_DONE, kActionApplyCheats});
    extras.push_back({T_BACK, kActionCancelOptions, 1});
    m.Screen(kScreenExtras, m.Page(kScreenExtras, kHandlerList, extras), 0, {m.Text(T_CHEATS, 0.2f)});
}

std::vector<int32_t> DEMOUI_ScreenIds() {
    return {1,    4,    5,    6,    45,   3000, 2000, 2100, 2102, 6000, 6021, 4017, 4025, 4600, 4601, 4626,
            4603, 4604, 4605, 4701, 4702, 8,    21,   50,   51,   13,   62,   14,   15,   1008, 1001, 1023,
            24,   47,   5000, 1031, 1050, 1030, 1040, 1060};
}

std::vector<DemoMenuText> DEMOUI_MenuTexts() {
    return std::vector<DemoMenuText>(std::begin(kTexts), std::end(kTexts));
}

GeneralActionTableDesc DEMOUI_MenuActions() {
    // Logical buttons: 0 to 15 the pad's (Y, X, B, A, ..., DPad up, down,
    // left, right at 12 to 15), 16 to 19 the digital stick's right, left,
    // down and up (the arrow keys), and from 128 the keyboard's keys by scan
    // code.
    constexpr uint16_t kKey = 128;
    struct Source {
        int32_t action;
        uint16_t button;
    };
    const Source sources[] = {
        {NAVACTION_UP, 12},           {NAVACTION_UP, 19},           {NAVACTION_DOWN, 13},
        {NAVACTION_DOWN, 18},         {NAVACTION_LEFT, 14},         {NAVACTION_LEFT, 17},
        {NAVACTION_RIGHT, 15},        {NAVACTION_RIGHT, 16},        {NAVACTION_ACCEPT, 3},
        {NAVACTION_ACCEPT, kKey + 0x1C},  // Return
        {NAVACTION_ALTERNATE, 1},     {NAVACTION_BACK, 2},
        {NAVACTION_BACK, kKey + 0x01},  // Escape
        {NAVACTION_EXTRA, 0},         {NAVACTION_DELETE, kKey + 0xD3},  // Delete
    };
    GeneralActionTableDesc table;
    for (const Source& s : sources) {
        // A press counts within 200 ms; no release window or hold.
        table.rows.push_back(ActionRow{uint8_t(s.action), 0, uint8_t(table.definitions.size()), 255, 0});
        table.definitions.push_back(ActionDefinition{0, 0x10, s.button, 200, 0, 0, 0.5f, 1.0f});
    }
    return table;
}
