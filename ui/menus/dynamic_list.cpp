/*
 * Builds, draws and steers menu lists whose rows are made at run time, either copied from one text
 * row shape or picked from fixed row templates. Filling opens the shared elements, then runs the
 * list's filler, which must call Begin before it can add rows. Everything that changes while the
 * list lives (rows, selection, scroll position, active flag) sits in one content block, and a
 * refill frees that block and builds a new one. Drawing stores each visible row's position, and
 * the next selection change uses those positions to slide the header. Input refills a stale list
 * first, then moves the selection or passes the code to rows.
 */
#include "ui/menus/dynamic_list.h"

#include <algorithm>
#include <cstring>

#include "core/game_variables.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/element_records.h"
#include "ui/elements/scroll_list.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "ui/screens/ui_data_check.h"

namespace {

// Start value for a text row's saved position until Draw writes the real one. Between two rows
// that were never drawn the difference is 0, so the header gets no offset.
constexpr float kUnsetPosition = -1000.0f;
// Row heights are divided by this to get the fractions drawing works in: a rowHeight of 28 gives
// 28 / 448 = 0.0625 per row.
constexpr float kScreenHeight = 448.0f;
// The pages whose alternate button confirms their third item.
constexpr int16_t kAlternatePageA = 3004;
constexpr int16_t kAlternatePageB = 1059;
// Bytes of a text row ahead of its element slots. The slots take 4 bytes each, so a row with three
// elements needs this plus 12.
constexpr uint32_t kTextRowFixed = offsetof(UIListTextRow, elements);
// A list is built again whenever what it shows changes (a binding, a save):
// its rows and their elements' records come from the game's heap and go
// back to it when the list is released, so refills do not use up the
// screen's arena.
class ListMemory {
public:
    // Remembers the mode it found instead of assuming the arena, so a scope opened while heap mode
    // is already on leaves it on when it ends.
    ListMemory() : m_previous(UI_IsHeapMode()) { UI_SetHeapMode(true); }
    ~ListMemory() { UI_SetHeapMode(m_previous); }
    ListMemory(const ListMemory&) = delete;
    ListMemory& operator=(const ListMemory&) = delete;

private:
    bool m_previous;
};

// The state value the list hands its elements: the owner page's
// transition state, 0 without one.
int32_t OwnerState(const UIDynamicListContent* content) {
    const UIPage* page = content ? content->owner : nullptr;
    return page && page->focusRecord ? page->focusRecord->state : 0;
}

// Covers elements and sub-elements, which share one array. Empty slots are skipped because a row
// whose building stopped halfway still has zeros in its later slots.
template <class F>
void ForRowElements(UIListTextRow* row, F f) {
    for (int32_t i = 0; i < row->elementCount + row->subElementCount; ++i)
        if (row->elements[i]) f(row->elements[i]);
}

// A copy of an element record in the arena, bound and with empty run-time
// slots; null when it cannot be copied or the arena is full.
UIElement* CopyElement(const UIElement* element) {
    const uint32_t size = UI_CopyableElementSize(element);
    if (size == 0) return nullptr;
    // AddTextRow holds a ListMemory while it calls this, so the record comes from the heap and
    // Release can hand it back.
    UIElement* copy = static_cast<UIElement*>(UI_Alloc(size, kUIAllocRecord));
    if (!copy) return nullptr;
    memcpy(static_cast<void*>(copy), element, size);
    // The raw copy also took over the template element's run-time slots. They are emptied before
    // the copy is bound and opened, so that it does not share that state with the template or with
    // other rows.
    UI_ClearElementRunTime(copy, UI_ClassOfType(copy->header.type));
    UIElement::Bind(copy);
    return copy;
}

}  // namespace

