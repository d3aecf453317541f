#pragma once
#include <cstdint>

// The key capture page binds the keys and buttons pressed on it to the
// control being edited: a logical button of the first controller's mapping
// (the controls screen chooses it before it opens the page).
void MENU_SetCaptureControl(int32_t control);
int32_t MENU_GetCaptureControl();
