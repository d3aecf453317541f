#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

struct DrawStateStack;
struct UIElement;
struct UIScrollBar;
struct UITextStyle;

// The scrolling text list: texts cut into lines that move, without being
// copied, between three lists: the lines scrolled past, the visible window
// and the lines still to come.
struct UILineNode {
    Ptr32<const char> text;
    Ptr32<const UITextStyle> style;
    int32_t bytes;
    Ptr32<UILineNode> next;
};
static_assert(sizeof(UILineNode) == 16);

// Cuts the text into lines with the style (null: the list's) and adds them
// to the lines still to come, then fills the window. The text must outlive
// the list's lines.
void UI_ScrollListAddText(UIElement* list, const char* text, const UITextStyle* style);
// The lengths of the three lists.
struct UIScrollListCounts {
    int32_t past, visible, coming;
};
UIScrollListCounts UI_GetScrollListCounts(UIElement* list);
// One line forward (while lines are still to come) or back (while lines
// were scrolled past), as the list's input moves it.
void UI_ScrollListStep(UIElement* list, bool forward);
// The visible line at index i (its text cut to its bytes into out), false
// past the window.
bool UI_GetScrollListLine(UIElement* list, int32_t i, char* out, uint32_t size);

// Draws a scroll bar's thumb for the lines first to last of total and
// records the bar's mouse region with its thumb.
void UI_DrawScrollBar(const UIScrollBar* bar, const DrawStateStack* state, int32_t first, int32_t last,
                      int32_t total);