// Size in bytes of the record to copy, where 0 means the element cannot be copied: null, a type
// not handled here, or a negative count. Pictures and images end in a variable part, so their size
// follows from the count in the record itself.
uint32_t UI_CopyableElementSize(const UIElement* element) {
    if (!element) return 0;
    switch (element->header.type) {
        case ELEM_BASE:
            return sizeof(UIElementHeader);
        case ELEM_TEXT:
            return sizeof(UITextRecord);
        case ELEM_FORMAT_STRING:
            return sizeof(UIFormatStringRecord);
        case ELEM_FORMAT_NUMBER:
            return sizeof(UIFormatNumberRecord);
        case ELEM_PICTURE: {
            const UIPictureRecord* r = reinterpret_cast<const UIPictureRecord*>(element);
            return r->alternativeCount < 0 ? 0 : uint32_t(UI_PictureRecordSize(r->alternativeCount));
        }
        case ELEM_IMAGE: {
            const UIImageRecord* r = reinterpret_cast<const UIImageRecord*>(element);
            return r->frameCount < 0 ? 0 : uint32_t(UI_ImageRecordSize(r->frameCount));
        }
        case ELEM_PANEL:
            return sizeof(UIPanelRecord);
        case ELEM_FRAME:
            return sizeof(UIFrameRecord);
        default:
            return 0;
    }
}

// --- Building ----------------------------------------------------------------

namespace {

// The elements of the row templates: the rows show them as they stand.
template <class F>
void ForTemplateElements(UIDynamicList* list, F f) {
    // Template elements belong to the list and not to its rows. They are opened once by Fill and
    // closed by Close; a refill leaves them open.
    for (int32_t i = 0; i < list->templateCount; ++i)
        if (UIListRowTemplate* row = list->templates[i])
            for (UIElement* element : {row->main.Get(), row->second.Get(), row->highlight.Get()})
                if (element) f(element);
}

}  // namespace

// Stops at the first shared element that fails to open and returns false without running the
// filler. Otherwise the filler's own result is returned.
bool UIDynamicList::Fill(UIPage* page) {
    UIOpenContext context{0, page, nullptr};
    for (UIElement* element : {header.Get(), empty.Get(), background.Get()}) {
        if (!element) continue;
        UIElement::Bind(element);
        if (!element->Open(context)) return false;
    }
    bool opened = true;
    // Once one element fails, the short-circuit keeps the later ones from being opened, though
    // they are still bound.
    ForTemplateElements(this, [&](UIElement* element) {
        UIElement::Bind(element);
        opened = opened && element->Open(context);
    });
    if (!opened) return false;
    return MENU_GetListFiller(filler)(this, page);
}

// Makes the empty content block the rows go into. It refuses when a block already exists, so the
// old one has to be released first, and the capacity given here is final: adding a row beyond it
// fails.
bool UIDynamicList::Begin(int32_t rowCapacity, UIPage* ownerPage, UIListRowKey keyFunction,
                          UIListKeyCompare compareFunction, UIListRefreshTest refreshTest) {
    if (content || rowCapacity < 0) return false;
    // A capacity of 0 still gets room for one slot. With 10 rows the slots take 40 bytes after the
    // fixed part.
    const uint32_t size = uint32_t(offsetof(UIDynamicListContent, rows) + 4 * size_t(std::max(rowCapacity, 1)));
    ListMemory memory;
    UIDynamicListContent* c = static_cast<UIDynamicListContent*>(UI_Alloc(size, kUIAllocRecord));
    if (!c) return false;
    // Zeroing makes the row count, first visible row and active flag start at 0. Only the
    // selection needs another start value, because 0 would mean the first row.
    memset(static_cast<void*>(c), 0, size);
    c->owner = ownerPage;
    c->key.Set(keyFunction);
    c->compare.Set(compareFunction);
    c->refresh.Set(refreshTest);
    c->selected = -1;
    c->capacity = rowCapacity;
    content = c;
    return true;
}

