/*
 * Queues cinematics by name, starts them on the shared player and steps that player once per
 * update, taking the time from a sound stream when one is running. A start request only adds a
 * record to the pending list; a later update births the intros its entities need, works out its
 * placement and hands it to the player. The list, the player and the registries live from
 * initialisation to shutdown, and loading a unit initialises them if needed. Unit loads add
 * cinematics, and unit dumps clear the uses of them before the data goes. The remaining functions
 * tie the camera, unit triggers, the stream and event effects to the game.
 */
#include "cine/cinematics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/effects/instance_sounds.h"
#include "audio/playing_sounds.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "cine/cine_channel.h"
#include "cine/cine_data.h"
#include "cine/cine_events.h"
#include "cine/cine_player.h"
#include "cine/playback.h"
#include "core/game_variables.h"
#include "core/memory/heap.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "fx/cine_fx_calls.h"
#include "fx/effect_primitives.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/force_feedback.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/cine_services.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"

CineSettings g_cineSettings = {1, 0, 1};
CineStreamState g_cineStreamState;

namespace {

struct PendingCine {
    CineData* cine;
    uint8_t blocking;
    uint8_t loop;
    void* reserved;
};

bool s_initialised;
// Exists between QENCine_Init and QENCine_Shutdown. Its records point at cinematic data they do
// not own, so QENCine_OnUnitDumped drops a unit's records before removing that data.
std::vector<PendingCine>* s_pending;
// While set, StartReady starts nothing. QENCine_Update does not poll the trigger, so the queue
// stays held until QENCine_PollTrigger or QENCine_IsTriggerDone sees it finish.
bool s_triggerPending;
int32_t s_triggerUnit;
int32_t s_triggerNumber;
// Remembers that CINE_EnterCameraMode set the mode, so that CINE_LeaveCameraMode pops one only
// when there is one of ours to pop.
bool s_cameraTaken;
bool s_skipFade;
int32_t s_skipFadeCompanion;
char s_debugText[128];

constexpr int32_t kCameraModeStream = 11;
constexpr int32_t kCameraModeCine = 12;
constexpr uint32_t kTrackerFixedStep = 4;
constexpr float kFrameSeconds = 0.033333335f;
constexpr float kProjectionPerFov = 0.03207493f * 512.0f;
constexpr int32_t kZoomOverlay = 5001;
constexpr int32_t kZoomVariable = 119;
constexpr int32_t kStreamNameChars = 51;

bool Enabled() {
    return g_cineSettings.enabled != 0;
}

CinePlayer* Player() {
    return CINE_GetPlayer();
}

MultiplexStream* CineStream() {
    const int32_t id = g_cineStreamState.streamId;
    return id ? EVENT_GetSoundStreamObject(id) : nullptr;
}

// Births the intros the cinematic's entities name that have no live
// instance; false when one cannot be born.
bool BirthIntros(const CineData* cine) {
    for (const CineTrack* t : cine->tracks) {
        if (!t || t->kind != CINETRACK_ENTITY || t->bindKey <= 0) continue;
        // Skipping live instances makes the call repeatable: after a failure part way, the intros
        // already born stay and the next try carries on with the rest.
        if (INSTANCE_FindByIntroId(t->bindKey)) continue;
        int32_t unitId = cine->unitId;
        Intro* intro = STREAM_FindIntroInLoadedUnits(t->bindKey, &unitId);
        if (!intro || !INSTANCE_BirthFromIntro(intro, cine->unitId, 1)) return false;
    }
    return true;
}

// The unit's cinematic block list: a count and its block addresses.
bool BlockList(const StreamUnitData* data, uint32_t* count, Ptr32<uint8_t>** blocks) {
    // On false the outputs are left unset, so the caller must return before using them.
    const UnitRenderSettings* s = data ? data->settings.Get() : nullptr;
    if (!s || !s->cineBlockCount || !s->cineBlocks) return false;
    *count = s->cineBlockCount;
    *blocks = s->cineBlocks.Get();
    return true;
}

// Null when no unit slot with a file holds this data; QENCine_OnUnitLoaded turns that into a size
// of 0 and a fatal error.
const SectionFile* FileOf(const StreamUnitData* data) {
    for (const StreamUnit& slot : g_streamUnits)
        if (slot.data == data && slot.file) return slot.file;
    return nullptr;
}

void StartReady() {
    CinePlayer* player = Player();
    if (!s_pending || !player) return;
    // No increment in the header: a started record is erased and its successor slides into index
    // i, while a record that must wait steps past itself and is tried again at the next update.
    for (size_t i = 0; i < s_pending->size();) {
        PendingCine& p = (*s_pending)[i];
        // The trigger test comes first, so no intros are born here while a trigger is running.
        if (s_triggerPending || !BirthIntros(p.cine)) {
            ++i;
            continue;
        }
        // The placement is a pure translation, the cinematic's own position less the unit's world
        // offset: 500 with an offset of 200 gives 300. If the unit is not found or has no data, it
        // stays the identity.
        Matrix placement = MATH_IdentityMatrix;
        if (const StreamUnit* slot = STREAM_FindUnit(p.cine->unitId); slot && slot->data) {
            const Vector& t = p.cine->transform.Row(3);
            const Vector origin = slot->data->worldOffset;
            placement.SetTranslation(Vector(t.x - origin.x, t.y - origin.y, t.z - origin.z, 1));
            placement.m[3][3] = 1.0f;
        }
        // p refers into the vector and would name another record, or none, after the erase, so the
        // start calls work from a copy.
        const PendingCine record = p;
        s_pending->erase(s_pending->begin() + long(i));
        if (record.blocking) {
            snprintf(g_cineStreamState.currentName, sizeof g_cineStreamState.currentName, "%s", record.cine->name);
            player->StartBlocking(record.cine, record.loop != 0, &placement, 1, 0);
        } else {
            player->StartAmbient(record.cine, record.loop != 0, &placement);
        }
    }
}

bool Queue(const char* name, int32_t loop, bool blocking) {
    CineData* cine = CINE_FindCineData(name);
    if (!cine) {
        // An unknown name is fatal for a blocking request, while an ambient one just returns
        // false.
        if (blocking) PC_FatalError("QENCine_StartBlockingCine: Can't find %s\n", name);
        return false;
    }
    // A cinematic waits in the queue at most once. A second request is refused even if it asks for
    // a different loop or blocking setting, and the first record stands.
    for (const PendingCine& p : *s_pending)
        if (p.cine == cine) return false;
    // The result can be ignored, because StartReady repeats the births and holds the record until
    // they succeed.
    BirthIntros(cine);
    s_pending->push_back({cine, uint8_t(blocking ? 1 : 0), uint8_t(loop ? 1 : 0), nullptr});
    return true;
}

}  // namespace

