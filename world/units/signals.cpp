/*
 * Looks up a unit's signals and carries out what a signal asks for when an instance fires or
 * leaves it. Firing runs in a fixed order: for the player, or what the player is attached to, the
 * effect blend and camera changes; then sound, music, messages and attack waves; then the
 * hand-over to the unit behind the portal. Leaving pops the camera settings that firing pushed,
 * apart from modes that keep them. A separate list remembers signals marked as fired by the player
 * and clears the marks after a short countdown.
 */
#include "world/units/signals.h"

#include <cstring>

#include "audio/sound_environment.h"
#include "audio/music_variables.h"
#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker.h"
#include "camera/camera_settings.h"
#include "core/loop/level_start.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markers/attack_wave_update.h"
#include "world/markers/attack_waves.h"
#include "world/save/unit_records.h"
#include "world/units/object_format.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kHandOverWaitUs = 5000;

struct FiredSignal {
    StreamSignal* signal;
    int32_t countdown;
};

// The first s_firedCount entries are in use. They point straight at the signals, so a signal must
// stay in memory until its entry has expired or the list is cleared.
FiredSignal s_fired[kFiredSignalCount];
int32_t s_firedCount;

const char* UnitName(const StreamUnitData* data) {
    return data->name ? data->name.Get() : "?";
}

StreamSignal* FindSignal(StreamUnitData* data, int32_t id, const char* format) {
    StreamSignal* signal = SIGNAL_Find(data, id);
    if (!signal) PC_FatalError(format, id, UnitName(data));
    return signal;
}

// The player, and the instance the player is attached to, move the camera
// and the screen-effect blends.
bool DrivesCamera(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance;
    return player && (instance == player || instance == player->parent);
}

// Screen-effect blend of a crossing: the unit's first effect entry when the
// flag asks for it, else the signal's own effect.
void TriggerBlend(StreamUnitData* data, bool useUnitEffect, int32_t effectId, uint16_t distance) {
    // With the flag set and no entry in the unit, nothing starts; the signal's own effect is no
    // fallback. The unit id is the blend's owner, so the same effect from two units counts as two
    // blends.
    if (useUnitEffect) {
        if (const UnitScreenEffect* effect = STREAM_FirstUnitEffect(data))
            STREAM_TriggerUnitLink(effect->effectId, data->unitId, float(distance));
    } else {
        STREAM_TriggerUnitLink(uint32_t(effectId), data->unitId, float(distance));
    }
}

// Degrees as stored become 4096ths of a turn, turned the camera's way.
int32_t CameraAngle(int16_t degrees) {
    // The second remainder brings the result into 0 to 359: 90 becomes -90, then 270, then 270 *
    // 4096 / 360 = 3072.
    const int32_t d = ((-int32_t(degrees)) % 360 + 360) % 360;
    return d * 4096 / 360;
}

const SignalCameraRecord* CameraRecordOf(const StreamSignal* signal) {
    // Modes 1 to 3 have a record of their own at index mode - 1. The first record, then the
    // default, stand in for a missing one, so the result is never null.
    const int32_t mode = g_camera.mode;
    if (mode >= 1 && mode <= 3 && signal->cameraRecords[mode - 1]) return signal->cameraRecords[mode - 1];
    if (signal->cameraRecords[0]) return signal->cameraRecords[0];
    return &signal->defaultCamera;
}

// The signal's camera record: blend time, pitch, yaw and signal height, then
// its mode, which waits while the target aims (or while the path camera
// runs and the player asks it to).
void ApplyCameraRecord(const SignalCameraRecord* record) {
    Camera* camera = &g_camera;
    if (record->blendTime) CAMERA_SetBlendTime(camera, record->blendTime);
    // A stored 0 means no change; 360 is not 0, so it can still ask for angle 0.
    if (record->pitch) CAMERA_SetPitch(camera, CameraAngle(record->pitch));
    if (record->yaw) CAMERA_SetYaw(camera, CameraAngle(record->yaw));
    if (record->signalHeight) CAMERA_SetSignalHeight(camera, record->signalHeight);
    // A marker whose first points are not loaded yet is retried by the
    // camera every frame; its mode comes with it.
    if (!CAMERA_LoadMarkerCamera(camera, record)) {
        CAMERA_SetPendingMarker(record);
        return;
    }
    if (!record->mode || record->mode == -1) return;
    Instance* player = g_gameTracker.playerInstance;
    const bool defer = (camera->flags & CAMERA_FLAG_TARGET_AIMS) ||
                       (camera->mode == CAMERA_MODE_PATH && player && INSTANCE_Query(player, kQueryDefersMarker));
    if (defer) {
        camera->pendingMode = uint8_t(record->mode);
        // The marker is copied before the live block is cleared, or the deferred mode would be
        // left with an empty one.
        camera->deferredMarker = camera->marker;
        camera->deferredMarker.cut = 1;
        camera->deferredValid = 1;
        CAMERA_ClearMarkerBlock(&camera->marker);
    } else {
        CAMERA_SetMode(camera, record->mode);
    }
}