// Adds one row by copying every element of the shape. False means no content, no shape, a full
// list, or an element that could not be copied or opened; in that last case the unfinished row
// stays in the list.
bool UIDynamicList::AddTextRow(UIListRowAction action, int32_t value, UIListRowText text,
                               UIListSubElementSetup setup) {
    UIDynamicListContent* c = content;
    const UITextRowTemplate* shape = textRow;
    if (!c || !shape || c->count >= c->capacity) return false;
    const int32_t total = shape->elementCount + shape->subElementCount;
    const uint32_t size = uint32_t(kTextRowFixed + 4 * size_t(std::max(total, 1)));
    ListMemory memory;
    UIListTextRow* row = static_cast<UIListTextRow*>(UI_Alloc(size, kUIAllocRecord));
    if (!row) return false;
    memset(static_cast<void*>(row), 0, size);
    row->active = 1;
    row->number = int16_t(c->count);
    row->savedX = row->savedY = kUnsetPosition;
    row->value = value;
    row->action.Set(action);
    row->elementCount = shape->elementCount;
    row->subElementCount = shape->subElementCount;
    // The row is counted before its elements exist, and each copy is stored before it is opened.
    // If a later step fails, Release therefore still finds the row and whatever it already holds.
    c->rows[c->count++] = row;
    for (int32_t i = 0; i < total; ++i) {
        UIElement* copy = CopyElement(shape->elements[i]);
        if (!copy) return false;
        row->elements[i] = copy;
        UIOpenContext context{0, c->owner.Get(), nullptr};
        if (i < shape->elementCount) {
            context.string = text ? text(value, row->number, i) : nullptr;
        } else if (setup) {
            // Sub-elements are numbered from 0 again: with two elements and one sub-element, i = 2
            // reaches setup as 0. They are opened without a string, so setup has to prepare them
            // before Open.
            setup(copy, value, row->number, i - shape->elementCount);
        }
        if (!copy->Open(context)) return false;
    }
    return true;
}

// The row is the template itself, not a copy, so focus and saved position are kept in the
// template. The first template matching on either key wins.
bool UIDynamicList::AddTemplateRow(int32_t key) {
    UIDynamicListContent* c = content;
    if (!c || c->count >= c->capacity) return false;
    UIListRowTemplate* found = nullptr;
    for (int32_t i = 0; i < templateCount && !found; ++i) {
        UIListRowTemplate* t = templates[i];
        if (t && (t->key == key || t->secondKey == key)) found = t;
    }
    // A key without a template is not an error: the list just gets one row fewer and the filler
    // can go on.
    if (!found) return true;
    c->rows[c->count++] = found;
    found->focused = 0;
    if (!found->unlocked) {
        // The locked look.
        const int32_t state = OwnerState(c);
        if (found->main) found->main->Update(c->owner, state);
        if (found->second) found->second->Update(c->owner, state);
    }
    return true;
}

// Frees the content and, for text lists, each row with its elements. Does nothing without content,
// so it may be called twice.
void UIDynamicList::Release() {
    UIDynamicListContent* c = content;
    if (!c) return;
    for (int32_t i = 0; i < c->count; ++i) {
        // Template rows stay untouched because they belong to the list and will be used again by
        // the next fill.
        if (!textRow) continue;
        UIListTextRow* row = static_cast<UIListTextRow*>(c->rows[i].Get());
        ForRowElements(row, [](UIElement* e) {
            e->Close();
            UI_FreeRecord(e);
        });
        UI_FreeRecord(row);
    }
    content = nullptr;
    UI_FreeRecord(c);
}

void UIDynamicList::Close() {
    Release();
    for (UIElement* element : {header.Get(), empty.Get(), background.Get()})
        if (element) element->Close();
    ForTemplateElements(this, [](UIElement* element) { element->Close(); });
}