// --- Lifetime -----------------------------------------------------------------------------

void QENCine_Init() {
    // QENCine_OnUnitLoaded calls this for each unit, so repeated calls must do nothing.
    if (s_initialised) return;
    TRACE_NoteCall("QENCine_Init");
    s_initialised = true;
    CINE_CreatePlayer();
    CINE_CreateEventRegistry();
    CINE_RegisterEventTypes();
    CINE_RegisterCineEntityTypes();
    s_pending = new std::vector<PendingCine>;
    s_pending->reserve(4);
    // Channel subtitles show in the game's language, as the movies' do.
    const int32_t language = LOCALS_GetLanguage();
    CINE_SetSubtitleLanguages(language == kLocalsNoLanguage ? -1 : language, -1);
    // The camera code reaches cinematics through these two hooks. The streamed one leaves the
    // camera as it is when there is no current source.
    g_cameraCineStep = CINE_CameraFromCine;
    g_cameraStreamedCineStep = [](Camera* camera) {
        if (CineSource* source = CINE_GetCurrentSource()) source->ApplyToCamera(camera);
    };
}

void QENCine_Shutdown() {
    TRACE_NoteCall("QENCine_Shutdown");
    // These three are reset even when nothing was initialised; the rest of the teardown needs a
    // finished QENCine_Init.
    s_triggerPending = false;
    s_skipFade = false;
    s_skipFadeCompanion = 0;
    if (!s_initialised) return;
    // The player goes before the cinematic data, since its instances hold pointers to that data.
    CINE_DestroyPlayer();
    CINE_DestroyEntityRegistry();
    CINE_ReleaseAllCineData();
    CINE_DestroyEventRegistry();
    delete s_pending;
    s_pending = nullptr;
    s_cameraTaken = false;
    s_initialised = false;
}

