#pragma once
#include <cstdint>

// Level code talks to the player through the heads-up text record: hints
// and modal hints by text id, its fade groups, the HUD's flag word and its
// view overlay. Every text service takes four text ids, one per prompt set;
// game variable 19 chooses the one used (1, 2 or 3 the second, third or
// fourth, anything else the first).

int32_t EVENT_ChoosePrompt(int32_t first, int32_t second, int32_t third, int32_t fourth);

void EVENT_ShowHint(int32_t a, int32_t b, int32_t c, int32_t d);
void EVENT_ShowHintKind2(int32_t a, int32_t b, int32_t c, int32_t d);
void EVENT_ShowHintKind6(int32_t a, int32_t b, int32_t c, int32_t d);
void EVENT_ShowHintKind7(int32_t a, int32_t b, int32_t c, int32_t d);
// The modal kinds 3 and 5 are not shown while the cinematic stream is ready
// or the saved header's flag bit 0 is set.
void EVENT_ShowModalHint(int32_t a, int32_t b, int32_t c, int32_t d);
// Kind 4, dismissed by the input action; the four ids lie in level code's
// memory.
void EVENT_ShowModalHintForAction(const int32_t* ids, int32_t action);
void EVENT_ShowModalHintChoice(int32_t a, int32_t b, int32_t c, int32_t d);
// Clears the chosen text when it is the remembered kind-7 text or the
// current one; any other id changes nothing.
void EVENT_ClearHudText(int32_t a, int32_t b, int32_t c, int32_t d);
bool EVENT_IsHudTextShown(int32_t a, int32_t b, int32_t c, int32_t d);
// The dismissal result while the chosen text is current, else 0.
int32_t EVENT_GetModalHintResult(int32_t a, int32_t b, int32_t c, int32_t d);
// The current text id (the player's message handler asks).
int32_t EVENT_GetHudText();

void EVENT_ShowFadeGroup(int32_t group);
void EVENT_FadeOutFadeGroup(int32_t group);
void EVENT_HideFadeGroup(int32_t group);
// Bits 0 to 31 of the HUD's flag word; others are ignored.
void EVENT_SetHudBit(int32_t n);
void EVENT_ClearHudBit(int32_t n);
void EVENT_SetViewOverlay(int32_t on);