// Rebuilds the rows while keeping the selection on the same entry where possible. Everything
// needed later is read first, since Release frees the old content and the key function looks up
// its row in it.
void UIDynamicList::Refill() {
    UIDynamicListContent* c = content;
    UIPage* page = c ? c->owner : nullptr;
    const uint8_t wasActive = c ? c->active : 0;
    const int32_t oldIndex = c ? c->selected : -1;
    const UIListRowKey key = c ? c->key.Get() : nullptr;
    const bool hadKey = key && oldIndex >= 0 && oldIndex < c->count;
    const int32_t oldKey = hadKey ? key(this, oldIndex) : 0;
    const UIListKeyCompare compare = c ? c->compare.Get() : nullptr;
    Release();
    MENU_GetListFiller(filler)(this, page);
    c = content;
    // The filler may have failed before Begin, which leaves the list without content.
    if (!c) return;
    // Set directly, because Activate would also move the selection to the first selectable row.
    c->active = wasActive;
    int32_t chosen = -1;
    // Keys and not row numbers are compared, so an entry that moved from row 2 to row 4 stays
    // selected. Without a match, old row 5 in a list that now has 4 rows becomes min(5, 3) = 3,
    // and an empty list gives -1.
    if (compare && hadKey) {
        for (int32_t i = 0; i < c->count && chosen < 0; ++i)
            if (compare(key(this, i), oldKey)) chosen = i;
    }
    // A row that went keeps the selection on its row number, or on the last
    // row when the list became shorter.
    if (chosen < 0 && oldIndex >= 0) chosen = std::min(oldIndex, c->count - 1);
    // The new content starts with nothing selected, so Select does not try to unfocus a freed row.
    // It also scrolls from the top again: row 9 with 4 visible rows makes row 6 the first one
    // shown.
    Select(chosen);
}

// --- Rows --------------------------------------------------------------------

bool UIDynamicList::IsActive() const {
    return content && content->active;
}
int32_t UIDynamicList::RowCount() const {
    return content ? content->count : 0;
}
int32_t UIDynamicList::Selected() const {
    return content ? content->selected : -1;
}
int32_t UIDynamicList::FirstVisible() const {
    return content ? content->first : 0;
}
UIPage* UIDynamicList::Owner() const {
    return content ? content->owner : nullptr;
}

// Null for a template list as well as for a bad index. Callers try this and then TemplateRow to
// learn which kind of row they have, as textRow decides the kind for the whole list.
UIListTextRow* UIDynamicList::TextRow(int32_t i) const {
    if (!textRow || !content || i < 0 || i >= content->count) return nullptr;
    return static_cast<UIListTextRow*>(content->rows[i].Get());
}

UIListRowTemplate* UIDynamicList::TemplateRow(int32_t i) const {
    if (textRow || !content || i < 0 || i >= content->count) return nullptr;
    return static_cast<UIListRowTemplate*>(content->rows[i].Get());
}

// An index out of range gets null from both lookups and so counts as not selectable.
bool UIDynamicList::IsRowSelectable(int32_t i) const {
    if (UIListTextRow* row = TextRow(i)) return row->active != 0;
    if (UIListRowTemplate* row = TemplateRow(i)) return row->unlocked != 0;
    return false;
}

int32_t UIDynamicList::SelectableCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < RowCount(); ++i)
        if (IsRowSelectable(i)) ++n;
    return n;
}

namespace {

struct RowPosition {
    float x, y;
};

// Where the row stood when it was last drawn, not where it would be drawn now.
RowPosition SavedPosition(UIDynamicList* list, int32_t i) {
    if (UIListTextRow* row = list->TextRow(i)) return {row->savedX, row->savedY};
    if (UIListRowTemplate* row = list->TemplateRow(i)) return {row->savedX, row->savedY};
    return {0.0f, 0.0f};
}

// Switches a row's focused look on or off. Select is the only caller and has already checked that
// content exists and the row is in range.
void FocusRow(UIDynamicList* list, int32_t i, bool focus) {
    UIDynamicListContent* c = list->content;
    UIPage* page = c->owner;
    if (UIListTextRow* row = list->TextRow(i)) {
        row->shown = focus ? 1 : 0;
        // Without an owner page there is no focus colour to ask for, so a fixed one is used.
        const uint32_t colour = page ? page->GetFocusColour() : 0x80000000u;
        ForRowElements(row, [&](UIElement* e) {
            if (focus) {
                e->Show();
                e->SetFocusColour(colour);
            } else {
                e->ClearFocusColour();
                e->Deactivate(1);
            }
        });
        return;
    }
    UIListRowTemplate* row = list->TemplateRow(i);
    if (!row) return;
    row->focused = focus ? 1 : 0;
    if (focus) {
        const int32_t state = OwnerState(c);
        if (row->main) {
            row->main->Update(page, state);
            row->main->PlayEvent(UIEVENT_FOCUSED);
        }
        if (row->highlight) {
            row->highlight->Update(page, state);
            row->highlight->Show();
            row->highlight->PlayEvent(UIEVENT_FOCUSED);
        }
    } else {
        if (row->main) {
            row->main->Deactivate(1);
            row->main->PlayEvent(UIEVENT_UNFOCUSED);
        }
        if (row->highlight) row->highlight->Deactivate(1);
    }
}

}  // namespace

