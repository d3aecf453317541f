#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct AnimController;
struct AnimEntry;
struct AnimSection;
struct EnemyRecord;
struct Instance;
struct PoseRecord;

// Every enemy plays through two sections of its animation component:
// section 0 the whole body, section 1 an overlay. States store the entry
// they want per section; once a frame, between the states' pre- and
// post-update, the controller starts, freezes and resumes the sections and
// advances them. It also owns the segment controllers that turn the head,
// aim a segment, pitch the body to the slope or lift it.

// Flag word.
constexpr uint32_t kAnimRestart0 = 0x1;  // play the pending entry even when it plays; stop without one
constexpr uint32_t kAnimRestart1 = 0x2;
constexpr uint32_t kAnimAimPointA = 0x4;  // with 0x8 and 0x10: which point the aim callback aims at
constexpr uint32_t kAnimAimSwitch = 0x8;
constexpr uint32_t kAnimAimPointB = 0x10;
constexpr uint32_t kAnimRagdollActive = 0x20;  // the death ragdoll drives the body
constexpr uint32_t kAnimNoRagdoll = 0x40;
constexpr uint32_t kAnimHeadLook = 0x100;
constexpr uint32_t kAnimLookSuppressed = 0x200;  // set and cleared by animation events
constexpr uint32_t kAnimLookAtPointB = 0x800;    // the look point, not the player
constexpr uint32_t kAnimResume0 = 0x2000;
constexpr uint32_t kAnimResume1 = 0x4000;
constexpr uint32_t kAnimFrozen0 = 0x8000;  // frozen by the controller
constexpr uint32_t kAnimFrozen1 = 0x10000;
constexpr uint32_t kAnimKeepProxySize = 0x20000;  // the slope callback leaves the proxy's size alone

struct EnemyAnimController {
    explicit EnemyAnimController(Instance* instance);

    // Once a frame from the state machine's animation job.
    void Update(Instance* instance);
    void ResetClock() { lastUpdate = AI_Clock; }

    const AnimEntry* current[2];
    const AnimEntry* pending[2];
    AiClock lastUpdate;
    uint32_t flags;
    Vector aimPoint;   // A
    Vector lookPoint;  // B
    Vector aimSegmentPosition;
    Quaternion aimTarget;
    Quaternion aimBlend;  // identity at rest
    float aimWeight;
    float frameStep;  // AI ticks since the previous update
    float pitchLimit;  // minus the tangent of the tuned limit
    Quaternion lastHeadRotation;
    float lookWeight;
    float lookRate;  // per frame of the tracker's frame factor
};

// At creation: the head, aim and body controllers the tuning asks for.
bool ENEMY_InstallAnimControllers(Instance* instance);
// Removes what ENEMY_InstallAnimControllers added.
void ENEMY_ReleaseAnimSections(Instance* instance);
void ENEMY_CancelAnimBlends(Instance* instance);
// (0, -1, 0) turned by the instance's heading, then by the aim blend.
void ENEMY_GetAimDirection(const EnemyAnimController* controller, Vector* out, const Instance* instance);
const uint8_t* ENEMY_FindProxyShapeTuning(const EnemyRecord* record);
// (0, 0, 0, 1) stands for "no point" throughout the enemy code.
bool MATH_IsNullPoint(const Vector& v);

// Events of section 0 and of section 1's layers.
void ENEMY_AnimEventHandler(AnimSection* section, int32_t sectionIndex, int32_t type, intptr_t value,
                            intptr_t record, void* instance);
void ENEMY_OverlayEventCallback(AnimSection* section, int32_t sectionIndex, int32_t type, intptr_t value,
                                intptr_t record, void* instance);

// Segment controller callbacks (type 128 on section 0; data: the instance).
uint32_t ENEMY_PlainCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                             void* instance);
uint32_t ENEMY_SlopeOrPlainCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent,
                                    Matrix* matrix, void* instance);
uint32_t ENEMY_SlopeCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                             void* instance);
uint32_t ENEMY_LiftCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                            void* instance);
uint32_t ENEMY_HeadLookCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                                void* instance);
uint32_t ENEMY_AimCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                           void* instance);
