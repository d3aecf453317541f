/*
 * Replaces an enemy's animation with a physics ragdoll and takes it down again.
 * ENEMY_BuildDeathRagdoll uses a loaded description when the enemy data has a non-zero selector
 * and the built-in table otherwise, makes the record through Begin, adds the bones parent first
 * and then sets their poses. Bone shapes come from the model's bind pose, poses and velocities
 * from the instance's segment matrices. The controller's active flag, the instance's bodyParts and
 * the g_deathRagdolls list are set together in Begin and cleared in ENEMY_Deactivate, which also
 * cleans up a build that fails halfway.
 */
#include "ai/enemy/death_ragdoll.h"

#include <cstring>
#include <new>

#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/tuning_chain.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "physics/game_world.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

// Slots below g_deathRagdollCount are in use without gaps and the rest are null; RemoveActive
// closes the gap when one goes.
Instance* g_deathRagdolls[kMaxDeathRagdolls];
int32_t g_deathRagdollCount = 0;

namespace {


// The built-in human skeleton: the segment each bone is listed by (its
// from segment), then the bones.
const int8_t kBuiltInSegments[] = {1, 3, 4, 12, 22, 13, 23, 32, 36, 33, 37, -1};
// Must equal the number of entries before the -1 above, and the rows of kBuiltIn must follow the
// same segment order, since the record's segment table and its bones are both filled by index.
constexpr int32_t kBuiltInBones = 11;
constexpr int32_t kRaisedBone = 2;  // bone 3 stands on segment 4 raised, not between two segments

// A row's parent has to stand earlier in the table, because bones are added in row order and refer
// to their parent by index. The limits are a low and a high angle about the one axis; second
// travels as raw bits into the bone's word.
struct BuiltInBone {
    int8_t from, to;
    int8_t parent;  // bone index, -1 none
    float mass, radius, friction, second;
    int32_t kind;
    float axis[3];
    float twist, limit1, limit2;  // degrees
    float jointParameter;          // stored as it is
};

// Rows 3 and 4, 5 and 6, 7 and 8, and 9 and 10 are mirrored pairs: the limits swap ends and sign,
// so -90 to 70 on one side is -70 to 90 on the other. Change both rows of a pair together. The
// masses add up to 55.
const BuiltInBone kBuiltIn[kBuiltInBones] = {
    {1, 3, -1, 8.25f, 45.0f, 2.75f, 0.3f, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f},
    {3, 4, 0, 10.45f, 45.0f, 2.0f, 0.3f, 3, {0.0f, -0.2f, 1.0f}, 30.0f, -45.0f, 45.0f, 200.0f},
    {4, 4, 1, 4.4f, 33.0f, 1.0f, 0.2f, 3, {0.0f, 0.3f, 1.0f}, 20.0f, -20.0f, 20.0f, 50.0f},
    {12, 13, 1, 3.85f, 21.0f, 4.0f, 0.05f, 3, {0.5f, -0.5f, -0.5f}, 70.0f, -90.0f, 70.0f, 80.0f},
    {22, 23, 1, 3.85f, 21.0f, 4.0f, 0.05f, 3, {-0.5f, -0.5f, -0.5f}, 70.0f, -70.0f, 90.0f, 80.0f},
    {13, 14, 3, 2.2f, 18.0f, 10.0f, 0.2f, 1, {0.0f, 0.0f, 1.0f}, 70.0f, -125.0f, -5.0f, 40.0f},
    {23, 24, 4, 2.2f, 18.0f, 10.0f, 0.2f, 1, {0.0f, 0.0f, 1.0f}, 70.0f, 5.0f, 125.0f, 40.0f},
    {32, 33, 0, 6.05f, 27.0f, 1.0f, 0.2f, 3, {0.05f, -0.4f, -0.5f}, 35.0f, -60.0f, 20.0f, 80.0f},
    {36, 37, 0, 6.05f, 27.0f, 1.0f, 0.2f, 3, {-0.05f, -0.4f, -0.5f}, 35.0f, -20.0f, 60.0f, 80.0f},
    {33, 34, 7, 3.85f, 24.0f, 5.0f, 0.2f, 1, {1.0f, 0.0f, 0.0f}, 35.0f, -10.0f, 110.0f, 50.0f},
    {37, 38, 8, 3.85f, 24.0f, 5.0f, 0.2f, 1, {-1.0f, 0.0f, 0.0f}, 35.0f, -110.0f, 10.0f, 50.0f},
};
// The largest segment index in kBuiltIn, used to turn away smaller models before any segment is
// looked up; raise it if a row names a higher one.
constexpr int32_t kBuiltInHighestSegment = 38;

// This and the helpers down to Unit give w as 0 whatever w the operands carry, so a stray w does
// not spread through the sums.
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, 0.0f);
}