void QENCine_OnUnitLoaded(StreamUnitData* data) {
    QENCine_Init();
    uint32_t count;
    Ptr32<uint8_t>* blocks;
    if (!BlockList(data, &count, &blocks)) return;
    const SectionFile* file = FileOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* block = blocks[i];
        if (!block) continue;
        // A block is read no further than the end of the data that holds it.
        const uint32_t bytes = file ? SECTION_BytesFrom(block, file) : 0;
        // A size of 0 covers both a block outside the file and data for which no file was found.
        if (!bytes) PC_FatalError("Unit %d: cinematic block %u lies outside its data", data->unitId, i);
        // The unit id recorded here is how QENCine_OnUnitDumped and QENCine_RelocateUnit find the
        // cinematics belonging to a unit.
        if (CineData* cine = CINE_CreateCineData(block, bytes, false)) cine->unitId = data->unitId;
    }
}

void QENCine_OnUnitDumped(StreamUnitData* data) {
    if (!s_initialised || !data) return;
    const int32_t unitId = data->unitId;
    // Order matters from here on: playback, the player's instances and the pending records hold on
    // to the unit's cinematics, so they are cleared before the data is removed at the end.
    CINE_StopPlaybackOfUnit(unitId);
    CinePlayer* player = Player();
    if (player) {
        if (player->current && player->current->cine->unitId == unitId) player->Finish();
        // The matches are gathered first because RemoveAmbient can change the lists being walked.
        std::vector<CineData*> ambient;
        for (CineInstance* i : player->ambientList)
            if (i->cine->unitId == unitId) ambient.push_back(i->cine);
        for (CineInstance* i : player->startList)
            if (i->cine->unitId == unitId) ambient.push_back(i->cine);
        for (CineData* c : ambient) player->RemoveAmbient(c);
    }
    if (s_pending)
        s_pending->erase(std::remove_if(s_pending->begin(), s_pending->end(),
                                        [unitId](const PendingCine& p) { return p.cine->unitId == unitId; }),
                         s_pending->end());
    // Every cinematic of the unit goes, by its block's name.
    std::vector<CineData*> gone;
    // Collected before removal for the same reason: CINE_RemoveCineData can change the list under
    // the loop.
    for (CineData* c : CINE_GetCineList())
        if (c->unitId == unitId) gone.push_back(c);
    for (CineData* c : gone) CINE_RemoveCineData(c);
}

void QENCine_RelocateUnit(StreamUnitData* data, const Vector& offset) {
    // Both the stored transforms and the placements of playing instances move, so a cinematic
    // already running shifts with its unit. Pending records need nothing here, as their placement
    // is worked out from the transform at the start.
    if (!s_initialised || !data) return;
    auto move = [&](Matrix& m) { m.SetTranslation(Vector(m.m[3][0] + offset.x, m.m[3][1] + offset.y, m.m[3][2] + offset.z, m.m[3][3])); };
    for (CineData* c : CINE_GetCineList())
        if (c->unitId == data->unitId) move(c->transform);
    if (CinePlayer* player = Player())
        player->ForEachInstance([&](CineInstance* i) {
            if (i->cine->unitId == data->unitId) move(i->placement);
        });
}

