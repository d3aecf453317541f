#include "ui/menus/list_mouse.h"

#include "ui/menus/dynamic_list.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"

namespace {

// The row's place among the list's rows: -1 when the list was built again
// since it was drawn and the row is gone.
int32_t RowIndex(const UIDynamicList* list, const void* row) {
    const UIDynamicListContent* c = list->content;
    for (int32_t i = 0; c && row && i < c->count; ++i)
        if (c->rows[i].Get() == row) return i;
    return -1;
}

int32_t ItemIndexOf(const UIPage* page, const UIDynamicList* list) {
    for (int32_t i = 0; i < page->itemCount; ++i)
        if (const UIPageItem* item = page->Item(i); item && item->list.Get() == list) return i;
    return -1;
}

}  // namespace

void MENU_ListMouseRow(UIDynamicList* list, void* row, bool clicked) {
    if (!list) return;
    const int32_t index = RowIndex(list, row);
    if (index < 0) return;
    UIPage* page = list->Owner();
    if (page && !page->IsActive()) page->Activate();
    if (!list->IsRowSelectable(index)) return;
    // The list's item takes the focus as a hovered item does (no slide), and
    // the list wakes so that the row can hold the selection.
    const int32_t itemIndex = page ? ItemIndexOf(page, list) : -1;
    UIPageItem* item = itemIndex >= 0 ? page->Item(itemIndex) : nullptr;
    if (item && item->IsSelectable() && page->GetFocusIndex() != itemIndex) page->SetFocus(itemIndex, false);
    if (!list->IsActive()) list->Activate();
    list->Select(index);
    if (!clicked || list->Selected() != index) return;
    // A click confirms the row as the accept key would: through its page
    // while the list's item holds the focus, else to the list itself.
    if (item && page->GetFocusedItem() == item)
        page->ProcessInput(page, NAV_ACCEPT);
    else
        list->HandleInput(page, item, NAV_ACCEPT);
}

void MENU_ListMouseScroll(UIDynamicList* list, float fraction) {
    UIDynamicListContent* c = list ? list->content.Get() : nullptr;
    if (!c) return;
    const int32_t visible = list->visibleRows > 0 ? list->visibleRows : 0;
    const int32_t hidden = c->count - visible;
    if (hidden <= 0) return;
    // The thumb's place picks the first row.
    c->first = MENU_ThumbPlace(float(hidden) * fraction + 1.0f, hidden);
    if (!list->textRow) return;
    const int32_t last = c->first + visible - 1;
    if (last < c->count && list->IsRowSelectable(last)) list->Select(last);
}

int32_t MENU_ThumbPlace(float place, int32_t last) {
    return place >= float(last) ? last : place > 0.0f ? int32_t(place) : 0;
}
