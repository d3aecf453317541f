#pragma once
#include <cstdint>
#include <initializer_list>

// The heads-up fade groups: numbered timers that fade a part of the
// heads-up display in, hold it and fade it out, publishing a level from 0 to
// 1 that the HUD elements read. The records lie in the general game data
// and are used in place (their timers and sound handles are written there).

// A group record, 32 bytes. Times are seconds; the timer counts frames of
// 1/30 s.
struct HudFadeGroup {
    uint8_t id;  // 1 to 27 in use
    uint8_t spare1[3];
    float fadeInEnd;
    float holdEnd;
    float total;
    float timer;
    int32_t triggerSound;   // played when the group is triggered
    int32_t fadeOutSound;   // played when its fade-out begins
    int32_t fadeOutHandle;  // of the sound started in this fade-out, 0 none
};
static_assert(sizeof(HudFadeGroup) == 32);

// Levels are kept for ids 0 to 27; an id outside them is ignored with a
// warning.
constexpr int32_t kHudFadeLevelCount = 28;

// The records of the general game data: their count (0 without data) and
// record n (null outside the count).
int32_t HUD_GetFadeGroupCount();
HudFadeGroup* HUD_GetFadeGroupRecord(int32_t n);

// Every level 1; every listed group hidden and finished.
void HUD_InitFadeGroups();
// Starts the group's fade-in, or pulls a running group back to the end of
// its fade-in; an id without a record is shown for good (level 1).
void HUD_TriggerFadeGroup(int32_t id);
// Each in turn.
void HUD_TriggerFadeGroups(std::initializer_list<int32_t> ids);
// Starts the fade-out now unless it has already begun.
void HUD_FadeOutGroup(int32_t id);
// Hidden at once, without a fade.
void HUD_HideFadeGroup(int32_t id);
// Triggers only while the player's input is on, her instance lacks flag
// 0x100 and game variable 34 is not 0.
void HUD_TriggerFadeGroupIfEnabled(int32_t id);
bool HUD_IsFadeGroupFullyShown(int32_t id);
bool HUD_IsFadeGroupHidden(int32_t id);
// The group's level (0 to 1) as the HUD elements read it; 0 for an id
// outside the levels.
float HUD_GetFadeLevel(int32_t id);
// One step of one record, by the unscaled frame factor.
void HUD_UpdateFadeGroup(HudFadeGroup* group);
// The per-frame rules: cinematic fades hide the groups, an open menu freezes
// them, low health, a drawn weapon and the boss meter trigger theirs, every
// record steps, and the hint and objective text slots are cleared once their
// panels are hidden.
void HUD_UpdateFadeGroups();