// --- Requests -------------------------------------------------------------------------------

bool QENCine_StartBlockingCine(const char* name, int32_t loop) {
    TRACE_NoteCallf("QENCine_StartBlockingCine %s %d", name, loop);
    if (!Enabled() || !s_pending || !Player()) return false;
    // The current cinematic is stopped before the new request is checked, so it ends even when
    // Queue then refuses.
    if (Player()->current) QENCine_StopAll();
    // True means queued, not playing; the player receives the cinematic from StartReady in a later
    // update.
    return Queue(name, loop, true);
}

bool QENCine_StartAmbientCine(const char* name, int32_t loop) {
    TRACE_NoteCallf("QENCine_StartAmbientCine %s %d", name, loop);
    if (!Enabled() || !s_pending || !Player()) return false;
    return Queue(name, loop, false);
}

// Tracks are searched in order, so a hit in an earlier track wins over an earlier time in a later
// one: with keys at 8 in the first track and 3 in the second, t = 0 gives 8. A key exactly at t
// counts. keyTime is written only on a hit.
CineEvent* QENCine_FindCine(const CineData* cine, float t, float* keyTime) {
    if (!cine) return nullptr;
    std::vector<CineTrack::EventKeyRef> keys;
    for (const CineTrack* track : cine->tracks) {
        if (!track) continue;
        track->CollectEvents(&keys);
        for (const CineTrack::EventKeyRef& k : keys) {
            if (k.time < t) continue;
            for (CineEvent* e : *k.events) {
                if (e && UTIL_CompareNoCase(e->TypeName(), "Cinematic") == 0) {
                    if (keyTime) *keyTime = k.time;
                    return e;
                }
            }
        }
    }
    return nullptr;
}

bool QENCine_HasStream(const char* name) {
    // An unknown name needs no check of its own, since QENCine_FindCine returns null for a null
    // cinematic.
    return QENCine_FindCine(CINE_FindCineData(name), 0.0f, nullptr) != nullptr;
}

void QENCine_StartCine(const char* name) {
    if (!Enabled() || !CINE_HasCineList()) return;
    // An active stream is left running and the new request is dropped.
    if (MultiplexStream* stream = CineStream(); stream && stream->IsActive()) return;
    float keyTime = 0.0f;
    CineEvent* e = QENCine_FindCine(CINE_FindCineData(name), 0.0f, &keyTime);
    const CineCinematicFields* f = e ? CINE_CinematicEventFields(e) : nullptr;
    if (!f || f->image != 0) return;
    // The event's placeAtEnd flag is the inverse of the restoreObjects argument, hence the
    // comparison with 0.
    QENCine_StartStream(f->streamName, int32_t(f->unitId), f->takeCamera != 0, f->placeAtEnd == 0,
                        int32_t(f->endTrigger), keyTime);
}

void QENCine_StartStream(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                         float keyTime) {
    if (!STREAM_FindUnit(unitId)) return;
    // The stream layer takes names from level code's memory, as level code
    // hands them.
    static char* cut = static_cast<char*>(MEM_GetLevelCodeHeap()->Allocate(kStreamNameChars + 1, 0));
    // The buffer is allocated on the first call to get this far and then reused, so the next
    // stream overwrites the name. If that allocation failed, later calls stop here too.
    if (!cut) return;
    // Only the first 51 characters survive; a name of 60 loses its last 9. The buffer has one byte
    // more for the terminator.
    if (strlen(name) > size_t(kStreamNameChars)) {
        char line[128];
        snprintf(line, sizeof line, "Cinematic stream name %.51s... longer than 51 characters is cut\n", name);
        HOST_DebugOutput(line);
    }
    snprintf(cut, kStreamNameChars + 1, "%s", name);
    const int32_t id = EVENT_CreateCineStream(cut, unitId);
    // A failed creation leaves the recorded stream state as it was.
    if (!id) return;
    g_cineStreamState.streamId = id;
    // Kept after QENCine_ReleaseStream, which zeroes streamId alone of the two.
    g_cineStreamState.lastStreamId = id;
    if (MultiplexStream* stream = EVENT_GetSoundStreamObject(id))
        stream->SetCineParameters(takeCamera ? 1 : 0, restoreObjects ? 1 : 0, endTrigger);
    snprintf(g_cineStreamState.streamName, sizeof g_cineStreamState.streamName, "%s", cut);
    g_cineStreamState.streamLength = EVENT_GetSoundStreamLength(id);
    g_cineStreamState.streamStartTime = keyTime;
}