Vector Cross(const Vector& a, const Vector& b) {
    Vector out;
    MATH_CrossProduct(&out, a, b);
    out.w = 0.0f;
    return out;
}

Vector Unit(const Vector& v) {
    Vector out = v;
    out.w = 0.0f;
    out.Normalize();
    return out;
}

// An exact comparison, meant for catching a vector without direction before it is normalised or
// used as an axis.
bool IsZero(const Vector& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

const ObjectModel* ModelOf(const Instance* instance) {
    return instance ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
}

// The bone's frame: its length axis a and two axes across it.
struct BoneFrame {
    Vector b, a, c;
    // Component 0 runs along b, component 1 along the bone itself and component 2 along c. An
    // offset of {0, 5, 0} therefore moves a point 5 units from the start towards the end.
    Vector Apply(const float* v) const { return Add(Add(Scaled(b, v[0]), Scaled(a, v[1])), Scaled(c, v[2])); }
};

// Builds the axes from the bone's direction and the z axis. A bone along y gives a = (0, 1, 0), b
// = (1, 0, 0) and c = (0, 0, 1), so offsets then read as plain x, y and z.
BoneFrame FrameOf(const Vector& start, const Vector& end) {
    BoneFrame f;
    const Vector d = Sub(end, start);
    // Coinciding end points leave no direction to normalise, so the y axis stands in.
    f.a = IsZero(d) ? Vector(0.0f, 1.0f, 0.0f, 0.0f) : Unit(d);
    f.b = Cross(f.a, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    // A bone parallel to z has a zero cross product with it; x takes its place so that the two
    // cross axes do not vanish.
    if (IsZero(f.b)) f.b = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    f.c = Cross(f.b, f.a);
    f.b = Cross(f.a, f.c);
    return f;
}

// The loaded object the enemy data's selector names, and its description.
const RagdollDescription* DescriptionOf(int32_t id, const ObjectTrackerEntry** entry) {
    // The first loaded entry with this id and with data decides the result: if it has no data
    // block or names no description, the answer is null and the search does not go on. The entry
    // is handed out as well because the caller needs its file and name for the bounds checks.
    for (const ObjectTrackerEntry& e : g_objectTracker) {
        if (e.state != OBJSTATE_LOADED || e.objectId != id || !e.data) continue;
        *entry = &e;
        const uint8_t* block = e.data->dataBlock.Get();
        if (!block) return nullptr;
        const SectionBounds b(e.file, "object", e.name ? e.name : "?");
        // The block must reach past the description word before that word is read.
        b.Bytes(block, kRagdollDescriptionWord + sizeof(uint32_t), 4, "ragdoll object's data");
        Ptr32<const RagdollDescription> word;
        memcpy(&word, block + kRagdollDescriptionWord, sizeof word);
        return word.Get();
    }
    return nullptr;
}

// Shifts the later entries down, so the list keeps its order: with A and B listed, removing A
// leaves B, null and a count of 1. An instance that is not listed changes nothing.
void RemoveActive(Instance* instance) {
    for (int32_t i = 0; i < g_deathRagdollCount; ++i) {
        if (g_deathRagdolls[i] != instance) continue;
        for (int32_t j = i + 1; j < g_deathRagdollCount; ++j) g_deathRagdolls[j - 1] = g_deathRagdolls[j];
        g_deathRagdolls[--g_deathRagdollCount] = nullptr;
        return;
    }
}

// The values every bone takes from its segments: end points in the bone's
// frame, velocities and the pose of the listed segment.
struct BoneSource {
    // The listed segment supplies the pose, while from and to supply the end points and the
    // velocities. In a description these can be three different segments; in the built-in table
    // listed and from are the same.
    int32_t listed, from, to;
    Vector start, end;
    bool raised;
};

// Fills the shape, joint axes and velocities of one bone and hands back the pose of its listed
// segment. The pose is not stored in the bone: the caller collects it in arrays that go to
// RAGDOLL_SetBonePoses once the bones are in. Fails when the listed segment has no matrix.
bool PlaceBone(Instance* instance, const BoneSource& s, const float* startOffset, const float* endOffset,
               const float* axis, const float* secondAxis, RagdollBone* bone, Vector* position,
               Quaternion* orientation) {
    const Matrix* pose = INSTANCE_SegmentMatrixAt(instance, s.listed, "enemy death ragdoll");
    if (!pose) return false;
    const BoneFrame f = FrameOf(s.start, s.end);
    // The offsets and axes are given relative to the bone's own frame, so they are turned into
    // model axes before use.
    bone->start = Add(s.start, f.Apply(startOffset));
    bone->end = Add(s.end, f.Apply(endOffset));
    bone->anchor = bone->start;
    bone->axis1 = f.Apply(axis);
    bone->axis2 = f.Apply(secondAxis);
    if (s.raised) {
        // Naming the segment twice makes the mean of the two velocities that segment's own
        // velocity. A single segment gives no line whose turning could be measured, hence the zero
        // spin.
        bone->linearVelocity = ENEMY_SegmentVelocity(instance, s.from, s.from);
        bone->angularVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        bone->linearVelocity = ENEMY_SegmentVelocity(instance, s.to, s.from);
        bone->angularVelocity = ENEMY_SegmentAngularVelocity(instance, s.from, s.to);
    }
    *position = Vector(pose->m[3][0], pose->m[3][1], pose->m[3][2], 0.0f);
    orientation->FromMatrix(*pose);
    return true;
}

// Adds a filled bone as bone i; false when the physics refuses it. The
// contact handlers and contact sounds read a bone's body data as its
// instance and its geometry data as an owner record, so both name the
// enemy; the bone entry stays in the record.
bool AddBone(DeathRagdoll* record, Instance* instance, int32_t i, RagdollBone* bone, uint32_t word) {
    DeathRagdollBone& entry = record->bones[i];
    // The bone pointer stays null until the physics has accepted the bone, so an entry whose bone
    // was refused does not point anywhere.
    entry = DeathRagdollBone{instance, 0.0f, nullptr, word};
    auto* set = static_cast<RagdollPartSet*>(record->parts.partSet);
    // One owner record serves the whole set; it is written again with the same contents for every
    // bone. It lives in the part set, so the pointer given to the geometry lasts as long as the
    // set does.
    set->boneOwner = GeomOwner{instance, nullptr, 0, nullptr};
    bone->bodyData = instance;
    bone->geomData = &set->boneOwner;
    const int32_t index = RAGDOLL_AddBone(record->ragdoll, *bone);
    if (index < 0) return false;
    entry.bone = RAGDOLL_GetBone(record->ragdoll, index);
    // Keeps the highest index in use plus one.
    record->boneCount = index + 1 > record->boneCount ? index + 1 : record->boneCount;
    // The first bone is the root. Its extent is half the way from start to end, so a bone from z
    // 90 to z 110 gives (0, 0, 10).
    if (i == 0) {
        record->SetRoot(bone->start);
        record->SetRootExtent(Scaled(Sub(bone->end, bone->start), 0.5f));
    }
    return true;
}

// Creates the record, hangs it on the instance and lists the instance.
DeathRagdoll* Begin(EnemyAnimController* controller, Instance* instance, const int8_t* segments, int32_t count) {
    // The caller must have made sure that the list has room, since the append below does not test
    // it.
    auto* record = new DeathRagdoll(segments, count);
    // The constructor reports failed allocation through a null ragdoll. Nothing has been hung on
    // the instance at this point, so deleting the record is enough.
    if (!record->ragdoll) {
        delete record;
        return nullptr;
    }
    // From here on a failure has to go through ENEMY_Deactivate, which needs the flag, the
    // bodyParts pointer and the list entry to find and undo the record.
    controller->flags |= kAnimRagdollActive;
    instance->bodyParts = &record->parts;
    g_deathRagdolls[g_deathRagdollCount++] = instance;
    return record;
}

// Adds one bone for every listed segment, in list order. The caller has limited count to
// kRagdollBones, which the arrays here rely on. A false return leaves the bones added so far in
// place for the caller to tear down.
bool BuildFromDescription(DeathRagdoll* record, Instance* instance, const RagdollDescription* d,
                          const ObjectModel* model, int32_t count, Vector* positions, Quaternion* orientations) {
    int32_t boneSegments[kRagdollBones];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = d->segments[i];
        const RagdollBoneDescription* bd = ENEMY_FindBoneDescription(d, s);
        if (!bd) return false;
        RagdollBone bone{};
        bone.parent = -1;
        // The description links parents by pointer, the physics by bone index, so the parent is
        // looked up by its segment among the bones already added. A parent that is missing from
        // the list or stands after its child fails the build.
        if (const RagdollBoneDescription* up = bd->parent.Get()) {
            for (int32_t j = 0; j < i && bone.parent < 0; ++j)
                if (boneSegments[j] == up->segment) bone.parent = j;
            if (bone.parent < 0) return false;
        }
        boneSegments[i] = s;
        // The bone's share is a percentage of the scale: 20 percent with a scale of 80 gives a
        // mass of 16.
        bone.mass = float(bd->massPercent) * d->massScale * 0.01f;
        bone.jointKind = bd->jointKind;
        bone.radius = d->radiusScale * bd->radius;
        bone.friction = 1.0f;
        bone.cone = bd->twistLimit * kMathRadiansPerDegree;
        // The four limits are two low and high pairs in degrees, the first for axis1 and the
        // second for axis2.
        bone.limit1Low = bd->limits[0] * kMathRadiansPerDegree;
        bone.limit1High = bd->limits[1] * kMathRadiansPerDegree;
        bone.limit2Low = bd->limits[2] * kMathRadiansPerDegree;
        bone.limit2High = bd->limits[3] * kMathRadiansPerDegree;
        bone.jointFriction = bd->jointParameter;
        // The pose comes from the listed segment s, but the capsule's ends come from the two
        // segments named by the bone's description.
        const BoneSource src{s, bd->fromSegment, bd->toSegment, ENEMY_BindPosePosition(model, bd->fromSegment),
                             ENEMY_BindPosePosition(model, bd->toSegment), false};
        if (!PlaceBone(instance, src, bd->startOffset, bd->endOffset, bd->axis, bd->secondAxis, &bone,
                       &positions[i], &orientations[i]))
            return false;
        if (!AddBone(record, instance, i, &bone, bd->word)) return false;
        // Written after the bone is accepted; unused slots keep the -1 from the constructor.
        static_cast<RagdollPartSet*>(record->parts.partSet)->segments[i] = s;
    }
    return true;
}

// Does for the table what BuildFromDescription does for loaded data. These bones have no end
// offsets and a zero second axis, and their second pair of limits stays at zero.
bool BuildBuiltIn(DeathRagdoll* record, Instance* instance, const ObjectModel* model, Vector* positions,
                  Quaternion* orientations) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < kBuiltInBones; ++i) {
        const BuiltInBone& t = kBuiltIn[i];
        RagdollBone bone{};
        bone.parent = t.parent;
        bone.mass = t.mass;
        bone.radius = t.radius;
        bone.friction = t.friction;
        bone.jointKind = t.kind;
        bone.cone = t.twist * kMathRadiansPerDegree;
        bone.limit1Low = t.limit1 * kMathRadiansPerDegree;
        bone.limit1High = t.limit2 * kMathRadiansPerDegree;
        bone.jointFriction = t.jointParameter;
        const bool raised = i == kRaisedBone;
        Vector start = ENEMY_BindPosePosition(model, t.from);
        Vector end = ENEMY_BindPosePosition(model, t.to);
        // Both ends of this row name segment 4, so its length is made up here: with the segment at
        // z 150, the bone runs from 160 to 200.
        if (raised) {
            start = Add(start, Vector(0.0f, 0.0f, 10.0f, 0.0f));
            end = Add(start, Vector(0.0f, 0.0f, 40.0f, 0.0f));
        }
        // The root row has a zero axis, which must stay zero because it cannot be normalised.
        const Vector axis = IsZero(Vector(t.axis[0], t.axis[1], t.axis[2], 0.0f))
                                ? Vector(0.0f, 0.0f, 0.0f, 0.0f)
                                : Unit(Vector(t.axis[0], t.axis[1], t.axis[2], 0.0f));
        const float unitAxis[3] = {axis.x, axis.y, axis.z};
        const BoneSource src{t.from, t.from, t.to, start, end, raised};
        if (!PlaceBone(instance, src, zero, zero, unitAxis, zero, &bone, &positions[i], &orientations[i]))
            return false;
        // The record's word holds raw bits, so the float is copied byte for byte and not converted
        // to an integer.
        uint32_t word;
        memcpy(&word, &t.second, sizeof word);
        if (!AddBone(record, instance, i, &bone, word)) return false;
        static_cast<RagdollPartSet*>(record->parts.partSet)->segments[i] = t.from;
    }
    return true;
}

}  // namespace