void ApplyCamera(StreamUnitData* data, StreamSignal* signal, int32_t value) {
    const int32_t index = SIGNAL_CameraSettingsIndex(data, signal);
    const uint8_t mode = signal->cameraSettingsMode;
    // The high four bits of the state choose the settings, the low four tell that mode 2 has
    // pushed them. State 0x10 pushes entry 1 and becomes 0x11, so firing again does not push a
    // second time.
    if (!(mode == 2 && (signal->cameraSettingsState & 0x0F))) {
        CAMERA_PushSettingsById(signal->cameraSettingsIds[index], value, mode, signal->cameraSettingsExtra[index]);
        if (mode == 2) signal->cameraSettingsState = uint8_t((signal->cameraSettingsState & 0xF0) | 0x01);
    }
    if (signal->cameraValue) CAMERA_SetFlagBits(&g_camera, int32_t(signal->cameraValue));
    if (signal->cameraValue2) CAMERA_ClearFlagBits(&g_camera, int32_t(signal->cameraValue2));
    if (signal->restoreCameraSettings) CAMERA_RestoreSettings(&g_camera, signal->restoreCameraSettings);
    if (signal->saveCameraSettings) CAMERA_SaveSettings(&g_camera, signal->saveCameraSettings);
    if (signal->shakeStrength || signal->shakeLength)
        CAMERA_ShakeWithRumble(&g_camera, signal->shakeLength, signal->shakeStrength);
    ApplyCameraRecord(CameraRecordOf(signal));
}

// The portal a signal belongs to, in the instance's unit; null when the
// unit is not loaded.
StreamPortal* PortalOfSignal(const Instance* instance, const StreamSignal* signal) {
    StreamUnit* slot = STREAM_FindUnit(instance->unitId);
    return slot ? SIGNAL_GetPortal(slot, signal) : nullptr;
}

// The base camera settings of the unit behind the portal, when it is
// another loaded unit with a settings record; otherwise none.
void ApplyPortalCameraSettings(const Instance* instance, const StreamSignal* signal) {
    const StreamPortal* portal = PortalOfSignal(instance, signal);
    const StreamUnitData* behind =
        portal && portal->destUnitId != instance->unitId ? STREAM_GetUnitData(portal->destUnitId) : nullptr;
    if (behind && behind->settings)
        CAMERA_SetBaseSettingsById(behind->settings->cameraSettingsId, behind->settings,
                                   int32_t(behind->settings->cameraSettingsValue));
    else
        CAMERA_SetBaseSettingsById(0, nullptr, 0);
}

void MoveInto(Instance* instance, int32_t unitId) {
    INSTANCE_ClearSurfaceLinks(instance);
    INSTANCE_SetUnit(instance, unitId);
}

// Waits for the unit behind a portal that the player crosses into. The loop
// ticks the platform, so that a unit that never arrives still lets the
// program quit; false then.
StreamUnit* WaitForUnitBehind(const StreamPortal& portal) {
    // One byte longer than the portal's name and zeroed, so a name that fills its field is still
    // terminated.
    char name[sizeof portal.name + 1] = {};
    memcpy(name, portal.name, sizeof portal.name);
    StreamUnit* slot;
    while (!(slot = STREAM_FindUnitByName(name))) {
        STREAM_IsFileSystemBusy();
        HOST_SleepMicroseconds(kHandOverWaitUs);
        if (!GAMELOOP_LoadingTick()) return nullptr;
    }
    if (!STREAM_WaitUnitLoaded(slot, true) || slot->state != UNITSTATE_LOADED) return nullptr;
    return slot;
}

}  // namespace