// Despite the name this also holds once the player has taken the cinematic over, for as long as
// that instance is active.
bool QENCine_IsPending(const char* name) {
    const CineData* cine = CINE_FindCineData(name);
    if (!cine) return false;
    if (s_pending)
        for (const PendingCine& p : *s_pending)
            if (p.cine == cine) return true;
    const CinePlayer* player = Player();
    const CineInstance* i = player ? player->FindInstance(cine) : nullptr;
    return i && i->active;
}

bool QENCine_IsCineActive() {
    if (QENCine_IsStreamSoundPlaying() || CINE_IsCurrentPlaybackPlaying()) return true;
    // A queued blocking cinematic already counts as active, so there is no gap between the request
    // and the start. Queued ambient ones do not count.
    if (s_pending)
        for (const PendingCine& p : *s_pending)
            if (p.blocking) return true;
    const CinePlayer* player = Player();
    return player && player->current && player->current->active;
}

bool QENCine_IsStreamPlaying() {
    return EVENT_IsSoundStreamCineReady(g_cineStreamState.streamId);
}

bool QENCine_IsStreamSoundPlaying() {
    const MultiplexStream* stream = CineStream();
    return stream && stream->state == MULSTATE_PLAYING;
}

bool QENCine_IsCineSoundPlaying() {
    return QENCine_IsStreamSoundPlaying();
}

bool QENCine_IsNamedStreamActive(const char* name) {
    const MultiplexStream* stream = CineStream();
    // The comparison stops at 51 characters because stored names are cut there, so a longer name
    // still matches its own cut form.
    return stream && stream->IsActive() && UTIL_CompareNoCaseN(g_cineStreamState.streamName, name, kStreamNameChars) == 0;
}

void QENCine_PlayStream() {
    EVENT_PlaySoundStream(g_cineStreamState.streamId);
    // QENCine_Update steps by the difference from this value, so a new stream must not be measured
    // against the time of the previous one.
    g_cineStreamState.lastStreamTime = 0.0f;
}

void QENCine_ReleaseStream() {
    TRACE_NoteCall("QENCine_ReleaseStream");
    // The id is copied and the state cleared before the stream is destroyed, so a
    // QENCine_ForgetStream call made during the destruction would find nothing left to clear.
    const int32_t id = g_cineStreamState.streamId;
    g_cineStreamState.streamId = 0;
    g_cineStreamState.lastStreamTime = 0.0f;
    g_cineStreamState.streamDrivesTime = false;
    if (id) EVENT_DestroySoundStream(id);
}

void QENCine_ForgetStream(int32_t id) {
    // The id is compared so that the end of an older stream cannot clear a newer one.
    if (g_cineStreamState.streamId == id) g_cineStreamState.streamId = 0;
}

bool QENCine_StopCurrent() {
    CinePlayer* player = Player();
    if (!player) return false;
    // Returns true whenever a player exists, even if nothing was playing.
    player->Finish();
    QENCine_ReleaseStream();
    return true;
}

bool QENCine_StopCine(const char* name) {
    CineData* cine = CINE_FindCineData(name);
    CinePlayer* player = Player();
    // This looks at playing instances; a start still in the pending list is not cancelled here.
    return cine && player && player->StopCine(cine);
}

