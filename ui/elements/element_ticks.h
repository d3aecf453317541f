#pragma once

// Per-frame steps of element kinds that keep state across screens: the
// picture cache ages the pictures no screen shows, and the 3D model
// previews turn their models. Neither kind exists yet, so both do nothing.
void UI_TickPictureCache();
void UI_UpdatePreviews();
