#pragma once

// The subtitle box: two lines of text under the picture.

// Empties the box.
void SUBTITLE_ClearBox();
// Draws it unless a menu is open.
void SUBTITLE_DrawBox();
