/*
 * Checks projectile data, computes launch and bounce velocities, and manages a projectile's birth,
 * launch, release and removal. A launch births an instance, settles its position, works out a
 * velocity from that position and posts both target and velocity in a message, leaving the flight
 * itself to the states. Init builds the per-instance record that the queries, detach and removal
 * code read. The bounce functions touch no instance: callers pass velocity, acceleration and count
 * by pointer. Position has to be final before aiming, and a record has to exist before any state
 * is entered.
 */
#include "objects/projectiles/projectile.h"

#include <cmath>

#include "core/resources/section_bounds.h"
#include "objects/flammable.h"
#include "physics/instance_physics.h"

namespace {

// Ground within this angle of level counts a bounce.
constexpr float kCountedBounceSlope = 0.7853982f;

bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

void PHYSOB_CheckProjectileData(const SectionBounds& bounds, const ProjectileData* data) {
    bounds.Record(data->body.Get(), "projectile body description", true);
    bounds.Record(data->alternateBody.Get(), "projectile alternative body description", true);
    PHYSOB_CheckFlammableConfig(bounds, data->fire.Get());
    // The kind is unsigned, so this one comparison covers the whole range: 0, 1 and 2 pass, 3 to
    // 255 fail.
    if (data->kind > kProjKindArc) bounds.Fail("projectile kind", "is not 0 to 2");
    if (data->kind == kProjKindArc) {
        // The band's curvature divides by the square of its full width.
        if (data->arcFullWidth <= 0) bounds.Fail("projectile arc full width", "is not above 0");
        if (data->arcStartWidth < 0 || data->arcGrowth < 0 || data->arcSag < 0)
            bounds.Fail("projectile arc", "has a negative width, growth or sag");
    }
    // These are the float fields of the data block. A float added to ProjectileData needs an entry
    // here too, or a NaN or infinity in it passes the load and spreads into whatever is computed
    // from it.
    const float values[] = {data->bounceMinSpeed,     data->bounceMaxSpeed,     data->bounceRestitution,
                            data->bounceGravity,      data->deflectMinSpeed,    data->deflectMaxSpeed,
                            data->deflectSpeed,       data->deflectRestitution, data->deflectGravity,
                            data->deflectYawSpread,   data->deflectPitchSpread, data->damage,
                            data->edgeDamage,         data->edgeReaction,       data->flightEndAnimSpeed};
    for (float v : values)
        if (!Finite(v)) bounds.Fail("projectile data", "holds a speed, gravity, spread or amount that is not finite");
}

// Gravity is signed, negative pulling down. With gravity the speed is horizontal only, so the full
// launch speed can be higher. For a target at (300, 400, 0) from the origin, speed 50 and gravity
// -10, the distance across is 500 and t is 10, which gives (30, 40, 50): the rise of 50 * 10
// cancels the fall of 500.
Vector PHYSOB_AimVelocity(const Vector& target, const Vector& position, float speed, float gravity) {
    Vector d = target;
    d.Sub(position);
    d.w = 0.0f;
    if (gravity == 0.0f) {
        const float length = d.Length();
        // No direction can be taken from a zero difference; the divisions below would give NaN.
        if (length == 0.0f) return MATH_VectorZero;
        return Vector(d.x / length * speed, d.y / length * speed, d.z / length * speed);
    }
    const float across = std::sqrt(d.x * d.x + d.y * d.y);
    // A target straight above or below has no horizontal direction, and a speed of 0 never covers
    // the distance; either would divide by zero below.
    if (across == 0.0f || speed == 0.0f) return MATH_VectorZero;
    const float t = across / speed;
    return Vector(d.x / across * speed, d.y / across * speed, (d.z - gravity * t * t * 0.5f) / t);
}

// Here the time is fixed and the speed follows from it. For a target 100 along x and 60 up, with
// time 20 and gravity -2, the drop is -400 and the result is 5 along x and (60 + 400) / 20 = 23
// upwards.
Vector PHYSOB_BallisticVelocity(const Vector& target, const Vector& position, float time, float gravity) {
    // Written as a negated comparison so that a NaN time is turned away as well.
    if (!(time > 0.0f)) return MATH_VectorZero;
    const float drop = gravity * time * time * 0.5f;
    return Vector((target.x - position.x) / time, (target.y - position.y) / time,
                  (target.z - position.z - drop) / time);
}

// The values are listed in the field order of BounceSet. All four are floats, so a swapped pair
// would still compile.
BounceSet PHYSOB_ProjBounceSet(const ProjectileData* data, bool deflection) {
    if (deflection)
        return {data->deflectMinSpeed, data->deflectMaxSpeed, data->deflectRestitution, data->deflectGravity};
    return {data->bounceMinSpeed, data->bounceMaxSpeed, data->bounceRestitution, data->bounceGravity};
}

// The velocity part along the normal is turned round and scaled by the restitution, while the part
// along the surface is kept. With velocity (3, 0, -4), normal (0, 0, 1) and restitution 0.5, a is
// 4, k is 6 and the result is (3, 0, 2). The normal has to be of unit length for this; the slope
// test alone divides by its length.
bool PHYSOB_ProjBounce(Vector* velocity, Vector* acceleration, int32_t* bounceCount, int32_t maxBounces,
                       const BounceSet& set, const Vector& normal) {
    if (*bounceCount >= maxBounces) return false;
    Vector& v = *velocity;
    // Compares squares to spare a root. A speed equal to the minimum counts as too slow: with a
    // minimum of 5, (3, 0, -4) is left as it is. The result is still true, but acceleration and
    // count stay untouched, so true does not prove that a bounce took place.
    if (v.x * v.x + v.y * v.y + v.z * v.z <= set.minSpeed * set.minSpeed) return true;
    const float a = -(normal.x * v.x + normal.y * v.y + normal.z * v.z);
    const float k = a * (set.restitution + 1.0f);
    v.x += normal.x * k;
    v.y += normal.y * k;
    v.z += normal.z * k;
    // Only a bounce that leaves faster than the maximum is slowed to it.
    const float speed = v.Length();
    if (speed > set.maxSpeed && speed > 0.0f) {
        // Scaling all three axes by one factor keeps the direction: with a maximum of 10, (12, 0,
        // 16) has speed 20 and becomes (6, 0, 8).
        const float s = set.maxSpeed / speed;
        v.x *= s;
        v.y *= s;
        v.z *= s;
    }
    *acceleration = Vector(0.0f, 0.0f, set.gravity);
    const float n = normal.Length();
    // Rounding can push the quotient slightly past 1, where acos returns NaN and a bounce on level
    // ground would go uncounted, hence the clamp. Walls and ceilings use up none of the allowed
    // bounces.
    if (n > 0.0f && std::acos(std::fmax(-1.0f, std::fmin(1.0f, normal.z / n))) < kCountedBounceSlope) ++*bounceCount;
    return true;
}

// --- The family ---------------------------------------------------------------------------

#include <cstring>

#include "ai/enemy_family.h"
#include "fx/effect_primitives.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile_arc.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/projectiles/projectile_states.h"
#include "physics/collision_geometry.h"
#include "physics/rigid_body.h"
#include "player/equipment/equipment.h"
#include "player/motion/motion.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

// Written to every entry of speedLimits by launch and spawn; a bare PHYSOB_BirthProjectile leaves
// those entries alone.
constexpr float kProjectileSpeedLimit = 2500.0f;
constexpr uint32_t kSecondFlagsProjectile = 0x20000;
constexpr uint32_t kInstanceFlagsProjectile = 0x40;
constexpr uint32_t kHeaderNoSettle = 0x1000;
constexpr int32_t kAnimModeHold = 2;
constexpr uint32_t kHeldLauncherFlag = 0x800;

// Keeps the low 32 bits of a pointer for a query answer, so an instance handed out this way has to
// live at an address that fits in them. Null becomes 0.
uint64_t Word(const void* p) {
    return uint64_t(uint32_t(uintptr_t(p)));
}

}  // namespace

