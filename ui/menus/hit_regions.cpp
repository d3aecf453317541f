/*
 * Keeps one table of screen rectangles for the mouse, filled while the UI draws and read back by
 * index afterwards. Drawing code adds a region and tags it before adding the next, because the
 * single tags reach only the newest entry; the back-tagging calls then walk from the end of the
 * table to give earlier regions their page, item or list. Adds and tags work only between begin
 * and end, while the readers answer from the table at any time. The state is shared by the whole
 * file, so only one recording can run at once.
 */
#include "ui/menus/hit_regions.h"

#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_values.h"

namespace {

bool s_recording;
bool s_lastDropped;  // the last region asked for did not fit
int32_t s_count;
UIHitRegion s_regions[kUIMaxHitRegions];
const void* s_screen;

// A tag after a region that did not fit would land on another's.
UIHitRegion* LastRegion() {
    return s_recording && !s_lastDropped && s_count > 0 ? &s_regions[s_count - 1] : nullptr;
}

// An arrow region by its corners' offsets from the screen's middle, in
// units scaled by the screen's widescreen factors.
void AddArrow(float left, float top, float right, float bottom, int32_t kind) {
    const float sx = UI_GetScaleX(), sy = UI_GetScaleY();
    // With both factors at 1, the left arrow of screen 6 covers x 0.3 to 0.36 and y 0.66 to 0.78.
    UI_AddHitRegion(0.5f + left * sx, 0.5f + top * sy, 0.5f + right * sx, 0.5f + bottom * sy, kind);
}

void AddArrowRegions(int32_t screen) {
    if (screen == 6 || screen == 45) {
        // Going back to 0 also makes room for the arrows when drawing has filled the table.
        s_count = 0;
        AddArrow(-0.2f, 0.16f, -0.14f, 0.28f, HITREGION_LEFT_ARROW);
        AddArrow(0.14f, 0.16f, 0.2f, 0.28f, HITREGION_RIGHT_ARROW);
        AddArrow(-0.14f, 0.16f, 0.14f, 0.28f, HITREGION_MIDDLE_ARROW);
    } else if (screen >= 1065 && screen <= 1085) {
        s_count = 0;
        AddArrow(-0.39f, 0.36f, -0.33f, 0.43f, HITREGION_LEFT_ARROW);
        AddArrow(0.33f, 0.36f, 0.39f, 0.43f, HITREGION_RIGHT_ARROW);
    }
}

}  // namespace

void UI_BeginHitRegions() {
    // Old entries stay in the array and only the count goes back, which lets UI_AddHitRegion find
    // last frame's grab offsets.
    s_recording = true;
    s_lastDropped = false;
    s_count = 0;
    s_screen = UI_GetTopScreen();
}

void UI_AddHitRegion(float left, float top, float right, float bottom, int32_t kind) {
    if (!s_recording) return;
    s_lastDropped = s_count >= kUIMaxHitRegions;
    if (s_lastDropped) return;
    UIHitRegion& r = s_regions[s_count++];
    // The offset belongs to the slot, not to the bar: a drag keeps its hold only while its bar is
    // recorded at the same index each frame.
    const float grab = r.grabOffset;
    r = UIHitRegion{};
    r.left = left, r.top = top, r.right = right, r.bottom = bottom;
    r.kind = kind;
    r.grabOffset = grab;
}

void UI_EndHitRegions() {
    if (!s_recording) return;
    // Must come before the flag is cleared, since UI_AddHitRegion ignores calls made while not
    // recording.
    AddArrowRegions(UI_GetTopScreenId());
    s_recording = false;
}

void UI_TagItemRegion(UIPage* page, UIPageItem* item) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_ITEM, r->page = page, r->item = item;
}

void UI_TagBarRegion(UIElement* bar) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_BAR, r->bar = bar;
}

void UI_TagStaticRowRegion(void* row) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_STATIC_ROW, r->staticRow = row;
}

void UI_TagGeneratedRowRegion(void* row) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_GENERATED_ROW, r->generatedRow = row;
}

void UI_TagScrollBarRegion(const UIScrollBar* bar, float thumbTop, float thumbLength) {
    if (UIHitRegion* r = LastRegion()) {
        r->kind = HITREGION_LIST_SCROLL_BAR;
        r->scrollBar = bar;
        r->thumbTop = thumbTop;
        r->thumbLength = thumbLength;
    }
}

void UI_TagListOfScrollBar(UIDynamicList* list) {
    // Leaves the kind alone, so it completes a region that UI_TagScrollBarRegion has just tagged.
    if (UIHitRegion* r = LastRegion()) r->list = list;
}

void UI_TagScrollListRegion(UIElement* list) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_TEXT_SCROLL_BAR, r->scrollList = list;
}

void UI_TagItemRegions(UIPage* page, UIPageItem* item) {
    if (!s_recording) return;
    // For the kinds plain, bar, plain only the last becomes the item's, as the bar stops the walk.
    for (int32_t i = s_count - 1; i >= 0 && s_regions[i].kind == HITREGION_PLAIN; --i) {
        s_regions[i].kind = HITREGION_ITEM;
        s_regions[i].page = page;
        s_regions[i].item = item;
    }
}

namespace {

// Walks back to the last item region, filling the regions of one kind.
template <class Fill>
void TagBackTo(int32_t kind, Fill fill) {
    if (!s_recording) return;
    // Other kinds are passed over. Bars or rows recorded before an item region are out of reach,
    // so they must be tagged before any later line becomes an item region.
    for (int32_t i = s_count - 1; i >= 0 && s_regions[i].kind != HITREGION_ITEM; --i)
        if (s_regions[i].kind == kind) fill(s_regions[i]);
}

}  // namespace

void UI_TagBarRegionsOfItem(UIPage* page, UIPageItem* item) {
    TagBackTo(HITREGION_BAR, [&](UIHitRegion& r) { r.page = page, r.item = item; });
}

void UI_TagStaticRowRegionsOfList(UIDynamicList* list) {
    TagBackTo(HITREGION_STATIC_ROW, [&](UIHitRegion& r) { r.list = list; });
}

void UI_TagGeneratedRowRegionsOfList(UIDynamicList* list) {
    TagBackTo(HITREGION_GENERATED_ROW, [&](UIHitRegion& r) { r.list = list; });
}

void UI_TagListRowRegions(int32_t first, UIDynamicList* list, void* row, bool generated) {
    if (!s_recording) return;
    for (int32_t i = first < 0 ? 0 : first; i < s_count; ++i) {
        UIHitRegion& r = s_regions[i];
        // Unlike UI_TagItemRegions, this goes on past regions that are already tagged, so a bar
        // inside the row keeps its kind.
        if (r.kind != HITREGION_PLAIN) continue;
        r.kind = generated ? HITREGION_GENERATED_ROW : HITREGION_STATIC_ROW;
        r.list = list;
        (generated ? r.generatedRow : r.staticRow) = row;
    }
}

int32_t UI_GetHitRegionCount() {
    return s_count;
}

const UIHitRegion* UI_GetHitRegion(int32_t index) {
    return index >= 0 && index < s_count ? &s_regions[index] : nullptr;
}

UIHitRegion* UI_GetHitRegionForMouse(int32_t index) {
    // Points into the table itself, so an offset written here is what the next recording carries
    // over for this index.
    return index >= 0 && index < s_count ? &s_regions[index] : nullptr;
}

const void* UI_GetHitRegionScreen() {
    return s_screen;
}
