/*
 * Keeps a shown level from 0 to 1 for each heads-up group and derives it from a timer in the
 * group's record in the general data. The timer counts frames up through fade-in, hold and
 * fade-out; at the total or beyond, the group is hidden. Triggering or fading out a recorded group
 * only moves its timer, and the next update turns that into the level callers read. A group
 * without a record has no timer, so its level stays where the last call left it.
 */
#include "ui/hud/fade_groups.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "audio/playing_sounds.h"
#include "core/trace/call_record.h"
#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/memory/ptr32.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/hud_queries.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// Every group is shown until the fade groups are set up.
float s_fadeLevels[kHudFadeLevelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

constexpr float kFadeFramesPerSecond = 30.0f;
constexpr uint32_t kInstanceFlagNoHud = 0x100;
constexpr int32_t kVarHudEnabled = 34;
constexpr int32_t kVarSlot5Count = 83;
constexpr int32_t kVarSlot6Count = 84;
constexpr int32_t kVarBossMeter = 138;
constexpr float kLowHealthRatio = 0.35f;
constexpr int32_t kFadeHintTextSlot = 22;
constexpr int32_t kFadeObjectiveTextSlot = 28;

// The one guard of a group id, from data or level code.
bool ValidGroupId(int32_t id) {
    if (id >= 0 && id < kHudFadeLevelCount) return true;
    char line[96];
    snprintf(line, sizeof line, "WARNING: heads-up fade group %d ignored: ids stop at %d\n", id,
             kHudFadeLevelCount - 1);
    HOST_DebugOutput(line);
    return false;
}

// The first record of the id (ids compare as bytes).
HudFadeGroup* FindGroup(int32_t id) {
    // Callers check the range first: the byte cast below would turn 256 into 0 and match group 0.
    const int32_t count = HUD_GetFadeGroupCount();
    for (int32_t n = 0; n < count; ++n) {
        HudFadeGroup* group = HUD_GetFadeGroupRecord(n);
        if (group->id == uint8_t(id)) return group;
    }
    return nullptr;
}

// Records hold seconds while timers count frames, so a fade-in end of 0.5 becomes 15.
float FadeFrames(float seconds) {
    return seconds * kFadeFramesPerSecond;
}


}  // namespace

void HUD_TriggerFadeGroups(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) HUD_TriggerFadeGroup(id);
}

int32_t HUD_GetFadeGroupCount() {
    if (!g_generalGameData) return 0;
    int32_t count;
    memcpy(&count, g_generalGameData + kGeneralFadeGroupCountOffset, sizeof count);
    const auto* array = reinterpret_cast<const Ptr32<Ptr32<HudFadeGroup>>*>(g_generalGameData + kGeneralFadeGroupsOffset);
    // A negative count or a null array also gives 0, so loops over the records do not run and
    // lookups find nothing.
    return count > 0 && array->Get() ? count : 0;
}

HudFadeGroup* HUD_GetFadeGroupRecord(int32_t n) {
    if (n < 0 || n >= HUD_GetFadeGroupCount()) return nullptr;
    const auto* array = reinterpret_cast<const Ptr32<Ptr32<HudFadeGroup>>*>(g_generalGameData + kGeneralFadeGroupsOffset);
    return array->Get()[n].Get();
}

void HUD_InitFadeGroups() {
    TRACE_NoteCall("HUD_InitFadeGroups");
    for (float& level : s_fadeLevels) level = 1.0f;
    const int32_t count = HUD_GetFadeGroupCount();
    for (int32_t n = 0; n < count; ++n) {
        HudFadeGroup* group = HUD_GetFadeGroupRecord(n);
        // A timer at the total means finished; anything lower would start playing at the next
        // update.
        group->timer = FadeFrames(group->total);
        // A record's id may lie past the levels, and writing it unchecked would overrun the array.
        if (group->id < kHudFadeLevelCount) s_fadeLevels[group->id] = 0.0f;
    }
}

void HUD_TriggerFadeGroup(int32_t id) {
    TRACE_NoteCallf("HUD_TriggerFadeGroup %d", id);
    if (!ValidGroupId(id)) return;
    HudFadeGroup* group = FindGroup(id);
    if (!group) {
        s_fadeLevels[id] = 1.0f;
        return;
    }
    const float fadeIn = FadeFrames(group->fadeInEnd);
    // A running group never restarts from dark: during fade-in it carries on, and during hold or
    // fade-out it returns to the start of the hold. Only a finished group begins again at 0.
    if (group->timer < FadeFrames(group->total)) {
        if (group->timer > fadeIn) group->timer = fadeIn;
    } else {
        group->timer = 0.0f;
    }
    SOUND_Play(group->triggerSound);
}

void HUD_FadeOutGroup(int32_t id) {
    if (!ValidGroupId(id)) return;
    HudFadeGroup* group = FindGroup(id);
    if (!group) {
        s_fadeLevels[id] = 1.0f;
        return;
    }
    const float hold = FadeFrames(group->holdEnd);
    // Only moves forward, so a group already fading out or hidden is not brought back.
    if (group->timer < hold) group->timer = hold;
}