// The family test is what makes the cast valid. For a projectile this returns classData as it
// stands, and init sets that only after its allocation has succeeded, so callers test the result.
ProjectileRecord* PHYSOB_ProjRecord(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyProjectile) ? static_cast<ProjectileRecord*>(instance->classData)
                                                        : nullptr;
}

const ProjectileData* PHYSOB_ProjData(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyProjectile) ? reinterpret_cast<const ProjectileData*>(PHYSOB_Data(instance))
                                                        : nullptr;
}

// Goes through the record's checked reference and not instance->creator, which may point at an
// instance that is gone.
Instance* PHYSOB_ProjCreator(Instance* projectile) {
    const ProjectileRecord* r = PHYSOB_ProjRecord(projectile);
    return r ? INSTANCE_RefGet(&r->creator) : nullptr;
}

// The instance's own flag: parts are light-weight instances of their
// owner's object, which is no light-weight object.
bool PHYSOB_IsLite(const Instance* instance) {
    return instance && (instance->flags & INSTANCE_FLAG_LITE);
}

// Maps a part to the instance it belongs to; anything else, null included, comes back unchanged.
Instance* PHYSOB_LiteOwner(Instance* instance) {
    return PHYSOB_IsLite(instance) ? instance->parent : instance;
}

// Needs a non-null instance, though its object may be null. Init uses the answer to choose between
// dropping the instance's physics and adjusting its collision items.
bool PHYSOB_ProjIsBodyMode(const Instance* instance) {
    return instance->object && (instance->object->flags2 & kObjectMayBuildBody);
}