// Makes two separate blocks, the part set with the ragdoll inside and the segment table, and hands
// both to parts. If either allocation fails, parts and ragdoll stay null, which Begin tests.
DeathRagdoll::DeathRagdoll(const int8_t* list, int32_t count)
    : parts{nullptr, nullptr, 0},
      bones{},
      boneCount(0),
      segments(nullptr),
      rootStart(0.0f, 0.0f, 0.0f, 0.0f),
      rootExtent(0.0f, 0.0f, 0.0f, 0.0f),
      ragdoll(nullptr) {
    auto* set = static_cast<RagdollPartSet*>(MEM_Alloc(sizeof(RagdollPartSet)));
    // Asks for at least one element, so an empty list does not turn into a request for zero bytes.
    segments = static_cast<DeathRagdollSegment*>(MEM_Alloc(uint32_t(count > 0 ? count : 1) * sizeof(DeathRagdollSegment)));
    if (!set || !segments) {
        MEM_Free(set);
        MEM_Free(segments);
        segments = nullptr;
        return;
    }
    // Clearing has to come before RAGDOLL_Init and the -1 fill, or it would wipe what they set.
    memset(static_cast<void*>(set), 0, sizeof *set);
    RAGDOLL_Init(&set->ragdoll);
    for (int32_t i = 0; i < kRagdollBones; ++i) set->segments[i] = -1;
    for (int32_t i = 0; i < count; ++i) segments[i] = DeathRagdollSegment{list[i], Vector(0.0f, 0.0f, 0.0f, 0.0f)};
    parts = InstanceBodyParts{set, segments, count};
    ragdoll = &set->ragdoll;
}

