/*
 * Simulates bodies of particles tied to an instance's segments and turns the result back into
 * segment matrices. A particle's speed is not stored: it follows from its current and previous
 * positions, so forces and moves work by changing those two arrays. FX_InitSoftBody fills a part,
 * FX_StartSoftBody allocates its arrays, and each update then runs one step and writes the
 * segments back until FX_StopSoftBody frees the arrays. One index names the same particle in the
 * anchors, the positions and the contact sets. FX_CheckSoftBodyDef bounds the particle indices
 * that the solver uses without further tests.
 */
#include "fx/softbody/soft_body.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "fx/record_update.h"
#include "physics/line_probes.h"
#include "platform/pc/clock.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kSoftProbeMask = 0x52418a3;
constexpr float kContactDamping = 0.95f;
constexpr float kSettleFactor = 0.5f;
constexpr uint32_t kNoGustInterval = 1000000;
constexpr int32_t kPlaneCacheSize = 64;

// Cut to 32 bits, so the value wraps; times are therefore compared by equality or by signed
// difference.
uint32_t GameClock() {
    return uint32_t(PC_GetTimeMs());
}

SoftBodyClock s_clock = GameClock;

// Small vector helpers on x, y, z; w is left at 1 for positions.
Vector Sub(const Vector& a, const Vector& b) {
    // The result takes its w from the first operand, so a position moved by an offset keeps its w
    // of 1.
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w);
}
Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, a.w);
}
Vector Mul(const Vector& a, float s) {
    return Vector(a.x * s, a.y * s, a.z * s, a.w);
}
float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
float Length(const Vector& a) {
    return std::sqrt(Dot(a, a));
}
Vector Point(const Vector& a) {
    return Vector(a.x, a.y, a.z, 1.0f);
}
Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
}

// The three axes of an order code, in rebuild order: the rotation about
// the first is applied last.
struct AxisOrder {
    int axes[3];
};
// Axes are 0 for x, 1 for y and 2 for z; code 3 means y, z, x. Code 0 and unknown codes give x, y,
// z.
AxisOrder OrderOf(int32_t code) {
    switch (code) {
        case 1: return {{0, 2, 1}};
        case 2: return {{1, 0, 2}};
        case 3: return {{1, 2, 0}};
        case 4: return {{2, 0, 1}};
        case 5: return {{2, 1, 0}};
        default: return {{0, 1, 2}};
    }
}

float Component(const Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
void SetComponent(Vector* v, int axis, float value) {
    (axis == 0 ? v->x : axis == 1 ? v->y : v->z) = value;
}

void RotateAbout(Matrix* m, int axis, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    if (axis == 0)
        m->RotateXSinCos(s, c);
    else if (axis == 1)
        m->RotateYSinCos(s, c);
    else
        m->RotateZSinCos(s, c);
}

// A segment's matrix by id: negative ids name virtual segments.
bool SegmentMatrix(Instance* instance, int32_t id, Matrix* out) {
    if (id < 0) return INSTANCE_GetSegmentMatrix(instance, -id, out, 0) != 0;
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, id, nullptr);
    if (!m) return false;
    *out = *m;
    return true;
}

// Stepping and write-back both depend on this test. FX_StartSoftBody can succeed on an instance
// without matrices, so an active part is not enough.
bool Ready(const SoftBodyPart* part) {
    return part->instance && (part->state & kSoftBodyActive) && part->buffer && part->instance->matrices &&
           part->instance->previousMatrices;
}

// A null set reads as all clear. Particle 37 is bit 5 of word 1.
bool Bit(const uint32_t* set, int32_t i) {
    return set && (set[i >> 5] >> (i & 31)) & 1;
}

// Rounds up and adds a spare word: 32 particles take 2 words, 33 take 3, and none still takes 1.
// Allocation and clearing must both use this size.
int32_t SetWords(int32_t n) {
    return (n + 31) / 32 + 1;
}

// Where anchor k puts its particle: the segment's position plus its turned
// offset; false when the segment cannot be found.
bool AnchorPoint(SoftBodyPart* part, int32_t k, Vector* out) {
    const SoftAnchor& a = part->anchors[k];
    Matrix m;
    // The signed cast lets a stored 0xFFFE mean -2, which SegmentMatrix looks up as virtual
    // segment 2.
    if (!SegmentMatrix(part->instance, int16_t(a.segment), &m)) return false;
    Vector p = Translation(m);
    if (!(a.flags & kSoftAnchorNoOffset)) {
        Vector turned;
        FX_RotateBySegmentEuler(&turned, m, a.eulerOrder, a.axisCount,
                                Vector(a.offset[0], a.offset[1], a.offset[2]));
        p = Add(p, turned);
    }
    *out = Point(p);
    return true;
}

bool Pinned(const SoftBodyPart* part, int32_t k) {
    return part->anchors[k].flags & kSoftAnchorPinned;
}

// Segment axes and positions that plane pairs read, sorted by id; emptied
// around each constraint pass.
struct PlaneSegment {
    int32_t id;
    bool found;
    Vector axis;
    Vector position;
};
// Entries carry the segment id but not the instance, so the contents are good for one part's pass
// only.
PlaneSegment s_planeCache[kPlaneCacheSize];
int32_t s_planeCacheCount;

