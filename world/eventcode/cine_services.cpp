/*
 * Gives level code its calls for cinematics, movies, camera settings, time scale and the pause
 * bytes. Names and records handed in are mostly checked first, and a refused one ends the call
 * with a zero answer or nothing done. The frame queries share one clock, which prefers the
 * cinematic system's stream and falls back to the current playback. That clock remembers which
 * stream it measured last, and EVENT_GetCineFrame uses this to tell a finished cinematic from one
 * that has not started.
 */
#include "world/eventcode/cine_services.h"

#include <cmath>
#include <cstdio>

#include "audio/sound.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "camera/camera_marker.h"
#include "camera/camera_settings.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "cine/movie.h"
#include "cine/playback.h"
#include "core/loop/level_start.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "world/eventcode/checked_service.h"
#include "world/eventcode/service_arguments.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_motion.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr float kStandardProjection = 512.0f;
constexpr int32_t kStandardFov = 31;
constexpr float kFovToProjection = 0.032074928f * 512.0f;
constexpr float kTwoPi = 6.2831855f;

// The stream id GetCineFrame measured last.
int32_t s_lastMeasured = kCineFrameFinished;
// Set by EVENT_StopCineStreamNextFrame and cleared by the call that takes it, so several requests
// before one take count as one.
bool s_stopRequested;

// The frame clock: the cinematic system's stream while the cinematic waits
// or plays and its channel is ready, else the current playback. False when
// neither measures.
bool MeasureCine(bool pending, float* time, float* start) {
    if (pending) {
        const int32_t id = g_cineStreamState.streamId;
        if (SoundStreamRecord* record = EVENT_FindSoundStream(id)) {
            // Renewed before the readiness test, so polling a stream that is not ready yet also
            // keeps its count up.
            record->keepAlive = kSoundStreamKeepAlive;
            if (record->stream->IsActive() && EVENT_IsSoundStreamCineReady(id)) {
                s_lastMeasured = id;
                *time = record->stream->GetTime();
                *start = record->stream->GetStartTime();
                return true;
            }
        }
    }
    // Reached as well when the cinematic is pending but its stream cannot be measured. This path
    // leaves s_lastMeasured alone, so playback time never counts as having measured a stream.
    if (!CINE_IsCurrentPlaybackPlaying()) return false;
    *time = CINE_GetPlaybackTime();
    *start = CINE_GetPlaybackStart();
    return true;
}

// The name asked for: empty or null means the current cinematic; a text
// outside level code's memory is refused.
const char* CineName(const char* name, const char* service) {
    if (name && !EVENT_Text(name, service)) return nullptr;
    return name && name[0] ? name : g_cineStreamState.currentName;
}

void SetTimeScale(int32_t percent, int32_t frames, uint8_t sound) {
    GameTracker& t = g_gameTracker;
    t.timeScaleSound = sound;
    const float s = float(percent) * 0.01f;
    if (frames == 0) {
        // Setting the target along with the scale leaves no distance to ramp, and taking this
        // branch for zero frames keeps the division below from seeing a zero.
        t.timeScale = s;
        t.timeScaleTarget = s;
    } else {
        t.timeScaleTarget = s;
        // The rate is signed and per frame: going from 1.0 to 50 percent over 10 frames gives (0.5
        // - 1.0) / 10 = -0.05. The current scale itself is not changed here.
        t.timeScaleRate = (s - t.timeScale) / float(frames);
    }
}

// A turn as an angle in [0, 2pi).
float TurnsToAngle(float turns) {
    const float a = turns * kTwoPi;
    // Floor rounds downwards, so negative turns wrap correctly too: -0.25 turns is about -1.571,
    // floor gives -1, and adding a full turn yields about 4.712.
    return a - std::floor(a / kTwoPi) * kTwoPi;
}

