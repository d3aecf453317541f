/*
 * Runs a menu page through its life: Prepare binds elements and sub-pages, Open allocates the
 * focus record, Activate gives the page a focus, ProcessInput handles one frame, and
 * BeginDeactivate and Close end it. The focus record holds the focus index, the opening or closing
 * state and the page's keyframe player, and it exists only between Open and Close. Input goes to
 * the page's handler, then to the focused or default item, and from there through sub-page, list
 * and elements to the item's action. Draw records where each item was placed, which SetFocus needs
 * to slide the highlight.
 */
#include "ui/menus/page.h"

#include <algorithm>
#include <cmath>

#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "player/player_object.h"
#include "player/weapon_state.h"
#include "platform/pc/action_map.h"
#include "platform/pc/clock.h"
#include "platform/pc/controllers.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"
#include "ui/screens/ui_data_check.h"

namespace {

constexpr int32_t kPageWithClosingAction = 45;
constexpr int32_t kClosingAction = 71;
// Answered by the colour getters for a page without settings.
constexpr uint32_t kNoColour = 0x80000000u;
// Input action of controller 0 that turns a ring the same way as up and left do.
constexpr int32_t kRingTurnAction = 100;
// The list filler whose lists activate on any code.
constexpr uint16_t kListFillerActivatesAtOnce = 13;
constexpr float kTwoPi = 6.28318530718f;

// The code being handled, shared by all pages; SetFocus reads it to decide which way a ring turns.
int32_t s_moveCode = 0;
uint64_t s_lastActivityMs = 0;
// Handle of the last back sound, shared by all pages so that a new one can stop it; 0 means there
// is none.
int32_t s_backSoundHandle = 0;

// Ids of 0 and below mean no sound, but the call is still noted in the trace.
void PlaySound(int32_t id) {
    TRACE_NoteCallf("UI_PageSound %d", id);
    if (id > 0) SOUND_Play(id);
}

// The three elements that take the focus and grey colours.
template <class F>
void ForColoured(UIPageItem* item, F f) {
    if (item->label) f(item->label.Get());
    if (item->option) f(item->option.Get());
    if (item->second) f(item->second.Get());
}

MenuConditionArgs ConditionArgs(int32_t value, const int16_t args[3]) {
    return MenuConditionArgs{value, args[0], args[1], args[2]};
}

bool RingTurnPressed() {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(kRingTurnAction).flags & ACTION_PRESSED);
}

// A missing element counts as done, so it cannot hold up a page that waits for an event to end.
bool ElementEventDone(UIElement* element, int32_t event) {
    return !element || element->IsEventDone(event);
}

}  // namespace

void UI_SetPageMoveCode(int32_t code) {
    s_moveCode = code;
}

// --- Preparing and opening ---------------------------------------------------

namespace {

// The pages being prepared, outermost first: a sub-page already in the chain
// would make the page hold itself, and every page operation would go round
// that loop, so it is not bound (nor any beyond the chain's depth).
constexpr int32_t kMaxSubPageDepth = 16;
const UIPage* s_prepareChain[kMaxSubPageDepth];
int32_t s_prepareDepth = 0;

bool MayBindSubPage(const UIPage* sub) {
    if (s_prepareDepth >= kMaxSubPageDepth) return false;
    for (int32_t i = 0; i < s_prepareDepth; ++i)
        if (s_prepareChain[i] == sub) return false;
    return true;
}

}  // namespace

// Binds the page's elements and, recursively, its sub-pages. The chain entry pushed here is popped
// at the end, so only pages still being prepared block a binding: two items may share one
// sub-page, but in a chain A, B, A the second A is refused.
void UIPage::Prepare() {
    if (s_prepareDepth >= kMaxSubPageDepth) return;
    s_prepareChain[s_prepareDepth++] = this;
    // Closes the gaps left by empty item slots and keeps the order: a, null, c becomes a, c with a
    // count of 2. The loops of the other methods use Item(i) without a null test and rely on this.
    int32_t kept = 0;
    for (int32_t i = 0; i < itemCount; ++i)
        if (items[i]) items[kept++] = items[i].Get();
    itemCount = kept;
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->label) UIElement::Bind(item->label);
        if (item->second) UIElement::Bind(item->second);
        if (item->selection) UIElement::Bind(item->selection);
        if (item->option) UIElement::Bind(item->option);
        // Cleared first, so that an id of 0, a page that is not found or a refused one leaves no
        // pointer from an earlier binding.
        item->subPage = nullptr;
        if (item->subPageId != 0 && g_uiScreenSet) {
            UIPage* sub = g_uiScreenSet->FindPage(item->subPageId);
            if (sub && MayBindSubPage(sub)) {
                item->subPage = sub;
                sub->Prepare();
            }
        }
    }
    if (highlight) UIElement::Bind(highlight);
    if (title) UIElement::Bind(title);
    if (frame) UIElement::Bind(frame);
    --s_prepareDepth;
}