bool QENCine_StopAll() {
    CinePlayer* player = Player();
    if (!player) return false;
    // Neither the pending list nor the sound stream is touched directly here, unlike
    // QENCine_StopCurrent, which releases the stream.
    player->StopAll();
    CINE_StopCurrentPlayback();
    return true;
}

const char* QENCine_GetCurrentName() {
    const CinePlayer* player = Player();
    // The string belongs to the cinematic's data, so the caller must copy it if it is to outlast
    // the unit.
    return player && player->current ? player->current->cine->name : nullptr;
}

// A null name searches every playing instance; an unknown one returns 0. The result counts the
// bindings examined, not those dropped, so a positive number does not mean the instance was bound.
int32_t QENCine_UnbindInstanceFromCine(const char* name, Instance* instance) {
    const CineData* cine = name ? CINE_FindCineData(name) : nullptr;
    CinePlayer* player = Player();
    if (!player || (name && !cine)) return 0;
    int32_t searched = 0;
    player->ForEachInstance([&](CineInstance* i) {
        if (cine && i->cine != cine) return;
        for (CineBinding* b : i->entities) {
            ++searched;
            if (b->gameEntity && b->gameEntity->Live() == instance) b->gameEntity->Drop();
        }
    });
    return searched;
}

void QENCine_UnbindInstance(Instance* instance) {
    QENCine_UnbindInstanceFromCine(nullptr, instance);
}

// --- The frame ------------------------------------------------------------------------------

void QENCine_Update(GameTracker* tracker) {
    TRACE_NoteCall("QENCine_Update");
    if (!Enabled() || g_cineSettings.paused) return;
    // Starting comes before Advance, so a cinematic handed over now is stepped in this same
    // update.
    StartReady();
    CinePlayer* player = Player();
    if (!player) return;
    const float s = g_cineStreamState.streamId ? EVENT_GetSoundStreamTime(g_cineStreamState.streamId) : 0.0f;
    float dt;
    // A stream time of exactly 0 counts as not running yet. The cinematic then holds still if the
    // stream is to drive the time, and otherwise follows the game: a timeMult of 1 gives 1/30
    // second.
    if (s == 0.0f) {
        dt = g_cineStreamState.streamDrivesTime ? 0.0f : tracker->timeMult * kFrameSeconds;
    } else {
        // Stepping by the stream's own progress keeps pictures and sound together: 2.50 after 2.45
        // gives 0.05.
        dt = s - g_cineStreamState.lastStreamTime;
        g_cineStreamState.lastStreamTime = s;
    }
    // The fixed step overrides both clocks, though lastStreamTime has already been brought up to
    // date.
    if (tracker->gameFlags & kTrackerFixedStep) dt = kFrameSeconds;
    player->Advance(dt);
    // Dividing by the time scale gives the ramps a second step free of slow motion: timeMult 0.5
    // at scale 0.5 is again 1/30. A scale of 0 or less is replaced by 1 to avoid the division. The
    // current instance is read after Advance, which may have changed it.
    const float scale = tracker->timeScale > 0.0f ? tracker->timeScale : 1.0f;
    CINE_StepEventRamps(player->current, dt, tracker->timeMult / scale * (1.0f / 30.0f));
    player->ForEachInstance([dt](CineInstance* i) {
        for (CineBinding* b : i->entities)
            if (b->gameEntity && b->gameEntity->motionRate) b->gameEntity->motionTimer += dt;
    });
}

void QENCine_StartTrigger(int32_t unitId, const char* name) {
    TRACE_NoteCallf("QENCine_StartTrigger %d %s", unitId, name);
    if (unitId <= 0) return;
    const CineData* cine = CINE_FindCineData(name);
    if (!cine || cine->triggerNumber <= 0) return;
    const StreamUnit* slot = STREAM_FindUnit(unitId);
    // The unit must be loaded and have a trigger function before the pending flag is set, since
    // that flag holds back the queue.
    if (!slot || slot->state != UNITSTATE_LOADED || !slot->callTrigger) return;
    s_triggerUnit = unitId;
    s_triggerNumber = cine->triggerNumber;
    EVENT_CallUnitTrigger(unitId, s_triggerNumber);
    s_triggerPending = true;
}