const PlaneSegment* CachedSegment(Instance* instance, int32_t id) {
    PlaneSegment* end = s_planeCache + s_planeCacheCount;
    // Finds the entry, or the place where it must go to keep the array sorted for the next search.
    PlaneSegment* at = std::lower_bound(s_planeCache, end, id, [](const PlaneSegment& e, int32_t v) { return e.id < v; });
    if (at != end && at->id == id) return at;
    static PlaneSegment uncached;
    // A failed lookup is stored as well, so the same missing segment is not searched for again in
    // this pass.
    PlaneSegment entry{id, false, MATH_VectorZero, MATH_VectorZero};
    Matrix m;
    if (SegmentMatrix(instance, id, &m)) {
        entry.found = true;
        entry.axis = Vector(m.m[2][0], m.m[2][1], m.m[2][2]);
        entry.position = Translation(m);
    }
    // With the cache full the answer goes into a single static entry, which the next uncached
    // lookup overwrites.
    if (s_planeCacheCount == kPlaneCacheSize) {
        uncached = entry;
        return &uncached;
    }
    std::move_backward(at, end, end + 1);
    *at = entry;
    ++s_planeCacheCount;
    return at;
}

// Brings each pair's distance back between its two limits. Corrections are written at once, so
// later pairs see the moves of earlier ones and the order of the list affects the result.
void DistanceConstraints(SoftBodyPart* part) {
    const SoftBodyDef* def = part->def;
    Vector* p = part->current;
    for (int32_t c = 0; c < def->distanceCount; ++c) {
        const SoftDistance& k = def->distances.Get()[c];
        const Vector delta = Sub(p[k.j], p[k.i]);
        const float d = Length(delta);
        // Coincident particles have no direction to be pushed along, and the division below would
        // fail.
        if (d == 0.0f) continue;
        // The definition holds squared lengths, so the roots are needed before comparing with d.
        const float rmin = std::sqrt(k.minLengthSq), rmax = std::sqrt(k.maxLengthSq);
        float f;
        if (d < rmin)
            f = (d - rmin) / d;
        else if (d > rmax)
            f = (d - rmax) / d;
        else
            continue;
        // Flag bit 0 holds an end in place. With a distance of 12 and a maximum of 10, f is 2/12:
        // two free ends move 1 each, a single free end moves the whole 2. When the pair is too
        // close f is negative, and the same lines push it apart.
        const bool iMoves = !(k.flagsI & 1), jMoves = !(k.flagsJ & 1);
        if (iMoves && jMoves) f *= 0.5f;
        const Vector b = Mul(delta, f);
        if (iMoves) {
            const Vector& n = part->contactNormals[0][k.i];
            const float bn = Dot(b, n);
            p[k.i] = Bit(part->contacts[0], k.i) && bn < 0.0f ? Add(p[k.i], Sub(b, Mul(n, bn))) : Add(p[k.i], b);
        }
        if (jMoves) {
            const Vector& n = part->contactNormals[0][k.j];
            const float bn = Dot(b, n);
            p[k.j] = Bit(part->contacts[0], k.j) && bn > 0.0f ? Sub(p[k.j], Add(b, Mul(n, bn))) : Sub(p[k.j], b);
        }
    }
}

// Pushes free particles out of the rounded tube around the line between two particles. The end
// particles do not react to the push; they only define the tube.
void Capsules(SoftBodyPart* part) {
    const SoftBodyDef* def = part->def;
    Vector* p = part->current;
    for (int32_t c = 0; c < def->capsuleCount; ++c) {
        const SoftCapsule& cap = def->capsules.Get()[c];
        const Vector a = p[cap.a], axis = Sub(p[cap.b], a);
        const float axisSq = Dot(axis, axis);
        for (int32_t f = 0; f < def->freeCount; ++f) {
            Vector& e = p[def->freeParticles.Get()[f].particle];
            // A tube of no length is treated as a sphere around its first end. The clamp on the
            // next line gives longer ones their round caps.
            float t = axisSq > 0.0f ? Dot(Sub(e, a), axis) / axisSq : 0.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            const Vector h = Add(a, Mul(axis, t));
            const Vector out = Sub(e, h);
            const float d = Length(out);
            // A particle on the axis has no way out to prefer: it stays.
            if (d >= cap.radius || d == 0.0f) continue;
            // Scales the offset from the axis up to the radius: at radius 10 and distance 4 it
            // grows by 2.5, so the particle lands on the surface.
            e = Point(Add(h, Mul(out, cap.radius / d)));
        }
    }
}