int32_t SIGNAL_CameraSettingsIndex(const StreamUnitData* data, const StreamSignal* signal) {
    const int32_t index = signal->cameraSettingsState >> 4;
    if (index > 1)
        PC_FatalError("Bad data in unit %s: signal camera settings index %d is not 0 or 1\n", UnitName(data), index);
    return index;
}

// The ids end at a 0 and run parallel to the signals, so the position of an id is that of its
// signal. Id 0 cannot be found, and of duplicates the first wins.
StreamSignal* SIGNAL_Find(StreamUnitData* data, int32_t id) {
    const int16_t* ids = data->signalIds;
    for (int32_t i = 0; ids && ids[i]; ++i)
        if (ids[i] == id) return &data->signals[i];
    return nullptr;
}

uint32_t SIGNAL_Count(const StreamUnitData* data) {
    const int16_t* ids = data->signalIds;
    uint32_t n = 0;
    while (ids && ids[n]) ++n;
    return n;
}

StreamSignal* SIGNAL_FindForStreaming(StreamUnitData* data, int32_t id) {
    return FindSignal(data, id, "Can't find signal %d for streaming, unit %s\n");
}

StreamSignal* SIGNAL_FindForEventCode(StreamUnitData* data, int32_t id) {
    return FindSignal(data, id, "Can't find signal %d for event code, unit %s\n");
}

// The index comes from SIGNAL_LinkPortals, so the unit has to be linked before a signal with a
// hand-over fires. An index outside the portal list, or a unit without geometry, stops the
// program.
StreamPortal* SIGNAL_GetPortal(StreamUnit* slot, const StreamSignal* signal) {
    UnitGeometry* geometry = slot->data->geometry;
    if (!geometry || signal->portalIndex < 0 || signal->portalIndex >= geometry->portalCount)
        PC_FatalError("Bad data in unit %s: a hand-over signal has no portal\n", slot->name);
    return &geometry->portals[signal->portalIndex];
}

bool SIGNAL_HasHandOver(const StreamSignal* signal) {
    return signal->handOver != 0;
}

void SIGNAL_Fire(Instance* instance, StreamUnitData* data, StreamSignal* signal, int32_t value) {
    if (DrivesCamera(instance)) {
        TriggerBlend(data, signal->flags & kSignalFireUnitEffect, signal->fireEffectId, signal->fireFadeDistance);
        // This has to come before SIGNAL_HandOver: the portal is looked up in the instance's unit,
        // and the hand-over can change that unit.
        if (SIGNAL_HasHandOver(signal)) ApplyPortalCameraSettings(instance, signal);
        ApplyCamera(data, signal, value);
    }
    if (signal->flags & kSignalSendsMessage4000006) MSG_Post<kMsgSignalCrossed>(instance);
    if (signal->soundEnvironment != -1) SOUND_SetEnvironment(signal->soundEnvironment, signal->soundEnvironmentValue);
    if (signal->musicVariable) MUSIC_SetVariable(int32_t(signal->musicVariable), int32_t(signal->musicValue));
    if (signal->payload4000005) MSG_Post<kMsgSignalPayload>(instance, signal->payload4000005.Raw());
    // The next wave is read after the call on the current one, so the call must leave that wave
    // and its chain link in place. The same goes for the two loops below.
    for (AttackWave* w = signal->waveChains[WAVESIGNAL_RELEASE]; w; w = ATTACKWAVE_NextInChain(w, WAVESIGNAL_RELEASE))
        ATTACKWAVE_Release(w);
    for (AttackWave* w = signal->waveChains[WAVESIGNAL_HOLD]; w; w = ATTACKWAVE_NextInChain(w, WAVESIGNAL_HOLD))
        ATTACKWAVE_Hold(w);
    for (AttackWave* w = signal->waveChains[WAVESIGNAL_RECALL]; w; w = ATTACKWAVE_NextInChain(w, WAVESIGNAL_RECALL))
        ATTACKWAVE_Recall(w);
    if (SIGNAL_HasHandOver(signal)) SIGNAL_HandOver(instance, signal);
    if (signal->flags & kSignalSendsMessage200008) MSG_Post<kMsgSignalFlag>(instance);
    if (signal->enemyMessage && instance->object && (instance->object->flags2 & kObjectEnemy))
        MSG_Post<kMsgEnemyRemoved>(instance);
}

