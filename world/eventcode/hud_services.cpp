/*
 * Turns level code's requests for on-screen text, fade groups and HUD state into calls on the
 * shared g_hudText and g_hud records. Each text service first reduces its four ids to one through
 * EVENT_ChoosePrompt, so a later query or clear finds the text a show call put up only if it gets
 * the same ids under the same control scheme.
 */
#include "world/eventcode/hud_services.h"

#include "core/game_variables.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_text.h"
#include "world/eventcode/service_arguments.h"

int32_t EVENT_ChoosePrompt(int32_t first, int32_t second, int32_t third, int32_t fourth) {
    const float set = GAMEVAR_Get(GV_CONTROL_SCHEME);
    // The variable is a float and is compared exactly, so 0, 4 or 1.5 falls through to the first
    // id.
    return set == 1.0f ? second : set == 2.0f ? third : set == 3.0f ? fourth : first;
}

void EVENT_ShowHint(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowHint(EVENT_ChoosePrompt(a, b, c, d));
}

void EVENT_ShowHintKind2(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowHintKind2(EVENT_ChoosePrompt(a, b, c, d));
}

void EVENT_ShowHintKind6(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowHintKind6(EVENT_ChoosePrompt(a, b, c, d));
}

void EVENT_ShowHintKind7(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowObjective(EVENT_ChoosePrompt(a, b, c, d));
}

// Kinds 3 and 5 wait while a cinematic holds the screen or the saved game
// has its hints off; kind 4 is shown regardless.
void EVENT_ShowModalHint(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowPrompt(EVENT_ChoosePrompt(a, b, c, d), false);
}

void EVENT_ShowModalHintForAction(const int32_t* ids, int32_t action) {
    // All four ids (16 bytes) must be readable before the first is loaded; otherwise no prompt is
    // shown.
    if (!EVENT_IsReadable(ids, 4 * sizeof *ids, "EVENT_ShowModalHintForAction")) return;
    g_hudText.ShowPromptWithControl(EVENT_ChoosePrompt(ids[0], ids[1], ids[2], ids[3]), action, true);
}

void EVENT_ShowModalHintChoice(int32_t a, int32_t b, int32_t c, int32_t d) {
    g_hudText.ShowPromptWithBack(EVENT_ChoosePrompt(a, b, c, d), false);
}

void EVENT_ClearHudText(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t id = EVENT_ChoosePrompt(a, b, c, d);
    HudText& text = g_hudText;
    // The objective is tested first, so an id that is both the objective and the current text is
    // cleared as the objective.
    if (id == text.objectiveId)
        text.SetClearSelector(kHudClearObjectiveOnly);
    else if (id == text.GetTextId())
        text.SetClearSelector(kHudClearHintOnly);
    else
        return;
    text.FadeOut();
}

bool EVENT_IsHudTextShown(int32_t a, int32_t b, int32_t c, int32_t d) {
    return EVENT_ChoosePrompt(a, b, c, d) == g_hudText.GetTextId();
}

int32_t EVENT_GetModalHintResult(int32_t a, int32_t b, int32_t c, int32_t d) {
    // A 0 can mean either that another text is current or that dismissResult itself is 0.
    return EVENT_IsHudTextShown(a, b, c, d) ? g_hudText.dismissResult : 0;
}

int32_t EVENT_GetHudText() {
    return g_hudText.GetTextId();
}

void EVENT_ShowFadeGroup(int32_t group) {
    HUD_TriggerFadeGroup(group);
}

void EVENT_FadeOutFadeGroup(int32_t group) {
    HUD_FadeOutGroup(group);
}

void EVENT_HideFadeGroup(int32_t group) {
    HUD_HideFadeGroup(group);
}

void EVENT_SetHudBit(int32_t n) {
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence the range
    // test; the unsigned 1u keeps bit 31 valid. For n = 3 this sets 0x8.
    if (n >= 0 && n < 32) g_hud.flags |= 1u << n;
}

void EVENT_ClearHudBit(int32_t n) {
    if (n >= 0 && n < 32) g_hud.flags &= ~(1u << n);
}

void EVENT_SetViewOverlay(int32_t on) {
    if (on)
        g_hud.EnterViewOverlay();
    else
        g_hud.LeaveViewOverlay();
}
