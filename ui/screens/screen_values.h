#pragma once

// Values of the screen drawing that elements read.

// The depth offset added to element depths: 0 outside the screen draw.
float UI_GetDrawDepthOffset();
void UI_SetDrawDepthOffset(float offset);
// 0.75 across and 1 down while a widescreen mode is active, else the
// port's 2D scale (1 here: the port draws the 512 by 448 screen unscaled).
float UI_GetScaleX();
float UI_GetScaleY();
// The port's 2D scale factors; 0 would switch the text adaptation off.
float UI_GetPortScaleX();
float UI_GetPortScaleY();
