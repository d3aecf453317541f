#pragma once
// Pushing, pulling and rolling objects. A local base owns the physics
// records (a proxy body welded to a pushed box, or a pivot and a proxy
// hinged to a rolled ball); the global states on top of it walk up, work
// the object and let go, keeping their bodies and joints in the base's
// record so the base can forget a joint the world removes.
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "player/player_tuning.h"
#include "player/states/player_state.h"
#include "world/instance/instance.h"

class SectionBounds;
struct CollisionGeometry;
struct Instance;
struct ModelMarker;
struct PhysicsJoint;
struct PlayerHeldBody;
struct RigidBody;

// The push tuning of her data block.
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningPushShape{3068};
constexpr TuningField<float> kTuningPushForce{3080}, kTuningPushForceLimit{3084};
constexpr TuningField<float> kTuningPushSectorFront{3088}, kTuningPushSectorBack{3092};
constexpr TuningField<float> kTuningPushAngularDamping{3096}, kTuningPushLinearDamping{3100};
constexpr TuningField<float> kTuningPushGeomValue{3104};
constexpr TuningField<float> kTuningPushBlendStep{3108};
constexpr TuningField<float> kTuningPushBlendSpeed{3112}, kTuningPushRateBySpeed{3116}, kTuningPushRateBySide{3120};
constexpr TuningField<int16_t> kTuningPushIdleAnim{3198}, kTuningPushMoveAnim{3202};
constexpr TuningField<float> kTuningPushHandLeftSide{3124}, kTuningPushHandLeftUp{3128};
constexpr TuningField<float> kTuningPushHandRightSide{3132}, kTuningPushHandRightUp{3136};
constexpr TuningField<float> kTuningPushHandDepth{3140};
constexpr TuningField<float> kTuningPushReachHorizontal{3144}, kTuningPushReachVertical{3148};
constexpr TuningField<float> kTuningPushProxyRadius{3152}, kTuningPushProxyMass{3156};
constexpr TuningField<uint8_t> kTuningPushIterations{3160};
constexpr TuningField<float> kTuningPushTiltForward{3164}, kTuningPushTiltBack{3168}, kTuningPushTiltSide{3172};
constexpr TuningField<float> kTuningPushSpeedLimit{3176}, kTuningPushRiseLimit{3180}, kTuningPushSpinLimit{3184};
constexpr TuningField<float> kTuningPushProxySpeedLimit{3188}, kTuningPushProxySpinLimit{3192};
constexpr TuningField<int16_t> kTuningPushTakeHoldAnim{3196}, kTuningPushAnim{3200}, kTuningPushLetGoAnim{3204};
constexpr TuningField<uint8_t> kTuningPushOverrides{3206};
// The roll tuning.
constexpr TuningField<Ptr32<PlayerProxyShape>> kTuningRollShape{3208};
constexpr TuningField<float> kTuningRollGap{3212}, kTuningRollForce{3216}, kTuningRollMotorFactor{3220};
constexpr TuningField<float> kTuningRollSectorFront{3224}, kTuningRollSectorBack{3228};
constexpr TuningField<float> kTuningRollAngularDamping{3232}, kTuningRollLinearDamping{3236};
constexpr TuningField<float> kTuningRollGeomValue{3240};
constexpr TuningField<float> kTuningRollBlendSpeed{3248}, kTuningRollRateBySpeed{3252}, kTuningRollRateBySide{3256};
constexpr TuningField<int16_t> kTuningRollIdleAnim{3306}, kTuningRollMoveAnim{3310};
constexpr TuningField<float> kTuningRollHingeSpeed{3260}, kTuningRollBlendScale{3264}, kTuningRollRateFactor{3272};
constexpr TuningField<float> kTuningRollProxyRadius{3284}, kTuningRollBodyMass{3288};
constexpr TuningField<float> kTuningRollSpeedLimit{3296}, kTuningRollRiseLimit{3300};
constexpr TuningField<int16_t> kTuningRollWalkAnim{3304}, kTuningRollAnim{3308}, kTuningRollLetGoAnim{3312};
constexpr TuningField<uint8_t> kTuningRollOverrides{3314};
constexpr TuningField<float> kTuningPushMarkerOffset{3612};  // three floats

// What the push record keeps beside her held body (PlayerData.heldBody: the
// body, the anchor and the direction): the instance worked, the body's user
// pointer, the geometry touched, the grab marker used (or null), and the
// body the approach states walk up to while they do.
struct PlayerPushRecord {
    InstanceRef instance;
    void* bodyData;
    CollisionGeometry* geometry;
    const ModelMarker* marker;
    RigidBody* pushedBody;
};
extern PlayerPushRecord g_playerPushRecord;

// Override bits of 3206 and 3314.
constexpr uint8_t kPushOverrideGeomValue = 0x2, kPushOverrideAngular = 0x4, kPushOverrideLinear = 0x8;

// At most this many geometries of a pushed body have their value saved and
// overridden; the rest keep theirs.
constexpr int32_t kPushSavedGeoms = 16;

