#pragma once

// The frame's shadow list: a count and at most four shadow projections.

// Draws the list's projections.
void SHADOW_DrawList(void* list);
