#pragma once
// A screen set in memory for tests of game code that opens screens: every id
// is a screen without a page or element (flags can be given per id), except
// the message box 6000 and the question 6021, which carry the message
// buttons' page and use the message records as the UI data makes them. The
// set is installed for the fixture's life, with a screen arena when none is.
#include <map>
#include <memory>
#include <vector>

#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace uitest {

class PlainScreens : public UIScreenSet {
public:
    PlainScreens() {
        m_previous = g_uiScreenSet;
        g_uiScreenSet = this;
        UI_SelectArena(1);
        if (UI_GetArenaSize() == 0) {
            UI_CreateArena(16384);
            m_ownArena = true;
        }
        m_settings = std::make_unique<UIPageSettings>();
        m_item = std::make_unique<UIPageItem>();
        m_page.assign(sizeof(UIPage), 0);
        UIPage* page = Page();
        page->id = kMessagePage;
        page->handler = 6;
        page->settings = m_settings.get();
        page->itemCount = 1;
        page->items[0] = m_item.get();
    }
    ~PlainScreens() override {
        // The screens go with this set, as with any screen set.
        UI_CloseAllScreens();
        g_uiScreenSet = m_previous;
        if (m_ownArena) {
            UI_SelectArena(1);
            UI_FreeArena();
        }
    }
    PlainScreens(const PlainScreens&) = delete;
    PlainScreens& operator=(const PlainScreens&) = delete;

    // Flags of a screen (before it is pushed).
    void SetFlags(int32_t id, uint32_t flags) { Screen(id)->flags = flags; }
    // Ids that no screen has.
    void Refuse(int32_t id) { m_refused.push_back(int16_t(id)); }

    UIScreen* FindScreen(int32_t id) override {
        for (int16_t refused : m_refused)
            if (refused == int16_t(id)) return nullptr;
        return Screen(id);
    }
    UIPage* FindPage(int32_t id) override { return id == kMessagePage ? Page() : nullptr; }

private:
    static constexpr int16_t kMessagePage = 6001;

    UIPage* Page() { return reinterpret_cast<UIPage*>(m_page.data()); }
    UIScreen* Screen(int32_t id) {
        std::unique_ptr<UIScreen>& screen = m_screens[int16_t(id)];
        if (!screen) {
            screen = std::make_unique<UIScreen>();
            *screen = UIScreen{};
            screen->id = int16_t(id);
            if (id == kUIScreenMessageBox || id == kUIScreenQuestion) {
                screen->pageId = kMessagePage;
                screen->flags = kScreenMessage;
            }
        }
        return screen.get();
    }

    UIScreenSet* m_previous = nullptr;
    bool m_ownArena = false;
    std::map<int16_t, std::unique_ptr<UIScreen>> m_screens;
    std::vector<int16_t> m_refused;
    std::unique_ptr<UIPageSettings> m_settings;
    std::unique_ptr<UIPageItem> m_item;
    std::vector<uint8_t> m_page;
};

}  // namespace uitest