// Serves both ends of an instance's life: with the deinit flag set it undoes registrations and
// returns, otherwise it builds the record and enters the ready state. The record is complete
// before the state is set, since state code reads it.
void PHYSOB_ProjectileInit(Instance* instance, GameTracker* tracker) {
    const ProjectileData* data = PHYSOB_ProjData(instance);
    if (!data) return;
    // Has to come before the allocation, or a dying instance would be given a new record. Both
    // undo steps depend on the data block, not on the record.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (data->flags & kProjBomb) AI_RemoveFromProximitySet(instance);
        if (data->kind == kProjKindArc) INSTANCE_FreeModelPoints(instance);
        return;
    }
    // An arc's extra record sits directly behind the main one in the same block, so both share one
    // lifetime and record + 1 finds it. Other kinds get a null arc, which is the test used further
    // down.
    const size_t bytes = sizeof(ProjectileRecord) + (data->kind == kProjKindArc ? sizeof(ProjectileArcRecord) : 0);
    auto* record = static_cast<ProjectileRecord*>(MEM_Alloc(uint32_t(bytes)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, bytes);
    instance->classData = record;
    record->arc = data->kind == kProjKindArc ? reinterpret_cast<ProjectileArcRecord*>(record + 1) : nullptr;
    // In these fields 0 is a real value, so the zero fill does not mean "none" and -1 has to be
    // written. restAnim below gets the same treatment.
    record->stickDuration = -1.0f;
    record->steerMarker = -1;
    INSTANCE_SetAnimSectionCount(instance, 1);
    // The range is inclusive, hence the minus one: a model of 12 segments takes 0 to 11.
    if (const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model); model && instance->anim)
        INSTANCE_SetAnimFrameRange(instance, 0, 0, model->segmentCount - 1);
    if (OBJECT_HasAnimations(instance->object)) INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
    PHYSOB_SetPlayMode(instance, kAnimModeHold);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_ProjectileAnimEvent, instance);
    instance->flags |= kInstanceFlagsProjectile;
    instance->flags2 |= kSecondFlagsProjectile;
    record->header.flags |= kHeaderNoSettle;
    if (PHYSOB_ProjIsBodyMode(instance)) {
        PHYS_FreeInstancePhysics(instance);
    } else if (instance->collisionLists && instance->model >= 0 && instance->model < instance->object->modelCount) {
        // A kinematic projectile takes its contacts from its shapes, never
        // from pushing others.
        const CollisionListHeader& list = instance->collisionLists[instance->model];
        CollisionItem* items = list.entries.Get();
        for (int32_t i = 0; items && i < list.count; ++i) {
            if (items[i].kind != kItemSphere) continue;
            const uint8_t* shape = items[i].shape.Get();
            // A sphere item without a shape reads as class 0, so its role bits stay and it loses
            // only its enable bit.
            const uint8_t shapeClass = shape ? shape[2] : 0;
            // The masks clear role bits and set none: 0xcf drops 0x30, and 0xa5 below drops 0x5a.
            if (shapeClass == 4) items[i].role &= 0xcf;
            if (shapeClass == 6) items[i].role &= 0xa5;
            items[i].enable &= uint8_t(~1u);
        }
    }
    // The state has to exist before a config is applied to it. An object that is flammable by its
    // flag but has no config keeps the state as created.
    if (data->fire || (instance->object->flags2 & kObjectFlammable)) {
        if (!instance->flammableState) PHYSOB_CreateFlammableState(instance);
        if (data->fire) PHYSOB_ConfigureFlammable(instance, data->fire.Get());
    }
    INSTANCE_RefSet(&record->contactInstance, instance->creator);
    // Takes the counter before it is raised: at 41 this projectile gets 41 and the next sees 42.
    // PHYSOB_DetachProjectile sends this number with its let-go messages.
    record->serial = tracker ? tracker->objectCounter : g_gameTracker.objectCounter;
    ++g_gameTracker.objectCounter;
    // Its hit volumes meet other geometries from the start, not only once
    // it flies.
    if (InstanceGeomList* volumes = instance->collisionGeometry)
        for (int32_t i = 0; i < volumes->count; ++i)
            if (CollisionGeometry* g = volumes->geometries[i]) PHYS_SetGeomFlags(g, PHYS_GetGeomFlags(g) | kGeomHitsGeoms);
    record->restAnim = -1;
    PHYSOB_SetState(instance, PHYSOB_ProjStateReady, 0);
    if (record->arc) PHYSOB_ProjArcInit(instance);
}

