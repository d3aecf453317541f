/*
 * Plays cinematics on a timeline, with one blocking instance in current and any number of ambient
 * ones. Starting a cinematic only queues it: Advance sets it going at the end of its step, and
 * from then on adds dt to its time. Each change of time goes through Seek, which fires the event
 * keys passed over and then evaluates the entity tracks into the bound game entities and the
 * camera. Finish ends the blocking cinematic, and RemoveAmbient ends an ambient one. Instances
 * hold a reference on their CineData and own one binding per track.
 */
#include "cine/cine_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cine/cine_data.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/trace/call_record.h"
#include "world/instance/instance.h"

namespace {

// Null until CINE_CreatePlayer and again after CINE_DestroyPlayer.
CinePlayer* s_player;

constexpr float kNearZero = 0.0001f;
constexpr float kMotionInterval = 0.25f;

// The placement's rotation and translation applied to a point, and its
// rotation to a direction.
Vector Place(const Matrix& m, const Vector& p) {
    Vector out;
    m.MulPoint(&out, p);
    out.w = 1.0f;
    return out;
}

Vector PlaceDirection(const Matrix& m, const Vector& v) {
    Vector out;
    m.MulDirection(&out, v);
    out.w = 0.0f;
    return out;
}

// Gives position and slope after the instance's placement, so both are ready for use in the world.
// When the keys yield no value it returns false and leaves p and v unwritten.
bool PositionAt(const CineInstance* instance, const CineTrack* track, float t, Vector* p, Vector* v) {
    Vector value, slope;
    if (!CINE_EvaluateVectorKeys(track->positionKeys, t, &value, &slope)) return false;
    *p = Place(instance->placement, value);
    *v = PlaceDirection(instance->placement, slope);
    return true;
}

}  // namespace

// Yaw is measured from +y and pitch from the horizontal plane. The direction (1, 0, 1) has h = 1,
// which gives pitch pi/4 and yaw -pi/2.
Vector CINE_FacingRotation(const Vector& d, float roll) {
    const float h = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero or straight vertical direction has no yaw, so the result is all zeros and roll is
    // dropped too. The negated test also catches NaN.
    if (!(h > 0.0f)) return Vector(0, 0, 0, 0);
    return Vector(std::atan2(d.z, h), roll, -std::atan2(d.x, d.y), 0);
}

// --- Bindings and instances --------------------------------------------------------------

bool CineBinding::IsEntity() const {
    return track && track->kind == CINETRACK_ENTITY;
}

// May be called again on a bound entity: the existing object is kept and bound anew to the track's
// key. Bindings of other track kinds keep a null gameEntity.
void CineBinding::BindGameEntity() {
    if (!IsEntity()) return;
    if (!gameEntity) {
        CineEntity* e = CINE_CreateEntity("GameCineEntity");
        gameEntity = static_cast<GameCineEntity*>(e);
    }
    if (!gameEntity) return;
    gameEntity->Bind(track->bindKey);
    gameEntity->motionTimer = 0.0f;
}

void CineBinding::Unbind() {
    delete gameEntity;
    gameEntity = nullptr;
    memset(cached, 0, sizeof cached);
}

CineInstance::~CineInstance() {
    for (CineBinding* b : entities) {
        b->Unbind();
        delete b;
    }
    if (cine) {
        // The instance leaves the data's list before its reference is given up, since the data
        // must not be touched after Release.
        auto& list = cine->instances;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        cine->Release();
    }
}

void CineInstance::ClearSpare() {
    lookVector = Vector(0, 0, 0, 0);
    cameraHold = false;
    focusPending = false;
}

void CineInstance::BindAll() {
    for (CineBinding* b : entities) b->BindGameEntity();
}

void CineInstance::UnbindAll() {
    for (CineBinding* b : entities) b->Unbind();
}

CineTrack* CineInstance::RampTrack() const {
    if (!cine || cine->tracks.size() < 3) return nullptr;
    CineTrack* t = cine->tracks[2];
    return t && t->IsEventTrack() ? t : nullptr;
}

// The instance lasts as long as its longest track: tracks ending at 2.0 and 3.5 give 3.5, and no
// tracks give 0. The caller owns the result.
CineInstance* CINE_CreateInstance(CineData* cine) {
    auto* instance = new CineInstance;
    instance->placement = cine->transform;
    float end = 0.0f;
    for (const CineTrack* t : cine->tracks)
        if (t) end = std::max(end, t->EndTime());
    cine->length = end;
    instance->endTime = end;
    instance->cine = cine;
    cine->AddRef();
    cine->instances.push_back(instance);
    // A null track gets a binding as well, so entities[i] always belongs to tracks[i]. Target and
    // camera indices rely on this.
    for (CineTrack* t : cine->tracks) {
        auto* b = new CineBinding;
        b->track = t;
        instance->entities.push_back(b);
    }
    return instance;
}