void HUD_HideFadeGroup(int32_t id) {
    if (!ValidGroupId(id)) return;
    s_fadeLevels[id] = 0.0f;
    // The timer has to finish too, or the next update would compute a visible level again.
    if (HudFadeGroup* group = FindGroup(id)) group->timer = FadeFrames(group->total);
}

void HUD_TriggerFadeGroupIfEnabled(int32_t id) {
    const Instance* player = g_gameTracker.playerInstance;
    // A missing player instance does not block the trigger; only its flag, disabled input or the
    // variable at 0 does.
    if (!g_playerInputEnabled || (player && (player->flags & kInstanceFlagNoHud)) ||
        GAMEVAR_Get(kVarHudEnabled) == 0.0f)
        return;
    HUD_TriggerFadeGroup(id);
}

bool HUD_IsFadeGroupFullyShown(int32_t id) {
    // The exact comparison works because the hold phase assigns 1.0f itself rather than a computed
    // value.
    return HUD_GetFadeLevel(id) == 1.0f;
}

bool HUD_IsFadeGroupHidden(int32_t id) {
    return HUD_GetFadeLevel(id) == 0.0f;
}

float HUD_GetFadeLevel(int32_t id) {
    return id >= 0 && id < kHudFadeLevelCount ? s_fadeLevels[id] : 0.0f;
}

void HUD_UpdateFadeGroup(HudFadeGroup* group) {
    const float fadeIn = FadeFrames(group->fadeInEnd);
    const float hold = FadeFrames(group->holdEnd);
    const float total = FadeFrames(group->total);
    float level;
    // With ends at 0.5, 3 and 4 seconds the limits are 15, 90 and 120 frames: timer 6 gives 0.4,
    // timer 50 gives 1, and timer 105 gives 15 / 30 = 0.5. A fade-in of 0 never reaches the
    // division, since the timer is not below 0.
    if (group->timer < total) {
        group->timer += g_gameTracker.baseTimeMult;
        if (group->timer < fadeIn) {
            group->fadeOutHandle = 0;
            level = group->timer / fadeIn;
        } else if (group->timer < hold) {
            group->fadeOutHandle = 0;
            level = 1.0f;
        } else {
            // The handle makes the sound start once per fade-out; the earlier phases clear it so
            // that a later fade-out sounds again.
            if (group->fadeOutHandle == 0) group->fadeOutHandle = SOUND_Play(group->fadeOutSound);
            level = total - hold > 0.0f ? (total - group->timer) / (total - hold) : 0.0f;
            // The last step can carry the timer past the total, which would make the level
            // negative.
            if (level < 0.0f) level = 0.0f;
        }
    } else {
        level = 0.0f;
    }
    // Records with ids past the levels were reported when the data loaded.
    if (group->id < kHudFadeLevelCount) s_fadeLevels[group->id] = level;
}

void HUD_UpdateFadeGroups() {
    if (GAMELOOP_IsCineFadeRising() && !UI_IsOverlayOpen(kUIOverlayHud2) && !PLAYER_TestControlFlag2()) {
        // Every group but 0 goes, whether or not a record lists it.
        for (int32_t id = 1; id < kHudFadeLevelCount; ++id) s_fadeLevels[id] = 0.0f;
        // Timers stand still meanwhile, so recorded groups resume where they were.
        return;
    }
    if (UI_IsMenuOpen()) return;
    const float health = gPlayer ? gPlayer->health : 0.0f;
    const float maximum = PLAYER_GetMaxHealth();
    bool lowHealthHandled = false;
    if (PLAYER_IsWeaponOutForHud()) {
        HUD_TriggerFadeGroups({1, 3, 4});
    } else if (health > 0.0f && health <= PLAYER_GetLowHealthThreshold()) {
        HUD_TriggerFadeGroups({1, 17});
        if (GAMEVAR_Get(kVarSlot5Count) > 0.0f && HUD_IsFadeGroupHidden(13)) HUD_TriggerFadeGroup(13);
        if (GAMEVAR_Get(kVarSlot6Count) > 0.0f && HUD_IsFadeGroupHidden(13)) HUD_TriggerFadeGroup(13);
        lowHealthHandled = true;
    }
    if (GAMEVAR_Get(kVarBossMeter) > 0.0f) HUD_TriggerFadeGroup(20);
    // The flag avoids a second trigger, and with it a second sound, in the same frame. The maximum
    // is tested before dividing; 30 of 100 gives 0.3 and triggers.
    if (!lowHealthHandled && health > 0.0f && maximum > 0.0f && health / maximum < kLowHealthRatio) HUD_TriggerFadeGroups({1, 17});
    const int32_t count = HUD_GetFadeGroupCount();
    // Runs after the triggers, so a group triggered above already advances in this frame.
    for (int32_t n = 0; n < count; ++n) HUD_UpdateFadeGroup(HUD_GetFadeGroupRecord(n));
    // The text is dropped only once all three groups are dark, so it does not vanish during a
    // fade.
    if (HUD_IsFadeGroupHidden(7) && HUD_IsFadeGroupHidden(8) && HUD_IsFadeGroupHidden(22))
        UI_SetTextSlot(kFadeHintTextSlot, nullptr);
    if (HUD_IsFadeGroupHidden(23)) UI_SetTextSlot(kFadeObjectiveTextSlot, nullptr);
}