// Keeps a particle in front of at least one of two planes, each given by a segment's position and
// its third matrix row. A particle behind only one of them is left alone.
void PlanePairs(SoftBodyPart* part) {
    const SoftBodyDef* def = part->def;
    for (int32_t c = 0; c < def->planePairCount; ++c) {
        const SoftPlanePair& pair = def->planePairs.Get()[c];
        if (pair.flags & 1) continue;
        // The stored number is negated to reach the virtual segments: 5 is looked up as -5.
        const PlaneSegment* s0 = CachedSegment(part->instance, -int32_t(pair.segments[0]));
        const PlaneSegment first = *s0;  // the next lookup may move the cache
        const PlaneSegment* s1 = CachedSegment(part->instance, -int32_t(pair.segments[1]));
        if (!first.found || !s1->found) continue;
        Vector& p = part->current[pair.particle];
        const float d0 = Dot(Sub(p, first.position), first.axis);
        const float d1 = Dot(Sub(p, s1->position), s1->axis);
        const float dmax = d0 >= d1 ? d0 : d1;
        // Behind both planes, the shorter way out is taken. With distances -3 and -1 the particle
        // moves 1 along the second axis, which puts it on that plane if the axis has unit length.
        if (dmax < 0.0f) p = Sub(p, Mul(d0 >= d1 ? first.axis : s1->axis, dmax));
    }
}

// Mirrors a particle that has got behind the plane through three other particles. The order of the
// corners decides which side is the front.
void VolumePlanes(SoftBodyPart* part) {
    const SoftBodyDef* def = part->def;
    for (int32_t c = 0; c < def->volumePlaneCount; ++c) {
        const SoftVolumePlane& v = def->volumePlanes.Get()[c];
        const Vector a = part->current[v.corners[0]];
        Vector n = Cross(Sub(part->current[v.corners[1]], a), Sub(part->current[v.corners[2]], a));
        // Only the sign matters here, so the normal is not yet scaled to unit length and the root
        // is saved for particles that are in front.
        if (Dot(Sub(part->current[v.particle], a), n) >= 0.0f) continue;
        const float length = Length(n);
        if (length == 0.0f) continue;
        n = Mul(n, 1.0f / length);
        // Both positions are mirrored, so the speed they imply is mirrored too. A particle 2
        // behind the plane ends 2 in front of it; mirroring the current position alone would add a
        // false jump to its speed.
        for (Vector* array : {part->current, part->previous}) {
            Vector& p = array[v.particle];
            p = Sub(p, Mul(n, 2.0f * Dot(Sub(p, a), n)));
        }
    }
}

void Constraints(SoftBodyPart* part) {
    // Emptied first because segments may have moved since the last pass, and again at the end so
    // that nothing is carried to another part.
    s_planeCacheCount = 0;
    // Each constraint can undo another, so the sweep is repeated. The volume planes run once per
    // round, and the other three follow them again to repair what the mirroring disturbed.
    for (int32_t i = 0; i < part->iterations; ++i) {
        DistanceConstraints(part);
        Capsules(part);
        PlanePairs(part);
        VolumePlanes(part);
        DistanceConstraints(part);
        Capsules(part);
        PlanePairs(part);
    }
    s_planeCacheCount = 0;
}

// Moves the particles on by dt, allowing for a last step of another length or gravity.
// previousStep must not be 0, as the speed is divided by it.
void Integrate(SoftBodyPart* part, float dt) {
    const SoftBodyDef* def = part->def;
    const float dt0 = part->previousStep;
    const Vector g = part->gravity, g0 = part->previousGravity;
    for (int32_t f = 0; f < def->freeCount; ++f) {
        const SoftFreeParticle& e = def->freeParticles.Get()[f];
        // A particle left out here still changes arrays with the swap below, so what stands in
        // previous becomes its current position. That is how pinned particles get their place.
        if (!e.integrate) continue;
        const int32_t i = e.particle;
        const Vector cur = part->current[i], prev = part->previous[i];
        const float factor = part->velocityFactor * (Bit(part->contacts[0], i) ? kContactDamping : 1.0f);
        // Takes gravity's share out of the last displacement to get the speed at the start of that
        // step, then adds the speed gained during it. A displacement of -3 with gravity -2 over a
        // step of 1 gives -2 at the start and -4 now.
        const Vector velocity = Add(Mul(Sub(Sub(cur, prev), Mul(g0, dt0 * dt0 * 0.5f)), 1.0f / dt0), Mul(g0, dt0));
        // The new position overwrites the oldest one, and the swap then makes it current without
        // copying the arrays.
        part->previous[i] = Point(Add(Add(cur, Mul(velocity, dt * factor)), Mul(g, dt * dt * 0.5f)));
    }
    std::swap(part->current, part->previous);
    part->previousGravity = g;
    part->previousStep = dt;
    std::swap(part->contacts[0], part->contacts[1]);
    std::swap(part->contactNormals[0], part->contactNormals[1]);
    memset(part->contacts[0], 0, size_t(SetWords(def->particleCount)) * 4);
}

// Tests the line from particle a to particle b against the world, leaving out the instance itself.
// On a hit b is projected along the normal onto the plane through result.end, so its movement
// along the surface is kept.
void LineProbes(SoftBodyPart* part) {
    const SoftBodyDef* def = part->def;
    for (int32_t c = 0; c < def->probeCount; ++c) {
        const SoftProbe& probe = def->probes.Get()[c];
        ProbeResult result{};
        result.start = part->current[probe.a];
        result.end = part->current[probe.b];
        g_effectLineProbe(kSoftProbeMask, &result, part->instance);
        if (result.kind == 0) continue;
        Vector& b = part->current[probe.b];
        b = Sub(b, Mul(result.normal, Dot(Sub(b, result.end), result.normal)));
    }
}

