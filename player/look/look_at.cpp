/*
 * Adjusts an animated skeleton so that limbs, body and head respond to the world. Reach
 * controllers probe for ground, solve a two-bone chain and rewrite matrices that are already
 * built, so Update needs this frame's pose in place. The limb-target and lean controllers work
 * from animation callbacks that TurnOn installs, and there the return value tells the caller
 * whether the segment's matrix has been written. Each of these controllers fades through its own
 * weight, and the lean also reads the reach controllers' targets through gPlayer. Head look
 * instead computes clamped angles and hands them to a segment controller.
 */
#include "player/look/look_at.h"

#include <cfloat>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/geometry.h"
#include "core/trace/call_record.h"
#include "fx/water_effects.h"
#include "physics/line_probes.h"
#include "player/blend/interpo_blend.h"
#include "player/player_anim.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/perception.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

uint8_t g_reachSolveSwitch = 1;
uint8_t g_reachSurfaceProjection = 0;

namespace {

constexpr uint32_t kAnswerNotWritten = 7;
constexpr uint32_t kAnswerWritten = 8;
// Compared with squared lengths, so it stands for a projected length of 0.01.
constexpr float kMinimumProjection = 0.0001f;
// A cosine between the two bone directions: 0.995 is a bend of about 5.7 degrees.
constexpr float kStraightLimb = 0.995f;
constexpr float kTargetBelowUpper = 100.0f;
constexpr float kLeanDeadZone = 0.01f;
constexpr float kSnapWeight = 0.99f;
constexpr float kActiveRate = 0.5f;
constexpr float kFadeRate = 0.2f;
constexpr float kSideFadeRate = 0.2f;
// Limits how much of the side offset one frame may remove, so a long frame cannot wipe it out or
// flip its sign.
constexpr float kSideFadeCap = 0.33f;
constexpr float kHeadBlendBack = 900.0f;
constexpr float kHeadBlend = 3.0f;
constexpr uint32_t kInstanceLimbTested = 0x200;

const Quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

float FrameTime() {
    return g_gameTracker.timeMult;
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, 0.0f);
}

