#pragma once
#include <cstdint>

struct Instance;
struct UIElement;

// Model previews: a live instance of a named object placed in front of the
// camera at an element's screen position. At most kUIPreviewTableSize
// previews are placed each frame by UI_UpdatePreviews; others still show
// but stay where they were.
constexpr int32_t kUIPreviewTableSize = 32;

// Places every registered preview from the draw state its element kept.
void UI_UpdatePreviews();
// Forgets every registered preview, leaving their instances as they are
// (the UI data they belong to is gone).
void UI_ResetPreviews();
// The instance a preview element shows, or null.
Instance* UI_GetPreviewInstance(UIElement* preview);
// The accumulated turn of a preview by its two turn actions, in radians.
float UI_GetPreviewTurn(UIElement* preview);
// Input actions that turn previews while held.
constexpr int32_t kPreviewTurnBackAction = 331;
constexpr int32_t kPreviewTurnOnAction = 333;
