#pragma once
#include <cstdint>

// The heads-up text record: one hint or modal hint at a time, shown by text
// id in a kind that chooses its fade group and text slot. Kinds 1 and 2 show
// in fade group 7, 6 in group 22 (text slot 22 for all three), 7 in group 23
// (text slot 28) and is remembered; 3, 4 and 5 are modal: the controller
// state is pushed and fade group 8 shown until the text is dismissed, kind 4
// by its input action and kind 5 also by a second answer.
enum HudTextKind : int32_t {
    HUDTEXT_HINT = 1,
    HUDTEXT_HINT2 = 2,
    HUDTEXT_MODAL = 3,
    HUDTEXT_MODAL_ACTION = 4,
    HUDTEXT_MODAL_CHOICE = 5,
    HUDTEXT_HINT6 = 6,
    HUDTEXT_HINT7 = 7,
};

// Clear modes: which of the texts on show a clear leaves in place.
constexpr int32_t kHudClearKeepsHints = -9998;  // the remembered kind-7 text goes
constexpr int32_t kHudClearKeepsKind7 = -9999;  // the current text goes

struct HudText {
    int32_t currentId;  // 0 none
    int32_t kind7Id;    // the last kind-7 text shown
    int32_t clearMode;
    int32_t kind;
    int32_t actionOrValue;
    int32_t result;  // 1 dismissed by its action, 2 by the second answer
    bool modal;

    bool IsKind4() const { return currentId != 0 && kind == HUDTEXT_MODAL_ACTION; }
};
extern HudText g_hudText;

void HUD_ShowText(int32_t kind, int32_t textId, int32_t actionOrValue);
// Clears the record by its clear mode, which returns to 0.
void HUD_ClearText();

// The heads-up display's flag word and its view overlay.
struct Hud {
    uint32_t flags;
    bool viewOverlay;

    void EnterViewOverlay();
    void LeaveViewOverlay();
};
extern Hud g_hud;
