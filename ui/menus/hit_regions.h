#pragma once
#include <cstdint>

// Mouse hit regions: while the UI draws, text lines, bars, list rows and
// scroll bars record the screen rectangle they covered, as fractions of the
// screen, and the records are then tagged with what they belong to. A
// frame's regions are kept until the next recording starts; the mouse
// handling walks them after the next update.
constexpr int32_t kUIMaxHitRegions = 384;

enum UIHitRegionKind : int32_t {
    HITREGION_PLAIN = 0,  // a text line not yet tagged
    HITREGION_ITEM = 1,
    HITREGION_BAR = 2,
    HITREGION_STATIC_ROW = 3,
    HITREGION_GENERATED_ROW = 4,
    HITREGION_LIST_SCROLL_BAR = 5,
    HITREGION_TEXT_SCROLL_BAR = 6,
    HITREGION_LEFT_ARROW = 7,
    HITREGION_RIGHT_ARROW = 8,
    HITREGION_MIDDLE_ARROW = 9,
};

struct UIElement;
struct UIScrollBar;
struct UIPage;
struct UIPageItem;
struct UIDynamicList;

struct UIHitRegion {
    float left, top, right, bottom;
    int32_t kind;
    UIPage* page;
    UIPageItem* item;
    UIElement* bar;             // a bar's region
    UIDynamicList* list;        // the dynamic list of a row or scroll bar
    void* staticRow;            // a dynamic list's row from its templates
    void* generatedRow;         // a dynamic list's generated row
    const UIScrollBar* scrollBar;
    UIElement* scrollList;      // a scrolling text list's bar
    float thumbTop, thumbLength;
    // The drag's hold on the thumb: kept from frame to frame, since a new
    // recording does not clear it.
    float grabOffset;
};

// Recording on, count 0; the screen on top of the stack is the one whose
// regions these are.
void UI_BeginHitRegions();
// Appends a region while recording, with everything but its corners, its
// kind and the grab offset cleared; nothing beyond kUIMaxHitRegions.
void UI_AddHitRegion(float left, float top, float right, float bottom, int32_t kind);
// Adds the arrow regions of the top screen (screens 6 and 45, 1065 to 1085,
// whose other regions then go) and turns recording off. Nothing while not
// recording.
void UI_EndHitRegions();

// Tag the last region recorded (nothing without one, while not recording,
// or when the last one asked for found the table full).
void UI_TagItemRegion(UIPage* page, UIPageItem* item);
void UI_TagBarRegion(UIElement* bar);
void UI_TagStaticRowRegion(void* row);
void UI_TagGeneratedRowRegion(void* row);
void UI_TagScrollBarRegion(const UIScrollBar* bar, float thumbTop, float thumbLength);
void UI_TagListOfScrollBar(UIDynamicList* list);
void UI_TagScrollListRegion(UIElement* list);

// Back-tagging, from the last region towards the first: plain regions
// become the item's until a tagged one is met; bars get the page and item,
// rows of the two kinds their list, until an item's region is met.
void UI_TagItemRegions(UIPage* page, UIPageItem* item);
void UI_TagBarRegionsOfItem(UIPage* page, UIPageItem* item);
void UI_TagStaticRowRegionsOfList(UIDynamicList* list);
void UI_TagGeneratedRowRegionsOfList(UIDynamicList* list);
// A dynamic list's row: the plain regions recorded from index `first` on
// (the lines the row drew) become the row's, generated (text rows) or
// static (template rows), with its list.
void UI_TagListRowRegions(int32_t first, UIDynamicList* list, void* row, bool generated);

int32_t UI_GetHitRegionCount();
const UIHitRegion* UI_GetHitRegion(int32_t index);
// The region for the mouse handling to change (its grab offset).
UIHitRegion* UI_GetHitRegionForMouse(int32_t index);
// The top screen the regions were recorded under (null when none).
const void* UI_GetHitRegionScreen();
