#pragma once

// Shows the picture "<name>.raw" over the whole screen, frame after frame,
// until the back action or the right mouse button is pressed or the
// application must quit; then frees it.
void GFX_ShowPictureUntilButton(const char* name);