// Allocates the focus record, then opens the items' elements, sub-pages and lists, and last the
// page's own elements. The first failure ends it with false; nothing opened before that is closed
// here.
bool UIPage::Open(UIOpenContext& context) {
    s_lastActivityMs = PC_GetTimeMs();
    // Comes before any allocation, so a page naming numbers outside the callback tables is refused
    // early and the lookups later on can count on valid rows.
    if (!UI_CheckPageNumbers(this)) return false;
    const KeyframeSetList* keyframes = Keyframes();
    const int32_t soundKeys = keyframes ? keyframes->MaxSoundKeys() : 0;
    // The size depends on the largest number of sound keys in the page's keyframe sets, because
    // the record's player is initialised for that many below.
    UIFocusRecord* record = static_cast<UIFocusRecord*>(UI_Alloc(UIFocusRecord::SizeFor(soundKeys), kUIAllocRecord));
    if (!record) return false;
    focusRecord = record;
    record->handler = handler;
    // No item is focused and the page is inactive after opening; Activate chooses the first focus.
    record->focus = -1;
    record->player.Init(soundKeys);
    record->state = kPageIdle;
    record->active = 0;
    if (!MENU_GetPageHandler(handler) || !settings) return false;
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        context.page = this;
        if (item->label && !item->label->Open(context)) return false;
        if (item->second && !item->second->Open(context)) return false;
        if (item->selection && !item->selection->Open(context)) return false;
        if (item->option && !item->option->Open(context)) return false;
        if (item->subPage && !item->subPage->Open(context)) return false;
        if (item->list && !item->list->Fill(this)) return false;
        // RefreshConditions recolours only when the grey state changes, so items whose grey flag
        // is set already need their colour here.
        if (item->IsGreyed()) ForColoured(item, [&](UIElement* e) { e->SetFocusColour(GetGreyColour()); });
    }
    // There is no focus to repair yet, so only the flags are brought up to date.
    RefreshConditions(false);
    // The highlight, title and frame belong to the page and not to an item, so they are opened
    // without a string from the context.
    context.string = nullptr;
    if (highlight && !highlight->Open(context)) return false;
    if (title && !title->Open(context)) return false;
    if (frame && !frame->Open(context)) return false;
    return true;
}

// Deactivation comes first because it needs the focus record and the bound sub-pages, both of
// which are dropped further down.
void UIPage::Close() {
    BeginDeactivate();
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->label) item->label->Close();
        if (item->option) item->option->Close();
        if (item->second) item->second->Close();
        if (item->selection) item->selection->Close();
        if (item->subPage) item->subPage->Close();
        if (item->list) item->list->Close();
        // Sub-pages are unbound here and come back only with the next Prepare, which has to run
        // before the page is opened again.
        item->subPage = nullptr;
    }
    if (highlight) highlight->Close();
    if (title) title->Close();
    if (frame) frame->Close();
    // Only the pointer is dropped; the record's memory belongs to the UI allocator and is not
    // freed here. From now on the page counts as inactive and has no focus.
    focusRecord = nullptr;
}

void UIPage::Show() {
    if (!focusRecord) return;
    if (title) title->Show();
    if (frame) frame->Show();
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->label) item->label->Show();
        if (item->option) item->option->Show();
        if (item->second) item->second->Show();
        // Selection elements are shown for the focused item alone; SetFocus shows and deactivates
        // them as the focus moves.
        if (item->selection && (item->flags & kItemFocused)) item->selection->Show();
        if (item->subPage) item->subPage->Show();
    }
}

void UIPage::Deactivate(int32_t flag) {
    if (!focusRecord) return;
    if (title) title->Deactivate(flag);
    if (frame) frame->Deactivate(flag);
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->label) item->label->Deactivate(flag);
        if (item->option) item->option->Deactivate(flag);
        if (item->second) item->second->Deactivate(flag);
        if (item->selection && (item->flags & kItemFocused)) item->selection->Deactivate(flag);
        if (item->subPage) item->subPage->Deactivate(flag);
    }
}

// --- Activation --------------------------------------------------------------

bool UIPage::IsActive() const {
    return focusRecord && focusRecord->active;
}

// Makes an open page active, chooses its focus and starts the opening animation. It does nothing
// on a page that is not open or is active already, so the sound and focus are not repeated.
void UIPage::Activate() {
    UIFocusRecord* record = focusRecord;
    if (!record || record->active) return;
    record->active = 1;
    if (settings) PlaySound(settings->activateSound);
    // A page with a focus variable starts on the selectable item whose value equals that variable:
    // if it holds 2, the first such item with value 2 is focused. Without a variable or a match,
    // FocusFirst decides.
    if (!(focusVariable != 0 && SetFocusByValue(GAMEVAR_GetInt(focusVariable)))) FocusFirst();
    if (const KeyframeSetList* keyframes = Keyframes()) {
        if (const KeyframeSet* set = keyframes->Find(UIEVENT_ACTIVATED)) {
            // The activating state keeps input out until ProcessInput finds this animation
            // finished. A page without such a set takes input straight away.
            record->player.Start(set);
            record->state = kPageActivating;
        } else {
            record->player.Reset();
        }
    }
    if (highlight) highlight->PlayEvent(UIEVENT_ACTIVATED);
}

