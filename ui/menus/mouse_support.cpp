/*
 * Turns the cursor's position and mouse button 0 into menu input. UI_HandleMouse decides whether
 * the mouse belongs to a menu at all, takes one snapshot of it and passes that to HandleRegions,
 * which picks a handler by region kind. Clicked items end in their page's ProcessInput, bars write
 * a game variable, scroll bars move their list, and arrow regions set flags that MENU_GetNavCode
 * takes later. The hit regions point into live pages and lists, so they are followed only while
 * the screen that recorded them is still on top.
 */
#include "ui/menus/mouse_support.h"

#include <algorithm>

#include "core/game_variables.h"
#include "platform/pc/mouse.h"
#include "ui/elements/element_records.h"
#include "ui/elements/scroll_list.h"
#include "ui/menus/arrow_flags.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/list_mouse.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr int32_t kScreenKeyCapture = 24;
constexpr int32_t kScreenClickAccepts = 13;
constexpr int16_t kPageSideMenu = 1059;
constexpr int16_t kPagePressedSub = 1063;
constexpr int32_t kActionCloseSideMenu = 86;
constexpr int16_t kActionFocusOnly = 2;
// Margins around a region, in the regions' own units; they let a drag on a bar go on when the
// cursor slips slightly outside it.
constexpr float kGrow = 0.01f;
constexpr float kGrowAbove = 0.02f;
// Keeps the grab offset above zero when the click lands exactly on the thumb's top edge, because
// an offset of zero means the thumb is not held.
constexpr float kGrabNudge = 0.000001f;

struct MouseState {
    float x, y;
    bool clicked, held;
    int32_t topScreen;
};

bool Inside(const UIHitRegion& r, float x, float y, float grow, float growAbove) {
    return x >= r.left - grow && x <= r.right + grow && y >= r.top - growAbove && y <= r.bottom + grow;
}

bool OnArrowScreen(int32_t screen) {
    return screen == 6 || screen == 45;
}

int32_t IndexOf(const UIPage* page, const UIPageItem* item) {
    for (int32_t i = 0; i < page->itemCount; ++i)
        if (page->Item(i) == item) return i;
    return -1;
}

// Focus by hovering: no slide of the highlight. Answers whether the item is
// one of the page's selectable items.
bool FocusItem(UIPage* page, UIPageItem* item, bool moveFocus) {
    const int32_t index = IndexOf(page, item);
    if (index < 0 || !item->IsSelectable()) return false;
    // An item that already has the focus is left alone, so that resting the cursor on it does not
    // restart its focus events every frame.
    if (moveFocus && page->GetFocusIndex() != index) page->SetFocus(index, false);
    return true;
}

// Answers whether the click was acted on.
bool HandleItem(const UIHitRegion& r, const MouseState& m) {
    UIPage* page = r.page;
    UIPageItem* item = r.item;
    if (!page || !item || !page->focusRecord) return false;
    // An open side menu is closed first, whichever item of the page holds it, and its closing
    // action runs while the sub-page is still active.
    for (int32_t i = 0; i < page->itemCount; ++i) {
        UIPageItem* other = page->Item(i);
        UIPage* sub = other->subPage;
        if (sub && sub->id == kPageSideMenu && sub->IsActive()) {
            MENU_GetActionCallback(kActionCloseSideMenu)(page, other, other->value, other->text, NAV_BACK);
            sub->BeginDeactivate();
        }
    }
    // On the arrow screens hovering does not move the focus, so a click there confirms the item
    // that was focused already.
    if (!FocusItem(page, item, !OnArrowScreen(m.topScreen))) return false;
    UIPage* sub = item->subPage;
    // A sub-page with the pressed id is spared here, because a click plays its pressed event and
    // activates it further down.
    if (sub && sub->id != kPagePressedSub) sub->BeginDeactivate();
    if (!page->IsActive()) page->Activate();
    if (!m.clicked) return false;
    if (sub && sub->id == kPagePressedSub) {
        sub->PlayEvent(UIEVENT_PRESSED, false);
        sub->Activate();
    }
    // Accept goes to the page rather than straight to the item, so handlers, conditions and
    // default actions apply as they do for the pad.
    if (item->action != kActionFocusOnly) page->ProcessInput(page, NAV_ACCEPT);
    return true;
}

void HandleBar(const UIHitRegion& r, const MouseState& m) {
    UIPage* page = r.page;
    UIPageItem* item = r.item;
    if (!page || !item || !r.bar) return;
    if (FocusItem(page, item, true)) {
        if (UIPage* sub = item->subPage) sub->BeginDeactivate();
        if (!page->IsActive()) page->Activate();
    }
    if (!m.held) return;
    // The drag runs over the bar's fixed maximum, whatever variable raises it.
    const UIBarRecord* bar = reinterpret_cast<const UIBarRecord*>(r.bar);
    const float width = r.right - r.left;
    // Cursor place along the bar from 0 to 1. With edges 0.2 and 0.6 a cursor at 0.3 gives 0.25,
    // so a variable running from 0 to 100 is set to 25. A bar without width jumps to one end
    // instead of dividing by zero.
    const float t = width > 0.0f ? std::clamp((m.x - r.left) / width, 0.0f, 1.0f) : (m.x >= r.left ? 1.0f : 0.0f);
    GAMEVAR_Set(bar->variable, bar->minimum + t * (bar->maximum - bar->minimum), true);
}