// One whole step. Pins, gusts and sway all write to previous and must come before Integrate, which
// reads speed from it and swaps it in. Probes and constraints then correct the new current
// positions, the constraints last.
void RunStep(SoftBodyPart* part, float dt, uint32_t now) {
    const int32_t n = part->def->particleCount;
    // Pinned particles go where the integration's swap makes them current.
    for (int32_t k = 0; k < n; ++k) {
        Vector at;
        if (Pinned(part, k) && AnchorPoint(part, k, &at)) part->previous[k] = at;
    }
    // A negative gustMin, the value set at initialisation, turns gusts off. The signed difference
    // keeps the time test right when the clock wraps: now 5 against a due time of 0xFFFFFFFB is 10
    // past due.
    if (part->gustMin >= 0.0f && part->gustMax - part->gustMin > 0.0f && n > 0 &&
        int32_t(now - part->nextGustTime) >= 0) {
        const float range = part->gustMax - part->gustMin;
        for (int32_t g = 0; g < part->gustCount; ++g) {
            const int32_t k = RAND_Next() % n;
            // Lowering the previous position makes the last displacement point further up, so the
            // gust is an upward kick. A draw that hits a pinned particle is spent without effect,
            // and one particle can be hit twice.
            if (!Pinned(part, k)) part->previous[k].z -= part->gustMin + range * (float(RAND_Next()) / 32767.0f);
        }
        // Counted from now and not from the due time, so a long gap brings one round of gusts and
        // not a series.
        part->nextGustTime = now + part->gustInterval;
    }
    if (part->swayAmplitude != 0.0f) {
        // Only the low 14 bits are used, so the sway pattern starts over every 16384 clock units.
        // Each particle adds its own noise to the shared value.
        const float c = float(now & 0x3fff);
        const float s = dt * std::sin(c * 0.00042727217f) + 2.0f * dt * std::sin(c * 0.00018311664f);
        for (int32_t k = 0; k < n; ++k)
            if (!Pinned(part, k))
                part->previous[k].x += (s + (float(RAND_Next()) / 65536.0f - 1.0f) * 0.2f) * part->swayAmplitude;
    }
    Integrate(part, dt);
    LineProbes(part);
    Constraints(part);
}

// The loops below use the result without a null test, so softPartCount must be 0 while softParts
// is null.
SoftBodyPart* PartOf(Instance* instance, int32_t i) {
    return instance->softParts ? &instance->softParts[i] : nullptr;
}

// The rotation of a joint's frame mode from its particles; false when the
// particles give no direction.
bool FrameRotation(const SoftBodyPart* part, const SoftJointLimit& joint, const Matrix* parent, Matrix* out) {
    // Modes 3 to 5 turn the parent's matrix until its row mode - 3 points along the first edge;
    // the others build a frame from two edges. On false the caller leaves the segment as it was.
    const Vector* p = part->current;
    const Vector v = Sub(p[joint.particles[1]], p[joint.particles[0]]);
    const float vLength = Length(v);
    if (vLength == 0.0f) return false;
    const Vector a = Mul(v, 1.0f / vLength);
    const int32_t mode = joint.frameMode;
    if (mode >= 3 && mode <= 5) {
        if (!parent) return false;
        const Vector row = Vector(parent->m[mode - 3][0], parent->m[mode - 3][1], parent->m[mode - 3][2]);
        const float rowLength = Length(row);
        if (rowLength == 0.0f) return false;
        Vector axis = Cross(row, v);
        float axisLength = Length(axis);
        // Rounding can carry the quotient just past 1, where acos has no result.
        const float cosine = std::clamp(Dot(row, v) / (rowLength * vLength), -1.0f, 1.0f);
        // Parallel directions give no axis to turn about. Pointing the same way already, the
        // parent's matrix serves unchanged.
        if (axisLength == 0.0f) {
            if (cosine > 0.0f) {
                *out = *parent;
                return true;
            }
            // Opposite directions: half a turn about another axis of the parent.
            const int other = (mode - 3 + 1) % 3;
            axis = Vector(parent->m[other][0], parent->m[other][1], parent->m[other][2]);
            axisLength = Length(axis);
            if (axisLength == 0.0f) return false;
        }
        const Vector k = Mul(axis, 1.0f / axisLength);
        const float angle = std::acos(cosine), s = std::sin(angle), c = std::cos(angle);
        *out = *parent;
        for (int r = 0; r < 3; ++r) {
            const Vector x(parent->m[r][0], parent->m[r][1], parent->m[r][2]);
            // Rodrigues' rotation formula, applied to each row of the parent: turn the row by the
            // angle about the unit axis k.
            const Vector turned = Add(Add(Mul(x, c), Mul(Cross(k, x), s)), Mul(k, Dot(k, x) * (1.0f - c)));
            out->m[r][0] = turned.x;
            out->m[r][1] = turned.y;
            out->m[r][2] = turned.z;
        }
        return true;
    }
    // Modes 6 to 8 take the second edge in the opposite direction, which flips b.
    const Vector g = mode <= 2 ? Sub(p[joint.particles[3]], p[joint.particles[2]])
                               : Sub(p[joint.particles[2]], p[joint.particles[3]]);
    Vector b = Cross(v, g);
    const float bLength = Length(b);
    // Parallel edges span no plane, so there is no frame to build.
    if (bLength == 0.0f) return false;
    b = Mul(b, 1.0f / bLength);
    const Vector c = Cross(b, a);
    const Vector minusA = Mul(a, -1.0f), minusC = Mul(c, -1.0f);
    const Vector* rows[3];
    // The mode decides which row follows the first edge: row 2 in mode 0, row 0 in mode 1, row 1
    // in mode 2.
    switch (mode) {
        case 0: rows[0] = &c, rows[1] = &b, rows[2] = &a; break;
        case 1: rows[0] = &a, rows[1] = &c, rows[2] = &b; break;
        case 2: rows[0] = &b, rows[1] = &a, rows[2] = &c; break;
        case 6: rows[0] = &minusA, rows[1] = &b, rows[2] = &c; break;
        case 7: rows[0] = &b, rows[1] = &a, rows[2] = &minusC; break;
        case 8: rows[0] = &b, rows[1] = &minusC, rows[2] = &a; break;
        default: return false;
    }
    out->SetIdentity();
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = rows[r]->x;
        out->m[r][1] = rows[r]->y;
        out->m[r][2] = rows[r]->z;
    }
    return true;
}