// What the push and roll bases change on the worked body and give back.
struct PushOverrides {
    float geomValues[kPushSavedGeoms];
    float angularDamping;
    float linearDamping;
};
void PLAYER_OverridePushedBody(PushOverrides* saved, RigidBody* body, uint8_t bits, float angular, float linear,
                               float geomValue);
void PLAYER_RestorePushedBody(const PushOverrides* saved, RigidBody* body, uint8_t bits);

class PlayerStatePhysicsPushA : public PlayerLocalState {  // local 60
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint32_t controllerMask = 0;
    PhysicsJoint* joint = nullptr;
    RigidBody* proxy = nullptr;
    CollisionGeometry* proxyGeom = nullptr;
    uintptr_t geomUser[4] = {0, 0, 0, 0};
    Vector standPoint{};  // in the pushed body's frame
    Quaternion grabOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    PushOverrides saved{};
    uint8_t releaseArmed = 0;
    uint8_t hurt = 0;
    uint8_t knockedBack = 0;
};

class PlayerStatePhysicsPushB : public PlayerLocalState {  // local 61
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    uint32_t controllerMask = 0;
    PhysicsJoint* anchorJoint = nullptr;   // A: pivot to world
    PhysicsJoint* ballJoint = nullptr;     // B: pivot to the ball
    PhysicsJoint* angularJoint = nullptr;  // C: pivot upright
    PhysicsJoint* hingeJoint = nullptr;    // D: proxy to pivot
    RigidBody* proxy = nullptr;
    RigidBody* pivot = nullptr;
    CollisionGeometry* proxyGeom = nullptr;
    uintptr_t geomUser[4] = {0, 0, 0, 0};
    PushOverrides saved{};
    uint8_t releaseArmed = 0;
    uint8_t hurt = 0;
    uint8_t knockedBack = 0;
};

class PlayerStatePhysicsRoll : public PlayerState {  // global 95
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    Vector blendPoint{};
    Vector movePair{};
};

class PlayerStatePhysicsRollStart : public PlayerState {  // global 96
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    struct Align {
        float remaining;
        Vector target;
        float targetHeading;
        Vector position;
        float heading;
        uint8_t done;
    } align{};
};

class PlayerStateAnimToMoveA : public PlayerState {  // global 97
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext*, const StateMessage&) override {}
};

class PlayerStatePushPull : public PlayerState {  // global 98
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    Vector blendPoint{};
    Vector movePair{};
};

class PlayerStatePushPullStart : public PlayerState {  // global 99
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

class PlayerStateAnimToMoveB : public PlayerState {  // global 100
public:
    using PlayerState::PlayerState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext*, const StateMessage&) override {}
};

// The face normal of a box geometry at a world point: the local axis with
// the largest ratio of coordinate to half extent (ties to the later axis;
// an axis of no extent is skipped), signed as the coordinate, in the world.
Vector PLAYER_BoxFaceNormal(const CollisionGeometry* geometry, const Vector& point);
// Fills the push record; the anchor and direction are kept in the body's
// frame.
void PLAYER_SetupPushRecord(PlayerHeldBody* record, Instance* instance, RigidBody* body, CollisionGeometry* geometry,
                            const Vector& point, const Vector& normal, const ModelMarker* marker);
void PLAYER_SetupRollRecord(PlayerHeldBody* record, Instance* instance, RigidBody* body, CollisionGeometry* geometry,
                            const Vector& normal);
// The world anchor and push direction of the record.
Vector PLAYER_PushAnchor(const PlayerHeldBody& record);
Vector PLAYER_PushDirection(const PlayerHeldBody& record);
void PLAYER_UpdatePushHandTargets();
// The push law: the force that brings the body's velocity at the anchor
// towards F, bounded by mass × the tuning's limit; at the centre with no
// spin in slide mode.
void PLAYER_ApplyPushForce(RigidBody* body, const Vector& anchor, const Vector& force, bool slide);
// The push animation's blend point, moved at most the tuning's step from
// the previous one; written to her second section.
void PLAYER_UpdatePushBlend(RigidBody* body, const Vector& anchor, const Vector& force, Vector* previous);
void PLAYER_UpdateRollBlend(RigidBody* ball, const Vector& facing, Vector* previous);
void PLAYER_StepAlignMove(PlayerStatePhysicsRollStart::Align* align);
bool PLAYER_IsPushedTilted(const RigidBody* body, const Quaternion& grabOrientation, const Vector& direction);
bool PLAYER_IsPushedTooFast(const RigidBody* body);
bool PLAYER_IsPushedSpinning(const RigidBody* body);
bool PLAYER_IsProxyTooFast(const RigidBody* proxy);
bool PLAYER_IsRolledTooFast(const RigidBody* body);
bool PLAYER_IsSlideModeHeld();
// The push force for a stick angle (degrees off her facing): the sector
// by the tuning's two widths, then the direction law.
Vector PLAYER_PushForceForAngle(float angle, float magnitude, float frontWidth, float backWidth,
                                const Vector& direction);

// The load check of the push and roll tuning: the two proxy shapes, the
// six animations inside her list, finite distances and limits.
void PLAYER_CheckPushData(const SectionBounds& bounds, const uint8_t* tuning, int32_t animCount);
