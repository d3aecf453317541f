// The scrolling text list and the scroll bar it shares with the dynamic
// lists.
#include "ui/elements/scroll_list.h"

#include <algorithm>
#include <cstring>

#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/element_draw.h"
#include "ui/elements/element_records.h"
#include "ui/elements/text.h"
#include "ui/localization.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"

namespace {

// Holds a text as line nodes in three linked lists, past, visible and coming, which read in that
// order give the whole text. UI_ScrollListAddText cuts lines onto the end of coming and Fill moves
// them into the window. Input codes, UI_ScrollListStep or the timer then shift nodes between the
// lists, and Draw shows the window below an optional scroll bar. The exported functions cast the
// element without a check, so they need one whose record is a UIScrollListRecord.
constexpr uint32_t kListLineBytes = 256;

UIScrollListRecord* AsList(UIElement* e) {
    return reinterpret_cast<UIScrollListRecord*>(e);
}

// --- The three line lists ----------------------------------------------------------------

int32_t LineCount(const UILineNode* node) {
    int32_t n = 0;
    for (; node; node = node->next) ++n;
    return n;
}

UILineNode* Last(UILineNode* node) {
    while (node && node->next) node = node->next;
    return node;
}

void Append(Ptr32<UILineNode>* list, UILineNode* node) {
    // A node from PopFront still points at its old neighbour; without this reset the rest of its
    // old list would come along.
    node->next = nullptr;
    if (UILineNode* last = Last(*list))
        last->next = node;
    else
        *list = node;
}

UILineNode* PopFront(Ptr32<UILineNode>* list) {
    UILineNode* node = *list;
    if (node) *list = node->next.Get();
    return node;
}

void PushFront(Ptr32<UILineNode>* list, UILineNode* node) {
    node->next = list->Get();
    *list = node;
}

UILineNode* PopBack(Ptr32<UILineNode>* list) {
    UILineNode* node = *list;
    if (!node) return nullptr;
    // A single node has no predecessor to cut it from, and the walk below reads two links ahead,
    // so this case comes first.
    if (!node->next) {
        *list = nullptr;
        return node;
    }
    while (node->next->next) node = node->next;
    UILineNode* last = node->next;
    node->next = nullptr;
    return last;
}

// Tops up the window from the front of coming until it is full or coming runs out: with
// visibleLines 5, 3 lines visible and 4 coming, two move and two stay.
void Fill(UIScrollListRecord* list) {
    int32_t visible = LineCount(list->visible);
    while (visible < list->visibleLines && list->coming) {
        Append(&list->visible, PopFront(&list->coming));
        ++visible;
    }
}

// One line scrolls off the top and the window fills from below.
void ScrollDown(UIScrollListRecord* list) {
    // With nothing to come the window shrinks by a line. AutoScroll relies on that, while Update
    // and UI_ScrollListStep test coming before they call.
    if (UILineNode* first = PopFront(&list->visible)) Append(&list->past, first);
    Fill(list);
}

// The last line scrolled past comes back at the top; a full window gives
// its last line back to the lines to come.
void ScrollUp(UIScrollListRecord* list) {
    if (!list->past) return;
    // With visibleLines 3, past A B, visible C D E and coming F become past A, visible B C D and
    // coming E F. A window that is not full just grows by the returned line.
    if (LineCount(list->visible) >= list->visibleLines)
        if (UILineNode* last = PopBack(&list->visible)) PushFront(&list->coming, last);
    PushFront(&list->visible, PopBack(&list->past));
}

bool Adapts(const UIScrollListRecord* list) {
    return !(list->listFlags & kListNoWidescreen);
}

// A line's bytes as a string of their own.
void CopyLine(const UILineNode* node, char* out, uint32_t size) {
    // size must be at least 1, since size - 1 would wrap at 0. A negative count copies nothing,
    // and a line of 300 bytes put into 256 keeps its first 255.
    const uint32_t n = std::min<uint32_t>(uint32_t(std::max(node->bytes, 0)), size - 1);
    memcpy(out, node->text.Get(), n);
    out[n] = 0;
}

class ScrollListClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override {
        UIScrollListRecord* list = AsList(e);
        // Entries win over the filler, which is looked up only for a list that has none.
        if (list->entryCount > 0) {
            for (int32_t i = 0; i < list->entryCount; ++i)
                UI_ScrollListAddText(e, LOCALS_GetText(list->entries[i].textNumber), list->entries[i].style);
        } else if (MenuTextFiller filler = MENU_GetTextFiller(list->filler)) {
            filler(e);
        }
        // Starting below zero makes the timer climb through the pause first: with pause 2 and
        // speed 0.5 the first line goes after 2 + 2 seconds, the following ones after 2 each.
        if (list->speed > 0.0f) list->timer = -list->pause;
        return true;
    }
    void Close(UIElement* e) const override {
        UIScrollListRecord* list = AsList(e);
        // Clearing the heads drops all lines at once, so the next Open fills empty lists instead
        // of appending to the old text.
        list->past = nullptr;
        list->visible = nullptr;
        list->coming = nullptr;
    }
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIScrollListRecord* list = AsList(e);
        // A list that scrolls by itself reacts only to a code passed in; the others fetch one when
        // given none.
        if (list->speed <= 0.0f && code == 0) code = MENU_GetNavCode();
        if (code == 5 && !(list->listFlags & kListConfirmKeeps)) {
            if (page) page->PlayConfirmSound();
            // Pages forward: the whole window goes to past and refills from coming. On the last
            // page nothing moves, yet the code is still returned.
            if (list->coming) {
                while (UILineNode* line = PopFront(&list->visible)) Append(&list->past, line);
                Fill(list);
            }
            return 5;
        }
        if (code == 2) {
            if (page) page->PlayMoveSound();
            if (list->coming) ScrollDown(list);
            return 2;
        }
        if (code == 1) {
            if (page) page->PlayMoveSound();
            ScrollUp(list);
            return 1;
        }
        // Reached only when no code above was handled, so the timer stands still in a frame that
        // moves the list by input.
        if (list->speed > 0.0f) AutoScroll(list);
        return 0;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override;

private:
    // Automatic scrolling runs the whole text off the top, then rewinds to
    // the first line and waits for the pause again.
    static void AutoScroll(UIScrollListRecord* list) {
        list->timer += UI_FrameSeconds();
        if (list->speed * list->timer < 1.0f) return;
        ScrollDown(list);
        list->timer = 0.0f;
        // The rewind comes as soon as fewer than two lines are left. With 4 lines and a window of
        // 3, the window holds 3, 3, then 2 lines, and the next step leaves 1 and rewinds to the
        // first three.
        if (LineCount(list->visible) >= 2) return;
        while (list->past) ScrollUp(list);
        list->timer = -list->pause;
    }
};