DeathRagdoll::~DeathRagdoll() {
    // What the instance's teardown has not freed already.
    RAGDOLL_DestroyParts(parts.partSet);
    MEM_Free(parts.bones);
}

// An instance's bodyParts need not belong to a death ragdoll. Being on the list shows that it
// points at the parts member of a DeathRagdoll, and only then is it stepped back to the whole
// record.
DeathRagdoll* ENEMY_GetDeathRagdoll(const Instance* instance) {
    if (!instance || !instance->bodyParts) return nullptr;
    for (int32_t i = 0; i < g_deathRagdollCount; ++i)
        if (g_deathRagdolls[i] == instance)
            return reinterpret_cast<DeathRagdoll*>(reinterpret_cast<uint8_t*>(instance->bodyParts) -
                                                   offsetof(DeathRagdoll, parts));
    return nullptr;
}

// Starting values. ENEMY_RagdollParamsFromDescription replaces every value set here, so they
// matter mainly to the built-in skeleton, which keeps the sleep, damping and iteration settings
// and changes the inertia scale, world and geometry class.
void ENEMY_InitRagdollParams(RagdollParams* p) {
    *p = RagdollParams{};
    p->sleep = BodySleepParams{0.5f, 0.01f, 1};
    p->world = nullptr;
    p->inertiaScale = 1.0f;
    p->spare[0] = 0.0f;
    p->linearDamping = 0.02f;
    p->angularDamping = 0.1f;
    p->jointIterations = 5;
    p->geomClass = 1;
}