// Starts the closing animation and leaves the page active until ProcessInput finds it finished, or
// closes the page at once when it has no such animation. A second call while closing does nothing,
// so sound and animation do not start over.
void UIPage::BeginDeactivate() {
    UIFocusRecord* record = focusRecord;
    if (!record || !record->active || record->state == kPageDeactivating) return;
    if (settings) PlaySound(settings->deactivateSound);
    const KeyframeSetList* keyframes = Keyframes();
    const KeyframeSet* set = keyframes ? keyframes->Find(UIEVENT_DEACTIVATED) : nullptr;
    if (!set) {
        DeactivateNow();
        return;
    }
    record->player.Start(set);
    record->state = kPageDeactivating;
}

void UIPage::DeactivateNow() {
    // This one page has an action that runs on closing; it is called while the focus and the
    // record are still in place.
    if (id == kPageWithClosingAction) MENU_GetActionCallback(kClosingAction)(this, nullptr, 0, nullptr, NAV_ACCEPT);
    UIFocusRecord* record = focusRecord;
    if (!record) return;
    // The open list and sub-page are reached through the focused item, so they must be closed
    // before the focus is dropped.
    if (UIPageItem* item = GetFocusedItem()) {
        if (item->list && item->list->IsActive()) item->list->Deactivate();
        if (item->subPage && item->subPage->IsActive()) item->subPage->BeginDeactivate();
    }
    SetFocus(-1, false);
    record->active = 0;
    if (record->state != kPageIdle) {
        record->state = kPageIdle;
        record->player.Reset();
    }
}

// --- Events ------------------------------------------------------------------

void UIPage::PlayEvent(int32_t event, bool deep) {
    const KeyframeSetList* keyframes = Keyframes();
    // On an element-only page the title stands for the whole page: it alone gets the event, and
    // only when the page's own keyframes contain that event.
    if (flags & kPageElementOnly) {
        if (title && keyframes && keyframes->Find(event)) title->PlayEvent(event);
        return;
    }
    if (UIFocusRecord* record = focusRecord) {
        const KeyframeSet* set = keyframes ? keyframes->Find(event) : nullptr;
        if (set) {
            record->player.Start(set);
            if (event == UIEVENT_ACTIVATED) record->state = kPageActivating;
            if (event == UIEVENT_DEACTIVATED) record->state = kPageDeactivating;
        } else {
            // An event the page has no keyframes for still stops whatever the page's player was
            // running.
            record->player.Reset();
        }
    }
    // A deep event also reaches the highlight, the frame and the elements of items that are not
    // hidden. Of all events only covered and uncovered go on into active sub-pages, since those
    // concern everything on the screen.
    if (!deep) return;
    if (highlight && GetFocusedItem()) highlight->PlayEvent(event);
    if (frame) frame->PlayEvent(event);
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->IsHidden()) continue;
        if (item->label) item->label->PlayEvent(event);
        if (item->option) item->option->PlayEvent(event);
        if (item->second) item->second->PlayEvent(event);
        if (item->selection && (item->flags & kItemFocused)) item->selection->PlayEvent(event);
        if ((event == UIEVENT_COVERED || event == UIEVENT_UNCOVERED) && item->subPage && item->subPage->IsActive())
            item->subPage->PlayEvent(event, true);
    }
}

// Answers whether the event has run out on the page's own player and, when deep, on the highlight,
// the frame and the items that are not hidden; the slowest of them decides. Except on element-only
// pages the title is not waited for, and neither are selections and sub-pages.
bool UIPage::IsEventDone(int32_t event, bool deep) {
    if (flags & kPageElementOnly) return ElementEventDone(title, event);
    if (UIFocusRecord* record = focusRecord)
        if (!record->player.IsFinished(event)) return false;
    if (!deep) return true;
    if (GetFocusedItem() && !ElementEventDone(highlight, event)) return false;
    if (!ElementEventDone(frame, event)) return false;
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->IsHidden()) continue;
        if (!ElementEventDone(item->label, event) || !ElementEventDone(item->option, event) ||
            !ElementEventDone(item->second, event))
            return false;
    }
    return true;
}

// --- Focus -------------------------------------------------------------------

UIPageItem* UIPage::GetFocusedItem() {
    const int32_t index = GetFocusIndex();
    return index >= 0 ? Item(index) : nullptr;
}

// The stored index is checked against the item count on each call, so -1 or an index past the end
// reads as no focus.
int32_t UIPage::GetFocusIndex() const {
    if (!focusRecord) return -1;
    const int32_t index = focusRecord->focus;
    return index >= 0 && index < itemCount ? index : -1;
}

