#pragma once
#include <cstdint>
#include <vector>

class UIKitBuilder;
struct GeneralActionTableDesc;

// The demo's menus: every screen the engine pushes by id, as text pages.
// The general object holds the in-game screens, the front-end object the
// front end's (ids 1000 to 1999).
void DEMOUI_GeneralScreens(UIKitBuilder& b);
void DEMOUI_FrontEndScreens(UIKitBuilder& b);
// The ids of both, for the check that the engine's ids are all there.
std::vector<int32_t> DEMOUI_ScreenIds();

// The texts the menus show: number and English.
struct DemoMenuText {
    int32_t number;
    const char* text;
};
std::vector<DemoMenuText> DEMOUI_MenuTexts();

// The actions the menus read, for an action table of the general data: up,
// down, left, right, accept, alternate, back, extra and delete from the
// pad's buttons and the keyboard's arrows, Return, Escape and Delete.
GeneralActionTableDesc DEMOUI_MenuActions();