void ENEMY_RagdollParamsFromDescription(Instance*, RagdollParams* p, const RagdollDescription* d) {
    // Automatic sleep is on for a stored value of exactly 1; other non-zero values count as off.
    p->sleep = BodySleepParams{d->sleepSpeed, d->sleepSpin, uint8_t(d->autoSleep == 1 ? 1 : 0)};
    p->world = g_gameWorld;
    p->inertiaScale = d->inertiaScale;
    p->spare[0] = d->spare16;
    p->linearDamping = d->linearDamping;
    p->angularDamping = d->angularDamping;
    p->jointIterations = uint8_t(d->jointIterations);
    p->geomClass = 5;
}

// Returns the first bone with this segment. The description's bone array may be in a different
// order from its segment list, so callers search instead of sharing an index.
const RagdollBoneDescription* ENEMY_FindBoneDescription(const RagdollDescription* d, int32_t segment) {
    const RagdollBoneDescription* bones = d->bones.Get();
    for (int32_t i = 0; bones && i < d->boneCount; ++i)
        if (bones[i].segment == segment) return &bones[i];
    return nullptr;
}

void ENEMY_CheckRagdollDescription(const SectionBounds& b, const RagdollDescription* d, const ObjectModel* model) {
    // The record is checked before its fields are read, and the bone array before the loops below
    // walk it.
    b.Record(d, "ragdoll description", false);
    const RagdollBoneDescription* bones = b.Array(d->bones.Get(), d->boneCount, "ragdoll description's bones");
    int32_t listed = 0;
    while (listed < kRagdollSegmentListBytes && d->segments[listed] >= 0) ++listed;
    if (listed == kRagdollSegmentListBytes) b.Fail("ragdoll description's segment list", "has no end");
    // Without a model the count is 0, so any listed segment is reported.
    const int32_t count = model ? model->segmentCount : 0;
    for (int32_t i = 0; i < listed; ++i)
        if (d->segments[i] >= count) b.Fail("ragdoll description's segment list", "names a segment the model lacks");
    for (int32_t i = 0; i < d->boneCount; ++i) {
        const RagdollBoneDescription& bone = bones[i];
        if (bone.segment >= count || bone.fromSegment >= count || bone.toSegment >= count)
            b.Fail("ragdoll bone description", "names a segment the model lacks");
        const RagdollBoneDescription* up = bone.parent.Get();
        if (!up) continue;
        // Measured in bytes, because a pointer into the middle of a bone would go unnoticed in
        // element arithmetic. With 5 bones, an offset of 2 bone sizes passes; 2 and a half, or 5,
        // fails.
        const intptr_t offset = reinterpret_cast<const uint8_t*>(up) - reinterpret_cast<const uint8_t*>(bones);
        if (offset < 0 || offset % intptr_t(sizeof(RagdollBoneDescription)) != 0 ||
            offset / intptr_t(sizeof(RagdollBoneDescription)) >= d->boneCount)
            b.Fail("ragdoll bone description's parent", "is not one of the description's bones");
    }
}