// Takes the focus from the old item, then gives it to the new one: flags, selection, colours,
// events and whatever the item opens on focus. An index outside the page, such as -1, only removes
// the focus. Whether the new item is selectable is not tested, so that is up to the caller. With
// animate set the highlight slides over from the old item.
void UIPage::SetFocus(int32_t index, bool animate) {
    UIFocusRecord* record = focusRecord;
    if (!record) return;
    UIPageItem* previous = GetFocusedItem();
    float oldX = 0.0f, oldY = 0.0f;
    if (previous) {
        // These places come from the last draw, so they tell where the highlight was last seen.
        oldX = previous->drawnX;
        oldY = previous->drawnY;
        previous->flags &= ~kItemFocused;
        if (previous->selection) previous->selection->Deactivate(0);
        // A greyed item keeps its grey through focus changes; RefreshConditions gives it the right
        // colour once the grey ends.
        if (!previous->IsGreyed()) ForColoured(previous, [](UIElement* e) { e->ClearFocusColour(); });
        if (previous->label) previous->label->PlayEvent(UIEVENT_UNFOCUSED);
        if (previous->second) {
            previous->second->PlayEvent(UIEVENT_UNFOCUSED);
            previous->second->ChainEvent(UIEVENT_FOCUS_LOOP, UIEVENT_IDLE);
        }
    }
    record->focus = index;
    if (index < 0 || index >= itemCount) return;
    UIPageItem* item = Item(index);
    item->flags |= kItemFocused;
    if (item->selection) item->selection->Show();
    if (!item->IsGreyed()) ForColoured(item, [&](UIElement* e) { e->SetFocusColour(GetFocusColour()); });
    // Items with this flag open their sub-page or list by focus alone, without an accept.
    if ((item->flags & kItemFocusActivates) && item->subPage && !item->subPage->IsActive()) item->subPage->Activate();
    if ((item->flags & kItemFocusActivates) && item->list) {
        item->list->Activate();
        // A list can still be inactive after Activate; an item marked to close its page then
        // closes it, as there is nothing to stay for.
        if (!item->list->IsActive() && (item->flags & kItemClosesPage)) BeginDeactivate();
    }
    if (item->label) item->label->PlayEvent(UIEVENT_FOCUSED);
    if (item->second) {
        item->second->PlayEvent(UIEVENT_FOCUSED);
        item->second->PlayEvent(UIEVENT_FOCUS_LOOP);
    }
    if (item->subPage) item->subPage->PlayEvent(UIEVENT_FOCUSED, true);
    if (previous && animate && highlight) {
        if (KeyframeSetList* set = highlight->GetTrackSet(); set && set->Find(UIEVENT_HIGHLIGHT_MOVED)) {
            // Draw puts the highlight at the new item, so the first key holds the way back to the
            // old one. Moving from y 0.30 to 0.40 sets the key to -0.10, and the highlight starts
            // from its old place.
            set->SetPositionKey(UIEVENT_HIGHLIGHT_MOVED, 0, oldX - item->drawnX, oldY - item->drawnY, 0.0f);
            highlight->PlayEvent(UIEVENT_HIGHLIGHT_MOVED);
        }
    }
    if ((flags & kPageRing) && previous && settings && settings->keyframes) {
        // A ring is turned by one item's share. Hidden items and those kept off the ring do not
        // count, just as in Draw: with 8 counted items the key is 0.125 after up, left or the ring
        // turn action, and -0.125 otherwise.
        int32_t counted = 0;
        for (int32_t i = 0; i < itemCount; ++i)
            if (!Item(i)->IsHidden() && !(Item(i)->flags & kItemNotOnRing)) ++counted;
        if (counted > 0) {
            const bool turnBack = s_moveCode == NAV_UP || s_moveCode == NAV_LEFT ||
                                  RingTurnPressed();
            const float step = (turnBack ? 1.0f : -1.0f) / float(counted);
            KeyframeSetList* keyframes = settings->keyframes;
            if (keyframes->SetFourthKey(UIEVENT_FOCUSED, 0, step, step, step))
                record->player.Start(keyframes->Find(UIEVENT_FOCUSED));
        }
    }
}

// Focuses the first selectable item with this value and answers whether there was one. An item
// that has the focus already is not focused again, which would restart its events.
bool UIPage::SetFocusByValue(int32_t value) {
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (!item->IsSelectable() || item->value != value) continue;
        if (GetFocusIndex() != i) SetFocus(i, false);
        return true;
    }
    return false;
}

void UIPage::FocusFirst() {
    if (handler == kPageHandlerWeapons) {
        // The weapon page starts on the group the player holds.
        SetFocus(MENU_WeaponItemOfGroup(gPlayer ? gPlayer->hudSlot : -1), true);
        return;
    }
    // A preferred item is chosen only when the page has no focus yet; otherwise, or when none is
    // marked, the first selectable item is taken. If nothing is selectable, -1 stays and the page
    // is left without a focus.
    int32_t chosen = -1;
    if (GetFocusIndex() < 0) {
        for (int32_t i = 0; i < itemCount && chosen < 0; ++i)
            if (Item(i)->IsSelectable() && (Item(i)->flags & kItemPreferredFirst)) chosen = i;
    }
    for (int32_t i = 0; i < itemCount && chosen < 0; ++i)
        if (Item(i)->IsSelectable()) chosen = i;
    SetFocus(chosen, true);
}