// --- Evaluation ----------------------------------------------------------------------------

void CINE_EvaluateEntities(CinePlayer* player, CineInstance* instance, float t) {
    const std::vector<CineTrack*>& tracks = instance->cine->tracks;
    for (size_t i = 0; i < instance->entities.size(); ++i) {
        CineBinding* b = instance->entities[i];
        if (!b->IsEntity() || b->track->positionKeys.empty()) continue;
        const CineTrack* track = b->track;
        Vector p, v;
        PositionAt(instance, track, t, &p, &v);
        float roll = 0.0f, rollSlope;
        CINE_EvaluateScalarKeys(track->scalarKeys, t, &roll, &rollSlope);
        Vector s(1, 1, 1, 0), sSlope;
        if (CINE_EvaluateVectorKeys(track->scaleKeys, t, &s, &sSlope)) s.w = 0.0f;

        bool hasTarget = false;
        Vector rotation;
        const int32_t target = track->targetTrack;
        // The target must be another entity track with position keys. Otherwise, as with a
        // negative index, the entity faces along its own motion.
        if (target >= 0 && size_t(target) < tracks.size() && tracks[target] &&
            tracks[target]->kind == CINETRACK_ENTITY && !tracks[target]->positionKeys.empty()) {
            Vector tp{}, tv;
            PositionAt(instance, tracks[target], t, &tp, &tv);
            rotation = CINE_FacingRotation(Vector(tp.x - p.x, tp.y - p.y, tp.z - p.z, 0), roll);
            hasTarget = true;
        } else {
            rotation = CINE_FacingRotation(v, roll);
        }
        // Any component of the motion turns the entity: one moving along an
        // axis turns too.
        const bool moving =
            std::fabs(v.x) >= kNearZero || std::fabs(v.y) >= kNearZero || std::fabs(v.z) >= kNearZero;

        if (GameCineEntity* e = b->gameEntity) {
            Instance* inst = e->Live();
            // A dead instance without the persistent flag is dropped and no longer moved.
            if (!inst || !(inst->flags & INSTANCE_FLAG_DEAD) || (inst->flags & INSTANCE_FLAG_PERSISTENT)) {
                e->SetPosition(p);
                // With no target and almost no motion the last rotation is kept; a zero slope
                // would otherwise turn the entity to all zeros.
                if (moving || hasTarget) e->SetRotation(rotation);
                if (e->motionRate && inst && e->motionTimer >= kMotionInterval) {
                    // Subtracting keeps the remainder: a timer of 0.30 updates the rate once and
                    // goes on from 0.05.
                    e->motionTimer -= kMotionInterval;
                    CINE_UpdateAnimRateFromMotion(inst, v);
                }
                e->SetScale(s);
            } else {
                e->Drop();
            }
        }
        // cameraEntity is an index into the bindings of current, and -1 matches none. Ambient
        // instances never move the camera.
        if (player && int32_t(i) == player->cameraEntity && instance == player->current) {
            player->camera.SetPosition(p);
            player->camera.SetRotation(rotation);
            instance->focusPending = false;
        }
    }
}

// --- The player ----------------------------------------------------------------------------

CinePlayer* CINE_CreatePlayer() {
    if (!s_player) s_player = new CinePlayer;
    return s_player;
}

void CINE_DestroyPlayer() {
    CinePlayer* p = s_player;
    // s_player is cleared only after the delete, so code reached from the destructor's Finish can
    // still get the player.
    delete p;
    s_player = nullptr;
}

CinePlayer* CINE_GetPlayer() {
    return s_player;
}

CinePlayer::~CinePlayer() {
    Finish();
    for (CineInstance* i : ambientList) DestroyAmbient(i);
    for (CineInstance* i : startList) DestroyAmbient(i);
    ambientList.clear();
    startList.clear();
}

// The pointer stays in its list, so the caller must erase it or clear the list.
void CinePlayer::DestroyAmbient(CineInstance* instance) {
    instance->Deactivate();
    instance->UnbindAll();
    delete instance;
}

CineInstance* CinePlayer::FindInstance(const CineData* cine) const {
    CineInstance* found = nullptr;
    ForEachInstance([&](CineInstance* i) {
        if (!found && i->cine == cine) found = i;
    });
    return found;
}

