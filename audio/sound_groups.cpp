/*
 * Keeps the tree of volume groups and the ramps that move their values. SOUND_InitGroups builds
 * the table from the sound information, SoundGroupTable::Update steps the ramps and then resolves
 * the groups from parent to child, and SoundGroup::Apply folds a resolved group into one sound's
 * values. Volume options, mutes and fades write a group's own values, so sounds hear them after
 * the next Update. The three option volumes outlive the table in g_keptVolumes.
 */
#include "audio/sound_groups.h"

#include "audio/driver/sound_driver.h"
#include "audio/music/music.h"
#include "audio/sound_info.h"
#include "core/memory/allocator.h"

SoundGroupTable g_soundGroups;

namespace {

constexpr float kVolumeUnit = 1.0f / 128.0f;
constexpr uint32_t kResetFlags = SOUNDGROUP_MUTED | SOUNDGROUP_SOLO | SOUNDGROUP_STREAM_MODE_2;
constexpr uint32_t kMuteFlags = SOUNDGROUP_MUTED | SOUNDGROUP_STREAM_MODE_2;
constexpr int32_t kMuteListLimit = 256;

bool g_groupsChanged;
// The volume options as they stood when the groups went: the shell stores
// the settings after the shut-down has released the sound information.
int32_t g_keptVolumes[SOUNDGROUP_VOICE + 1] = {128, 128, 128};

// Flags are ORed, so a child cannot clear what its parent sets. Scales of 0.5 and 0.5 give 0.25;
// offsets of 2 and -1 give 1.
SoundGroupValues Combined(const SoundGroupValues& a, const SoundGroupValues& b) {
    return SoundGroupValues{a.scale * b.scale, a.offset + b.offset, a.flags | b.flags};
}

SoundGroup* Special(SoundSpecialGroup which) {
    return g_soundGroups.Get(SOUND_GetSpecialGroup(which));
}

void SetVolume(SoundSpecialGroup which, int32_t volume) {
    SoundGroup* group = Special(which);
    if (!group) return;
    group->own.scale = float(volume) * kVolumeUnit;
    g_groupsChanged = true;
    if (which == SOUNDGROUP_MUSIC) MUSIC_SetMusicVolume(float(volume) * kVolumeUnit);
    if (which == SOUNDGROUP_EFFECTS) MUSIC_SetSfxVolume(float(volume) * kVolumeUnit);
}

int32_t GetVolume(SoundSpecialGroup which) {
    const SoundGroup* group = Special(which);
    // Dividing by 128 is exact in a float: a volume of 100 is stored as 0.78125 and comes back as
    // 100. A ramp on the group changes the answer too.
    return group ? SNDDRV_Truncate(group->own.scale * 128.0f) : g_keptVolumes[which];
}

void MuteList(int32_t list, int32_t on) {
    int32_t groups[kMuteListLimit];
    const int32_t n = SOUND_GetMuteList(list, groups, kMuteListLimit);
    for (int32_t k = 0; k < n; ++k) {
        // SOUND_GetMuteList drops indices at or above the group count the table was built with;
        // the unchecked use of Get's answer rests on that.
        SoundGroup* group = g_soundGroups.Get(groups[k]);
        if (on)
            group->own.flags |= kMuteFlags;
        else
            group->own.flags &= ~kMuteFlags;
    }
}

}  // namespace

void SoundRamp::Reset() {
    direction = 0.1f;
    // Rest is marked by the ramp's own address, so a ramp copied while at rest would point into
    // the original and count as running.
    value = &limit;
    rate = 0.0f;
    limit = 0.0f;
}

void SoundRamp::Start(float* driven, float target, float seconds) {
    const float from = *driven;
    // The sign lets one comparison in Step serve both ways. Going from 1 to 0.25, direction is -1
    // and limit -0.25, and the ramp ends once -value >= -0.25, that is, at 0.25 or below.
    direction = target - from < 0.0f ? -1.0f : 1.0f;
    limit = direction * target;
    // Written as a negation so that a NaN duration also sets the target at once. The Reset below
    // stops whatever this ramp was driving before.
    if (!(seconds > 0.0f)) {
        *driven = target;
        Reset();
        return;
    }
    value = driven;
    rate = (target - from) / seconds;
}