namespace {

// One step through the items from the focus in direction dir (-1 or +1).
void StepFocus(UIPage* page, int32_t dir) {
    const int32_t start = page->GetFocusIndex();
    const int32_t n = page->itemCount;
    // Without a focus there is no place to step from, and nothing happens.
    if (start < 0 || n <= 0) return;
    int32_t i = start;
    bool wrapped = false;
    bool passedGrey = false;
    for (;;) {
        i += dir;
        // One wrap is allowed. With 4 items and the focus on 3, a step forward gives 4, wraps to 0
        // and searches on. Reaching the start again means no other item can be selected and ends
        // the search, so the loop is bounded.
        if (i < 0 || i >= n) {
            if (wrapped) return;
            wrapped = true;
            i = dir < 0 ? n - 1 : 0;
        }
        if (i == start) return;
        UIPageItem* item = page->Item(i);
        if (item->IsSelectable()) break;
        // Draw skips hidden items, so they leave no gap to jump over; a visible greyed item does.
        if (item->IsGreyed() && !item->IsHidden()) passedGrey = true;
    }
    // The highlight slides only on a plain step to a neighbour. After passing a visible greyed
    // item or wrapping to the other end, it appears at the new item directly.
    if (!wrapped)
        page->SetFocus(i, !passedGrey);
    else if (!(page->flags & kPageNoWrap))
        page->SetFocus(i, false);
    page->PlayMoveSound();
}

}  // namespace

void UIPage::FocusPrevious() {
    StepFocus(this, -1);
}

void UIPage::FocusNext() {
    StepFocus(this, +1);
}

// Brings the grey and hidden flags up to date with the items' conditions. With repairFocus it also
// gives a page without focus its first selectable item, and moves the focus off an item that can
// no longer hold it.
void UIPage::RefreshConditions(bool repairFocus) {
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        // An item without a grey condition keeps the flag it has; the test would answer false for
        // it and clear a grey set in another way.
        if (MENU_GetConditionCallback(item->greyCondition)) {
            const bool grey = MENU_TestCondition(item->greyCondition, ConditionArgs(item->greyArgument, item->greyArgs),
                                                 (item->flags & kItemInvertGrey) != 0);
            // Colours are touched only when the state changes. An item that stops being grey gets
            // the focus colour if it has the focus, and otherwise goes back to its own colour.
            if (grey && !item->IsGreyed())
                ForColoured(item, [&](UIElement* e) { e->SetFocusColour(GetGreyColour()); });
            else if (!grey && item->IsGreyed())
                ForColoured(item, [&](UIElement* e) {
                    if (item->flags & kItemFocused)
                        e->SetFocusColour(GetFocusColour());
                    else
                        e->ClearFocusColour();
                });
            // Written after the recolouring, which compares the old flag with the new answer.
            item->flags = grey ? item->flags | kItemGreyed : item->flags & ~kItemGreyed;
        }
        if (item->visibleCondition != 0) {
            // A true answer hides the item here, and the invert flag turns that round.
            const bool hidden =
                MENU_TestCondition(item->visibleCondition, ConditionArgs(item->visibleArgument, item->visibleArgs),
                                   (item->flags & kItemInvertVisible) != 0);
            item->flags = hidden ? item->flags | kItemHidden : item->flags & ~kItemHidden;
        }
    }
    if (!repairFocus) return;
    UIPageItem* focused = GetFocusedItem();
    if (!focused) {
        for (int32_t i = 0; i < itemCount; ++i)
            if (Item(i)->IsSelectable()) {
                SetFocus(i, true);
                break;
            }
        return;
    }
    // Pages with this flag let the focus rest on an item that cannot be selected.
    if (focused->IsSelectable() || (flags & kPageKeepUnselectableFocus)) return;
    const int32_t start = GetFocusIndex();
    // Searches onward from the focus and round the end: with 5 items and the focus on 3 it tries
    // 4, 0, 1 and 2. If none of them is selectable, the focus stays where it is.
    for (int32_t k = 1; k < itemCount; ++k) {
        const int32_t i = (start + k) % itemCount;
        if (Item(i)->IsSelectable()) {
            SetFocus(i, true);
            return;
        }
    }
}

// True while the focused item's sub-page or list is active, which means the input belongs there
// and this page's own handler must not see it.
bool UIPage::HasDeepFocus() {
    UIPageItem* item = GetFocusedItem();
    if (!item) return false;
    if (item->subPage && item->subPage->IsActive()) return true;
    return item->list && item->list->IsActive();
}