void CinePlayer::StartBlocking(CineData* cine, bool loopFlag, const Matrix* placement, uint8_t mark, uint8_t mark2) {
    loop = loopFlag;
    if (current) {
        if (!cine) {
            CINE_DispatchEndEvents(this);
            return;
        }
        Finish();
    }
    if (!cine) {
        CINE_DispatchEndEvents(this);
        return;
    }
    current = CINE_CreateInstance(cine);
    ownsCurrent = true;
    marks[0] = mark;
    marks[1] = mark2;
    // Replaces the transform that CINE_CreateInstance copied from the data; without a placement
    // the identity is used.
    current->placement = placement ? *placement : MATH_IdentityMatrix;
    starting = true;
    firstStart = true;
    current->active = true;
    current->ClearSpare();
    current->BindAll();
    // A cinematic with a stream lasts at least half a second, even if its keys end at 0.2.
    if (QENCine_HasStream(cine->name) && current->endTime < 0.5f) current->endTime = 0.5f;
}

void CinePlayer::StartAmbient(CineData* cine, bool loopFlag, const Matrix* placement) {
    loop = loopFlag;
    if (!cine) return;
    for (CineInstance* i : ambientList)
        if (i->cine == cine && i->time < i->endTime) return;
    for (CineInstance* i : startList)
        if (i->cine == cine) return;
    CineInstance* instance = CINE_CreateInstance(cine);
    instance->active = true;
    instance->ClearSpare();
    instance->placement = placement ? *placement : MATH_IdentityMatrix;
    // Entities are bound and time 0 is evaluated only at the end of the next Advance.
    startList.push_back(instance);
}

void CinePlayer::Advance(float dt) {
    if (current) {
        if (playing) {
            current->lastStep = dt;
            const float t = current->time + dt;
            // While sound or stream still plays, the end is pushed ahead of the clock. With an end
            // of 10.0 and t = 10.02 it becomes 10.03, so Seek does not clamp and the end test
            // below fails.
            if ((CINE_IsCurrentPlaybackPlaying() || QENCine_IsStreamPlaying()) && current->endTime < t)
                current->endTime = t + 0.01f;
            Seek(current, t);
            QENCine_DrawDebugLine(current->cine->name, t);
            // Going back to 0 makes the next test fail, so a loop carries on. A stop request still
            // ends it.
            if (current->time >= current->endTime && loop) Seek(current, 0.0f);
            if (current->time >= current->endTime || stopRequest) {
                stopRequest = false;
                Finish();
            }
        } else {
            Seek(current, current->time);
        }
    }

    // Ended instances are gathered first because RemoveAmbient erases from the list being walked.
    std::vector<CineInstance*> ended;
    for (CineInstance* i : ambientList) {
        Seek(i, i->time + dt);
        if (i->time >= i->endTime) ended.push_back(i);
    }
    for (CineInstance* i : ended) RemoveAmbient(i->cine);

    // Runs after the block above, so the first Advance only evaluates the start time and the
    // second is the first to add dt.
    if (starting && current) {
        starting = false;
        playing = true;
        stopRequest = false;
    }

    std::vector<CineInstance*> started;
    // The swap empties startList before any event fires, so an ambient cinematic started by an
    // event waits for the next Advance and does not disturb this loop.
    started.swap(startList);
    for (CineInstance* i : started) {
        ambientList.push_back(i);
        i->BindAll();
        Seek(i, 0.0f);
    }
}

// Keys must be in ascending time. With keys at 0, 1 and 2, the window 0 to 1 fires the first two
// and the window 1 to 2 fires only the last.
void CinePlayer::FireWindow(CineInstance* instance, float a, float b, int32_t mode) {
    std::vector<CineTrack::EventKeyRef> keys;
    // Events can switch the camera or ask for a stop through these pointers; Advance reads
    // stopRequest after its Seek.
    CineFireContext context{mode, 0.0f, instance, this, playing || starting, &cameraEntity, &stopRequest};
    for (CineBinding* binding : instance->entities) {
        if (!binding->track) continue;
        binding->track->CollectEvents(&keys);
        if (keys.empty()) continue;
        auto fire = [&](const CineTrack::EventKeyRef& k) {
            context.time = k.time;
            for (CineEvent* e : *k.events)
                if (e) e->Fire(binding, context);
        };
        const size_t n = keys.size();
        if (n == 1) {
            // For a single key the end of the window is excluded, so a window of zero length fires
            // nothing.
            if (a <= keys[0].time && keys[0].time < b) fire(keys[0]);
            continue;
        }
        if (b < keys[0].time || a > keys[n - 1].time) continue;
        if (a <= keys[0].time) fire(keys[0]);
        // The segment that holds a, then every later key up to b.
        size_t s = 0;
        while (s + 1 < n && keys[s + 1].time <= a) ++s;
        for (size_t i = s + 1; i < n && keys[i].time <= b; ++i) fire(keys[i]);
    }
}

