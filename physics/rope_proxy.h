#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/collision_items.h"
#include "physics/rope_chain.h"
#include "world/instance/instance.h"

struct ContactDefList;

struct CollisionGeometry;
struct PhysicsJoint;
struct RigidBody;

// A rope strung between two ends, each fixed in the world, fastened to a
// body or free. Alone it is a chain that hangs, swings and is drawn; a rope
// held by two ends of which one is on a body is also a rope joint. When a
// climber grabs a rope that hangs from one end, two bodies join the world:
// the rope proxy, jointed to the upper end, and the climber proxy, sliding
// and turning on it through motors the climber's states drive. Each frame
// the proxy reads the joints back into a climb position, a swing angle and
// a place for the climber, and pins the chain to the rope body.

struct RopeDescription {
    Vector endA;
    Vector endB;
    float gravity;  // the chain's; the climber's extra weight uses it − 3
    float carried[2];
    float hangingDamping;  // of the bodies while hanging, clamped to 0..1
    float climbSpeedDamping;
    float insetB;  // the lower bound of the climb position
    float insetA;  // the upper bound is span − inset A
    float density;
    float windStrength;
    float jointSoftness;
    float referenceLength;  // of the swing push
    RigidBody* bodyA;
    RigidBody* bodyB;
    bool fixedA;  // fixed in the world when it has no body, else free
    bool fixedB;
    uint32_t colour;
    uint32_t texture;
    uint32_t drawSettings;
    uint32_t carriedWords[2];
    const ContactDefList* sounds;  // of the rope joint, null none
    float soundSpeeds[2];          // the speeds its sounds range over
};

struct ClimberDescription {
    Vector startVelocity;
    Instance* climber;
    Vector grabPoint;  // in the climber's frame
    Vector sides;      // the climber's box; the capsule is sides.z − 200 long
    float mass;
    float size;
    float pushLimitForward, pushGainForward;
    float pushLimitBackward, pushGainBackward;
};

// End states.
constexpr int32_t kRopeEndUnusable = 0;
constexpr int32_t kRopeEndFixed = 1;
constexpr int32_t kRopeEndOnBody = 2;
constexpr int32_t kRopeEndFree = 3;

struct RopeProxy {
    RopeDescription description;
    GeomOwner climberOwner;
    float span;
    float proxyMass;
    Vector anchorA;  // in body A
    Vector anchorB;
    int32_t endStateA;
    int32_t endStateB;
    ClimberDescription climber;
    RigidBody* ropeBody;
    RigidBody* climberBody;
    CollisionGeometry* climberGeom;
    PhysicsJoint* ropeJoint;
    PhysicsJoint* climberJoint;
    RopeChain chain;
    float windTimer;
    float climbTime;
    // Kinematic climbing: the distance from the lower end; physical: the
    // slide offset held while the climb input cannot be followed.
    float climbPosition;
    float climbInput;
    float yaw;
    float turnInput;
    float pushTimer;
    float swingAngle;
    bool swingInput;
    bool moving;
    bool physical;  // exactly one end free: a climber hangs through bodies
    bool freeEndFirst;
    bool stopped;
    int32_t hangMode;  // 0 normal, 1 and 2 turned by ±π/2
    Vector climbDirection;
    float extraDamping;
    float dampingOffset;
    InstanceRef climberRef;
    Vector climberPlace;
    Vector climberAngles;
    bool useDescriptionDamping;
    float weightFactor;
    int32_t pushDirection;  // of the last swing push: 1 forward, -1 back, 0 none
    RopeProxy* nextProxy;   // the constructed proxies
    // Words the climber's states write and the proxy keeps for them: the
    // swing assist before the first backward swing and the grapple's attach
    // word.
    float swingAssist = 1.0f;
    int32_t attachWord = 0;
};

// Adjustable: in the turned hang modes, the tilt of the rope below which a
// climber moving up is damped, and that damping (0.45 and 0.1).
extern float g_ropeHangTilt;
extern float g_ropeHangDamping;

void ROPE_ConstructProxy(RopeProxy* proxy);
void ROPE_DestroyProxy(RopeProxy* proxy);
// (Re)strings the rope; false for a span of 0, insets that fill the span or
// a rope joint the world refuses.
bool ROPE_InitProxy(RopeProxy* proxy, const RopeDescription& description);
void ROPE_ReleaseProxy(RopeProxy* proxy);
bool ROPE_AttachClimber(RopeProxy* proxy, const ClimberDescription& climber, bool turnMotor, float climberRadius);
void ROPE_DetachClimber(RopeProxy* proxy);
void ROPE_DropClimber(RopeProxy* proxy);
void ROPE_ReleaseEndA(RopeProxy* proxy);
void ROPE_ReleaseEndB(RopeProxy* proxy);
// The per-frame update after the world step; false while an end has no
// state.
bool ROPE_UpdateProxy(RopeProxy* proxy);

void ROPE_SetSwingInput(RopeProxy* proxy);
void ROPE_ClearSwingInput(RopeProxy* proxy);
void ROPE_SetClimbInput(RopeProxy* proxy, float speed);
void ROPE_SetTurnInput(RopeProxy* proxy, float rate);
void ROPE_ReactivateClimber(RopeProxy* proxy);
void ROPE_SetClimberVelocity(RopeProxy* proxy, const Vector& velocity);
void ROPE_PushClimber(RopeProxy* proxy, float amount);
void ROPE_SetClimberRef(RopeProxy* proxy, Instance* instance);

// The ends moved towards each other by their insets.
void ROPE_GetEndPoints(const RopeProxy* proxy, Vector* a, Vector* b);
Vector ROPE_GetEndA(const RopeProxy* proxy);
Vector ROPE_GetEndB(const RopeProxy* proxy);
float ROPE_GetClimberDistance(const RopeProxy* proxy);
float ROPE_GetClimberSpeed(const RopeProxy* proxy);
void ROPE_ShiftProxy(RopeProxy* proxy, const Vector& offset);
void ROPE_DrawProxy(RopeProxy* proxy);

void ROPE_ProxyAddPlane(RopeProxy* proxy, const Vector& normal, float offset);
void ROPE_ProxyJitter(RopeProxy* proxy, float amount);
void ROPE_ProxyLocalImpulse(RopeProxy* proxy, const Vector& centre, float radius, const Vector& impulse);

// ROPE_UpdateProxy for every constructed proxy, climbers included.
void PHYS_UpdateRopeProxies();