UIPageItem* UIPage::GetDefaultItem() {
    // The first item marked as default that may act; back goes to it, and so does start on pages
    // that allow it. An item marked to confirm always qualifies even when it is not selectable.
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if ((item->flags & kItemDefault) && (item->IsSelectable() || (item->flags & kItemConfirmAlways))) return item;
    }
    return nullptr;
}

// --- Input -------------------------------------------------------------------

int32_t UIPage::ProcessInput(UIPage*, int32_t code) {
    // Runs one frame: it ends a finished opening or closing animation, updates the page's own
    // elements and the conditions, then offers the code to the page's handler and after that to
    // one item. A non-zero answer comes from the item; a code that the handler used answers 0.
    UIFocusRecord* record = focusRecord;
    if (!record) return 0;
    if (record->state == kPageActivating) {
        if (record->player.IsFinished(UIEVENT_ACTIVATED)) {
            // Set before the test for idle below, so the code of the very frame in which the
            // opening ends is already used.
            record->state = kPageIdle;
            const KeyframeSetList* keyframes = Keyframes();
            if (const KeyframeSet* idle = keyframes ? keyframes->Find(UIEVENT_IDLE) : nullptr)
                record->player.Start(idle);
            else
                record->player.Reset();
        }
    } else if (record->state == kPageDeactivating) {
        if (record->player.IsFinished(UIEVENT_DEACTIVATED)) {
            DeactivateNow();
            return 0;
        }
    } else if (record->state != kPageIdle) {
        record->state = kPageIdle;
    }
    // While the page opens or closes, its elements go on updating but see no input.
    if (record->state != kPageIdle) code = NAV_NONE;
    if (title) title->Update(this, code);
    if (frame) frame->Update(this, 0);
    if (highlight) highlight->Update(this, 0);
    // May move the focus, so it has to run before the focused item is read.
    RefreshConditions(true);
    const bool deep = HasDeepFocus();
    UIPageItem* item = GetFocusedItem();
    if (!deep) {
        if (highlight) highlight->ChainEvent(UIEVENT_PRESSED, UIEVENT_IDLE);
        if (item) {
            ForColoured(item, [](UIElement* e) { e->ChainEvent(UIEVENT_PRESSED, UIEVENT_IDLE); });
            // An inactive sub-page can be drawn below the focused item, so its flags are kept
            // current from here; an active one refreshes itself in its own ProcessInput.
            if (item->subPage) item->subPage->RefreshConditions(false);
        }
        s_moveCode = code;
        const UIPageHandler handle = MENU_GetPageHandler(record->handler);
        if (handle && handle(this, code) != 0) return 0;
    }
    // Read again, because the handler may have moved the focus.
    item = GetFocusedItem();
    // Back, and start where the page allows it, go to the default item instead of the focused one.
    // An open list or sub-page keeps them for itself, unless its item is marked to close the page.
    if ((!deep || (item && (item->flags & kItemClosesPage))) &&
        (code == NAV_BACK || (code == NAV_START && (flags & kPageStartActivatesDefault)))) {
        if (UIPageItem* fallback = GetDefaultItem()) item = fallback;
    }
    if (!item) return 0;
    const MenuSpecial special = MENU_GetSpecialCallback(item->special);
    const int32_t result = ConfirmItem(item, code);
    // The special is queued only when the item used the code; it then gets the item's value as its
    // parameter.
    if (result != 0 && special) UI_SetPendingCallback(special, item->value);
    return result;
}

// Offers the code to the item's parts in a fixed order: active sub-page, list, then the option or,
// without one, the second element. The first non-zero answer ends it, so the item's action sees
// only codes that none of these parts used.
int32_t UIPage::ConfirmItem(UIPageItem* item, int32_t code) {
    if (!item->IsSelectable() && !(item->flags & kItemConfirmAlways)) return 0;
    if (UIPage* sub = item->subPage; sub && sub->IsActive()) {
        if (const int32_t result = sub->ProcessInput(this, code)) return result;
        // Back closes the sub-page only when it did not use the code itself and has nothing open
        // inside, so each press leaves one level.
        if (!sub->HasDeepFocus() && code == NAV_BACK) {
            sub->PlayLeaveSound();
            sub->BeginDeactivate();
            if (item->flags & kItemClosesPage) BeginDeactivate();
            return NAV_BACK;
        }
    }
    if (UIDynamicList* list = item->list) {
        if (const int32_t result = ConfirmList(item, list, code)) return result;
    }
    if ((item->flags & kItemFocused) && item->selection) item->selection->Update(this, 0);
    if (item->option) {
        if (const int32_t result = item->option->Update(this, code)) return result;
    } else if (item->second) {
        if (const int32_t result = item->second->Update(this, code)) return result;
    }
    // An item that confirms always gets past the first test even when greyed. Its parts are still
    // updated, but its action does not run.
    if (item->IsGreyed()) return 0;
    // Actions need to know only accept: back on the default item and start on an item that takes
    // it are turned into it here.
    if ((code == NAV_BACK && (item->flags & kItemDefault)) || (code == NAV_START && (item->flags & kItemStartAccepts)))
        code = NAV_ACCEPT;
    return MENU_GetActionCallback(item->action)(this, item, item->value, item->text, code);
}