void ScrollListClass::Draw(UIElement* e, DrawStateStack* state) const {
    UIScrollListRecord* list = AsList(e);
    if (e->IsHidden()) return;
    const uint16_t flags = e->header.flags;
    float x = list->x, y = list->y, depth = float(list->depth);
    e->ResolvePosition(&x, &y, state);
    if (!(flags & kElemNoPositionLevels)) state->ApplyPosition(&x, &y, &depth);
    if (!(flags & kElemNoBaseOffset)) state->AddBaseOffset(&x, &y, &depth);
    depth += UI_GetDrawDepthOffset();

    const int32_t past = LineCount(list->past), visible = LineCount(list->visible), coming = LineCount(list->coming);
    const int32_t total = past + visible + coming;
    if (total > 0 && list->scrollBar) {
        // The bar gets a copy of the state, so the list's position does not leak into what the
        // caller draws next.
        DrawStateStack placed = *state;
        placed.x = x;
        placed.y = y;
        UI_DrawScrollBar(list->scrollBar, &placed, past, past + visible, total);
        // Only the bar just recorded becomes the list's drag region.
        UI_TagScrollListRegion(e);
    }
    UILineNode* first = list->visible;
    if (!first) return;

    const UITextStyle* listStyle = list->style;
    UITextStyle fallback;
    UI_InitTextStyle(&fallback);
    auto styleOf = [&](const UILineNode* node) -> const UITextStyle& {
        if (node->style) return *node->style;
        return listStyle ? *listStyle : fallback;
    };
    float firstAlpha = 1.0f;
    // The part of a line already scrolled, negative during the pause. At 0.25 the lines sit a
    // quarter of a line higher and the first has alpha 0.75.
    const float e1 = list->speed * list->timer;
    if (list->speed > 0.0f && e1 > 0.0f && e1 <= 1.0f) {
        const float lineHeight = styleOf(first).scaleY * FONT_GetLineHeight(FONT_GetDefault()) / kUIScreenHeight;
        y -= e1 * lineHeight;
        firstAlpha = 1.0f - e1;
    }
    const bool levels = !(flags & kElemNoColourLevels);
    char line[kListLineBytes];
    for (UILineNode* node = first; node; node = node->next) {
        // The last line fades in as the first fades out, as long as more lines follow. At rest
        // firstAlpha is 1, which gives that last line a factor of 0.
        float alpha = 1.0f;
        if (node == first)
            alpha = firstAlpha;
        else if (!node->next && list->coming)
            alpha = 1.0f - firstAlpha;
        UITextStyle style = styleOf(node);
        style.colour = state->ApplyColour(style.colour, alpha, levels);
        CopyLine(node, line, sizeof line);
        const float end = UI_DrawText(line, UITextPosition{x, y, depth}, style, Adapts(list));
        // The next line starts where this one ended, so a line that takes two rows pushes the
        // others down.
        y = end;
        state->bottom = std::max(state->bottom, end);
    }
}