// Moves the focus to a row, or to none for -1 and for anything out of range. Choosing the current
// row again returns early, so its focus events are not replayed.
void UIDynamicList::Select(int32_t row) {
    UIDynamicListContent* c = content;
    if (!c) return;
    if (row < -1 || row >= c->count) row = -1;
    if (row == c->selected) return;
    const int32_t old = c->selected;
    const bool oldValid = old >= 0 && old < c->count;
    RowPosition from{0.0f, 0.0f};
    if (oldValid) {
        from = SavedPosition(this, old);
        FocusRow(this, old, false);
    }
    c->selected = row;
    if (row >= 0) {
        FocusRow(this, row, true);
        // The header is drawn at the new row, so key 0 of its move track gets the way back to the
        // old one. From y 0.25 to 0.3125 that is -0.0625, which makes it start at the old row.
        // With no earlier selection there is nothing to slide from.
        if (oldValid && header) {
            const RowPosition to = SavedPosition(this, row);
            if (KeyframeSetList* set = header->GetTrackSet();
                set && set->SetPositionKey(UIEVENT_HIGHLIGHT_MOVED, 0, from.x - to.x, from.y - to.y, 0.0f))
                header->PlayEvent(UIEVENT_HIGHLIGHT_MOVED);
        }
        // Scrolls just far enough to show the row: with 5 visible rows and first at 0, choosing
        // row 7 makes first 3. Counting at least one visible row keeps first from running past the
        // selected row.
        const int32_t visible = std::max<int32_t>(visibleRows, 1);
        if (row < c->first) c->first = row;
        while (row >= c->first + visible) ++c->first;
    }
}

// A list with no selectable row cannot hold the focus, so it becomes inactive again.
void UIDynamicList::SelectFirst() {
    for (int32_t i = 0; i < RowCount(); ++i)
        if (IsRowSelectable(i)) {
            Select(i);
            return;
        }
    Deactivate();
}

void UIDynamicList::Activate() {
    UIDynamicListContent* c = content;
    if (!c || c->active) return;
    // Must be set before SelectFirst, whose fallback Deactivate does nothing on a list that is not
    // active.
    c->active = 1;
    if (background) background->Show();
    for (int32_t i = 0; i < c->count; ++i) {
        if (UIListTextRow* row = TextRow(i)) ForRowElements(row, [](UIElement* e) { e->Show(); });
        if (UIListRowTemplate* row = TemplateRow(i)) {
            if (row->main) row->main->Show();
            if (row->second) row->second->Show();
        }
    }
    SelectFirst();
}

// Gives up the selection and the header, while the background and the rows stay shown.
void UIDynamicList::Deactivate() {
    UIDynamicListContent* c = content;
    if (!c || !c->active) return;
    c->active = 0;
    Select(-1);
    if (header) header->Deactivate(1);
}

// --- Input -------------------------------------------------------------------

