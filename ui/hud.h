#pragma once

// The heads-up texts: hints, objectives and their fade groups.
void HUD_InitFadeGroups();
void HUD_UpdateHints();
void HUD_UpdateObjectives();
// Draws the objectives box when it has content.
void HUD_DrawObjectives();
// The objectives box is in its sixth state (open).
bool HUD_IsObjectiveBoxOpen();
// Stops the hint texts and closes their screens.
void HUD_StopHints();