// The conditions that can be tested early come before Begin, so those returns have nothing to
// undo. True means that the bones are in and posed.
bool ENEMY_BuildDeathRagdoll(EnemyAnimController* controller, Instance* instance) {
    if (controller->flags & (kAnimRagdollActive | kAnimNoRagdoll)) return false;
    if (g_deathRagdollCount >= kMaxDeathRagdolls) return false;
    const EnemyData* data = ENEMY_GetData(instance);
    const ObjectModel* model = ModelOf(instance);
    if (!model) return false;
    Vector positions[kRagdollBones];
    Quaternion orientations[kRagdollBones];
    RagdollParams params;
    ENEMY_InitRagdollParams(&params);
    const int32_t id = data ? data->ragdollSelector : 0;
    DeathRagdoll* record = nullptr;
    bool built = false;
    if (id != 0) {
        const ObjectTrackerEntry* entry = nullptr;
        const RagdollDescription* d = DescriptionOf(id, &entry);
        if (!d) return false;
        // Has to run before the segment list and bones below are used, as they come straight from
        // loaded data.
        ENEMY_CheckRagdollDescription(SectionBounds(entry->file, "object", entry->name ? entry->name : "?"), d,
                                      model);
        int32_t count = 0;
        while (count < kRagdollSegmentListBytes && d->segments[count] >= 0) ++count;
        // The local pose arrays and the record have kRagdollBones slots.
        if (count > kRagdollBones) return false;
        record = Begin(controller, instance, d->segments, count);
        if (!record) return false;
        ENEMY_RagdollParamsFromDescription(instance, &params, d);
        params.spare[1] = 0.0f;
        // The parameters go into the ragdoll before the first bone is added.
        RAGDOLL_Reset(record->ragdoll, params);
        built = BuildFromDescription(record, instance, d, model, count, positions, orientations);
    } else {
        // The table reaches segment 38, so a model needs at least 39 segments.
        if (model->segmentCount <= kBuiltInHighestSegment) return false;
        record = Begin(controller, instance, kBuiltInSegments, kBuiltInBones);
        if (!record) return false;
        params.inertiaScale = 4.0f;
        params.world = g_gameWorld;
        params.geomClass = 5;
        RAGDOLL_Reset(record->ragdoll, params);
        built = BuildBuiltIn(record, instance, model, positions, orientations);
    }
    if (!built) {
        // Passing false leaves the instance without the marks of a finished enemy, since it never
        // got a ragdoll.
        ENEMY_Deactivate(controller, instance, false);
        return false;
    }
    RAGDOLL_SetBonePoses(record->ragdoll, positions, orientations);
    auto* set = static_cast<RagdollPartSet*>(record->parts.partSet);
    // Remembers where the root body lies relative to the instance: a body at z 90 over an instance
    // at z 0 gives 90. It is read after the poses are set, and stays zero when the first bone has
    // no body.
    if (const RagdollBone* first = RAGDOLL_GetBone(record->ragdoll, 0); first && first->body)
        set->rootOffset = Sub(PHYS_GetBodyPosition(first->body), instance->position);
    return true;
}

