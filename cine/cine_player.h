#pragma once
#include <cstdint>
#include <vector>

#include "cine/cine_events.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

// The cinematic player: one blocking cinematic and any number of ambient
// ones, advanced by the frame's step; events fire as their key times are
// crossed, entity tracks move their game entities, and the camera entity
// drives the CineCamera camera mode 12 looks through.
//
// Track conventions by index: track 1, a scalar track, is the camera's field
// of view; track 2, an event track, holds the events with per-frame ramps and
// end clean-up; the camera entity is the track "CameraSelect" names.

struct CineData;
struct CineTrack;

// One per track of a playing instance.
struct CineBinding {
    CineTrack* track = nullptr;
    GameCineEntity* gameEntity = nullptr;  // entity tracks, while bound
    uint8_t shown = 0;
    uint32_t cached[4] = {};  // kind-3 event tracks

    bool IsEntity() const;
    void BindGameEntity();
    void Unbind();
};

struct CineInstance {
    float time = 0.0f;
    float lastStep = 0.0f;
    Matrix placement = MATH_IdentityMatrix;
    bool cameraHold = false;
    Vector lookVector{0, 0, 0, 0};
    bool focusPending = false;
    bool active = false;
    float endTime = 0.0f;
    CineData* cine = nullptr;
    std::vector<CineBinding*> entities;

    ~CineInstance();
    void Deactivate() { active = false; }
    void ClearSpare();
    void BindAll();
    void UnbindAll();
    // The event track with ramps (track 2), or null.
    CineTrack* RampTrack() const;
};

CineInstance* CINE_CreateInstance(CineData* cine);

class CinePlayer {
public:
    ~CinePlayer();
    void StartBlocking(CineData* cine, bool loop, const Matrix* placement, uint8_t mark, uint8_t mark2);
    void StartAmbient(CineData* cine, bool loop, const Matrix* placement);
    void Advance(float dt);
    void Seek(CineInstance* instance, float t, bool skip = false, bool fireAtSameTime = false);
    void Finish();
    // Finishes the current instance when it plays the cinematic, else
    // removes its ambient instance; whether one was found.
    bool StopCine(CineData* cine);
    void StopAll();
    void RemoveAmbient(CineData* cine);
    // The current or an ambient instance of the cinematic.
    CineInstance* FindInstance(const CineData* cine) const;
    // Every playing instance, current first.
    template <class F>
    void ForEachInstance(F f) const {
        if (current) f(current);
        for (CineInstance* i : ambientList) f(i);
        for (CineInstance* i : startList) f(i);
    }

    bool playing = false;
    bool stopRequest = false;
    uint8_t marks[2] = {};
    bool loop = false;
    bool ownsCurrent = false;
    bool starting = false;
    bool firstStart = false;
    bool resumeAtTime = false;
    CineInstance* current = nullptr;
    std::vector<CineInstance*> startList;
    std::vector<CineInstance*> ambientList;
    CineCamera camera;
    int32_t cameraEntity = -1;

private:
    void FireWindow(CineInstance* instance, float a, float b, int32_t mode);
    void DestroyAmbient(CineInstance* instance);
};

CinePlayer* CINE_CreatePlayer();
void CINE_DestroyPlayer();
// The one player (null before initialisation).
CinePlayer* CINE_GetPlayer();

// Poses every entity of the instance at t.
void CINE_EvaluateEntities(CinePlayer* player, CineInstance* instance, float t);
// The rotation facing along d, with roll r: (atan2(d.z, h), r, -atan2(d.x,
// d.y)) for the horizontal length h; (0, 0, 0) when h is 0.
Vector CINE_FacingRotation(const Vector& d, float roll);

// The service slots level code binds entities with (no cinematic entity of
// theirs is kept here): noted and handed nothing.
void CINE_BindEntity(void* entity, Instance* instance, int32_t value);
void CINE_UnbindEntity(void* entity, Instance* instance, int32_t value);
constexpr size_t kCineEntityBindingSize = 8;
void CINE_ResetEntityBinding(void* entity);
// Looks a cinematic up and hands it to the player as the blocking one: 1,
// else 0 (cinematics off or the name unknown).
int32_t CINE_PlayByName(const char* name);