namespace {

// A row acts on the code: a text row through its action, a template row
// through the action table (and its special when handled).
int32_t RowActs(UIDynamicList* list, int32_t i, int32_t code) {
    UIDynamicListContent* c = list->content;
    if (UIListTextRow* row = list->TextRow(i)) {
        // The action may refill the list and so free this row, which is why nothing reads the row
        // after the call.
        const UIListRowAction action = row->action.Get();
        return action ? action(list, row, code) : 0;
    }
    UIListRowTemplate* row = list->TemplateRow(i);
    if (!row) return 0;
    const int32_t state = OwnerState(c);
    if (row->highlight) row->highlight->Update(c->owner, state);
    if (row->main) row->main->Update(c->owner, 0);
    // An override above 0 replaces the parameter for the action only; the special below still gets
    // the row's own parameter.
    const int32_t parameter = row->parameterOverride > 0 ? row->parameterOverride : row->parameter;
    const int32_t result = MENU_GetActionCallback(row->action)(c->owner, nullptr, parameter, row->text, code);
    // Reading the row after its action is fine here, because templates outlive a refill.
    if (result != 0) {
        if (const MenuSpecial special = MENU_GetSpecialCallback(row->special)) UI_SetPendingCallback(special, row->parameter);
    }
    return result;
}

}  // namespace

// Returns the code when the list used it and 0 when it did not; for codes that go to the rows, the
// selected row's result is returned.
int32_t UIDynamicList::HandleInput(UIPage* page, UIPageItem* item, int32_t code) {
    if (content) {
        const UIListRefreshTest refresh = content->refresh.Get();
        if (refresh && refresh(this)) Refill();
    }
    // Read only after the refresh test, since Refill replaces the content block.
    UIDynamicListContent* c = content;
    if (!c || c->count == 0) return 0;
    if (header) header->Update(page, 0);
    const int32_t n = c->count;
    if (code == NAV_UP || code == NAV_DOWN) {
        const int32_t step = code == NAV_UP ? -1 : 1;
        const int32_t start = c->selected;
        int32_t i = start;
        bool wrapped = false;
        // Looks for the next selectable row, passing over locked ones. With 5 rows and row 4
        // selected, down gives 5, which wraps to 0. The limit on tries ends the search when
        // nothing was selected, as a start of -1 is never met again.
        for (int32_t tries = 0; tries <= n; ++tries) {
            i += step;
            if (i < 0) {
                if (flags & kListUpLeaves) {
                    // The page's own handler takes the code: the focus
                    // moves on from the list's item.
                    Deactivate();
                    if (!page) return 0;
                    const UIPageHandler handle = MENU_GetPageHandler(page->handler);
                    return handle ? handle(page, code) : 0;
                }
                i = n - 1;
                wrapped = true;
            } else if (i >= n) {
                i = 0;
                wrapped = true;
            }
            // Back at the start: no other row can be selected, so the code is used up without a
            // sound or a move.
            if (i == start) return code;
            if (!IsRowSelectable(i)) continue;
            // With kListNoWrap a step past the end leaves the selection where it is, but the sound
            // still plays and the code still counts as used.
            if (!(wrapped && (flags & kListNoWrap))) Select(i);
            if (c->owner) c->owner->PlayMoveSound();
            return code;
        }
        return code;
    }
    // Confirms the page's third item, so the page needs more than two. On other pages the code
    // does nothing but is still reported as used.
    if (code == NAV_ALTERNATE) {
        UIPage* owner = c->owner;
        if (owner && (owner->id == kAlternatePageA || owner->id == kAlternatePageB) && owner->itemCount > 2)
            owner->ConfirmItem(owner->Item(2), NAV_ACCEPT);
        return NAV_ALTERNATE;
    }
    // An inactive list leaves the code alone. Otherwise the item's flag decides whether the whole
    // page closes or only the list gives up the focus.
    if (code == NAV_BACK) {
        if (!c->active || !page) return 0;
        page->PlayLeaveSound();
        if (item && (item->flags & kItemClosesPage))
            page->BeginDeactivate();
        else
            Deactivate();
        return NAV_BACK;
    }
    const int32_t selected = c->selected;
    if (selected < 0 || selected >= n) return 0;
    const int32_t result = RowActs(this, selected, code);
    c = content;  // the row's action may have refilled the list
    if (!c) return result;
    // The remaining rows run their actions too, with NAV_NONE, and their results are dropped. Only
    // the selected row decides what is returned.
    for (int32_t i = 0; i < c->count; ++i)
        if (i != selected) RowActs(this, i, NAV_NONE);
    return result;
}