// Codes known to the family are answered from the record and the rest go to the default query.
// Without a record the pointer answers are 0.
uint64_t PHYSOB_QueryProjectile(Instance* instance, uint32_t code) {
    ProjectileRecord* record = PHYSOB_ProjRecord(instance);
    uint64_t answer;
    switch (code) {
        case kQueryObjectKind:
            answer = 8;
            break;
        case kQueryPushPriority:
            answer = 2;
            break;
        case kQueryProjTouched:
            answer = record ? Word(INSTANCE_RefGet(&record->touched)) : 0;
            break;
        case kQueryLinked:
            answer = record ? Word(INSTANCE_RefGet(&record->attached)) : 0;
            break;
        case kQueryReturning:
            answer = record && record->header.stateFn == PHYSOB_ProjStateReturn ? 1 : 0;
            break;
        case kQueryProjLauncher:
            answer = record ? Word(INSTANCE_RefGet(&record->launcher)) : 0;
            break;
        case kQueryKeepsAwake:
            // Launched, it stays awake until it is removed: asleep (over 1000
            // from the heroine, out of the camera's range) it would never
            // reach its hit or its end, and never go.
            answer = record && record->header.stateFn != PHYSOB_ProjStateReady ? 1
                                                                               : PHYSOB_DefaultQuery(instance, code);
            break;
        default:
            answer = PHYSOB_DefaultQuery(instance, code);
            break;
    }
    // The flammable answer is merged bit by bit and does not replace the first one. For codes that
    // return an instance word it has to be 0, or the word would no longer name that instance.
    if (instance->object && (instance->object->flags2 & kObjectFlammable))
        answer |= PHYSOB_FlammableQuery(instance, code);
    return answer;
}