// An item's list takes the code before the item's elements: an active list
// acts on it, accept (or start on an item that takes it so) activates it,
// and a list with a refresh test is kept current while inactive.
int32_t UIPage::ConfirmList(UIPageItem* item, UIDynamicList* list, int32_t code) {
    if (list->IsActive()) return list->HandleInput(this, item, code);
    const bool refreshes = list->content && list->content->refresh.Get();
    if (list->filler == kListFillerActivatesAtOnce) {
        list->Activate();
        // Without a refresh test the code itself is the answer, so a real code counts as used,
        // while NAV_NONE, being 0, lets the item's elements have their turn.
        return refreshes ? list->HandleInput(this, item, code) : code;
    }
    if (code == NAV_ACCEPT || (code == NAV_START && (item->flags & kItemStartAccepts))) {
        PlayConfirmSound();
        list->Activate();
        if (!list->IsActive() && (item->flags & kItemClosesPage)) BeginDeactivate();
        return code;
    }
    if (!refreshes) return 0;
    const int32_t result = list->HandleInput(this, item, code);
    // The rows are counted after the refresh, so a list that has just been filled can open in the
    // same frame and an empty one stays closed.
    if ((item->flags & kItemFocusActivates) && list->RowCount() > 0) list->Activate();
    return result;
}

int32_t UIPage::HandleInput(bool noInput) {
    UIFocusRecord* record = focusRecord;
    if (!record) return 0;
    int32_t code = NAV_NONE;
    // With noInput the page still animates and refreshes, but the code is not read, so pending
    // clicks are not taken either.
    if (!noInput) {
        code = MENU_GetNavCode();
        // A page that is not active hears nothing but back, and that only while idle; this lets
        // its default item still answer back.
        if (!(record->active || (record->state == kPageIdle && code == NAV_BACK))) code = NAV_NONE;
    }
    return ProcessInput(nullptr, code);
}

void UIPage::PressFocused() {
    if (highlight) highlight->PlayEvent(UIEVENT_PRESSED);
    if (UIPageItem* item = GetFocusedItem()) ForColoured(item, [](UIElement* e) { e->PlayEvent(UIEVENT_PRESSED); });
}

// --- Sounds and colours ------------------------------------------------------

void UIPage::PlayMoveSound() {
    if (settings) PlaySound(settings->moveSound);
}
void UIPage::PlayValueSound() {
    if (settings) PlaySound(settings->valueSound);
}
void UIPage::PlayStepSound() {
    if (settings) PlaySound(settings->stepSound);
}
void UIPage::PlayConfirmSound() {
    if (settings) PlaySound(settings->confirmSound);
}
void UIPage::PlayBackSound() {
    if (!settings) return;
    // One back sound at a time.
    if (s_backSoundHandle) SOUND_Stop(s_backSoundHandle);
    // This sound does not go through PlaySound, because its handle is needed to stop it later, so
    // the trace note is made here.
    TRACE_NoteCallf("UI_PageSound %d", settings->backSound);
    s_backSoundHandle = settings->backSound > 0 ? SOUND_Play(settings->backSound) : 0;
}
void UIPage::PlayLeaveSound() {
    if (settings) PlaySound(settings->leaveSound);
}
uint32_t UIPage::GetFocusColour() const {
    return settings ? settings->focusColour : kNoColour;
}
uint32_t UIPage::GetGreyColour() const {
    return settings ? settings->greyColour : kNoColour;
}
float UIPage::LineSpacing() const {
    // Scales the stored spacing to the units of the draw state's y: 28 becomes 0.0625.
    return settings ? settings->lineSpacing / 448.0f : 0.0f;
}

// --- Drawing -----------------------------------------------------------------

namespace {

// Where what hangs below an item starts: a line below the item's current
// line, or below what the item drew when that reaches further down. An item
// that drew nothing yet has its bottom line still above it, at the previous
// item or the screen's top.
float BelowCurrentLine(const UIPage* page, const DrawStateStack* state) {
    // With a bottom of 0.50, a y of 0.45 and a spacing of 0.05, the next block starts at 0.55.
    return std::max(state->bottom, state->y) + page->LineSpacing();
}

void DrawItem(UIPage* page, UIPageItem* item, DrawStateStack* state) {
    const bool focused = (item->flags & kItemFocused) != 0;
    // The selection gives way while the item's sub-page is active, since the choice is then being
    // made in there.
    if (focused && item->selection && !(item->subPage && item->subPage->IsActive())) item->selection->Draw(state);
    // The item's lines answer the mouse, unless its list's rows do.
    if (item->label) {
        item->label->Draw(state);
        if (!item->list && !item->label->IsHidden()) UI_TagItemRegions(page, item);
    }
    if (item->second) {
        item->second->Draw(state);
        UI_TagBarRegionsOfItem(page, item);
    }
    if (item->option) {
        item->option->Draw(state);
        if (!item->list && !item->option->IsHidden()) UI_TagItemRegions(page, item);
    }
    // The sub-page of an item without focus is drawn only when it is inactive and has a title;
    // Draw then shows no more than that title.
    if (UIPage* sub = item->subPage; sub && (focused || (!sub->IsActive() && sub->title))) {
        state->y = BelowCurrentLine(page, state);
        sub->Draw(state);
    }
    if (UIDynamicList* list = item->list) {
        state->y = BelowCurrentLine(page, state);
        list->Draw(state);
    }
}

}  // namespace

