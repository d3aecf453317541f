#pragma once
#include <cstdint>

// Mouse hit regions: while the UI draws, text lines (and later bars, rows
// and scroll bars) record the screen rectangle they covered, as fractions of
// the screen. A frame's regions are kept until the next recording starts.
constexpr int32_t kUIMaxHitRegions = 384;

enum UIHitRegionKind : int32_t {
    HITREGION_PLAIN = 0,
    HITREGION_BAR = 2,
    HITREGION_LIST_SCROLL_BAR = 5,
    HITREGION_TEXT_SCROLL_BAR = 6,
};

struct UIElement;
struct UIScrollBar;

struct UIHitRegion {
    float left, top, right, bottom;
    int32_t kind;
    UIElement* bar;              // a bar's region
    const UIScrollBar* scrollBar;  // a scroll bar's region
    UIElement* scrollList;       // a scrolling text list's bar
    float thumbTop, thumbLength;
};

// Recording on, count 0.
void UI_BeginHitRegions();
// Appends a region while recording; nothing beyond kUIMaxHitRegions.
void UI_AddHitRegion(float left, float top, float right, float bottom, int32_t kind);
// Recording off.
void UI_EndHitRegions();
// Tag the last region recorded (nothing without one): a bar's drag region,
// a scroll bar with its thumb, and a scroll bar as a text list's.
void UI_TagBarRegion(UIElement* bar);
void UI_TagScrollBarRegion(const UIScrollBar* bar, float thumbTop, float thumbLength);
void UI_TagScrollListRegion(UIElement* list);
int32_t UI_GetHitRegionCount();
const UIHitRegion* UI_GetHitRegion(int32_t index);
