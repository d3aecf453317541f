/*
 * Empty per-frame hooks: calling either one changes no state.
 */
#include "ui/elements/element_ticks.h"

void UI_TickPictureCache() {}

void UI_UpdatePreviews() {}