// A zero vector comes back as zero instead of being divided by its length.
Vector Unit(const Vector& v) {
    const float length = v.Length();
    return length > 0.0f ? Scaled(v, 1.0f / length) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector Turned(const Quaternion& q, const Vector& v) {
    Vector out;
    q.RotateVector(&out, v);
    out.w = 0.0f;
    return out;
}

// This is the inverse only for a unit quaternion, which is why rotations are normalised before
// they get here.
Quaternion Conjugate(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

// The right operand acts first: Apply turns the lower bone by Product(c1, c2) where Solve turns it
// by r2 and then by r1.
Quaternion Product(const Quaternion& a, const Quaternion& b) {
    Quaternion out;
    MATH_QuaternionMultiply(&out, a, b);
    return out;
}

// The rotation of a matrix's axis rows, whatever their lengths.
Quaternion RotationOf(const Matrix& m) {
    // Works on a copy with unit rows, because scale left in the rows would distort the quaternion.
    // A row of zero length is left as it is.
    Matrix r = m;
    for (int i = 0; i < 3; ++i) {
        const float length = std::sqrt(r.m[i][0] * r.m[i][0] + r.m[i][1] * r.m[i][1] + r.m[i][2] * r.m[i][2]);
        if (length > 0.0f)
            for (int j = 0; j < 3; ++j) r.m[i][j] /= length;
    }
    Quaternion q;
    q.FromMatrix(r);
    return q;
}

// Rewrites a matrix's rotation, keeping its rows' lengths, and its place.
void SetPose(Matrix* m, const Quaternion& rotation, const Vector& position) {
    // The lengths must be read before the rows are overwritten, or the segment would lose its
    // scale.
    float lengths[3];
    for (int i = 0; i < 3; ++i)
        lengths[i] = std::sqrt(m->m[i][0] * m->m[i][0] + m->m[i][1] * m->m[i][1] + m->m[i][2] * m->m[i][2]);
    Matrix r;
    r.FromQuaternion(rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->m[i][j] = r.m[i][j] * lengths[i];
    m->SetTranslation(position);
}

// Turns every axis row of a matrix by a world rotation.
void TurnRows(Matrix* m, const Quaternion& q) {
    // The translation row is not touched, so a caller that also moves the segment has to set its
    // position separately.
    for (int i = 0; i < 3; ++i) {
        const Vector row = Turned(q, Vector(m->m[i][0], m->m[i][1], m->m[i][2], 0.0f));
        m->m[i][0] = row.x;
        m->m[i][1] = row.y;
        m->m[i][2] = row.z;
    }
}

Quaternion Weighted(const Quaternion& q, float weight) {
    if (weight >= 1.0f) return q;
    Quaternion out;
    Quaternion::Slerp(&out, kIdentity, q, weight);
    return out;
}

// A segment's current world matrix, or null beyond her segments.
Matrix* Segment(const Instance* instance, int32_t segment) {
    return INSTANCE_SegmentMatrixAt(instance, segment, nullptr);
}

Vector Position(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

Vector Axis(const Matrix& m, int row) {
    return Vector(m.m[row][0], m.m[row][1], m.m[row][2], 0.0f);
}

// Steps linearly by timeMult times the rate and clamps at both ends. With a timeMult of 1 and a
// rate of 0.5, a weight of 0.8 rises to 1.0, not 1.3. The clamp to exactly 0 matters because
// ReachController::Update compares the weight with 0 to go idle.
void MoveWeight(float* weight, bool active, float rate) {
    const float step = FrameTime() * rate;
    if (active) {
        if (*weight < 1.0f) *weight = fminf(1.0f, *weight + step);
    } else {
        *weight = fmaxf(0.0f, *weight - step);
    }
}

// The segment's local rotation as the pose has it.
Quaternion PoseRotation(const PoseRecord& pose) {
    Matrix local;
    ANIM_RotationToMatrix(pose, &local);
    return RotationOf(local);
}

// Installs a type-128 callback on a segment of her base section unless one
// runs there already.
void InstallCallback(Instance* instance, int32_t segment, AnimControllerCallback callback, void* data) {
    // Does nothing when the segment has no callback controller to activate. An active callback
    // keeps the data it already has. The TurnOff methods here leave the callback installed, so the
    // object passed as data must outlive it.
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!section || section->IsControllerActive(segment, ANIMCTRL_CALLBACK)) return;
    if (!section->HasController(segment, ANIMCTRL_CALLBACK)) return;
    section->ActivateController(segment, ANIMCTRL_CALLBACK);
    section->SetControllerCallback(segment, ANIMCTRL_CALLBACK, reinterpret_cast<void*>(callback), data);
}

// A true result also means gPlayer is not null, so the caller may read through it.
bool IsPlayer(const Instance* instance) {
    return instance && gPlayer && instance == g_gameTracker.playerInstance.Get();
}

}  // namespace

// --- Reach controllers ---------------------------------------------------------------

ReachController::ReachController(Instance* owner, int32_t rootSegment, int32_t upperSegment, int32_t middleSegment,
                                 int32_t endSegment, int32_t tipSegment)
    : instance(owner),
      root(uint8_t(rootSegment)),
      upper(uint8_t(upperSegment)),
      middle(uint8_t(middleSegment)),
      end(uint8_t(endSegment)),
      tip(uint8_t(tipSegment)) {}

// The pointers are kept, not the values: both floats must stay valid while the controller can
// solve. Solve uses them only when both are set.
void ReachController::SetLimitSources(const float* minimum, const float* maximum) {
    limitSources[0] = minimum;
    limitSources[1] = maximum;
}

// The player's own limbs reach only while she has a carrier or carrier support; other instances
// skip that test. If no usable surface is found the controller stays off, and a later call probes
// again.
void ReachController::TurnOn() {
    if (active) return;
    if (IsPlayer(instance) && !gPlayer->carrierSupport && !gPlayer->carrier) return;
    if (FindSurface(&target, probeUp, probeDown)) {
        active = true;
        snap = false;
    }
}

// The weight is left alone, so Update keeps applying the last solved rotations while they fade
// out. Use PLAYER_ResetLookAtController to drop them at once.
bool ReachController::TurnOff() {
    active = false;
    snap = false;
    return false;
}

// Switches the controller on without the carrier test or the first probe of TurnOn. Clearing snap
// does not switch it off; it goes on with the last target.
void ReachController::SetSnap(bool on) {
    snap = on;
    if (on) active = true;
}

// The target is a world position, so it must move by the same offset as the world's origin.
void ReachController::ShiftOrigin(const Vector& offset) {
    target = Add(target, offset);
}

void PLAYER_ResetLookAtController(ReachController* controller) {
    if (!controller) return;
    controller->TurnOff();
    controller->weight = 0.0f;
}

// Probes a vertical line through the tip and writes the target only if every test passes. The
// surface normal is stored earlier, so it can change even when the result is false.
bool ReachController::FindSurface(Vector* out, float up, float down) {
    const Matrix* tipMatrix = Segment(instance, tip);
    const Matrix* endMatrix = Segment(instance, end);
    if (!tipMatrix || !endMatrix) return false;
    const Vector p = Position(*tipMatrix);
    ProbeResult hit{};
    hit.start = Vector(p.x, p.y, p.z + up, 0.0f);
    hit.end = Vector(p.x, p.y, p.z - down, 0.0f);
    PHYS_LineProbe(kProbeMaskCharacter, &hit, instance);
    // The mark is spawned for any terrain hit, before the slope and heading tests, so it can
    // appear although the surface is then refused.
    if (hit.kind == kProbeHitTerrain)
        FX_SpawnSurfaceMark(hit.end, hit, instance->rotation.z, hit.detail.Get(), end);
    if (hit.kind != kProbeHitTerrain && hit.kind != kProbeHitBox) return false;
    // At the default limit of 0 this refuses walls and ceilings, whose normals have no upward
    // part.
    if (!(hit.normal.z > minimumNormalZ)) return false;
    surfaceNormal = hit.normal;
    const Vector t(hit.end.x, hit.end.y, hit.end.z + lift, 0.0f);
    // The tip's forward direction along the surface must say where it
    // points.
    const Vector n = hit.normal;
    // Removes the part of the tip's forward axis that runs along the normal, leaving its direction
    // within the surface. Almost nothing remains when the tip points straight into the surface.
    const Vector y = Axis(*tipMatrix, 1);
    const Vector along = Sub(y, Scaled(n, MATH_DotProduct(y, n)));
    if (MATH_VectorLengthSquared(along) < kMinimumProjection) return false;
    Vector across;
    // The cross product with the up axis vanishes when the remaining direction is vertical, which
    // gives no heading.
    MATH_CrossProduct(&across, Unit(along), Vector(0.0f, 0.0f, 1.0f, 0.0f));
    if (MATH_VectorLengthSquared(across) < kMinimumProjection) return false;
    // The heading comes from the end segment's forward axis; the projected tip axis above serves
    // only as a test.
    surfaceHeading = MATH_HeadingOfVector(Axis(*endMatrix, 1));
    *out = t;
    return true;
}

// Starts higher than FindSurface, at twice probeUp. With the defaults and a point at z 1000 the
// line runs from 1400 to 800, and a hit at 950 puts the target at 954.8. Sets the target itself
// and leaves surfaceHeading unchanged.
bool ReachController::ProbeBelow(const Vector& point) {
    ProbeResult hit{};
    hit.start = Vector(point.x, point.y, point.z + 2.0f * probeUp, 0.0f);
    hit.end = Vector(point.x, point.y, point.z - probeDown, 0.0f);
    PHYS_LineProbe(kProbeMaskCharacter, &hit, instance);
    if (hit.kind != kProbeHitTerrain && hit.kind != kProbeHitBox) return false;
    if (!(hit.normal.z > minimumNormalZ)) return false;
    surfaceNormal = hit.normal;
    target = Vector(hit.end.x, hit.end.y, hit.end.z + lift, 0.0f);
    active = true;
    return true;
}

void ReachController::Update() {
    TRACE_NoteCall("ReachController::Update");
    // Follow mode skips the fade-in: the weight is set to 0.99 again each frame, before anything
    // uses it.
    if (snap) weight = kSnapWeight;
    if (!active && weight == 0.0f) return;
    // Solve only computes rotations and Apply writes them, so this order makes the limb use this
    // frame's target. With the switch off the matrices stay as animated but the weight still
    // moves.
    if (g_reachSolveSwitch) {
        Solve();
        Apply();
    }
    // Chosen after Solve, which may have switched the controller off, so a failed solve starts to
    // fade in the same frame.
    weightRate = active ? kActiveRate : kFadeRate;
    MoveWeight(&weight, active, weightRate);
}

void ReachController::Solve() {
    // Leaves the rotations of the last good solve in place for Apply to fade out.
    if (!active) return;
    const Matrix* mUpper = Segment(instance, upper);
    const Matrix* mMiddle = Segment(instance, middle);
    const Matrix* mEnd = Segment(instance, end);
    const Matrix* mTip = Segment(instance, tip);
    const Matrix* mRoot = Segment(instance, root);
    if (!mUpper || !mMiddle || !mEnd || !mTip || !mRoot) return;
    const Vector p1 = Position(*mUpper), p2 = Position(*mMiddle), p3 = Position(*mEnd), p4 = Position(*mTip);
    const Quaternion qe = RotationOf(*mEnd), qt = RotationOf(*mTip);
    // 1. The tip in the end segment's frame.
    const Vector o = Turned(Conjugate(qe), Sub(p4, p3));
    // 2. The target must lie well below the upper segment.
    if (target.z > p1.z - kTargetBelowUpper) {
        // With the upper segment at z 1000, a target at 905 is above the limit of 900 and ends the
        // reach. In follow mode this test sees the previous target, since the new search comes
        // after it.
        active = false;
        return;
    }
    // 3. Follow mode searches again below the tip.
    if (snap && !ProbeBelow(p4)) target = p4;
    // 4.-5. The surface heading, clamped about the body's.
    if (limitSources[0] && limitSources[1]) {
        // Converted again at each solve, so a change in the source floats takes effect on the next
        // frame.
        minimumAngle = *limitSources[0] * kMathRadiansPerDegree;
        maximumAngle = *limitSources[1] * kMathRadiansPerDegree;
    }
    const float h0 = MATH_HeadingOfVector(Axis(*mRoot, 1));
    // The clamp works on the heading relative to the root. With the root at 90 degrees, a surface
    // heading of 150 and limits of -45 and 45, the relative 60 becomes 45 and the heading ends at
    // 135. The lower limit wraps to 315, so the arc passes through 0.
    const float relative = MATH_WrapAngle2Pi(surfaceHeading - h0);
    const float clamped =
        MATH_ClampAngleToArc(MATH_WrapAngle2Pi(minimumAngle), MATH_WrapAngle2Pi(maximumAngle), relative);
    surfaceHeading = MATH_WrapAngle2Pi(clamped + h0);
    // 6.-7. The tip's wanted frame.
    Vector d;
    MATH_DirectionFromHeading(&d, surfaceHeading);
    if (g_reachSurfaceProjection) d = Sub(d, Scaled(surfaceNormal, MATH_DotProduct(d, surfaceNormal)));
    d = Unit(d);
    Vector x, z;
    // Builds three perpendicular axes around the wanted forward direction d. The second cross
    // product needs no normalising because x and d are already perpendicular unit vectors.
    MATH_CrossProduct(&x, d, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    x = Unit(x);
    MATH_CrossProduct(&z, x, d);
    Matrix frame;
    MATH_SetMatrixRows(&frame, x, d, z);
    Quaternion qd;
    qd.FromMatrix(frame);
    // The world rotation that carries the tip from its present orientation qt to the wanted qd.
    const Quaternion r = Product(qd, Conjugate(qt));
    // 8. Where the end segment must go for the turned tip to land on the
    // target.
    const Vector goal = Sub(target, Turned(r, Sub(p4, p3)));
    // 9. The two-bone solve.
    Quaternion r1, r2;
    MATH_SolveTwoBoneChain(p1, p2, p3, goal, Axis(*mEnd, 2), &r1, &r2);
    // The code below composes and applies these as pure rotations, which needs unit length.
    r1.Normalize();
    r2.Normalize();
    // 10. A result that misses the target or leaves the limb straight turns
    // the controller off rather than show a wrong pose.
    const Vector upperBone = Turned(r1, Sub(p2, p1));
    // The lower bone takes its own turn first and then the upper bone's, as a child segment does.
    const Vector lowerBone = Turned(r1, Turned(r2, Sub(p3, p2)));
    // Rebuilds the chain from the upper segment to find where the tip would really land, because a
    // target out of range still yields some rotations.
    const Vector reached = Add(Add(Add(p1, upperBone), lowerBone), Turned(Product(r, qe), o));
    const float error = MATH_VectorLengthSquared(Sub(reached, target));
    // The error is a squared distance, so the limit of 100 allows a miss of 10 units at full
    // weight and about 14 at half weight. At weight 0, as on the first frame after TurnOn, only
    // the straightness test can fail.
    if (error * weight > reachLimit || MATH_DotProduct(Unit(lowerBone), Unit(upperBone)) > kStraightLimb) {
        snap = false;
        active = false;
        return;
    }
    // 11.
    rotations[0] = r1;
    rotations[1] = r2;
    // With unit quaternions this reduces to r, as does the next product, so end and tip get the
    // same world rotation and keep their angle to each other.
    rotations[2] = Product(Product(r, qe), Conjugate(qe));
    rotations[3] = Product(qd, Conjugate(qt));
}

// Also runs while the controller is inactive, until the weight reaches 0. Each joint's turn is
// weighted first and the positions are then rebuilt down the chain, so the bones keep their
// lengths at any weight.
void ReachController::Apply() {
    if (!(weight > 0.0f)) return;
    Matrix* mUpper = Segment(instance, upper);
    Matrix* mMiddle = Segment(instance, middle);
    Matrix* mEnd = Segment(instance, end);
    Matrix* mTip = Segment(instance, tip);
    if (!mUpper || !mMiddle || !mEnd || !mTip) return;
    const Quaternion c1 = Weighted(rotations[0], weight), c2 = Weighted(rotations[1], weight);
    const Quaternion c3 = Weighted(rotations[2], weight), c4 = Weighted(rotations[3], weight);
    // Positions and rotations are copied before the first SetPose, since each later segment is
    // placed from the offsets of the original pose.
    const Vector p1 = Position(*mUpper), p2 = Position(*mMiddle), p3 = Position(*mEnd), p4 = Position(*mTip);
    const Quaternion q1 = RotationOf(*mUpper), q2 = RotationOf(*mMiddle), q3 = RotationOf(*mEnd),
                     q4 = RotationOf(*mTip);
    const Quaternion c12 = Product(c1, c2);
    const Vector b1 = Turned(c1, Sub(p2, p1));
    const Vector b2 = Turned(c12, Sub(p3, p2));
    const Vector b3 = Turned(c3, Sub(p4, p3));
    const Vector middleAt = Add(p1, b1), endAt = Add(middleAt, b2), tipAt = Add(endAt, b3);
    SetPose(mUpper, Product(c1, q1), p1);
    SetPose(mMiddle, Product(c12, q2), middleAt);
    SetPose(mEnd, Product(c3, q3), endAt);
    SetPose(mTip, Product(c4, q4), tipAt);
}

// --- Limb-target controllers ---------------------------------------------------------

LimbTargetController::LimbTargetController(Instance* owner, int32_t followerSegment, int32_t upperSegment,
                                           int32_t middleSegment, int32_t endSegment, int32_t spareValue)
    : instance(owner),
      follower(uint8_t(followerSegment)),
      upper(uint8_t(upperSegment)),
      middle(uint8_t(middleSegment)),
      end(uint8_t(endSegment)),
      spare(uint8_t(spareValue)) {}

void LimbTargetController::TurnOn() {
    if (active) return;
    active = true;
    // Starts the pull from nothing even if an earlier one was still fading.
    weight = 0.0f;
    InstallCallback(instance, end, PLAYER_LimbEndCallback, this);
    InstallCallback(instance, follower, PLAYER_LimbFollowerCallback, this);
}

// The callbacks stay installed: EvaluateEnd must go on running to lower the weight, and once it is
// 0 both callbacks leave their segments alone.
bool LimbTargetController::TurnOff() {
    if (active) active = false;
    return false;
}

uint32_t LimbTargetController::EvaluateEnd(const PoseRecord& pose, const Matrix& parent) {
    // The only step that moves the weight, so the speed of the fade depends on this running once a
    // frame. It comes before the early returns, so the fade goes on even when the limb is not
    // changed.
    MoveWeight(&weight, active, weightRate);
    if (!(weight > 0.0f)) return kAnswerNotWritten;
    // An instance not marked for the test is left as animated.
    if (!(instance->flags & kInstanceLimbTested)) return kAnswerNotWritten;
    Matrix* mUpper = Segment(instance, upper);
    Matrix* mMiddle = Segment(instance, middle);
    if (!mUpper || !mMiddle) return kAnswerNotWritten;
    const Vector p1 = Position(*mUpper), p2 = Position(*mMiddle);
    // The end's position is worked out from its parent and this frame's pose, as its own matrix
    // has not been composed yet.
    Vector p3;
    parent.MulPoint(&p3, pose.translation);
    p3.w = 0.0f;
    if (active) {
        // The end segment's z axis as the pose turns it this frame.
        Matrix local;
        ANIM_RotationToMatrix(pose, &local);
        Vector hint;
        parent.MulDirection(&hint, Axis(local, 2));
        hint.w = 0.0f;
        MATH_SolveTwoBoneChain(p1, p2, p3, target, hint, &rotations[0], &rotations[1]);
    }
    // When the controller is inactive these are the rotations of the last solve, so the limb eases
    // back from where it was held.
    const Quaternion r1 = Weighted(rotations[0], weight), r2 = Weighted(rotations[1], weight);
    TurnRows(mUpper, r1);
    // Uses p1 and p2 as read before the turn, so the middle segment swings about the upper one at
    // an unchanged distance.
    const Vector middleAt = Add(p1, Turned(r1, Sub(p2, p1)));
    // The middle segment's own turn comes before the upper's; the reverse order would give a
    // different pose.
    TurnRows(mMiddle, r2);
    TurnRows(mMiddle, r1);
    mMiddle->SetTranslation(middleAt);
    // The usual composition places the end on the moved middle segment.
    return kAnswerNotWritten;
}

// Copies the upper segment's matrix as it stands at this moment, scale included, but keeps the
// follower's own position under its parent. The copy is not blended: any weight above 0 gives the
// full rotation.
uint32_t LimbTargetController::EvaluateFollower(const PoseRecord& pose, const Matrix& parent, Matrix* output) {
    if (!(weight > 0.0f)) return kAnswerNotWritten;
    const Matrix* mUpper = Segment(instance, upper);
    if (!mUpper) return kAnswerNotWritten;
    Vector at;
    parent.MulPoint(&at, pose.translation);
    *output = *mUpper;
    output->SetTranslation(at);
    return kAnswerWritten;
}

uint32_t PLAYER_LimbEndCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix*, void* data) {
    return static_cast<LimbTargetController*>(data)->EvaluateEnd(*pose, *parent);
}

uint32_t PLAYER_LimbFollowerCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix* output,
                                     void* data) {
    return static_cast<LimbTargetController*>(data)->EvaluateFollower(*pose, *parent, output);
}

// --- The lean controller -------------------------------------------------------------

LeanController::LeanController(Instance* owner, int32_t controlledSegment, int32_t referenceSegment)
    : controlled(uint8_t(controlledSegment)), reference(uint8_t(referenceSegment)), instance(owner) {}

void LeanController::TurnOn(bool unblock) {
    if (active) return;
    // A block set by TurnOff(true) lasts until a call with unblock set. SetLean and Hold pass
    // false, so they cannot lift it.
    if (unblock) blocked = false;
    if (blocked) return;
    storedOffset = sideShift = leanShift = lastReachTarget = storedPosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    lean = sideOffset = weight = sideSmoothing = 0.0f;
    storedRotation = kIdentity;
    active = true;
    hold = false;
    // Makes the next Evaluate take its starting pose from the animation, since the values cleared
    // here are not a real pose.
    fresh = true;
    side = 0;
    InstallCallback(instance, controlled, PLAYER_LeanCallback, this);
}

void LeanController::TurnOff(bool block) {
    // An inactive controller ignores the call entirely, so the block is not set either.
    if (!active) return;
    active = false;
    blocked = block;
    hold = false;
}

// The angle serves for one evaluation, because Evaluate clears it at the end; a lasting lean has
// to be set every frame. An angle of 0 never switches the controller on.
void LeanController::SetLean(float angle) {
    if (!active && angle != 0.0f) TurnOn(false);
    lean = angle;
}

// Both or neither gives 0, which means no side shift.
void LeanController::SetSide(bool first, bool second) {
    side = first && !second ? 1 : second && !first ? 2 : 0;
}

// The shift already reached is not dropped; Evaluate fades it out over the following frames.
void LeanController::ClearSide() {
    hold = false;
    side = 0;
}

void LeanController::Hold() {
    if (!active) TurnOn(false);
    // Set even if a block kept TurnOn from working; it then has no effect, as Evaluate reads it
    // only while active.
    hold = true;
}

void LeanController::ShiftOrigin(const Vector& offset) {
    // Only this stored position is absolute. The other stored vectors are offsets or are refreshed
    // from the reach target.
    storedPosition = Add(storedPosition, offset);
}

uint32_t LeanController::Evaluate(const PoseRecord& pose, const Matrix& parent, Matrix* output) {
    // 1.
    weightRate = kSideFadeRate;
    MoveWeight(&weight, active, weightRate);
    if (!(weight > 0.0f)) return kAnswerNotWritten;
    const Matrix* mReference = Segment(instance, reference);
    const Matrix* mRoot = Segment(instance, 0);
    if (!mReference || !mRoot) return kAnswerNotWritten;
    // 2.
    const Vector p = Position(*mReference);
    Vector d;
    // The segment is placed from the reference segment: the pose's translation is turned into
    // world space here and later added to p.
    mReference->MulDirection(&d, pose.translation);
    d.w = 0.0f;
    // Keeps the unmodified offset for the blend, since d takes on the lean and side shifts below.
    const Vector sampled = d;
    const Quaternion incoming = PoseRotation(pose);
    Quaternion qa = incoming;
    // 3.
    if (fresh) {
        storedPosition = Add(p, d);
        // Set back to 0 after the test above, so the first frame shows the sampled pose exactly.
        // With a timeMult of 1, the next frame starts the blend at 0.2.
        weight = 0.0f;
        storedRotation = qa;
        storedOffset = d;
        fresh = false;
    }
    if (!active) {
        // 4.
        storedOffset = d;
        // While switched off, the stored pose is the sampled one, so both sides of the blend below
        // agree whatever the weight.
        storedPosition = Add(p, d);
        storedRotation = qa;
    } else {
        // 5. The lean turns the segment and raises or lowers it by the
        // vertical part of its turned offset.
        if (fabsf(lean) > kLeanDeadZone) {
            Quaternion rl;
            rl.FromAxisAngle(Vector(0.0f, 1.0f, 0.0f, 0.0f), lean);
            // Only the height change is kept. An offset of 100 straight up, turned by 60 degrees,
            // has a height of 50, so the shift is -50.
            leanShift = Vector(0.0f, 0.0f, Sub(Turned(rl, d), d).z, 0.0f);
            d = Add(d, leanShift);
            // The lean is the right operand, so it acts before the pose's own rotation.
            qa = Product(qa, rl);
        } else {
            leanShift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // 6. The sideways shift toward an active reach controller's target.
        const Vector x = Axis(*mRoot, 0);
        const PlayerTuning& t = g_playerTuningBlock;
        if (hold && (side == 1 || side == 2)) {
            // The share of the remaining distance covered this frame; capping it at 1 prevents
            // overshoot.
            sideSmoothing = fminf(1.0f, FrameTime() * t.Get(kTuningLeanSideRate));
            const float threshold = t.Get(kTuningLeanSideThreshold), gain = t.Get(kTuningLeanSideGain);
            // Side 1 uses the first reach controller and side 2 the second.
            ReachController* reach = gPlayer ? gPlayer->reachControllers[side - 1] : nullptr;
            float v = 0.0f;
            if (reach && reach->IsActive()) {
                lastReachTarget = reach->target;
                const float along = MATH_DotProduct(x, Sub(reach->target, p));
                // Side 1 can only shift toward negative x and side 2 toward positive. With a
                // threshold of 20 and a gain of 0.5, side 1 and a target at -60 give -40, while a
                // target at 30 would give 5 and is held at 0.
                v = side == 1 ? fminf(0.0f, (along - threshold) * gain) : fmaxf(0.0f, (along + threshold) * gain);
            } else {
                // This frame still eases toward 0; later frames use the fade below until a side is
                // set again.
                side = 0;
            }
            sideOffset = (1.0f - sideSmoothing) * sideOffset + sideSmoothing * v;
            sideShift = Scaled(x, sideOffset);
        } else if (sideOffset > -1.0f && sideOffset < 1.0f) {
            // A proportional fade never quite reaches 0, so the last unit is dropped in one step.
            sideOffset = sideSmoothing = 0.0f;
            sideShift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            // With a timeMult of 1 an offset of 40 becomes 32 and then 25.6; a timeMult of 5 would
            // remove everything, but the cap keeps 67 percent.
            const float k = fminf(kSideFadeCap, FrameTime() * kSideFadeRate);
            sideOffset *= 1.0f - k;
            sideShift = Scaled(x, sideOffset);
        }
        // 7.
        d = Add(d, sideShift);
        qa.Normalize();
        storedRotation = qa;
        storedOffset = d;
        storedPosition = Add(p, d);
    }
    rotationMatrix.FromQuaternion(storedRotation);
    // 8. The output: the stored pose at full weight, else a plain weighted
    // sum with the sampled one.
    Matrix rotation;
    Vector at;
    if (weight >= 1.0f) {
        rotation = rotationMatrix;
        at = Add(p, storedOffset);
    } else {
        // A quaternion and its negative are the same rotation. Flipping the sign when the dot
        // product is negative makes the sum take the short way round and keeps the two from nearly
        // cancelling.
        Quaternion qc = incoming;
        if (qc.x * storedRotation.x + qc.y * storedRotation.y + qc.z * storedRotation.z + qc.w * storedRotation.w <
            0.0f)
            qc = Quaternion(-qc.x, -qc.y, -qc.z, -qc.w);
        const float w = weight;
        Quaternion blended(w * storedRotation.x + (1.0f - w) * qc.x, w * storedRotation.y + (1.0f - w) * qc.y,
                           w * storedRotation.z + (1.0f - w) * qc.z, w * storedRotation.w + (1.0f - w) * qc.w);
        blended.Normalize();
        rotation.FromQuaternion(blended);
        at = Add(p, Add(Scaled(sampled, 1.0f - w), Scaled(storedOffset, w)));
    }
    // Only the rotation comes from the parent; the position comes from the reference segment, so
    // the remaining elements are filled in by hand.
    MATH_MatrixMultiply3x3(output, parent, rotation);
    output->m[0][3] = output->m[1][3] = output->m[2][3] = 0.0f;
    output->m[3][3] = 1.0f;
    output->SetTranslation(at);
    // 9.
    lean = 0.0f;
    // These belong to one evaluation, but sideOffset is kept because the smoothing continues from
    // it next frame.
    leanShift = sideShift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return kAnswerWritten;
}

uint32_t PLAYER_LeanCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix* output, void* data) {
    return static_cast<LeanController*>(data)->Evaluate(*pose, *parent, output);
}

// --- Head look -------------------------------------------------------------------------

void PLAYER_UpdateHeadLook(Instance* instance, Instance* candidate) {
    if (!instance || !gPlayer) return;
    PlayerData& d = *gPlayer;
    const PlayerTuning& t = g_playerTuningBlock;
    // 1. The point and how near it must be.
    Vector point(0.0f, 0.0f, 0.0f, 0.0f);
    float range = 0.0f;
    if (d.touchFlags & PLAYERTOUCH_LOOK_TARGET) {
        point = d.lookTargetPoint;
        // A point set explicitly takes precedence over the candidate and has no distance limit,
        // though it must still pass the cone test.
        range = FLT_MAX;
    } else if (candidate) {
        if (const Matrix* m = MSG_Query<kQueryAimMatrix>(candidate)) {
            point = Position(*m);
            range = float(t.Get(kTuningLookRange));
        }
    }
    // 2.-3. Within range and inside the look cone.
    d.touchFlags &= ~PLAYERTOUCH_HEAD_TRACKING;
    // A range of 0 means there is nothing to look at, for example when the candidate supplies no
    // aim matrix.
    if (range != 0.0f) {
        Matrix frame;
        frame.FromEulerZYX(Vector(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
        // The transpose of a pure rotation is its inverse, so it can bring the direction into the
        // instance's own frame for the cone test.
        Matrix inverse = MATH_IdentityMatrix;
        MATH_TransposeRotation(&inverse, frame);
        PerceptionRecord seen{};
        if (INSTANCE_InRange(instance, candidate, point, &seen, inverse) && seen.distance < range &&
            MATH_IsInViewCone(seen.localDirection, float(t.Get(kTuningLookConeAcross)) * kMathRadiansPerDegree,
                              float(t.Get(kTuningLookConeUp)) * kMathRadiansPerDegree))
            d.touchFlags |= PLAYERTOUCH_HEAD_TRACKING;
    }
    const int32_t head = t.Get(kTuningSegment520);
    const Matrix* mHead = Segment(instance, head);
    const Matrix* mReference = Segment(instance, t.Get(kTuningSegment512));
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!mHead || !mReference || !section) return;
    // 4. A point beyond the margin is seen from the margin's end, and only
    // while the line to it is free.
    const Vector h = Position(*mHead);
    if (d.touchFlags & PLAYERTOUCH_HEAD_TRACKING) {
        const float margin = float(t.Get(kTuningLookMargin));
        const Vector toPoint = Sub(point, h);
        const float length = toPoint.Length();
        if (length > margin) {
            // With a margin of 300 and a point 1000 away, the point moves to 700 from the head.
            // The free-line test stops there, so terrain close around the target does not block
            // the look. Nearer points are not tested.
            point = Sub(point, Scaled(toPoint, margin / length));
            LineHit hit{};
            if (PHYS_LineQuery(kProbeMaskPlainTerrain, h, point, &hit, instance))
                d.touchFlags &= ~PLAYERTOUCH_HEAD_TRACKING;
        }
    }
    if (d.touchFlags & PLAYERTOUCH_HEAD_TRACKING) {
        // 5. The angles from the head, relative to the reference segment,
        // within the current record's limits.
        if (!section->IsControllerActive(head, ANIMCTRL_LOCAL_ROTATION))
            section->ActivateController(head, ANIMCTRL_LOCAL_ROTATION);
        Vector reference;
        MATH_MatrixToEuler(&reference, *mReference, EULER_ORDER_XYZ);
        Vector a;
        MATH_AnglesBetweenPoints(&a, h, point);
        // The wrap keeps differences across the half turn small: 170 minus -170 degrees is 340,
        // which becomes -20.
        a.x = MATH_WrapAnglePi(a.x - reference.x);
        a.z = MATH_WrapAnglePi(a.z - reference.z);
        // Without a current record both limits are 0, so the head is held at zero angles to the
        // reference segment.
        const BlendRecord* record = d.blend ? d.blend->current : nullptr;
        const float yawLimit = record ? float(record->headYawLimit) * kMathRadiansPerDegree : 0.0f;
        const float pitchLimit = record ? float(record->headPitchLimit) * kMathRadiansPerDegree : 0.0f;
        a.z = MATH_Clamp(a.z, -yawLimit, yawLimit);
        a.x = MATH_Clamp(a.x, -pitchLimit, pitchLimit);
        INSTANCE_SetSegmentController(instance, head, ANIMCTRL_LOCAL_ROTATION, Vector(a.x, 0.0f, a.z, 0.0f),
                                      kHeadBlend, 0);
    } else if (section->IsControllerActive(head, ANIMCTRL_LOCAL_ROTATION)) {
        // 6.
        section->BlendController(head, ANIMCTRL_LOCAL_ROTATION, kHeadBlendBack);
    }
}

// --- The head-look record ---------------------------------------------------------------

PlayerHeadLook g_playerHeadLook;

namespace {

// Gives the section only when the segment index exists in its model; a missing model counts as
// having no segments.
AnimSection* HeadLookSection(const PlayerHeadLook& look) {
    if (!look.instance || !look.instance->anim || look.instance->anim->count < 1 || look.segment < 0) return nullptr;
    AnimSection* section = &look.instance->anim->sections[0];
    return look.segment < int32_t(section->model ? section->model->segmentCount : 0) ? section : nullptr;
}

}  // namespace

void PLAYER_StartHeadLook(PlayerHeadLook* look, bool restart) {
    if (!look || look->active) return;
    if (restart) look->restart = 0;
    if (look->restart) return;
    // Set before the section is looked up, so the look counts as running even if no controller can
    // be attached.
    look->active = 1;
    AnimSection* section = HeadLookSection(*look);
    if (!section || !look->callback) return;
    // Unlike InstallCallback, this adds the controller when the segment lacks one, and gives up if
    // that fails.
    if (!section->HasController(look->segment, ANIMCTRL_CALLBACK) &&
        !section->AddController(look->segment, ANIMCTRL_CALLBACK))
        return;
    section->SetControllerCallback(look->segment, ANIMCTRL_CALLBACK, reinterpret_cast<void*>(look->callback),
                                   look->callbackData);
    section->ActivateController(look->segment, ANIMCTRL_CALLBACK);
}

void PLAYER_StopHeadLook(PlayerHeadLook* look, uint8_t hold) {
    if (!look || !look->active) return;
    look->active = 0;
    // After a stop with a nonzero hold, a start without restart does nothing, while a start with
    // restart clears the byte and runs.
    look->restart = hold;
    // The controller is only deactivated, not removed, so the next start can use it again.
    if (AnimSection* section = HeadLookSection(*look)) section->DeactivateController(look->segment, ANIMCTRL_CALLBACK);
}