// Does nothing when the flag is already clear, so a second call is harmless. The record is looked
// up while bodyParts and the list entry still exist, because ENEMY_GetDeathRagdoll needs both.
void ENEMY_Deactivate(EnemyAnimController* controller, Instance* instance, bool mark) {
    if (!(controller->flags & kAnimRagdollActive)) return;
    controller->flags &= ~kAnimRagdollActive;
    DeathRagdoll* record = ENEMY_GetDeathRagdoll(instance);
    if (!record) return;
    INSTANCE_FreeBodyParts(instance);
    // The instance's teardown has just freed both blocks. Emptying parts keeps the destructor from
    // freeing them a second time.
    record->parts = InstanceBodyParts{nullptr, nullptr, 0};
    delete record;
    instance->bodyParts = nullptr;
    RemoveActive(instance);
    if (mark) {
        instance->flags2 |= INSTANCE_FLAG2_COPIED_40;
        instance->flags |= INSTANCE_FLAG_COPIED_20000000;
    }
}

namespace {

Vector RagdollPoint(Instance* instance, const DeathRagdoll* record, const Vector& point) {
    if (!MATH_IsNullPoint(point)) return point;
    const RagdollBone* first = record->boneCount > 0 ? RAGDOLL_GetBone(record->ragdoll, 0) : nullptr;
    return first && first->body ? PHYS_GetBodyPosition(first->body) : instance->position;
}

}  // namespace

// The impulse goes to the bone nearest the point. A null impulse or an instance without a death
// ragdoll is ignored.
void ENEMY_PushRagdoll(Instance* instance, const Vector& point, const Vector& impulse) {
    DeathRagdoll* record = ENEMY_GetDeathRagdoll(instance);
    if (!record || MATH_IsNullPoint(impulse)) return;
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    RAGDOLL_ApplyImpulseNearest(record->ragdoll, RagdollPoint(instance, record, point), impulse, zero, zero);
}