// Returns true once, on the call that sees the trigger end; later calls return false until another
// trigger has been started.
bool QENCine_PollTrigger() {
    if (s_triggerPending && !EVENT_IsUnitTriggerActive(s_triggerUnit, s_triggerNumber)) {
        s_triggerPending = false;
        return true;
    }
    return false;
}

bool QENCine_IsTriggerDone() {
    // Polling here uses up the one true result of QENCine_PollTrigger. The answer stays true
    // afterwards, and is also true if no trigger was ever started.
    QENCine_PollTrigger();
    return !s_triggerPending;
}

bool QENCine_IsEnabled() {
    return Enabled();
}

bool QENCine_IsPaused() {
    return g_cineSettings.paused != 0;
}

void QENCine_SetStreamDrivesTime(bool on) {
    g_cineStreamState.streamDrivesTime = on;
}

bool QENCine_StreamDrivesTime() {
    return g_cineStreamState.streamDrivesTime;
}

void QENCine_DrawDebugLine(const char* name, float time) {
    if (!(time > 2.0f && time < 4.0f)) return;
    if (g_cineStreamState.streamId)
        snprintf(s_debugText, sizeof s_debugText, "Cine %s\nMaya %s", name, g_cineStreamState.streamName);
    else
        snprintf(s_debugText, sizeof s_debugText, "Cine %s", name);
}

// --- Camera mode 12 ------------------------------------------------------------------------

void CINE_ZoomReadout(float distance, float range) {
    if (!UI_IsOverlayOpen(kZoomOverlay)) return;
    // A range of 150 gives a top of about 2463, so a distance of 512 reads 0, about 1488 reads 50
    // and the top reads 100. The range must exceed about 31.2, or the top would not lie above the
    // lower clamp bound of 512.
    const float top = range * kProjectionPerFov;
    const float d = std::clamp(distance, 512.0f, top);
    GAMEVAR_Set(kZoomVariable, (d - 512.0f) * 100.0f / (top - 512.0f), true);
}

void CINE_CameraFromCine(Camera* camera) {
    CinePlayer* player = Player();
    if (!Enabled() || !player) return;
    const CineCamera& c = player->camera;
    camera->position = c.position;
    const bool hold = player->current && player->current->cameraHold;
    // During a hold only the y rotation follows the cinematic; x and z stay as the camera had
    // them. Otherwise the three angles are copied and the camera keeps its own w.
    if (hold) camera->rotation.y = c.rotation.y;
    else camera->rotation = Vector(c.rotation.x, c.rotation.y, c.rotation.z, camera->rotation.w);
    // A field of view of 0 or less, or not finite, keeps the projection.
    if (!(c.fov > 0.0f) || !std::isfinite(c.fov)) return;
    // std::tan takes radians, so the angle must be in radians here. An angle of 1 gives a tangent
    // of about 0.546 and a distance of about 526; a wider angle gives a shorter distance.
    const float tangent = std::tan(c.fov * 0.5f);
    // An angle between pi and two pi has a negative half-angle tangent, which would give a
    // negative distance, so the old projection stays.
    if (!(tangent > 0.0f) || !std::isfinite(tangent)) return;
    const float d = (17.5f / tangent) * kProjectionPerFov;
    CAMERA_SetProjectionDistance(camera, d);
    CINE_ZoomReadout(d, 150.0f);
}

void CINE_EnterCameraMode() {
    // Does nothing while the streamed camera mode is on, and s_cameraTaken then stays clear, so
    // the matching leave pops nothing.
    if (s_cameraTaken || g_camera.mode == kCameraModeStream) return;
    CAMERA_SetMode(&g_camera, kCameraModeCine);
    s_cameraTaken = true;
    HOST_DebugOutput("Cinematic camera: mode 12\n");
}

