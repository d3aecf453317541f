/*
 * Fills an array of ragdoll bones from one constant table describing a body lying along x. The
 * table holds positions as offsets from the pelvis centre, so moving the figure only means adding
 * the caller's point to starts, ends and anchors, while joint axes are copied unchanged. Friction
 * values are shared constants, not columns. Parents are indices into the same table, so inserting
 * or reordering a row means renumbering the parents that refer to later rows.
 */
#include "tools/physics/ragdoll_humanoid.h"

namespace {

// Which limits matter depends on kind: a hinge row fills only low1/high1, a universal row both
// pairs, and a swing-twist row the cone with low1/high1. The rest stay 0. Elbows (-0.1 to 2.3) and
// knees (-2.3 to 0.1) share the +y axis, so the mirrored ranges make them fold opposite ways.
struct BoneRow {
    int32_t parent, kind;
    float start[3], end[3], anchor[3], axis1[3], axis2[3];
    float radius, mass, cone, low1, high1, low2, high2;
};

constexpr float kJointFriction = 30.0f;
constexpr float kBoneFriction = 0.8f;

// Kinds: 0 none, 1 hinge, 2 universal, 3 swing-twist.
const BoneRow kBones[kHumanoidBones] = {
    {-1, 0, {-8, 0, 0}, {8, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 12, 12, 0, 0, 0, 0, 0},  // pelvis
    {0, 3, {10, 0, 0}, {36, 0, 0}, {9, 0, 0}, {1, 0, 0}, {0, 0, 1}, 12, 14, 0.4f, -0.3f, 0.3f, 0, 0},
    {1, 3, {38, 0, 0}, {62, 0, 0}, {37, 0, 0}, {1, 0, 0}, {0, 0, 1}, 13, 15, 0.35f, -0.3f, 0.3f, 0, 0},
    {2, 3, {76, 0, 0}, {82, 0, 0}, {72, 0, 0}, {1, 0, 0}, {0, 0, 1}, 5, 2, 0.5f, -0.5f, 0.5f, 0, 0},  // neck
    {3, 1, {88, 0, 0}, {100, 0, 0}, {85, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, 5, 0, -0.6f, 0.4f, 0, 0},   // head
    {2, 3, {60, 26, 0}, {36, 26, 0}, {62, 26, 0}, {-1, 0, 0}, {0, 0, 1}, 5, 3, 1.2f, -0.6f, 0.6f, 0, 0},
    {5, 1, {34, 26, 0}, {12, 26, 0}, {35, 26, 0}, {0, 1, 0}, {0, 0, 1}, 4, 2, 0, -0.1f, 2.3f, 0, 0},
    {2, 3, {60, -26, 0}, {36, -26, 0}, {62, -26, 0}, {-1, 0, 0}, {0, 0, 1}, 5, 3, 1.2f, -0.6f, 0.6f, 0, 0},
    {7, 1, {34, -26, 0}, {12, -26, 0}, {35, -26, 0}, {0, 1, 0}, {0, 0, 1}, 4, 2, 0, -0.1f, 2.3f, 0, 0},
    {0, 3, {-12, 10, 0}, {-50, 10, 0}, {-10, 10, 0}, {-1, 0, 0}, {0, 0, 1}, 7, 8, 0.8f, -0.4f, 0.4f, 0, 0},
    {9, 1, {-52, 10, 0}, {-90, 10, 0}, {-51, 10, 0}, {0, 1, 0}, {0, 0, 1}, 6, 5, 0, -2.3f, 0.1f, 0, 0},
    {10, 2, {-93, 10, 2}, {-93, 10, 14}, {-92, 10, 0}, {0, 1, 0}, {0, 0, 1}, 4, 1.5f, 0, -0.5f, 0.5f, -0.3f, 0.3f},
    {0, 3, {-12, -10, 0}, {-50, -10, 0}, {-10, -10, 0}, {-1, 0, 0}, {0, 0, 1}, 7, 8, 0.8f, -0.4f, 0.4f, 0, 0},
    {12, 1, {-52, -10, 0}, {-90, -10, 0}, {-51, -10, 0}, {0, 1, 0}, {0, 0, 1}, 6, 5, 0, -2.3f, 0.1f, 0, 0},
    {13, 2, {-93, -10, 2}, {-93, -10, 14}, {-92, -10, 0}, {0, 1, 0}, {0, 0, 1}, 4, 1.5f, 0, -0.5f, 0.5f, -0.3f, 0.3f},
};

Vector At(const Vector& origin, const float (&v)[3]) {
    return Vector(origin.x + v[0], origin.y + v[1], origin.z + v[2]);
}

// An axis is a direction, so the origin is not added; adding it would tilt the joints of a figure
// placed away from zero.
Vector Axis(const float (&v)[3]) {
    return Vector(v[0], v[1], v[2]);
}

}  // namespace

void RAGDOLLKIT_Humanoid(const Vector& at, RagdollBone out[kHumanoidBones]) {
    for (int32_t i = 0; i < kHumanoidBones; ++i) {
        const BoneRow& row = kBones[i];
        RagdollBone& bone = out[i];
        // Clears whatever the caller's array held, so fields the table has no column for take
        // their defaults.
        bone = RagdollBone{};
        bone.start = At(at, row.start);
        bone.end = At(at, row.end);
        bone.anchor = At(at, row.anchor);
        bone.axis1 = Axis(row.axis1);
        bone.axis2 = Axis(row.axis2);
        bone.radius = row.radius;
        bone.friction = kBoneFriction;
        bone.parent = row.parent;
        bone.mass = row.mass;
        bone.jointKind = row.kind;
        bone.cone = row.cone;
        bone.limit1Low = row.low1;
        bone.limit1High = row.high1;
        bone.limit2Low = row.low2;
        bone.limit2High = row.high2;
        bone.jointFriction = kJointFriction;
    }
}
