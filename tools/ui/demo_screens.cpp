#include "tools/ui/demo_screens.h"

#include <string>

#include "tools/ui/screen_writer.h"
#include "tools/ui/ui_writer.h"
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
};

constexpr int16_t kActionPop = 3;
constexpr int16_t kActionPush = 5;
constexpr int16_t kActionQuit = 12;
constexpr int16_t kActionStart = 19;
constexpr int16_t kHandlerList = 0;
constexpr int16_t kHandlerMessage = 6;
constexpr int16_t kHandlerTextEntry = 19;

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
    }

    uint32_t Text(int16_t number, float y, int16_t slot = -1) {
        UITextRecord t{};
        t.header.type = ELEM_TEXT;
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
            item.action = row.action;
            item.value = row.value;
            item.flags = row.flags;
            item.label = Text(row.text, 0.0f);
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

private:
    UIKitBuilder& m_b;
    uint32_t m_style = 0;
    uint32_t m_settings = 0;
};

}  // namespace

void DEMOUI_GeneralScreens(UIKitBuilder& b) {
    Menus m(b);
    // Pause menus: leaving the last one resumes play.
    for (int16_t id : {1, 4, 5, 6, 45})
        m.Screen(id, m.Page(id, kHandlerList, {{T_RESUME, kActionPop}, {T_QUIT, kActionPush, 4702}}),
                 kScreenResumesWhenLast, {m.Text(T_PAUSE, 0.3f)});
    m.Plain(3000, T_PAD_LOST);
    for (int16_t id : {2000, 2100}) m.Plain(id, T_LOADING);
    m.Notice(2102, T_MAIN_MENU);
    // The message box and the question answer through the message record.
    m.Screen(6000, m.Page(6000, kHandlerMessage, {{T_OK, 0}}), kScreenMessage, {m.Text(0, 0.35f, 17)});
    m.Screen(6021, m.Page(6021, kHandlerMessage, {{T_YES, 0}, {T_NO, 0}}), kScreenMessage,
             {m.Text(0, 0.3f, 18), m.Text(0, 0.38f, 19)});
    for (int16_t id : {4017, 4025, 4600, 4601, 4626}) m.Notice(id, T_SAVES);
    m.Plain(4603, T_SAVING);
    for (int16_t id : {4604, 4605})
        m.Screen(id, m.Page(id, kHandlerTextEntry, {{T_OK, kActionPop}}), 0,
                 {m.Text(T_TYPE_NAME, 0.3f), m.Text(0, 0.38f, 30)});
    for (int16_t id : {4701, 4702})
        m.Screen(id, m.Page(id, kHandlerList, {{T_YES, kActionQuit}, {T_NO, kActionPop}}), 0,
                 {m.Text(T_QUIT_QUESTION, 0.3f)});
    for (int16_t id : {8, 21, 50, 51}) m.Notice(id, T_LEVEL_END);
    for (int16_t id : {13, 62}) m.Notice(id, T_REWARDS);
    for (int16_t id : {14, 15}) m.Notice(id, T_GAME_OVER);
}

void DEMOUI_FrontEndScreens(UIKitBuilder& b) {
    Menus m(b);
    for (int16_t id : {1001, 1023})
        m.Screen(id,
                 m.Page(id, kHandlerList,
                        {{T_START, kActionStart}, {T_NAME, kActionPush, 4604}, {T_QUIT, kActionPush, 4701}}),
                 0, {m.Text(T_MAIN_MENU, 0.3f)});
}

std::vector<int32_t> DEMOUI_ScreenIds() {
    return {1,    4,    5,    6,    45,   3000, 2000, 2100, 2102, 6000, 6021, 4017, 4025, 4600, 4601, 4626,
            4603, 4604, 4605, 4701, 4702, 8,    21,   50,   51,   13,   62,   14,   15,   1008, 1001, 1023};
}

std::vector<DemoMenuText> DEMOUI_MenuTexts() {
    return std::vector<DemoMenuText>(std::begin(kTexts), std::end(kTexts));
}