void SoundRamp::Step(float dt) {
    if (Resting()) return;
    *value += rate * dt;
    // Direction squared is 1, so limit x direction is the target again; it must be read before
    // Reset clears the limit.
    if (*value * direction >= limit) {
        *value = limit * direction;
        Reset();
    }
}

void SoundGroup::Apply(SoundGroupValues* value) const {
    *value = Combined(*value, resolved);
    float scale = value->scale;
    scale = scale < 0.0f ? 0.0f : scale > 1.0f ? 1.0f : scale;
    // While a group is solo the mute flag is not looked at: a muted solo group sounds, and an
    // unmuted one without solo is silent. The flags tested include those the caller passed in.
    if (g_soundGroups.soloCount == 0 ? (value->flags & SOUNDGROUP_MUTED) != 0 : (value->flags & SOUNDGROUP_SOLO) == 0)
        scale = 0.0f;
    value->scale = scale;
}

SoundGroup* SoundGroupTable::Get(int32_t index) const {
    return index >= 0 && index < count ? &groups[index] : nullptr;
}

void SoundGroupTable::Update(float dt) {
    soloCount = 0;
    flag8Count = 0;
    for (int32_t k = 0; k < count; ++k) {
        SoundGroup& g = groups[k];
        g.rampA->Step(dt);
        g.rampB->Step(dt);
        g.resolved = Combined(g.own, g.user);
        // Parents come first, so theirs are this tick's values.
        if (g.parent >= 0) g.resolved = Combined(g.resolved, groups[g.parent].resolved);
        // Resolved flags carry the parents' flags down, so a solo parent with three children
        // counts as four. Apply only asks whether the count is 0.
        if (g.resolved.flags & SOUNDGROUP_SOLO) ++soloCount;
        if (g.user.flags & SOUNDGROUP_FLAG_8) ++flag8Count;
    }
}

void SoundGroupTable::RampScale(int32_t group, float target, float seconds) {
    if (SoundGroup* g = Get(group)) g->rampA->Start(&g->own.scale, target, seconds);
}

void SoundGroupTable::RampOffset(int32_t group, float target, float seconds) {
    if (SoundGroup* g = Get(group)) g->rampB->Start(&g->own.offset, target, seconds);
}

void SoundGroupTable::RampScaleBy(int32_t group, float difference, float seconds) {
    // The difference is added to the value reached so far, not to the target of a ramp still
    // running: called at 0.6 on the way to 1, a difference of -0.2 aims at 0.4.
    if (SoundGroup* g = Get(group)) g->rampA->Start(&g->own.scale, g->own.scale + difference, seconds);
}

void SoundGroupTable::RampOffsetBy(int32_t group, float difference, float seconds) {
    if (SoundGroup* g = Get(group)) g->rampB->Start(&g->own.offset, g->own.offset + difference, seconds);
}

bool SoundGroupTable::IsWithin(int32_t group, int32_t root) const {
    if (!Get(group) || !Get(root)) return false;
    // Parents lie below their children, so the walk ends.
    while (group != root) {
        group = groups[group].parent;
        if (group < 0) return false;
    }
    return true;
}