// Places the items one below the other, or around a ring, on a copy of the draw state. A page
// without a position of its own hands the copy back, so what follows continues below it; a
// positioned page does not move its caller's drawing place on.
void UIPage::Draw(DrawStateStack* state) {
    UIFocusRecord* record = focusRecord;
    // Apply is paired with Leave on both ways out of this method; a new early return needs its own
    // Leave.
    if (record) record->player.Apply(state, true);
    const bool active = IsActive();
    // An inactive page with a title shows only the title, and an element-only page draws nothing
    // here while inactive. An inactive page with neither is drawn in full.
    if (!active && (title || (flags & kPageElementOnly))) {
        if (title && !(flags & kPageElementOnly)) {
            title->Draw(state);
            state->y = state->bottom + LineSpacing();
        }
        if (record) record->player.Leave(state);
        return;
    }
    DrawStateStack copy = *state;
    float px = x, py = y;
    if (flags & kPageWidenPosition) {
        // Stretches the distance from the middle, 0.5, by the scale: at a scale of 0.8 an x of 0.3
        // becomes 0.25.
        px = (px - 0.5f) / UI_GetScaleX() + 0.5f;
        py = (py - 0.5f) / UI_GetScaleY() + 0.5f;
    }
    // Both coordinates must be non-zero to count; a zero in either lets the page start at the
    // caller's place.
    const bool positioned = px != 0.0f && py != 0.0f;
    if (positioned) copy.x = px, copy.y = py;
    if (frame) {
        frame->Draw(&copy);
        // Set again so that the items start at the page's position, whatever drawing the frame did
        // to the copy.
        if (positioned) copy.x = px, copy.y = py;
    }
    float angle = 0.0f, step = 1.0f, across = ringAcross, depth = ringDepth;
    const bool ring = (flags & kPageRing) != 0;
    if (ring) {
        int32_t counted = 0, position = 0;
        for (int32_t i = 0; i < itemCount; ++i) {
            UIPageItem* item = Item(i);
            if (item->IsHidden() || (item->flags & kItemNotOnRing)) continue;
            // Counts the ring items ahead of the focused one, and the ring is turned back by that
            // many steps. With 4 items and the third focused, the first starts half a turn back
            // and the focused one lands on angle 0, before any turn the draw state adds.
            if (i < GetFocusIndex()) ++position;
            ++counted;
        }
        if (counted > 0) step = kTwoPi / float(counted);
        float unusedY = 0.0f;
        copy.ApplyScale(&across, &unusedY, &depth);
        float rx = 0.0f, ry = step * float(position), rz = 0.0f;
        copy.ApplyRotation(&rx, &ry, &rz, false);
        angle = -ry;
    }
    for (int32_t i = 0; i < itemCount; ++i) {
        UIPageItem* item = Item(i);
        if (item->IsHidden()) continue;
        if (ring) {
            // At angle 0 an item has no sideways offset and the full depth; a quarter turn on it
            // stands at the full width with no depth.
            copy.baseOffset[0] = sinf(angle) * across;
            copy.baseOffset[1] = cosf(angle) * ringSwing;
            copy.baseOffset[2] = -(cosf(angle) * depth);
            if (flags & kPageRingRotatesItems) copy.baseTurn = angle;
        }
        if ((item->flags & kItemFocused) && highlight) highlight->Draw(&copy);
        // SetFocus measures the highlight's slide from these, so they are taken before drawing the
        // item moves the copy on.
        item->drawnX = copy.x;
        item->drawnY = copy.y;
        DrawItem(this, item, &copy);
        if (ring) {
            angle += step;
            if (angle >= kTwoPi) angle -= kTwoPi;
        } else {
            // Only a plain page moves down from item to item; on a ring the offsets alone keep the
            // items apart.
            copy.y = copy.bottom + LineSpacing();
        }
    }
    // The copy may become the caller's state below, and a leftover offset or turn from the last
    // item would shift whatever is drawn next.
    if (ring) {
        copy.baseOffset[0] = copy.baseOffset[1] = copy.baseOffset[2] = 0.0f;
        copy.baseTurn = 0.0f;
    }
    if (!positioned) *state = copy;
    if (record) record->player.Leave(state);
}