// Brings an angle into the range above -pi up to and including pi, so it can be compared with the
// limits: 1.5 pi becomes -0.5 pi.
float WrapAngle(float angle) {
    angle = std::remainder(angle, 2.0f * kMathPi);
    return angle <= -kMathPi ? angle + 2.0f * kMathPi : angle;
}

// Derives the segment's rotation from the particles, clamps the chosen Euler angles and writes the
// result over the segment's matrix. The parent's matrix is read as it stands, so a parent written
// back later does not count.
void ApplyJointLimit(SoftBodyPart* part, const SoftJointLimit& joint, Matrix* segment) {
    Instance* instance = part->instance;
    const ObjectModel* model = instance->object->models[instance->model];
    // Definitions are checked against model 0; another model may be smaller.
    if (joint.segment >= model->segmentCount) return;
    const ModelSegment& record = model->segments.Get()[joint.segment];
    const Matrix* parent = record.parent >= 0 ? INSTANCE_SegmentMatrixAt(instance, record.parent, nullptr) : nullptr;
    Matrix m;
    if (!FrameRotation(part, joint, parent, &m)) return;
    Vector angles;
    FX_SoftEulerFromMatrix(&angles, m, joint.eulerOrder);
    for (int axis = 0; axis < 3; ++axis) {
        if (!(joint.clampFlags & (1 << axis))) continue;
        const float a = WrapAngle(Component(angles, axis));
        // std::clamp needs its lower bound to be no greater than the upper. Limits given as 0.5
        // and 0.2 are therefore treated as 0.5 and 0.5.
        SetComponent(&angles, axis, std::clamp(a, joint.limits[2 * axis], std::max(joint.limits[2 * axis], joint.limits[2 * axis + 1])));
    }
    Matrix rebuilt;
    FX_SoftMatrixFromEuler(&rebuilt, angles, joint.eulerOrder, 3);
    Vector position;
    // The position comes from the named particle, else from the parent and the model's offset,
    // else it stays where it is.
    if (joint.positionParticle != kSoftNoParticle) {
        position = part->current[joint.positionParticle];
    } else if (parent) {
        MATH_TransformPoint(&position, *parent, record.offset);
    } else {
        position = Translation(*segment);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) segment->m[r][c] = rebuilt.m[r][c];
    segment->SetTranslation(position);
}

}  // namespace

// Null brings back the game's own clock.
void FX_SetSoftBodyClock(SoftBodyClock clock) {
    s_clock = clock ? clock : GameClock;
}

uint32_t FX_SoftBodyNow() {
    return s_clock();
}

void FX_SoftEulerFromMatrix(Vector* out, const Matrix& m, int32_t order) {
    // The rebuilt matrix is the transpose of the column-vector product
    // R_i R_j R_k of the order's axes i, j, k.
    const AxisOrder o = OrderOf(order);
    const int i = o.axes[0], j = o.axes[1], k = o.axes[2];
    // Reads the matrix with row and column exchanged, to match the column-vector product above.
    auto n = [&m](int r, int c) { return m.m[c][r]; };
    // Plus for the cyclic orders such as x, y, z and y, z, x; minus for the others, such as x, z,
    // y.
    const float sign = ((j - i + 3) % 3 == 1) ? 1.0f : -1.0f;
    const float s = std::clamp(sign * n(i, k), -1.0f, 1.0f);
    Vector angles(0.0f, 0.0f, 0.0f, float(order));
    // The middle angle stays within a quarter turn either way, while the outer two cover the full
    // circle. Near a quarter turn both atan2 calls get values close to zero, and the split between
    // the outer angles becomes arbitrary.
    SetComponent(&angles, j, std::asin(s));
    SetComponent(&angles, i, std::atan2(-sign * n(j, k), n(k, k)));
    SetComponent(&angles, k, std::atan2(-sign * n(i, j), n(i, i)));
    *out = angles;
}