// The index of a unit's signal used as a camera marker, or -1 when the
// record is not one of the unit's signals.
int32_t MarkerIndex(const StreamSignal* record, const StreamUnitData* data) {
    const StreamSignal* first = data->signals;
    if (!first) return -1;
    // Computed on integers because the record may point anywhere. For an address below the first
    // signal the subtraction wraps, which the order comparison in the next condition catches.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(first);
    if (reinterpret_cast<uintptr_t>(record) < reinterpret_cast<uintptr_t>(first) || offset % sizeof(StreamSignal))
        return -1;
    const uintptr_t index = offset / sizeof(StreamSignal);
    // An address just past the last signal divides evenly and gives an index equal to the count,
    // so the comparison has to be strict.
    return index < SIGNAL_Count(data) ? int32_t(index) : -1;
}

int32_t PushMarkerSettings(const StreamUnitData* data, const StreamSignal* record, int16_t key) {
    // One choice indexes both the settings id and its extra value, which keeps the two paired.
    const int32_t choice = SIGNAL_CameraSettingsIndex(data, record);
    return CAMERA_PushSettingsById(record->cameraSettingsIds[choice], key, int8_t(record->cameraSettingsMode),
                                   record->cameraSettingsExtra[choice]);
}

// Binds or releases the live instance of the intro, when it has segment
// matrices; the entity's two binding words are the cinematic system's.
int32_t ChangeBinding(void* entity, int32_t introId, int32_t value, void (*change)(void*, Instance*, int32_t),
                      const char* service) {
    // The entity is checked for the full binding size before the change function receives it. An
    // answer of 0 covers a refused entity, no live instance and an instance without matrices; 1
    // means the change function was called.
    if (!EVENT_IsReadable(entity, kCineEntityBindingSize, service)) return 0;
    Instance* instance = INSTANCE_FindByIntroId(introId);
    if (!instance || !instance->matrices) return 0;
    change(entity, instance, value);
    return 1;
}

}  // namespace

int32_t EVENT_StartBlockingCine(const char* name, int32_t value) {
    name = EVENT_Text(name, "EVENT_StartBlockingCine");
    return name ? QENCine_StartBlockingCine(name, value) : 0;
}

int32_t EVENT_StartAmbientCine(const char* name, int32_t value) {
    name = EVENT_Text(name, "EVENT_StartAmbientCine");
    return name ? QENCine_StartAmbientCine(name, value) : 0;
}

int32_t EVENT_QueueCineByName(const char* name) {
    name = EVENT_Text(name, "EVENT_QueueCineByName");
    return name ? CINE_PlayByName(name) : 0;
}

int32_t EVENT_StopCinematic() {
    // While the cinematic system is disabled, QENCine_StopAll is not called at all and the answer
    // is 0.
    return QENCine_IsEnabled() && QENCine_StopAll() ? 1 : 0;
}

void EVENT_DetachFromCine(const char* name, Instance* instance) {
    name = EVENT_Text(name, "EVENT_DetachFromCine");
    if (!name) return;
    // A null instance is passed on as null, while any other must pass the instance check or
    // nothing is unbound.
    if (instance && !(instance = EVENT_Instance(instance, "EVENT_DetachFromCine"))) return;
    QENCine_UnbindInstanceFromCine(name, instance);
}

int32_t EVENT_StartCine(const char* name) {
    name = EVENT_Text(name, "EVENT_StartCine");
    if (name) QENCine_StartCine(name);
    // The answer is 0 whether or not the name was accepted, so it says nothing about success.
    return 0;
}

bool EVENT_IsCinePending(const char* name) {
    name = EVENT_Text(name, "EVENT_IsCinePending");
    return name && QENCine_IsPending(name);
}

bool EVENT_IsCineActive() {
    return QENCine_IsCineActive();
}

void EVENT_SetCineStreamFlag(int32_t on) {
    EVENT_SetSoundStreamFlag(g_cineStreamState.streamId, on);
}

int32_t EVENT_GetCineFrame(const char* name) {
    name = CineName(name, "EVENT_GetCineFrame");
    if (!name) return kCineFrameNotStarted;
    const bool pending = QENCine_IsPending(name);
    float time, start;
    // The frame counts from the start time and drops the fraction: time 130.7 with start 100.0
    // gives 30.
    if (MeasureCine(pending, &time, &start)) return MATH_TruncateToInt32(time - start);
    // Finished is answered only for the current cinematic, once it is no longer pending and the
    // stream that finished last is the one measured last. EVENT_GetCineStartFrame goes through the
    // same clock, so its measurements count here too.
    if (!pending && UTIL_CompareNoCase(name, g_cineStreamState.currentName) == 0 &&
        s_lastMeasured == g_cineStreamState.lastFinishedStreamId)
        return kCineFrameFinished;
    return kCineFrameNotStarted;
}