void CINE_LeaveCameraMode() {
    if (!s_cameraTaken) return;
    CAMERA_PopMode(&g_camera);
    s_cameraTaken = false;
}

// --- Helpers of the events -------------------------------------------------------------------

void CINE_SetIntroHidden(int32_t introId, bool hidden) {
    Instance* i = INSTANCE_FindByIntroId(introId);
    // Without a live instance the request is dropped and not remembered for a later birth.
    if (!i) return;
    if (hidden) i->flags |= INSTANCE_FLAG_HIDDEN;
    else i->flags &= ~INSTANCE_FLAG_HIDDEN;
}

// The rate is stored as the float's bit pattern, 0x3F800000, not as the integer 1, so it must be
// read back as a float.
void CINE_PlayInstanceAnim(Instance* instance, int32_t mode, int32_t anim, int32_t blend, int32_t startFrame) {
    // The instance plays the row of its own list; the rate 1.0 rides in the
    // request's user word.
    auto* request = static_cast<AnimRequestRecord*>(MSG_Alloc(sizeof(AnimRequestRecord)));
    *request = AnimRequestRecord{instance, instance, anim, startFrame, blend, std::bit_cast<uint32_t>(1.0f), mode};
    MSG_Post<kMsgAnimRequest>(instance, request);
}

void CINE_InstanceSound(Instance* instance, int32_t start, int32_t entry) {
    if (!instance || !instance->soundData) return;
    // Values of start other than 0 and 1 do nothing.
    if (start == 1) SOUND_StartInstanceSound(instance->soundData, entry);
    else if (start == 0) SOUND_StopInstanceSound(instance->soundData, entry);
}

void CINE_PlaySound2D(int32_t soundId) {
    SOUND_Play(soundId);
}

void CINE_CallUnitTrigger(int32_t unitId, int32_t trigger) {
    // Unlike QENCine_StartTrigger, this does not set the pending flag, so a trigger called by an
    // event does not hold back queued cinematics.
    if (g_cineSettings.scriptMessages && unitId > 0 && trigger > 0) EVENT_CallUnitTrigger(unitId, trigger);
}

void CINE_CameraShake(int32_t frames, int32_t intensity, bool rumble) {
    if (rumble) CAMERA_ShakeWithRumble(&g_camera, frames, intensity);
    else CAMERA_StartShake(&g_camera, frames, intensity);
}

void CINE_CameraShakeEnvelope(int32_t fadeIn, int32_t hold, int32_t fadeOut, int32_t intensity, bool rumble) {
    CAMERA_StartShakeFaded(fadeIn, hold, fadeOut, intensity);
    if (!rumble) return;
    // Read after the shake has started, because the motor strength comes from the camera's own
    // shake state. An intensity of 256 gives 128, and from 510 upwards the motor stays at its
    // limit of 255. The duration passed is at least 0x4000.
    const float strength = g_camera.shakeIntensity / 4096.0f;
    PADSHOCK_SetDirectMotor2(int32_t(std::min(255.0f, strength * 2048.0f)), std::max<int32_t>(0x4000, g_camera.shakeTime));
}

void CINE_StopCameraShake() {
    g_camera.shakeTime = 0;
    g_camera.shakeElapsed = 0;
    g_camera.shakeIntensity = 0.0f;
}

void CINE_UpdateAnimRateFromMotion(Instance* instance, const Vector& moved) {
    TRACE_NoteCallf("CINE_UpdateAnimRateFromMotion %p %g", static_cast<void*>(instance),
                    double(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z)));
}

void EVENT_SetSkipFadeFlag(bool on) {
    s_skipFade = on;
}

bool EVENT_GetSkipFadeFlag() {
    return s_skipFade;
}

void CINE_EndOwnedEffects() {
    // Cinematic effects are found in two ways, by segment and by mark, so both calls are needed.
    FX_KillInstanceEffects(nullptr, kFxCineOwnedSegment);
    FX_EndMarkedEffects(kFxCineOwnedMark);
}