void FX_SoftMatrixFromEuler(Matrix* out, const Vector& angles, int32_t order, int32_t axisCount) {
    const AxisOrder o = OrderOf(order);
    out->SetIdentity();
    // In the order x, y, z a count of 1 keeps only the turn about z, and 0 leaves the identity.
    const int32_t count = axisCount < 0 ? 0 : axisCount > 3 ? 3 : axisCount;
    // The last axes of the order; the last one is applied first.
    for (int32_t a = 2; a >= 3 - count; --a) RotateAbout(out, o.axes[a], Component(angles, o.axes[a]));
}

// Takes the segment's rotation apart and rebuilds it from the last axisCount axes. With 3 the
// offset follows a pure rotation fully; with fewer it ignores the turns about the leading axes.
void FX_RotateBySegmentEuler(Vector* out, const Matrix& segment, int32_t order, int32_t axisCount,
                             const Vector& offset) {
    Vector angles;
    FX_SoftEulerFromMatrix(&angles, segment, order);
    Matrix m;
    FX_SoftMatrixFromEuler(&m, angles, order, axisCount);
    MATH_TransformDirection(out, m, offset);
}

// Checks the record itself before its counts are read, and each array before its entries are read.
// Particle numbers are held against the particle count, segment numbers against the model; a null
// model counts as having no segments.
void FX_CheckSoftBodyDef(const SectionBounds& bounds, const SoftBodyDef* def, const ObjectModel* model) {
    bounds.Record(def, "soft-body definition", false);
    const int32_t n = def->particleCount;
    auto particle = [&](uint32_t i, const char* field) {
        if (i >= uint32_t(n)) bounds.Fail(field, "names a particle beyond the definition's count");
    };
    const int32_t segments = model ? model->segmentCount : 0;
    particle(def->rootParticle, "soft-body root particle");
    const SoftAnchor* anchors = bounds.Array(def->anchors.Get(), n, "soft-body anchors");
    // Negative anchor segments pass, because they name virtual segments, which are not in the
    // model's count.
    for (int32_t k = 0; k < n; ++k)
        if (int16_t(anchors[k].segment) >= segments)
            bounds.Fail("soft-body anchor", "names a segment the model does not have");
    const SoftJointLimit* joints = bounds.Array(def->joints.Get(), def->jointCount, "soft-body joint limits");
    for (int32_t k = 0; k < def->jointCount; ++k) {
        const SoftJointLimit& j = joints[k];
        if (j.segment >= segments) bounds.Fail("soft-body joint limit", "names a segment the model does not have");
        if (j.frameMode >= kSoftFrameModes) bounds.Fail("soft-body joint limit", "has a frame mode beyond 8");
        // The marker for no particle is the one value beyond the count that is let through.
        if (j.positionParticle != kSoftNoParticle) particle(j.positionParticle, "soft-body joint limit");
        for (uint16_t p : j.particles) particle(p, "soft-body joint limit");
    }
    for (const SoftDistance& d : std::span(bounds.Array(def->distances.Get(), def->distanceCount, "soft-body distances"),
                                           def->distanceCount))
        particle(d.i, "soft-body distance"), particle(d.j, "soft-body distance");
    for (const SoftCapsule& c :
         std::span(bounds.Array(def->capsules.Get(), def->capsuleCount, "soft-body capsules"), def->capsuleCount))
        particle(c.a, "soft-body capsule"), particle(c.b, "soft-body capsule");
    for (const SoftPlanePair& p : std::span(
             bounds.Array(def->planePairs.Get(), def->planePairCount, "soft-body plane pairs"), def->planePairCount))
        particle(p.particle, "soft-body plane pair");
    for (const SoftVolumePlane& v : std::span(
             bounds.Array(def->volumePlanes.Get(), def->volumePlaneCount, "soft-body volume planes"),
             def->volumePlaneCount)) {
        particle(v.particle, "soft-body volume plane");
        for (uint16_t c : v.corners) particle(c, "soft-body volume plane");
    }
    for (int s = 0; s < 2; ++s)
        for (const SoftSphere& e : std::span(
                 bounds.Array(def->spheres[s].Get(), def->sphereCounts[s], "soft-body spheres"), def->sphereCounts[s]))
            particle(e.particle, "soft-body sphere");
    for (const SoftProbe& p :
         std::span(bounds.Array(def->probes.Get(), def->probeCount, "soft-body probes"), def->probeCount))
        particle(p.a, "soft-body probe"), particle(p.b, "soft-body probe");
    for (const SoftFreeParticle& f : std::span(
             bounds.Array(def->freeParticles.Get(), def->freeCount, "soft-body free particles"), def->freeCount))
        particle(f.particle, "soft-body free particle");
}