int32_t EVENT_GetCineStartFrame(const char* name) {
    name = CineName(name, "EVENT_GetCineStartFrame");
    if (!name) return 0;
    float time, start;
    return MeasureCine(QENCine_IsPending(name), &time, &start) ? MATH_TruncateToInt32(start) : 0;
}

int32_t EVENT_CreateCineStream(const char* name, int32_t owner) {
    return EVENT_CreateStream(name, owner, SOUNDSTREAM_CINE);
}

bool EVENT_IsCineStreamActive(int32_t id) {
    return EVENT_IsSoundStreamActive(id);
}

bool EVENT_IsSoundStreamCineReady(int32_t id) {
    SoundStreamRecord* record = EVENT_FindSoundStream(id);
    // An id without a record falls back to the current playback, so true does not prove that the
    // stream exists.
    if (!record) return CINE_IsCurrentPlaybackPlaying();
    record->keepAlive = kSoundStreamKeepAlive;
    return record->stream->IsCineReady();
}

bool EVENT_IsCineStreamReady() {
    const int32_t id = g_cineStreamState.streamId;
    // Id 0 has to be ruled out here, because the call after it could otherwise answer from the
    // current playback instead of a stream.
    return id != 0 && EVENT_IsSoundStreamCineReady(id);
}

void EVENT_StopCineStreamNextFrame() {
    s_stopRequested = true;
}

bool EVENT_TakeCineStreamStopRequest() {
    const bool requested = s_stopRequested;
    s_stopRequested = false;
    return requested;
}

void EVENT_SetCinematicPosition(Instance* instance, int32_t unitId, int32_t introId, const CineOffsetRecord* offset) {
    instance = EVENT_Instance(instance, "EVENT_SetCinematicPosition");
    if (!instance) {
        HOST_DebugOutput("ERROR!!! Tried to set the position of a non-existent instance!\n");
        return;
    }
    if (!EVENT_IsReadable(offset, sizeof *offset, "EVENT_SetCinematicPosition")) return;
    const Intro* anchor = STREAM_FindIntro(unitId, introId);
    if (!anchor) {
        char text[96];
        snprintf(text, sizeof text, "ERROR!!! Can't find anchor (id=%d) in EVENT_SetCinematicPosition\n", introId);
        HOST_DebugOutput(text);
        return;
    }
    // The offset is added to the anchor's position axis by axis: an anchor x of 1000 with an
    // offset of 50 gives 1050. The rotation below comes from the offset alone, without the
    // anchor's.
    const Vector position(anchor->position.x + offset->x, anchor->position.y + offset->y,
                          anchor->position.z + offset->z);
    INSTANCE_SetPosition(instance, position);
    INSTANCE_SetUnit(instance, unitId);
    INSTANCE_SetRotation(instance, Vector(TurnsToAngle(offset->turnsX), TurnsToAngle(offset->turnsY),
                                          TurnsToAngle(offset->turnsZ), 0.0f));
}

int32_t EVENT_BindCineEntity(void* entity, int32_t introId, int32_t value) {
    return ChangeBinding(entity, introId, value, CINE_BindEntity, "EVENT_BindCineEntity");
}

int32_t EVENT_UnbindCineEntity(void* entity, int32_t introId, int32_t value) {
    return ChangeBinding(entity, introId, value, CINE_UnbindEntity, "EVENT_UnbindCineEntity");
}

void EVENT_ResetCineEntityBinding(void* entity) {
    if (EVENT_IsReadable(entity, kCineEntityBindingSize, "CINE_ResetEntityBinding")) CINE_ResetEntityBinding(entity);
}

