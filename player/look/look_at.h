#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct AnimController;
struct Instance;
struct PoseRecord;

// The corrections of the heroine's sampled pose: limbs that find the ground
// below them (reach controllers), limbs pulled to a point a state sets
// (limb-target controllers), the lean of her body, and the head turned to
// what she looks at. The reach controllers run once a frame after her
// matrices are built; the others run inside the animation's evaluation of
// their segments, as type-128 controllers.

// What the states and the blend controller switch a look-at controller
// with; the controllers are freed directly, never through it.
struct LookAtController {
    virtual void TurnOn() = 0;
    virtual bool TurnOff() = 0;
    virtual bool IsActive() const = 0;

protected:
    ~LookAtController() = default;
};

// Two process-wide switches of the reach controllers' solve: the solve
// itself (on) and the projection of the surface heading onto the surface
// (off). Nothing changes them.
extern uint8_t g_reachSolveSwitch;
extern uint8_t g_reachSurfaceProjection;

// A limb whose tip is placed on the surface below it, turned to a heading
// clamped about the body's.
struct ReachController final : LookAtController {
    ReachController(Instance* instance, int32_t root, int32_t upper, int32_t middle, int32_t end, int32_t tip);

    void TurnOn() override;
    bool TurnOff() override;
    bool IsActive() const override { return active; }
    // Two floats in degrees that replace the angle limits at every solve.
    void SetLimitSources(const float* minimum, const float* maximum);
    // Follow mode: the target is searched below the tip every frame.
    void SetSnap(bool on);
    void ShiftOrigin(const Vector& offset);
    void Update();
    bool FindSurface(Vector* out, float up, float down);
    bool ProbeBelow(const Vector& point);
    void Solve();
    void Apply();

    Vector target{};
    Vector surfaceNormal{};
    float surfaceHeading = 0.0f;
    Quaternion rotations[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    bool active = false;
    bool snap = false;
    float weight = 0.0f;
    Instance* instance;
    uint8_t root, upper, middle, end, tip;
    float minimumAngle = -0.7853982f;
    float maximumAngle = 0.7853982f;
    const float* limitSources[2] = {nullptr, nullptr};
    float weightRate = 0.2f;
    float reachLimit = 100.0f;  // a squared distance
    float minimumNormalZ = 0.0f;
    float probeUp = 200.0f;
    float probeDown = 200.0f;
    float lift = 4.8f;
};

// Off at once, with no fade.
void PLAYER_ResetLookAtController(ReachController* controller);

// A two-bone limb whose end is pulled to a point; the follower segment
// copies the upper segment's rotation.
struct LimbTargetController final : LookAtController {
    LimbTargetController(Instance* instance, int32_t follower, int32_t upper, int32_t middle, int32_t end,
                         int32_t spare);

    void TurnOn() override;
    bool TurnOff() override;
    bool IsActive() const override { return active; }
    void SetTarget(const Vector& point) { target = point; }
    // The type-128 callbacks: 7 leaves the segment to the usual
    // composition, 8 says the output holds its finished world matrix.
    uint32_t EvaluateEnd(const PoseRecord& pose, const Matrix& parent);
    uint32_t EvaluateFollower(const PoseRecord& pose, const Matrix& parent, Matrix* output);

    Vector target{};
    Quaternion rotations[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    bool active = false;
    float weight = 0.0f;
    Instance* instance;
    uint8_t follower, upper, middle, end;
    uint8_t spare;
    float weightRate = 0.1f;
};

// Tilts one segment by the lean of the blend controller and shifts it
// sideways toward the target of an active reach controller.
struct LeanController {
    LeanController(Instance* instance, int32_t controlled, int32_t reference);

    void TurnOn(bool unblock);
    void TurnOff(bool block);
    void SetLean(float angle);
    void SetSide(bool first, bool second);
    void ClearSide();
    void Hold();
    void ShiftOrigin(const Vector& offset);
    uint32_t Evaluate(const PoseRecord& pose, const Matrix& parent, Matrix* output);

    bool active = false;
    bool blocked = false;
    bool hold = false;
    bool fresh = true;
    uint8_t controlled, reference;
    uint8_t side = 0;
    Instance* instance;
    Vector storedOffset{};
    Vector sideShift{};
    Vector leanShift{};
    float lean = 0.0f;
    float sideOffset = 0.0f;
    float weight = 0.0f;
    float weightRate = 0.2f;
    float sideSmoothing = 0.0f;
    Quaternion storedRotation{0, 0, 0, 1};
    Matrix rotationMatrix = MATH_IdentityMatrix;
    Vector storedPosition{};
    Vector lastReachTarget{};
};

// The thunks the animation section calls; the user data is the controller.
uint32_t PLAYER_LimbEndCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* output,
                                void* data);
uint32_t PLAYER_LimbFollowerCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent,
                                     Matrix* output, void* data);
uint32_t PLAYER_LeanCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent, Matrix* output,
                             void* data);

// Turns her head toward the look target (message 0x4000f) or the candidate
// target, within the current blend record's limits.
void PLAYER_UpdateHeadLook(Instance* instance, Instance* candidate);

// Frame-flags bit: the head tracks a point this frame.
constexpr uint32_t PLAYERTOUCH_HEAD_TRACKING = 0x8;

// A head look run by a type-128 controller of one segment of her first
// section: whether it runs, and the byte that holds it off until it is
// restarted (a level script sets it so that nothing starts the look
// meanwhile). The record's owner fills the instance, segment and callback;
// without them starting it only keeps the bytes.
struct PlayerHeadLook {
    Instance* instance = nullptr;
    int32_t segment = -1;
    uint32_t (*callback)(AnimController*, PoseRecord*, const Matrix*, Matrix*, void*) = nullptr;
    void* callbackData = nullptr;
    uint8_t active = 0;
    uint8_t restart = 0;
};
extern PlayerHeadLook g_playerHeadLook;

// Unless it runs: a restart clears the hold byte; then, unless that byte
// holds it off, the look starts afresh with its controller on.
void PLAYER_StartHeadLook(PlayerHeadLook* look, bool restart);
// Stops a running look (its controller off) and leaves the hold byte at
// `hold`; nothing when it does not run.
void PLAYER_StopHeadLook(PlayerHeadLook* look, uint8_t hold);
