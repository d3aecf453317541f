#pragma once
#include <cstdint>

// Mouse hit regions: while the UI draws, text lines (and later bars, rows
// and scroll bars) record the screen rectangle they covered, as fractions of
// the screen. A frame's regions are kept until the next recording starts.
constexpr int32_t kUIMaxHitRegions = 384;

enum UIHitRegionKind : int32_t {
    HITREGION_PLAIN = 0,
};

struct UIHitRegion {
    float left, top, right, bottom;
    int32_t kind;
};

// Recording on, count 0.
void UI_BeginHitRegions();
// Appends a region while recording; nothing beyond kUIMaxHitRegions.
void UI_AddHitRegion(float left, float top, float right, float bottom, int32_t kind);
// Recording off.
void UI_EndHitRegions();
int32_t UI_GetHitRegionCount();
const UIHitRegion* UI_GetHitRegion(int32_t index);