// While the button is held: a click on the thumb takes hold of it, a click
// elsewhere lets go; held, the thumb's place moves the list.
void HandleScrollBar(UIHitRegion& r, const MouseState& m) {
    if (m.clicked) {
        const bool onThumb = m.y >= r.thumbTop && m.y <= r.thumbTop + r.thumbLength;
        // The distance from the thumb's top to the cursor is kept for the whole drag, so the thumb
        // does not jump to the cursor when it is taken.
        r.grabOffset = onThumb ? m.y - r.thumbTop + kGrabNudge : 0.0f;
    }
    const float travel = r.bottom - r.top - r.thumbLength;
    if (r.grabOffset == 0.0f || travel <= 0.0f) return;
    // Place of the thumb's top within its travel. A bar from 0.2 to 0.8 with a thumb of 0.1 has
    // 0.5 to travel, so a thumb top at 0.45 gives 0.5.
    const float fraction = (m.y - r.grabOffset - r.top) / travel;
    if (r.kind == HITREGION_LIST_SCROLL_BAR) {
        if (r.list) MENU_ListMouseScroll(r.list, fraction);
        return;
    }
    if (!r.scrollList) return;
    const UIScrollListCounts counts = UI_GetScrollListCounts(r.scrollList);
    const int32_t lines = counts.past + counts.visible;
    const int32_t target = MENU_ThumbPlace(float(lines) * fraction + 1.0f, lines);
    // Text moves at most one step per call towards the target, so a long drag catches up over
    // several frames.
    if (target < counts.past) UI_ScrollListStep(r.scrollList, false);
    if (target > counts.past) UI_ScrollListStep(r.scrollList, true);
}

void HandleRegions(const MouseState& m) {
    // The regions point into the screens drawn last: after the stack changed
    // they are not followed.
    if (UI_GetHitRegionScreen() != UI_GetTopScreen()) return;
    for (int32_t i = 0; i < UI_GetHitRegionCount(); ++i) {
        UIHitRegion& r = *UI_GetHitRegionForMouse(i);
        switch (r.kind) {
            case HITREGION_ITEM:
                // A confirmed item may change the screens: the rest of the
                // regions may point at data that is gone.
                if (Inside(r, m.x, m.y, 0.0f, 0.0f) && HandleItem(r, m)) return;
                break;
            case HITREGION_BAR:
                if (Inside(r, m.x, m.y, kGrow, kGrow)) HandleBar(r, m);
                break;
            case HITREGION_STATIC_ROW:
            case HITREGION_GENERATED_ROW:
                if (r.list && Inside(r, m.x, m.y, 0.0f, 0.0f)) {
                    MENU_ListMouseRow(r.list, r.kind == HITREGION_STATIC_ROW ? r.staticRow : r.generatedRow,
                                      m.clicked);
                    // A clicked row ends the pass, so no later region acts on the same click.
                    if (m.clicked) return;
                }
                break;
            case HITREGION_LIST_SCROLL_BAR:
            case HITREGION_TEXT_SCROLL_BAR:
                // Releasing the button lets go of the thumb wherever the cursor is; while it is
                // held the cursor must stay within the widened region to move the list.
                if (!m.held)
                    r.grabOffset = 0.0f;
                else if (Inside(r, m.x, m.y, kGrow, kGrowAbove))
                    HandleScrollBar(r, m);
                break;
            case HITREGION_LEFT_ARROW:
                if (Inside(r, m.x, m.y, 0.0f, 0.0f)) UI_PutArrow(UIARROW_LEFT, m.clicked);
                break;
            case HITREGION_RIGHT_ARROW:
                if (Inside(r, m.x, m.y, 0.0f, 0.0f)) UI_PutArrow(UIARROW_RIGHT, m.clicked);
                break;
            case HITREGION_MIDDLE_ARROW:
                if (Inside(r, m.x, m.y, 0.0f, 0.0f)) UI_PutArrow(UIARROW_MIDDLE, m.clicked);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void UI_HandleMouse() {
    const int32_t top = UI_GetTopScreenId();
    if (!UI_IsMenuOpen() || !UI_TopScreenHasPage() || top == kScreenKeyCapture) {
        INPUT_HideCursor();
        // Without a menu to point at, the mouse drives play again.
        INPUT_SetCursorReleased(false);
        return;
    }
    // Over a menu the cursor stands where the system pointer is.
    INPUT_SetCursorReleased(true);
    // While the top screen opens or closes the mouse does nothing, and the button is not even
    // read.
    if (UI_IsTopScreenOpening() || UI_IsClosingTopScreen()) return;
    const int32_t button = INPUT_ReadMouseButton(0);
    MouseState m{};
    m.clicked = (button & INPUT_MOUSE_PRESSED) != 0;
    m.held = (button & INPUT_MOUSE_DOWN) != 0;
    m.topScreen = top;
    const bool moved = INPUT_GetCursorPosition(&m.x, &m.y) != 0;
    // On this screen a click anywhere sets the middle arrow, which the navigation code turns into
    // accept.
    if (top == kScreenClickAccepts && m.clicked) UI_SetArrow(UIARROW_MIDDLE);
    if (INPUT_IsCursorShown()) {
        HandleRegions(m);
        if (UI_TakeMiddleArrowArming()) UI_PutArrow(UIARROW_MIDDLE, m.clicked);
    }
    // The cursor comes back only after the regions were handled, so the movement that reveals it
    // does not hover over anything until the next call.
    if (!INPUT_IsCursorShown() && moved) INPUT_ShowCursor();
}