// Creates the instance at rest on the launcher's segment and posts no launch. Null means a missing
// launcher, an object that is not loaded or not a projectile, or a failed spawn.
Instance* PHYSOB_BirthProjectile(Instance* launcher, int32_t segment, int32_t objectId, int32_t) {
    ObjectData* object = OBJECT_GetLoadedData(objectId);
    if (!launcher || !object || !PHYSOB_IsObjectFamily(object, kFamilyProjectile)) return nullptr;
    Instance* projectile = INSTANCE_SpawnAttached(launcher, objectId, segment, 0);
    if (!projectile) return nullptr;
    projectile->flags2 |= kSecondFlagsProjectile;
    projectile->velocity = MATH_VectorZero;
    projectile->acceleration = MATH_VectorZero;
    const ProjectileData* data = PHYSOB_ProjData(projectile);
    // The newest projectile wins: older live ones of the same object and creator are removed once
    // the new one exists, so a failed spawn leaves the old one in place.
    if (data && (data->flags & kProjOnePerLauncher)) {
        for (Instance* other = g_instanceActiveList; other;) {
            // Read before the removal, which may unlink the instance from the list being walked.
            Instance* next = other->next;
            if (other != projectile && other->object == object && other->creator == launcher &&
                !(other->flags & INSTANCE_FLAG_DEAD))
                PHYSOB_RemoveProjectile(other);
            other = next;
        }
    }
    return projectile;
}

Instance* PHYSOB_SpawnProjectile(Instance* launcher, int32_t segment, int32_t objectId) {
    Instance* projectile = PHYSOB_BirthProjectile(launcher, segment, objectId, 0);
    if (projectile)
        for (float& limit : projectile->speedLimits) limit = kProjectileSpeedLimit;
    return projectile;
}

// Frees a held projectile without a launch message. It is detached before the new state is
// entered, so that state starts on an instance with no parent.
void PHYSOB_ReleaseProjectile(Instance* projectile) {
    const ProjectileData* data = PHYSOB_ProjData(projectile);
    if (!data) return;
    if (projectile->parent) INSTANCE_Detach(projectile);
    INSTANCE_SetFaceGroupFlag(projectile, -1);
    PHYSOB_ProjEnter(projectile, data->kind == kProjKindArc ? PHYSOB_ProjStateArc : PHYSOB_ProjStateReleased);
}

// A second call on the same projectile does nothing, thanks to the dead flag. Children are removed
// along with it, unlike PHYSOB_RemoveHook, which detaches them first so that they outlive the
// hook.
void PHYSOB_RemoveProjectile(Instance* projectile) {
    if (!projectile || (projectile->flags & INSTANCE_FLAG_DEAD)) return;
    INSTANCE_RemoveChildren(projectile);
    Instance* player = g_gameTracker.playerInstance.Get();
    if (gPlayer && player && PHYSOB_ProjCreator(projectile) == player)
        if (Instance* held = gPlayer->heldInstance) held->flags &= ~kHeldLauncherFlag;
    FX_EndInstanceEffects(projectile, -1);
    ProjectileRecord* record = PHYSOB_ProjRecord(projectile);
    // Traced before the state is cleared, because the trace names the state being left.
    if (record) PHYSOB_TraceProjState(projectile, record->header.stateFn, nullptr);
    if (record) record->header.stateFn = nullptr;
    INSTANCE_KillIfAlive(projectile);
}