// --- Drawing -----------------------------------------------------------------

void UIDynamicList::Draw(DrawStateStack* state) {
    // The offsets go into a copy, so whatever is drawn after the list keeps its own position. Only
    // bottom is written back to the caller's state.
    DrawStateStack copy = *state;
    if (flags & kListRelative) {
        copy.x += x;
        copy.y += y;
    } else {
        // An absolute position replaces the inherited one, but 0 means not set: with an inherited
        // y of 0.2, a list y of 0.1 gives 0.1 and a list y of 0 keeps 0.2.
        if (x != 0.0f) copy.x = x;
        if (y != 0.0f) copy.y = y;
    }
    const UIDynamicListContent* c = content;
    const int32_t n = c ? c->count : 0;
    if (n > 0 || !empty) {
        if (background) background->Draw(&copy);
        const int32_t visible = std::max<int32_t>(visibleRows, 0);
        // The end is exclusive and cut at the row count: 12 rows, first 8 and 5 visible draw rows
        // 8 to 11. Clamping keeps first inside the list.
        const int32_t first = c ? std::clamp(c->first, 0, std::max(n - 1, 0)) : 0;
        const int32_t last = std::min(first + visible, n);
        if (scrollBar && n > 0 && !((flags & kListNoBarWhenFits) && n <= visible)) {
            UI_DrawScrollBar(scrollBar, &copy, first, last, n);
            UI_TagListOfScrollBar(this);
        }
        const float step = float(rowHeight) / kScreenHeight;
        const int32_t selected = c ? c->selected : -1;
        // Drawn before the rows, and only while the selected row is inside the visible window.
        if (header && selected >= first && selected < last) {
            DrawStateStack at = copy;
            at.y = copy.y + step * float(selected - first);
            header->Draw(&at);
        }
        for (int32_t i = first; i < last; ++i) {
            DrawStateStack at = copy;
            at.y = copy.y + step * float(i - first);
            // The lines a row draws answer the mouse as that row.
            const int32_t regions = UI_GetHitRegionCount();
            if (UIListTextRow* row = TextRow(i)) {
                // Select reads these positions at the next change of selection to work out the
                // header's slide.
                row->savedX = at.x;
                row->savedY = at.y;
                ForRowElements(row, [&](UIElement* e) {
                    // Each element draws with its own copy of the row's state, so one that changes
                    // it does not shift the next.
                    DrawStateStack each = at;
                    e->Draw(&each);
                });
            } else if (UIListRowTemplate* row = TemplateRow(i)) {
                row->savedX = at.x;
                row->savedY = at.y;
                for (UIElement* e : {i == selected ? row->highlight.Get() : nullptr, row->main.Get(), row->second.Get()}) {
                    if (!e) continue;
                    DrawStateStack each = at;
                    e->Draw(&each);
                }
            }
            // The region count was taken before the row drew, so it marks where this row's regions
            // begin. Content exists here, because without it n is 0 and the loop does not run.
            if (void* row = c->rows[i].Get()) UI_TagListRowRegions(regions, this, row, textRow.Get() != nullptr);
        }
        // Lower edge of the rows drawn: a list at y 0.25 with 8 rows of 0.0625 ends at 0.75. The
        // maximum keeps a lower edge that was already reached.
        state->bottom = std::max(state->bottom, copy.y + step * float(last - first));
        // Counts the whole list, not just the visible part. The empty branch writes both variables
        // too, so they do not keep another list's numbers.
        GAMEVAR_Set(kListRowCountVariable, float(n), false);
        GAMEVAR_Set(kListSelectableVariable, float(SelectableCount()), false);
    } else {
        GAMEVAR_Set(kListRowCountVariable, 0.0f, false);
        GAMEVAR_Set(kListSelectableVariable, 0.0f, false);
        empty->Draw(&copy);
    }
}