// Moving forward fires the keys between the old and new time. Moving back, say from 5 to 2,
// replays 0 to 2 silently to rebuild the state that events set.
void CinePlayer::Seek(CineInstance* instance, float t, bool skip, bool fireAtSameTime) {
    t = std::clamp(t, 0.0f, std::max(instance->endTime, 0.0f));
    if (t > instance->time) {
        const int32_t mode = skip ? CINEFIRE_SKIP : instance->active ? CINEFIRE_PLAY : CINEFIRE_SILENT;
        FireWindow(instance, instance->time, t, mode);
    } else if (t < instance->time) {
        instance->time = 0.0f;
        FireWindow(instance, 0.0f, t, CINEFIRE_SILENT);
    } else if (fireAtSameTime && instance->active) {
        FireWindow(instance, t, t, CINEFIRE_PLAY);
    } else {
        FireWindow(instance, t, t, CINEFIRE_SILENT);
    }
    instance->time = t;
    // Evaluation follows the events, so a camera chosen by one of them takes effect in the same
    // step.
    CINE_EvaluateEntities(this, instance, t);
    // Bindings match tracks one to one, so this size check also guards tracks[1].
    if (instance == current && instance->entities.size() >= 2) {
        const CineTrack* fovTrack = instance->cine->tracks[1];
        if (fovTrack && fovTrack->kind == CINETRACK_SCALAR) {
            float fov = kCineDefaultFov, slope;
            CINE_EvaluateScalarKeys(fovTrack->scalarKeys, instance->time, &fov, &slope);
            camera.fov = fov;
        }
    }
}

void CinePlayer::Finish() {
    if (!current) return;
    // A cinematic that never began to play is ended without seeking to its end, so its remaining
    // events do not fire.
    if (!playing) {
        current->Deactivate();
        current->UnbindAll();
        CINE_DispatchEndEvents(this);
        starting = false;
        return;
    }
    // Deactivating first makes the Seek silent: stopped at 4 of 10, the events from 4 to 10 fire
    // as CINEFIRE_SILENT. Entities must still be bound here to reach their final pose.
    current->Deactivate();
    Seek(current, current->endTime);
    current->UnbindAll();
    CINE_DispatchEndEvents(this);
    starting = false;
    playing = false;
    stopRequest = false;
    cameraEntity = -1;
    CINE_LeaveCameraMode();
}

bool CinePlayer::StopCine(CineData* cine) {
    if (current && current->cine == cine) {
        Finish();
        return true;
    }
    if (!FindInstance(cine)) return false;
    RemoveAmbient(cine);
    return true;
}

void CinePlayer::StopAll() {
    Finish();
    for (CineInstance* i : ambientList) DestroyAmbient(i);
    for (CineInstance* i : startList) DestroyAmbient(i);
    ambientList.clear();
    startList.clear();
}

// Removes at most one match from each list; the break is needed because erase invalidates the
// iterator.
void CinePlayer::RemoveAmbient(CineData* cine) {
    for (auto* list : {&ambientList, &startList}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if ((*it)->cine != cine) continue;
            DestroyAmbient(*it);
            list->erase(it);
            break;
        }
    }
}

// --- Service slots ------------------------------------------------------------------------

void CINE_BindEntity(void* entity, Instance* instance, int32_t value) {
    TRACE_NoteCallf("CINE_BindEntity %p %p %d", entity, static_cast<void*>(instance), value);
}

void CINE_UnbindEntity(void* entity, Instance* instance, int32_t value) {
    TRACE_NoteCallf("CINE_UnbindEntity %p %p %d", entity, static_cast<void*>(instance), value);
}

void CINE_ResetEntityBinding(void* entity) {
    TRACE_NoteCallf("CINE_ResetEntityBinding %p", entity);
    // entity must point to at least kCineEntityBindingSize writable bytes.
    memset(entity, 0, kCineEntityBindingSize);
}

// Returns 1 once the cinematic is handed to StartBlocking, which first finishes a running one. It
// returns 0 if playback is disabled, there is no player or the name is unknown.
int32_t CINE_PlayByName(const char* name) {
    TRACE_NoteCallf("CINE_PlayByName %s", name);
    if (!QENCine_IsEnabled() || !s_player) return 0;
    CineData* cine = CINE_FindCineData(name);
    if (!cine) return 0;
    s_player->StartBlocking(cine, false, nullptr, 1, 0);
    return 1;
}