void PHYSOB_RemoveHook(Instance* hook) {
    if (!PHYSOB_ProjRecord(hook) || (hook->flags & INSTANCE_FLAG_DEAD)) return;
    INSTANCE_DetachChildren(hook);
    const Instance* player = g_gameTracker.playerInstance.Get();
    // Goes by the parent, not the creator: the flag is cleared only while the hook is attached to
    // the player.
    if (player && hook->parent == player)
        if (Instance* grapple = PLAYER_GetSlotInstance(kPlayerGrappleSlot, 0)) grapple->flags &= ~kHeldLauncherFlag;
    FX_EndInstanceEffects(hook, -1);
    ProjectileRecord* record = PHYSOB_ProjRecord(hook);
    PHYSOB_TraceProjState(hook, record->header.stateFn, nullptr);
    record->header.stateFn = nullptr;
    INSTANCE_KillIfAlive(hook);
}

// Breaks the link at both ends: the attached instance and the creator are told to let go, then the
// projectile is sent back. The attached reference has to be read before it is cleared below.
void PHYSOB_DetachProjectile(Instance* projectile) {
    ProjectileRecord* record = PHYSOB_ProjRecord(projectile);
    if (!record) return;
    // One payload is pushed and its word is shared by both messages.
    const uint32_t serial = MSG_Word(MSG_PushPointerInt(record->serial, nullptr));
    // Light-weight instances are parts of an owner and are sent no message.
    if (Instance* attached = INSTANCE_RefGet(&record->attached); attached && !PHYSOB_IsLite(attached))
        MSG_Post<kMsgLetGo>(attached, serial);
    if (Instance* creator = PHYSOB_ProjCreator(projectile)) MSG_Post<kMsgLetGo>(creator, serial);
    record->attachedTime = 0.0f;
    INSTANCE_RefSet(&record->attached, nullptr);
    // A projectile already on its way back is not put into the return state a second time.
    if (record->header.stateFn != PHYSOB_ProjStateReturn) PHYSOB_ProjEnter(projectile, PHYSOB_ProjStateReturn);
    record->hooked = 0;
}