void SOUND_InitGroups(const SoundGroupData* data, int32_t count) {
    SOUND_FreeGroups();
    // SOUND_FreeGroups has just kept the old volumes; a new set of groups starts from 128 instead,
    // also for an option whose group the new information does not name.
    for (int32_t& volume : g_keptVolumes) volume = 128;
    if (!data || count <= 0) return;
    // One block holds the groups and, behind them, two ramps per group (group 3 has ramps 6 and
    // 7), so freeing the groups pointer frees the ramps as well.
    const uint32_t bytes = uint32_t(count) * (sizeof(SoundGroup) + 2 * sizeof(SoundRamp));
    uint8_t* block = static_cast<uint8_t*>(MEM_Alloc(bytes));
    SoundGroup* groups = reinterpret_cast<SoundGroup*>(block);
    SoundRamp* ramps = reinterpret_cast<SoundRamp*>(block + uint32_t(count) * sizeof(SoundGroup));
    for (int32_t k = 0; k < count; ++k) {
        SoundGroup& g = groups[k];
        const SoundGroupData& d = data[k];
        g.user = SoundGroupValues{d.scale, d.offset, d.flags};
        g.own = SoundGroupValues{1.0f, 0.0f, 0};
        g.resolved = Combined(g.own, g.user);
        // A parent must come earlier in the table. Update relies on this to resolve the tree in
        // one pass, and IsWithin relies on it to reach a root.
        g.parent = d.parent >= 0 && d.parent < k ? d.parent : -1;
        g.reserved = 0;
        g.rampA = &ramps[2 * k];
        g.rampB = &ramps[2 * k + 1];
        g.rampA->Reset();
        g.rampB->Reset();
    }
    g_soundGroups = SoundGroupTable{groups, count, 0, 0};
    MUSIC_SetMusicVolume(1.0f);
    MUSIC_SetSfxVolume(1.0f);
}

void SOUND_FreeGroups() {
    // Needs the sound information still in place, since Special looks the group indices up there.
    // An option whose group is not found leaves its kept value alone, so a second call loses
    // nothing.
    for (int32_t which = SOUNDGROUP_MUSIC; which <= SOUNDGROUP_VOICE; ++which)
        if (Special(SoundSpecialGroup(which))) g_keptVolumes[which] = GetVolume(SoundSpecialGroup(which));
    if (g_soundGroups.groups) MEM_Free(g_soundGroups.groups);
    g_soundGroups = SoundGroupTable{};
}

void SOUND_ResetGroups() {
    const SoundGroup* kept[] = {Special(SOUNDGROUP_MUSIC), Special(SOUNDGROUP_EFFECTS), Special(SOUNDGROUP_VOICE)};
    for (int32_t k = 0; k < g_soundGroups.count; ++k) {
        SoundGroup& g = g_soundGroups.groups[k];
        g.rampA->Reset();
        g.rampB->Reset();
        // The option groups keep their own values, but their ramps have been stopped above, so a
        // fade under way stays where it was. A null entry matches no group.
        if (&g == kept[0] || &g == kept[1] || &g == kept[2]) continue;
        g.own.scale = 1.0f;
        g.own.offset = 0.0f;
        g.own.flags &= ~kResetFlags;
    }
}

void SOUND_SetMusicVolume(int32_t volume) {
    SetVolume(SOUNDGROUP_MUSIC, volume);
}

void SOUND_SetSfxVolume(int32_t volume) {
    SetVolume(SOUNDGROUP_EFFECTS, volume);
}

void SOUND_SetVoiceVolume(int32_t volume) {
    SetVolume(SOUNDGROUP_VOICE, volume);
}

int32_t SOUND_GetMusicVolume() {
    return GetVolume(SOUNDGROUP_MUSIC);
}

int32_t SOUND_GetSfxVolume() {
    return GetVolume(SOUNDGROUP_EFFECTS);
}

int32_t SOUND_GetVoiceVolume() {
    return GetVolume(SOUNDGROUP_VOICE);
}

void SOUND_MuteListedGroups(int32_t on) {
    MuteList(0, on);
}

void SOUND_MuteListedGroups2(int32_t on) {
    MuteList(1, on);
}

bool SOUND_GroupsChanged() {
    return g_groupsChanged;
}

void SOUND_ClearGroupsChanged() {
    g_groupsChanged = false;
}

void SOUND_FadeMasterVolume(int32_t level, int32_t frames) {
    g_soundGroups.RampScale(0, float(level) / 100.0f, float(frames) / 30.0f);
}