void ENEMY_BlastRagdoll(Instance* instance, const Vector& point, float strength, float radius) {
    DeathRagdoll* record = ENEMY_GetDeathRagdoll(instance);
    // Written as negated comparisons so that a NaN strength or radius is turned away along with
    // zero and negative ones.
    if (!record || !(strength > 0.0f) || !(radius > 0.0f)) return;
    RAGDOLL_RadialPush(record->ragdoll, RagdollPoint(instance, record, point), radius, strength);
}

// Adds the offsets without any rotation, so the result is the rest position in model space,
// whatever the current animation. Offsets of z 90, 20 and 15 from the root down give 125. An index
// beyond the model's segments gives zero as well.
Vector ENEMY_BindPosePosition(const ObjectModel* model, int32_t segment) {
    Vector sum(0.0f, 0.0f, 0.0f, 0.0f);
    if (!model || segment < 0) return sum;
    const ModelSegment* segments = model->segments.Get();
    // The loader keeps parents below their children; the walk is bounded
    // all the same.
    for (int32_t s = segment, steps = 0; s >= 0 && s < model->segmentCount && steps <= model->segmentCount;
         s = segments[s].parent, ++steps)
        sum = Add(sum, segments[s].offset);
    return sum;
}

namespace {

float FrameSeconds() {
    return float(g_gameTracker.frameTimeMs) / 1000.0f;
}

// Reads a segment's position in this frame and the previous one. Without both sets of matrices
// there is no movement to measure, and the velocity functions answer zero.
bool Translations(Instance* instance, int32_t segment, Vector* current, Vector* previous) {
    if (!instance->matrices || !instance->previousMatrices) return false;
    const Matrix* p = INSTANCE_SegmentMatrixAt(instance, segment, nullptr);
    const Matrix* q = INSTANCE_SegmentMatrixAt(instance, segment, nullptr, true);
    if (!p || !q) return false;
    *current = Vector(p->m[3][0], p->m[3][1], p->m[3][2], 0.0f);
    *previous = Vector(q->m[3][0], q->m[3][1], q->m[3][2], 0.0f);
    return true;
}

}  // namespace

// The mean movement of the two segments over the frame time: 3 and 5 units along x in 0.05 seconds
// give 80 units per second. A frame of zero length gives zero velocity and not a division by zero.
Vector ENEMY_SegmentVelocity(Instance* instance, int32_t a, int32_t b) {
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    const float t = FrameSeconds();
    Vector pa, qa, pb, qb;
    if (!(t > 0.0f) || !Translations(instance, a, &pa, &qa) || !Translations(instance, b, &pb, &qb)) return zero;
    return Scaled(Add(Sub(pa, qa), Sub(pb, qb)), 0.5f / t);
}

// Follows the arm r from the midpoint to segment a and takes r cross its rate of change, divided
// by r squared. An arm going from (10, 0, 0) to (10, 1, 0) in 0.05 seconds gives about 2 radians
// per second about z. Twisting about the line itself does not move its ends and so does not show.
Vector ENEMY_SegmentAngularVelocity(Instance* instance, int32_t a, int32_t b) {
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    const float t = FrameSeconds();
    Vector pa, qa, pb, qb;
    if (a == b || !(t > 0.0f) || !Translations(instance, a, &pa, &qa) || !Translations(instance, b, &pb, &qb))
        return zero;
    const Vector r1 = Sub(pa, Scaled(Add(pa, pb), 0.5f));
    const Vector r0 = Sub(qa, Scaled(Add(qa, qb), 0.5f));
    // The mean of the old and new arm stands for the middle of the frame.
    const Vector r = Scaled(Add(r0, r1), 0.5f);
    const float r2 = MATH_DotProduct(r, r);
    // Two segments in the same place have no arm to turn, and the division below would fail.
    if (!(r2 > 0.0f)) return zero;
    return Scaled(Cross(r, Scaled(Sub(r1, r0), 1.0f / t)), 1.0f / r2);
}