// Works in a fixed order: birth, position, inherited velocity, aimed velocity, vertical limit,
// message. The aim reads the projectile's position, so every move has to be done by then.
Instance* PHYSOB_LaunchProjectile(Instance* launcher, Instance* parent, const Vector* targetPoint, int32_t segment,
                                  int32_t objectId, float speed, float damage, int32_t hitType, int32_t radius,
                                  int32_t reactionStrength, int32_t reactionAngle, float gravity, int32_t hitParamE,
                                  int32_t useDataDamage, float flightTime, Instance* targetInstance,
                                  float homingStrength, int32_t steerFlags, int32_t heightOffset,
                                  int32_t maxVerticalSpeed, int32_t useLauncherSegment, float ballisticTime) {
    // A launch without a launcher is the parent's; with neither there is
    // nobody to launch from.
    if (!parent) parent = launcher;
    if (!launcher) launcher = parent;
    if (!launcher) return nullptr;
    Instance* projectile;
    // The segment number belongs to the launcher's model, so the birth on the parent uses segment
    // 0 and the projectile is then moved to the launcher's segment. If that position cannot be
    // had, it stays where it was born.
    if (useLauncherSegment && parent != launcher) {
        projectile = PHYSOB_BirthProjectile(parent, 0, objectId, 0);
        Vector at;
        if (projectile && INSTANCE_GetSegmentPosition(launcher, segment, &at)) INSTANCE_SetPosition(projectile, at);
    } else {
        projectile = PHYSOB_BirthProjectile(parent, segment, objectId, 0);
    }
    if (!projectile) return nullptr;
    const ProjectileData* data = PHYSOB_ProjData(projectile);
    // A negative offset means none. Otherwise x and y come from the parent and the height from the
    // launcher, replacing the segment position: a launcher at height 200 with offset 50 gives 250.
    if (heightOffset >= 0) {
        INSTANCE_SetPosition(projectile, Vector(parent->position.x, parent->position.y,
                                                launcher->position.z + float(heightOffset)));
    }
    for (float& limit : projectile->speedLimits) limit = kProjectileSpeedLimit;
    if (useDataDamage) damage = data->damage;
    Vector aim = targetPoint ? *targetPoint : MATH_VectorZero;
    Vector velocity = MATH_VectorZero;
    Instance* player = g_gameTracker.playerInstance.Get();
    // With any other code the projectile starts with its launcher's velocity, and the aimed
    // velocity is added on top.
    if (data->instanceCode != 6) {
        if (launcher == player)
            PLAYER_GetTotalVelocity(&velocity);
        else {
            velocity = launcher->velocity;
            Vector lead;
            float step = 0.0f;
            if (AI_GetLauncherTargetLead(launcher, &lead, &step)) {
                // Has to precede the Scale, which changes lead in place: a lead of (40, 0, 0) with
                // step 0.1 moves the aim by 40 but adds only 4 to the velocity.
                if (targetPoint) aim.Add(lead);
                lead.Scale(step);
                velocity.Add(lead);
            }
        }
    }
    // Without this bit, speed, gravity and aim add nothing to the velocity, and the projectile
    // leaves with the inherited part alone. With it, a ballistic time goes before a target point,
    // and the launcher's heading is the last resort.
    if (steerFlags & 0x8000) {
        Vector add;
        // Exactly -1 means no time was given. A time of 0 still takes this branch and adds no
        // velocity.
        if (ballisticTime != -1.0f)
            add = PHYSOB_BallisticVelocity(aim, projectile->position, ballisticTime, gravity);
        else if (targetPoint)
            add = PHYSOB_AimVelocity(aim, projectile->position, speed, gravity);
        else {
            MATH_DirectionFromHeading(&add, launcher->rotation.z);
            add.Scale(speed);
        }
        velocity.Add(add);
    }
    // Applied to the sum, so inherited vertical speed is limited too: with a limit of 30, -45
    // becomes -30 while x and y stay. A negative limit means none, and 0 makes the launch level.
    if (maxVerticalSpeed >= 0) {
        const float m = float(maxVerticalSpeed);
        if (velocity.z > m) velocity.z = m;
        if (velocity.z < -m) velocity.z = -m;
    }
    // The birth was made with the parent, so the creator is set to the launcher here, in both the
    // bare pointer and the record's reference, which have to agree.
    projectile->creator = launcher;
    if (ProjectileRecord* record = PHYSOB_ProjRecord(projectile)) INSTANCE_RefSet(&record->creator, launcher);
    auto* launch = static_cast<ProjectileLaunch*>(MSG_Alloc(sizeof(ProjectileLaunch)));
    // The projectile is already in the world and is returned without its launch, so a non-null
    // result does not prove that the message was posted.
    if (!launch) return projectile;
    memset(static_cast<void*>(launch), 0, sizeof *launch);
    launch->targetPoint = targetPoint ? aim : MATH_VectorZero;
    launch->velocity = velocity;
    launch->launcher = launcher;
    launch->targetInstance = targetInstance;
    launch->targetSegment = 1;
    launch->gravity = gravity;
    launch->damage = damage;
    launch->hitType = hitType;
    launch->radius = radius;
    launch->height = 0;
    launch->homingStrength = homingStrength;
    launch->reactionAngle = int16_t(reactionAngle);
    launch->reactionStrength = int16_t(reactionStrength);
    launch->hitParamD = -1;
    launch->damageScale = 1.0f;
    launch->hitParamE = hitParamE;
    launch->flightTime = flightTime;
    launch->steerSpeed = speed;
    // Narrowing turns bit 0x8000 into the sign bit, so a value of 0x8000 arrives as -32768;
    // readers have to mask bits and not compare sizes.
    launch->steerFlags = int16_t(steerFlags);
    // The velocity travels in the message alone: the instance's own velocity is still the zero set
    // at birth until the launch is handled.
    MSG_Post<kMsgProjLaunch>(projectile, launch);
    return projectile;
}
