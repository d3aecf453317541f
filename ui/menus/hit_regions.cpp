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
    s_regions[s_count++] = UIHitRegion{left, top, right, bottom, kind};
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
