#include "ui/menus/hit_regions.h"

namespace {
bool s_recording;
int32_t s_count;
UIHitRegion s_regions[kUIMaxHitRegions];
}  // namespace

void UI_BeginHitRegions() {
    s_recording = true;
    s_count = 0;
}

void UI_AddHitRegion(float left, float top, float right, float bottom, int32_t kind) {
    if (!s_recording || s_count >= kUIMaxHitRegions) return;
    s_regions[s_count++] = UIHitRegion{left, top, right, bottom, kind, nullptr, nullptr, nullptr, 0.0f, 0.0f};
}

namespace {
UIHitRegion* LastRegion() {
    return s_recording && s_count > 0 ? &s_regions[s_count - 1] : nullptr;
}
}  // namespace

void UI_TagBarRegion(UIElement* bar) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_BAR, r->bar = bar;
}

void UI_TagScrollBarRegion(const UIScrollBar* bar, float thumbTop, float thumbLength) {
    if (UIHitRegion* r = LastRegion()) {
        r->kind = HITREGION_LIST_SCROLL_BAR;
        r->scrollBar = bar;
        r->thumbTop = thumbTop;
        r->thumbLength = thumbLength;
    }
}

void UI_TagScrollListRegion(UIElement* list) {
    if (UIHitRegion* r = LastRegion()) r->kind = HITREGION_TEXT_SCROLL_BAR, r->scrollList = list;
}

void UI_EndHitRegions() {
    s_recording = false;
}

int32_t UI_GetHitRegionCount() {
    return s_count;
}

const UIHitRegion* UI_GetHitRegion(int32_t index) {
    return index >= 0 && index < s_count ? &s_regions[index] : nullptr;
}