// Sets the part up without allocating or starting it. The struct is wiped first, so a running part
// must be stopped beforehand or its buffer pointer is lost. The definition is kept by pointer and
// has to outlive the part.
void FX_InitSoftBody(Instance* instance, const SoftBodyDef* def, int32_t iterations, SoftBodyPart* part) {
    *part = SoftBodyPart{};
    part->instance = instance;
    part->def = def;
    part->definitionFlags = def->flags;
    part->gustMin = part->gustMax = -1.0f;
    part->gustInterval = kNoGustInterval;
    part->iterations = iterations;
    // Half the definition's gravity, pointing down: 10 becomes -5 on z. Both values are equal, so
    // the first step sees no change of gravity.
    part->gravity = part->previousGravity = Vector(0.0f, 0.0f, -def->gravity * 0.5f, 0.0f);
    // A drag of 0.1 keeps 0.9 of the speed; the clamp stops an out-of-range drag from reversing or
    // raising it.
    part->velocityFactor = 1.0f - std::clamp(def->drag, 0.0f, 1.0f);
    // Not 0, because the first Integrate divides by it.
    part->previousStep = 1.0f;
    part->rootParticle = def->rootParticle;
    part->jointCount = def->jointCount;
    part->anchors = def->anchors.Get();
    part->joints = def->joints.Get();
    part->swayAmplitude = def->swayAmplitude;
}

// Does nothing for a part that is already running or was never set up. If the allocation fails the
// part stays inactive, and the call can be repeated.
void FX_StartSoftBody(SoftBodyPart* part) {
    if (!part->instance || (part->state & kSoftBodyActive) || !part->def) return;
    const int32_t n = part->def->particleCount;
    const uint32_t vectors = uint32_t(n) * sizeof(Vector);
    const uint32_t words = uint32_t(SetWords(n)) * 4;
    // One block holds everything: current and previous positions, two arrays of contact normals,
    // then the two bit sets. With 10 particles that is 40 vectors and 4 words.
    uint8_t* block = static_cast<uint8_t*>(MEM_Alloc(4 * vectors + 2 * words));
    if (!block) return;
    memset(block, 0, 4 * vectors + 2 * words);
    part->buffer = block;
    part->current = reinterpret_cast<Vector*>(block);
    part->previous = part->current + n;
    part->contactNormals[0] = part->previous + n;
    part->contactNormals[1] = part->contactNormals[0] + n;
    part->contacts[0] = reinterpret_cast<uint32_t*>(block + 4 * vectors);
    part->contacts[1] = part->contacts[0] + SetWords(n);
    // Runs over all four vector arrays, which lie one after the other from current on.
    for (Vector* v = part->current; v != part->current + 4 * n; ++v) v->w = 1.0f;
    Instance* instance = part->instance;
    // Ready asks for both matrix arrays, so the current one stands in when there is no previous
    // one.
    if (instance->matrices && !instance->previousMatrices) instance->previousMatrices = instance->matrices;
    FX_ResetSoftBodyPose(part);
    part->state |= kSoftBodyActive;
    // The clock is marked as already stepped, so the first step waits for the next tick.
    part->startTime = part->lastStepClock = FX_SoftBodyNow();
    part->accumulator = 0.0f;
}

bool FX_StopSoftBody(SoftBodyPart* part) {
    if (!(part->state & kSoftBodyActive)) return false;
    // The position, normal and contact pointers all point into this block, so they are cleared
    // along with it.
    MEM_Free(part->buffer);
    part->buffer = nullptr;
    part->current = part->previous = nullptr;
    part->contacts[0] = part->contacts[1] = nullptr;
    part->contactNormals[0] = part->contactNormals[1] = nullptr;
    part->state &= ~kSoftBodyActive;
    return true;
}

void FX_ReleaseSoftBody(SoftBodyPart* part) {
    if (!part->instance) return;
    FX_StopSoftBody(part);
}

// Puts each particle at its anchor, or at the instance's position when the segment cannot be
// found. Equal current and previous positions drop the motion carried over from before.
void FX_ResetSoftBodyPose(SoftBodyPart* part) {
    part->previousStep = 1.0f;
    if (!part->buffer) return;
    for (int32_t k = 0; k < part->def->particleCount; ++k) {
        Vector at;
        if (!AnchorPoint(part, k, &at)) at = Point(part->instance->position);
        part->current[k] = part->previous[k] = at;
    }
}

bool FX_StepSoftBody(SoftBodyPart* part) {
    if (!Ready(part)) return false;
    const uint32_t now = FX_SoftBodyNow();
    // Limits a part to one step per clock tick, however often it is updated.
    if (part->lastStepClock == now) return false;
    part->accumulator += g_gameTracker.timeMult;
    // The step uses up all the collected time, so the accumulator is back at 0 afterwards; it
    // holds something over only when the sum is not positive.
    const float dt = part->accumulator;
    // A step of no time would leave the next one dividing by it.
    if (dt > 0.0f) {
        RunStep(part, dt, now);
        part->accumulator -= dt;
    }
    part->lastStepClock = now;
    return dt > 0.0f;
}

