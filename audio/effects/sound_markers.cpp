/*
 * Runs the sound markers of a unit: each plays its own definitions at a fixed position and has
 * sphere triggers that react to the player. Linking allocates the sound data and takes the first
 * inside or outside reading, the update services the sounds and then tests the triggers, and
 * unlinking gives the data back. A trigger's flags and fire count live in the unit's data, so its
 * state carries over from one update to the next. Level code switches markers on and off by unit
 * and marker id.
 */
#include "audio/effects/sound_markers.h"

#include <cmath>

#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "audio/music_variables.h"
#include "core/trace/call_record.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

Vector PositionOf(const UnitSoundMarker* marker) {
    return Vector(marker->position[0], marker->position[1], marker->position[2]);
}

void RunAction(UnitSoundMarker* marker, const SoundMarkerTrigger& t) {
    InstanceSoundData* data = marker->soundData;
    switch (t.flags & kTriggerActionMask) {
        case TRIGGER_START_LOOP:
            SOUND_StartInstanceSound(data, t.loopKey);
            break;
        case TRIGGER_STOP_LOOP:
            SOUND_StopInstanceSound(data, t.loopKey);
            break;
        case TRIGGER_ARM_TRIGGERED:
            SOUND_ArmTriggeredSound(data, t.triggeredKey);
            break;
        case TRIGGER_STOP_TRIGGERED:
            SOUND_StopTriggeredSound(data, t.triggeredKey);
            break;
        case TRIGGER_SET_MUSIC:
            MUSIC_SetVariable(t.musicVariable, t.musicValue);
            break;
        case TRIGGER_ADD_MUSIC:
            MUSIC_SetVariable(t.musicVariable, MUSIC_GetVariable(t.musicVariable) + t.musicValue);
            break;
        // musicValue is an unsigned byte, so lowering a variable needs an action of its own.
        case TRIGGER_SUBTRACT_MUSIC:
            MUSIC_SetVariable(t.musicVariable, MUSIC_GetVariable(t.musicVariable) - t.musicValue);
            break;
        default:
            break;
    }
}

// Inside or not against the player; a change to the edge the trigger waits
// for fires it when run is set. The state is kept either way.
void TestTrigger(UnitSoundMarker* marker, SoundMarkerTrigger& t, bool run) {
    // The player is looked up at every test: the instance kept from an
    // earlier frame may have been removed and its slot reused.
    Instance* player = g_gameTracker.playerInstance;
    t.tested = player;
    if (!player) return;
    const float dx = player->position.x - marker->position[0], dy = player->position.y - marker->position[1],
                dz = player->position.z - marker->position[2];
    // The edge of the sphere counts as inside.
    const bool inside = std::sqrt(dx * dx + dy * dy + dz * dz) <= t.radius;
    const bool was = (t.flags & kTriggerInside) != 0;
    const bool firesInside = !(t.flags & kTriggerOnLeaving);
    // Fires on a crossing in the wanted direction only. With radius 500 and an entering trigger,
    // moving from 600 to 400 fires; moving back to 600 does not, but clears the inside bit so that
    // another entry can be noticed.
    if (run && inside != was && inside == firesInside) {
        ++t.fireCount;
        RunAction(marker, t);
    }
    t.flags = uint16_t(inside ? t.flags | kTriggerInside : t.flags & ~kTriggerInside);
}

// Null triggers mean no list at all; otherwise the walk relies on the null entry at the end.
template <class Visit>
void ForEachTrigger(UnitSoundMarker* marker, Visit visit) {
    if (!marker->triggers) return;
    for (Ptr32<SoundMarkerTrigger>* t = marker->triggers.Get(); *t; ++t) visit(*t->Get());
}

UnitSoundMarker* FindMarker(int32_t unitId, int32_t markerId) {
    const StreamUnit* unit = STREAM_FindUnit(unitId);
    if (!unit || !unit->data) return nullptr;
    for (int32_t i = 0; i < unit->data->soundMarkerCount; ++i)
        if (unit->data->soundMarkers[i].markerId == markerId) return &unit->data->soundMarkers[i];
    return nullptr;
}

}  // namespace

void SOUND_LinkMarker(UnitSoundMarker* marker) {
    marker->soundData = SOUND_AllocInstanceData(&marker->defs);
    // Needs soundData in place, as a trigger may act on it at once. A repeatable entering trigger
    // fires here if the player is already inside and its inside bit is clear; a one-shot only
    // records the position, so starting inside does not count as entering.
    ForEachTrigger(marker, [&](SoundMarkerTrigger& t) { TestTrigger(marker, t, (t.flags & kTriggerRepeatable) != 0); });
}

// The sounds are stopped while the record still holds their entries. Clearing the pointer keeps
// later calls from reaching a freed record.
void SOUND_UnlinkMarker(UnitSoundMarker* marker) {
    SOUND_StopInstanceSounds(marker->soundData);
    SOUND_FreeInstanceData(marker->soundData);
    marker->soundData = nullptr;
}

void SOUND_UpdateMarker(UnitSoundMarker* marker) {
    TRACE_NoteCall("SOUND_UpdateMarker");
    // A marker of an intro is served through that intro's instance.
    if (marker->disabled || marker->introId) return;
    // Serviced before the triggers, so an entry that a trigger arms below gets its first service
    // at the next update.
    SOUND_UpdateInstanceSounds(marker->soundData, PositionOf(marker), 1, nullptr);
    ForEachTrigger(marker, [&](SoundMarkerTrigger& t) {
        // A trigger that is not repeatable is no longer tested once it has fired.
        if ((t.flags & kTriggerRepeatable) || t.fireCount == 0) TestTrigger(marker, t, true);
    });
}

// The inside bits were not updated while the marker was disabled, so a player who entered
// meanwhile fires an entering trigger at the next update.
void SOUNDMARKER_EnableById(int32_t unitId, int32_t markerId) {
    if (UnitSoundMarker* marker = FindMarker(unitId, markerId)) marker->disabled = 0;
}

void SOUNDMARKER_DisableById(int32_t unitId, int32_t markerId) {
    UnitSoundMarker* marker = FindMarker(unitId, markerId);
    if (!marker) return;
    // The update skips disabled markers, so playing sounds have to be stopped here. Their entries
    // keep their states, and armed ones play again after enabling.
    SOUND_StopInstanceSounds(marker->soundData);
    marker->disabled = 1;
}