const ScrollListClass kScrollList{};

}  // namespace

const UIElementClass* UI_ScrollListClass() {
    return &kScrollList;
}

void UI_ScrollListAddText(UIElement* e, const char* text, const UITextStyle* style) {
    UIScrollListRecord* list = AsList(e);
    UITextStyle fallback;
    UI_InitTextStyle(&fallback);
    // May still be null afterwards. The node then stores null and Draw picks the default, because
    // fallback is a local and must not be pointed to.
    if (!style) style = list->style;
    const UITextStyle& layout = style ? *style : fallback;
    const char* p = text ? text : "";
    for (bool firstLine = true; *p; firstLine = false) {
        // A wrap stops in front of the blank, so "AB CD" cut after "AB" continues at "CD". Spaces
        // that open the text itself are kept.
        if (!firstLine)
            while (*p == ' ') ++p;
        if (!*p) break;
        const int32_t bytes = UI_LayoutText(p, layout, Adapts(list));
        // Without progress the loop would never end.
        if (bytes <= 0) break;
        UILineNode* node = static_cast<UILineNode*>(UI_Alloc(sizeof(UILineNode), kUIAllocRecord));
        if (!node) break;
        node->text = p;
        node->style = style;
        node->bytes = bytes;
        Append(&list->coming, node);
        p += bytes;
    }
    Fill(list);
}

UIScrollListCounts UI_GetScrollListCounts(UIElement* e) {
    UIScrollListRecord* list = AsList(e);
    return {LineCount(list->past), LineCount(list->visible), LineCount(list->coming)};
}

void UI_ScrollListStep(UIElement* e, bool forward) {
    UIScrollListRecord* list = AsList(e);
    if (!forward)
        ScrollUp(list);
    else if (list->coming)
        ScrollDown(list);
}

bool UI_GetScrollListLine(UIElement* e, int32_t i, char* out, uint32_t size) {
    UILineNode* node = AsList(e)->visible;
    for (; node && i > 0; --i) node = node->next;
    // A negative index skips the walk and would otherwise return the first line.
    if (!node || i < 0 || size == 0) return false;
    CopyLine(node, out, size);
    return true;
}

void UI_DrawScrollBar(const UIScrollBar* bar, const DrawStateStack* state, int32_t first, int32_t last,
                      int32_t total) {
    if (!bar || total <= 0) return;
    float left = bar->left, top = bar->top, right = bar->right, bottom = bar->bottom;
    if (bar->barFlags & kScrollBarRelative) {
        left += state->x, right += state->x;
        top += state->y, bottom += state->y;
    }
    const float sx = UI_GetScaleX(), sy = UI_GetScaleY();
    if (GFX_GetWidescreenMode() && !(bar->barFlags & kScrollBarNoWidescreen)) {
        // The size shrinks with the scale in both cases; kScrollBarKeepCorner only keeps the
        // corner in place. At scale 0.75 a left edge of 0.9 otherwise moves to 0.8.
        const float width = (right - left) * sx, height = (bottom - top) * sy;
        if (!(bar->barFlags & kScrollBarKeepCorner)) {
            left = (left - 0.5f) * sx + 0.5f;
            top = (top - 0.5f) * sy + 0.5f;
        }
        right = left + width;
        bottom = top + height;
    }
    const float height = bottom - top;
    const float thumbTop = top + height * float(first) / float(total);
    const float thumbLength = height * float(last - first) / float(total);
    // The region is the bar as drawn: widescreen has placed it already, and
    // the thumb's place it is tagged with is in the same terms.
    UI_AddHitRegion(left, top, right, bottom, HITREGION_PLAIN);
    UI_TagScrollBarRegion(bar, thumbTop, thumbLength);
    const uint32_t colour = state->ApplyColour(bar->colour, 1.0f, true);
    // The scroll bar's own rule: a clear colour draws unblended.
    const uint32_t mode = (colour >> 24) == 0 ? kUIQuadOpaque : kUIQuadBlended;
    static constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    QuadVertex quad[4];
    UI_RectQuad(quad, left, thumbTop, right, thumbTop + thumbLength, float(bar->depth), colour, kWhole);
    GFX_DrawQuadList(mode, UI_TextureSlot(bar->textureId), quad, 1);
}