void EVENT_PlayMovie(const char* name) {
    TRACE_NoteCall("EVENT_PlayMovie");
    name = EVENT_Text(name, "EVENT_PlayMovie");
    if (!name) return;
    // The game's sound comes back after the movie, unless it was paused
    // before: a level would otherwise stay silent for good.
    const bool wasPaused = SOUND_IsPaused();
    SOUND_PauseAll();
    // The name has been checked before this point, so no early return can separate the push from
    // its pop after the movie.
    PAD_PushState();
    MOVIE_Play(name);
    PAD_PopState();
    if (!wasPaused) SOUND_ResumeAll();
}

void EVENT_CenterCameraBehindTarget() {
    CAMERA_CenterBehindTarget(&g_camera);
}

void EVENT_SetCameraFov(int32_t value, int32_t frames) {
    // By the factor, 31 would come to about 509.1, so it is mapped to exactly 512, as is 0. Other
    // values scale: 62 gives about 1018.2.
    const float target = value == 0 || value == kStandardFov ? kStandardProjection : float(value) * kFovToProjection;
    g_camera.projectionTarget = target;
    // Zero frames applies the distance at once. Otherwise only a per-frame step is stored: from
    // 512 to 1018.2 over 10 frames it is about 50.6.
    if (frames == 0)
        CAMERA_SetProjectionDistance(&g_camera, target);
    else
        g_camera.projectionRate = (target - g_camera.projectionDistance) / float(frames);
}

void EVENT_ResetCameraSettings() {
    CAMERA_ResetSettingsStack();
}

int32_t EVENT_CameraSettingsByMarker(StreamSignal* record, StreamUnitData* data, int32_t operation, int32_t count) {
    // Operations outside 0 to 2 touch no record and answer the operation less 2, so 5 gives 3 and
    // -1 gives -3.
    if (operation < 0 || operation > 2) return operation - 2;
    // The marker's record is written below: it must be a signal of a loaded
    // unit, not of a record level code made up.
    if (!eventarg::LoadedUnit::Accept(data, "EVENT_CameraSettingsByMarker")) return 0;
    const int32_t index = MarkerIndex(record, data);
    if (index < 0) {
        EVENT_Warn("EVENT_CameraSettingsByMarker was handed %p, which is no camera marker of unit %d; refused",
                   static_cast<void*>(record), data->unitId);
        return 0;
    }
    // The signal's position in the unit's signals also indexes signalIds, so the index must have
    // been validated before this read.
    const int16_t key = data->signalIds[index];
    switch (operation) {
        case 0:
            return PushMarkerSettings(data, record, key);
        case 1:
            // The fourth settings id is the signal's unit-link key.
            STREAM_TriggerUnitLink(uint32_t(record->fireEffectId), data->unitId, -1.0f);
            return 0;
        default: {
            const int32_t choice = SIGNAL_CameraSettingsIndex(data, record);
            // The pop uses the choice made before the state below is rewritten; PushMarkerSettings
            // asks for the choice again afterwards, so keep this order.
            const bool found = CAMERA_PopSettingsById(record->cameraSettingsIds[choice], key);
            count = count < 1 ? 1 : count > 2 ? 2 : count;
            // The high four bits take the clamped count less one and the low four are kept: count
            // 5 becomes 2, turning a state of 0x03 into 0x13. This is written even when the pop
            // found nothing.
            record->cameraSettingsState = uint8_t((count - 1) << 4 | (record->cameraSettingsState & 0x0F));
            return found ? PushMarkerSettings(data, record, key) : 0;
        }
    }
}

void EVENT_SetTimeScale(int32_t percent, int32_t frames) {
    SetTimeScale(percent, frames, 0);
}

void EVENT_SetTimeScaleWithSound(int32_t percent, int32_t frames) {
    // Both variants write the sound byte, so the later call decides it, also for a ramp already
    // under way.
    SetTimeScale(percent, frames, 1);
}

void EVENT_SetPauseLock(uint8_t on) {
    g_noPauseByte = on;
}

void EVENT_SetFadeHeldFlag(int32_t on) {
    // Any nonzero value is stored as 1, whereas EVENT_SetPauseLock stores its byte unchanged.
    g_noPauseCompanion = on ? 1 : 0;
}