void SIGNAL_Leave(Instance* instance, StreamUnitData* data, StreamSignal* signal, int32_t value) {
    if (!DrivesCamera(instance)) return;
    TriggerBlend(data, signal->flags & kSignalLeaveUnitEffect, signal->leaveEffectId, signal->leaveFadeDistance);
    const uint8_t mode = signal->cameraSettingsMode;
    // The settings of these two modes stay pushed after the instance has left.
    if (mode == 1 || mode == 2) return;
    CAMERA_PopSettingsById(signal->cameraSettingsIds[SIGNAL_CameraSettingsIndex(data, signal)], value);
    if (StreamSignal* linked = signal->linkedSignal) {
        const int32_t index = SIGNAL_CameraSettingsIndex(data, linked);
        // The linked signal's id is recovered from its position: index 2 in signals gives
        // signalIds[2]. The linked signal must therefore belong to the same unit data.
        const int32_t linkedId = data->signalIds[linked - data->signals.Get()];
        CAMERA_PopSettingsById(linked->cameraSettingsIds[index], linkedId);
    }
}

void SIGNAL_HandOver(Instance* instance, StreamSignal* signal) {
    StreamPortal* portal = PortalOfSignal(instance, signal);
    if (!portal) return;
    const int32_t destination = portal->destUnitId;
    if (destination == instance->unitId) return;
    const Instance* player = g_gameTracker.playerInstance;
    const bool playerSide = instance == player || (player && instance == player->parent);
    if (!instance->parent) {
        if (STREAM_FindUnit(destination)) {
            MoveInto(instance, destination);
        } else if (playerSide) {
            // The player is not stored away like other instances, so the game waits for the unit;
            // if the wait fails, the player stays in the old unit.
            StreamUnit* slot = WaitForUnitBehind(*portal);
            if (!slot) return;
            MoveInto(instance, slot->unitId);
        } else {
            // Other instances leave play when the unit is not there: each one down the first-child
            // links has its record saved and is then flagged dead.
            for (Instance* i = instance; i; i = i->firstChild) {
                SAVE_WriteInstanceRecord(i);
                i->flags |= INSTANCE_FLAG_DEAD;
            }
        }
    }
    // When the signal names no effect of its own, the player's crossing starts the first effect of
    // the unit entered, owned by that unit.
    if (instance == player && signal->fireEffectId == 0) {
        if (const UnitScreenEffect* effect = STREAM_FirstUnitEffect(STREAM_GetUnitData(destination)))
            STREAM_TriggerUnitLink(effect->effectId, destination, float(signal->fireFadeDistance));
    }
}

void SIGNAL_FireUnitSignal(Instance* instance, int32_t which) {
    StreamUnit* slot = STREAM_FindUnit(instance->unitId);
    if (!slot || which < 0 || which > 1) return;
    StreamSignal* signal = slot->data->playerSignals[which];
    if (!signal) return;
    SIGNAL_Fire(instance, slot->data, signal, 0);
    // The slot was found before firing, so the flag lands on the unit whose signal fired even if
    // the hand-over has moved the player on.
    if (instance == g_gameTracker.playerInstance)
        slot->flags |= which == 0 ? UNITFLAG_PLAYER_SIGNAL_0 : UNITFLAG_PLAYER_SIGNAL_1;
}

void SIGNAL_NoteFired(StreamSignal* signal) {
    // A signal that finds no room carries no mark: nothing would clear it.
    if (s_firedCount == kFiredSignalCount) return;
    signal->flags |= kSignalFiredByPlayer;
    // The countdown of 1 lets the mark outlive one SIGNAL_CountDownFired: the first call takes it
    // to 0, the second clears the mark and drops the entry.
    s_fired[s_firedCount++] = {signal, 1};
}

void SIGNAL_CountDownFired() {
    TRACE_NoteCall("SIGNAL_CountDownFired");
    int32_t kept = 0;
    for (int32_t i = 0; i < s_firedCount; ++i) {
        FiredSignal entry = s_fired[i];
        if (entry.countdown == 0) {
            entry.signal->flags &= uint16_t(~kSignalFiredByPlayer);
            continue;
        }
        --entry.countdown;
        s_fired[kept++] = entry;
    }
    s_firedCount = kept;
}

// Drops the entries without following their pointers, so it also works once the signals' unit data
// is gone.
void SIGNAL_ClearFired() {
    s_firedCount = 0;
}

int32_t SIGNAL_GetFiredCount() {
    return s_firedCount;
}