void FX_WriteBackSegment(SoftBodyPart* part, int32_t segment) {
    if (!Ready(part)) return;
    Instance* instance = part->instance;
    // An instance that is not drawn still gets segment 1, because that is the segment that carries
    // the root position.
    if (!(instance->flags & INSTANCE_FLAG_DRAWN) && segment != 1) return;
    Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, nullptr);
    if (!m) return;
    // Puts pinned particles on the segment's origin as it is now, before the joint limit below
    // reads the particles.
    for (int32_t k = 0; k < part->def->particleCount; ++k)
        if (part->anchors[k].segment == segment && Pinned(part, k)) part->current[k] = Translation(*m);
    for (int32_t j = 0; j < part->jointCount; ++j)
        if (part->joints[j].segment == segment) {
            // Only the first joint limit that names the segment is applied.
            ApplyJointLimit(part, part->joints[j], m);
            break;
        }
    if (segment != 1 || (part->definitionFlags & kSoftBodyRootFixed)) return;
    Matrix* segment0 = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
    // The root particle moves the whole instance: segments 1 and 0 and the root matrix all take
    // its position. This comes after the joint limit, so it replaces any position set there.
    const Vector root = part->current[part->rootParticle];
    m->SetTranslation(root);
    segment0->SetTranslation(root);
    if (Matrix* slot = INSTANCE_RootMatrix(instance)) *slot = *segment0;
}

void FX_UpdateSoftBody(SoftBodyPart* part) {
    FX_StepSoftBody(part);
    if (!Ready(part)) return;
    // Runs even when no step was taken. It goes by particle, so a segment shared by several
    // anchors is written back once for each.
    for (int32_t k = 0; k < part->def->particleCount; ++k) FX_WriteBackSegment(part, part->anchors[k].segment);
}

int32_t FX_UpdateSoftBodies(Instance* instance) {
    for (int32_t i = 0; i < instance->softPartCount; ++i) {
        SoftBodyPart* part = PartOf(instance, i);
        // Parts that are not running are skipped but still count in the returned number.
        if (part->state & kSoftBodyActive) FX_UpdateSoftBody(part);
    }
    return instance->softPartCount;
}

// Runs n rounds at once so that a body comes to hang naturally. Each round adds half a unit of
// time, so 10 rounds cover 5. The global time factor is borrowed for this and must be put back.
void FX_SettleSoftBody(Instance* instance, int32_t n) {
    const float saved = g_gameTracker.timeMult;
    g_gameTracker.timeMult = kSettleFactor;
    for (int32_t round = 0; round < n; ++round)
        for (int32_t i = 0; i < instance->softPartCount; ++i) {
            SoftBodyPart* part = PartOf(instance, i);
            if (!(part->state & kSoftBodyActive)) continue;
            // Pretends the last step was one tick ago; otherwise the one-step-per-tick test would
            // stop every round but the first.
            part->lastStepClock = FX_SoftBodyNow() - 1;
            FX_StepSoftBody(part);
        }
    g_gameTracker.timeMult = saved;
}

// Shifts both positions by the same offset, so the body moves along without gaining speed.
void FX_TranslateSoftBodies(Instance* instance, const Vector& offset) {
    for (int32_t i = 0; i < instance->softPartCount; ++i) {
        SoftBodyPart* part = PartOf(instance, i);
        if (!(part->state & kSoftBodyActive) || !part->buffer) continue;
        for (int32_t k = 0; k < part->def->particleCount; ++k) {
            part->current[k] = Add(part->current[k], offset);
            part->previous[k] = Add(part->previous[k], offset);
        }
    }
}

// Carries the particles along when the instance is moved and turned. Call it once
// instance->position holds the new position but while instance->rotation still holds the old
// rotation, as both are read here.
void FX_MoveSoftBodies(Instance* instance, const Vector& oldPosition, const Vector& newRotation) {
    Matrix oldTurn, newTurn, inverse, turn;
    oldTurn.FromEulerZYX(instance->rotation);
    newTurn.FromEulerZYX(newRotation);
    MATH_TransposeRotation(&inverse, oldTurn);
    // Row vectors: first undo the old rotation, then apply the new one.
    MATH_MatrixMultiply3x3(&turn, newTurn, inverse);
    for (int32_t i = 0; i < instance->softPartCount; ++i) {
        SoftBodyPart* part = PartOf(instance, i);
        if (!(part->state & kSoftBodyActive) || !part->buffer) continue;
        for (int32_t k = 0; k < part->def->particleCount; ++k)
            for (Vector* p : {&part->current[k], &part->previous[k]}) {
                Vector turned;
                // Turns the particle about the old position and sets it down around the new one.
                // Current and previous get the same treatment, so the motion turns with the body.
                MATH_TransformDirection(&turned, turn, Sub(*p, oldPosition));
                *p = Point(Add(turned, instance->position));
            }
    }
}
