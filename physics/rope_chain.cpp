/*
 * Simulates a rope as a row of point masses, solving segment lengths and plane contacts together
 * by repeated sweeps over constraint rows. A step tests for sleep, gathers forces, builds the
 * rows, solves them and then moves the free particles. The solved impulses are kept in the
 * particles, and the next step starts from them. ROPE_RelaxChain is a separate call that repairs
 * lengths and depths by moving positions alone. A chain must be linked before it is laid out,
 * since linking zeroes its particle and plane counts.
 */
#include "physics/rope_chain.h"

#include <algorithm>
#include <cmath>

#include "core/util/random.h"
#include "physics/vector_ops.h"

RopeChain* g_ropeChains;

namespace {

// The largest finite float, which stands for "no limit" on a row's impulse.
constexpr float kLargest = 3.4028235e38f;
constexpr float kShortSpan = 0.45f;
constexpr float kShortestFirst = 0.95f;
constexpr float kEpsilonShare = 0.01f;
constexpr float kParticleGrowth = 1.2f;
// Depths are negative inside a plane, so a particle may sink one unit before it is corrected.
constexpr float kPlaneSlack = -1.0f;
constexpr float kRadialLift = 0.5f;
constexpr float kRadialMassCap = 200.0f;
// The side area of a rope of radius 25 per unit length (50π).
constexpr float kRopeSideArea = 157.07964f;
constexpr float kRadialScale = 0.0004f;

float Length(const Vector& v) {
    return std::sqrt(PHYS_LengthSquared(v));
}

// The first segment's length for a count of particles.
float FirstSegment(float span, int32_t count, float ratio) {
    // The segments form a geometric series that must add up to the span. Its closed formula
    // divides by 1 − q, which is zero for ratio 1, so equal lengths are worked out apart. Span 90,
    // 3 particles and ratio 0.5 give q = 2 and 90 × (−1) / (1 − 4) = 30, followed by 60.
    if (ratio == 1.0f) return span / float(count - 1);
    const float q = 1.0f / ratio;
    return span * (1.0f - q) / (1.0f - std::pow(q, float(count - 1)));
}

RopeRow* NewRow(RopeChain* chain, int32_t* rows) {
    // The rows fit without a bounds test: 25 particles give at most 24 segment rows and 75 plane
    // rows, 99 of the 100 places. A higher particle limit needs a higher kRopeRows.
    RopeRow* row = &chain->rows[(*rows)++];
    *row = RopeRow{};
    // A zeroed row would name particle 0, so both slots are set to none.
    row->particle[0] = row->particle[1] = -1;
    return row;
}

// The segment rows and the plane rows of the step; answers the row count.
// Segment rows come first in segment order, plane rows after them in
// particle order.
int32_t BuildRows(RopeChain* chain, int32_t* segmentRow, int32_t* planeRow) {
    const int32_t n = chain->particleCount;
    RopeParticle* p = chain->particles;
    const RopeChainParams& params = chain->params;
    int32_t rows = 0;
    for (int32_t j = 0; j + 1 < n; ++j) {
        segmentRow[j] = -1;
        // Neither end can move, so without softness the row's diagonal would be zero, and Solve
        // divides by it.
        if (p[j].pinned && p[j + 1].pinned) continue;
        const Vector d = PHYS_Sub(p[j + 1].position, p[j].position);
        const float length = Length(d);
        p[j].length = length;
        // A segment this short gives no dependable direction, and the division below could be by
        // zero.
        if (length < chain->lengthEpsilon) continue;
        const Vector u = PHYS_Scale(d, 1.0f / length);
        // Positive when stretched. Length 12, rest length 10 and correction 0.1 give 0.2, so the
        // row asks the ends to close at speed 0.2.
        const float e = (length - p[j].restLength) * params.correction;
        segmentRow[j] = rows;
        RopeRow* row = NewRow(chain, &rows);
        if (!p[j].pinned && !p[j + 1].pinned) {
            row->particle[0] = j;
            row->particle[1] = j + 1;
            row->jacobian[0] = PHYS_Neg(u);
            row->jacobian[1] = u;
            row->rhs = -e;
        } else if (p[j + 1].pinned) {
            // A pinned end gets no slot in the row. Its known velocity goes to the right-hand side
            // instead, so that the free end is asked to follow it.
            row->particle[1] = j;
            row->jacobian[1] = PHYS_Neg(u);
            row->rhs = -PHYS_Dot(u, p[j + 1].velocity) - e;
        } else {
            row->particle[1] = j + 1;
            row->jacobian[1] = u;
            row->rhs = PHYS_Dot(u, p[j].velocity) - e;
        }
        // No limit on either side: a segment pushes as well as pulls, and so resists shortening
        // too.
        row->low = -kLargest;
        row->high = kLargest;
        row->impulse = p[j].warmStart[0];
        row->softness = params.softness;
    }
    for (int32_t i = 0; i < n; ++i) {
        planeRow[i] = -1;
        RopeParticle& particle = p[i];
        if (particle.pinned) continue;
        particle.plane = -1;
        float depth = 0.0f;
        for (int32_t k = 0; k < chain->planeCount; ++k) {
            const float d = PHYS_Dot(chain->planes[k].normal, particle.position) - chain->planes[k].offset;
            // Only the deepest plane acts on a particle: of −2 and −5 the second is taken. Lying
            // exactly on a plane counts as touching.
            if (d <= 0.0f && (particle.plane < 0 || d <= depth)) {
                particle.plane = int8_t(k);
                depth = d;
            }
        }
        if (particle.plane < 0) continue;
        // A depth of −0.5 becomes 0, so the row only stops further sinking; −3 stays and is driven
        // out at 3 × correction.
        if (depth > kPlaneSlack) depth = 0.0f;
        const Vector& normal = chain->planes[particle.plane].normal;
        Vector t1, t2;
        PHYS_PerpendicularBasis(normal, &t1, &t2);
        // Friction is bounded by the particle's weight, not by the solved normal impulse. Mass 2,
        // gravity 3 and friction 0.1 allow ±0.6 on each tangent.
        const float bound = particle.mass * params.gravity * params.friction;
        const Vector axes[3] = {normal, t1, t2};
        // The index of the first of three rows in a row, normal then tangents; ROPE_StepChain
        // reads them back in this order.
        planeRow[i] = rows;
        for (int32_t r = 0; r < 3; ++r) {
            RopeRow* row = NewRow(chain, &rows);
            row->particle[1] = i;
            row->jacobian[1] = axes[r];
            row->rhs = r == 0 ? -depth * params.correction : 0.0f;
            // The normal row may push a particle out of the plane but not pull it in.
            row->low = r == 0 ? 0.0f : -bound;
            row->high = r == 0 ? kLargest : bound;
            row->impulse = particle.warmStart[1 + r];
        }
    }
    return rows;
}

// Solves the rows by projected Gauss-Seidel. The accumulator holds the acceleration that the rows'
// impulses give each particle, so a change made by one row is seen at once by the next. The
// impulses therefore act as forces, and ROPE_StepChain multiplies the accumulator by dt.
void Solve(RopeChain* chain, int32_t rows) {
    RopeParticle* p = chain->particles;
    const float h = chain->inverseStep;
    for (int32_t i = 0; i < chain->particleCount; ++i) chain->accumulator[i] = Vector(0.0f, 0.0f, 0.0f);
    for (int32_t r = 0; r < rows; ++r) {
        RopeRow& row = chain->rows[r];
        // Turns the wanted velocity into a wanted acceleration, less what the present velocity and
        // force already supply. With dt 0.5, h is 2: wanting speed 3 at speed 1 without force
        // gives 6 − 2 = 4, and 4 × 0.5 adds the missing 2.
        float bias = h * row.rhs;
        float diagonal = h * row.softness;
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t i = row.particle[k];
            if (i < 0) continue;
            const Vector& j = row.jacobian[k];
            bias -= PHYS_Dot(j, PHYS_Add(PHYS_Scale(p[i].velocity, h), PHYS_Scale(p[i].force, p[i].inverseMass)));
            diagonal += p[i].inverseMass * PHYS_LengthSquared(j);
            // The warm start must enter the accumulator before the sweeps, or the residuals would
            // miss impulses that the rows already hold.
            chain->accumulator[i] =
                PHYS_Add(chain->accumulator[i], PHYS_Scale(j, row.impulse * p[i].inverseMass));
        }
        row.biasedRhs = bias;
        row.inverseDiagonal = 1.0f / diagonal;
    }
    for (int32_t sweep = 0; sweep < chain->params.iterations; ++sweep)
        for (int32_t r = 0; r < rows; ++r) {
            RopeRow& row = chain->rows[r];
            float residual = row.biasedRhs - row.impulse * row.softness * h;
            for (int32_t k = 0; k < 2; ++k)
                if (row.particle[k] >= 0) residual -= PHYS_Dot(row.jacobian[k], chain->accumulator[row.particle[k]]);
            // The total is clamped, not the change, so a later sweep can take back an earlier
            // push. A plane row at 5 that is asked for −8 ends at 0, a change of −5.
            const float impulse = std::clamp(row.impulse + row.inverseDiagonal * residual, row.low, row.high);
            const float change = impulse - row.impulse;
            row.impulse = impulse;
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t i = row.particle[k];
                if (i >= 0)
                    chain->accumulator[i] =
                        PHYS_Add(chain->accumulator[i], PHYS_Scale(row.jacobian[k], change * p[i].inverseMass));
            }
        }
}

// Whether the sleep test ends the step.
bool Sleeps(RopeChain* chain, float dt) {
    const RopeChainParams& params = chain->params;
    if (!params.sleep) {
        chain->asleep = false;
        chain->stillTime = 0.0f;
        return false;
    }
    const float limit = params.sleepSpeed * params.sleepSpeed;
    // One particle above the limit keeps the whole chain awake. A fast enough push from outside
    // thus wakes a sleeping chain at its next step.
    for (int32_t i = 0; i < chain->particleCount; ++i)
        if (PHYS_LengthSquared(chain->particles[i].velocity) > limit) {
            chain->stillTime = 0.0f;
            chain->asleep = false;
            return false;
        }
    if (chain->asleep) return true;
    // With sleepTime 30 and dt 1, thirty still steps fill the timer and the next one puts the
    // chain to sleep.
    if (chain->stillTime >= params.sleepTime) {
        chain->asleep = true;
        chain->stillTime = 0.0f;
        return true;
    }
    chain->stillTime += dt;
    return false;
}

void ApplyForces(RopeChain* chain) {
    RopeParticle* p = chain->particles;
    const int32_t n = chain->particleCount;
    // Overwrites the last step's force, so it has to run before the bending forces are added.
    for (int32_t i = 0; i < n; ++i) p[i].force = Vector(0.0f, 0.0f, -p[i].mass * chain->params.gravity);
    for (int32_t j = 1; j + 1 < n; ++j) {
        // Positive only where the rope folds more sharply than a right angle. At 60 degrees
        // between segments of 10 it is 50, and the neighbours are pushed apart with 0.5 × bending
        // each. The two forces cancel, so bending does not shift the chain as a whole.
        const float a = PHYS_Dot(PHYS_Sub(p[j - 1].position, p[j].position), PHYS_Sub(p[j + 1].position, p[j].position));
        if (!(a > 0.0f)) continue;
        const Vector across = PHYS_Sub(p[j + 1].position, p[j - 1].position);
        const float length = Length(across);
        if (length == 0.0f) continue;
        const float size = a / (p[j].restLength * p[j - 1].restLength) * chain->params.bending / length;
        const Vector f = PHYS_Scale(across, size);
        p[j - 1].force = PHYS_Sub(p[j - 1].force, f);
        p[j + 1].force = PHYS_Add(p[j + 1].force, f);
    }
}

}  // namespace

// A chain that is already on the list must not be linked again, because its next pointer would
// close a loop.
void ROPE_LinkChain(RopeChain* chain) {
    chain->particleCount = 0;
    chain->planeCount = 0;
    chain->next = g_ropeChains;
    g_ropeChains = chain;
}

void ROPE_UnlinkChain(RopeChain* chain) {
    // Walks the links rather than the chains, so the head needs no case of its own. A chain that
    // is not listed is left alone.
    for (RopeChain** link = &g_ropeChains; *link; link = &(*link)->next)
        if (*link == chain) {
            *link = chain->next;
            chain->next = nullptr;
            return;
        }
}

void ROPE_InitChain(RopeChain* chain, const RopeChainParams& params, const Vector& start, const Vector& startVelocity,
                    const Vector& end, const Vector& endVelocity) {
    chain->params = params;
    const Vector along = PHYS_Sub(end, start);
    const float span = Length(along);
    chain->span = span;
    const Vector u = span > 0.0f ? PHYS_Scale(along, 1.0f / span) : Vector(0.0f, 0.0f, 0.0f);
    const float wished = std::min(params.firstLength, span);
    chain->params.firstLength = wished;
    int32_t count;
    float first;
    // For a span of 100, a wished length of 50 gives a single segment, as 45 < 50; a wished length
    // of 30 goes on to the search below.
    if (span * kShortSpan < wished) {
        count = 2;
        first = span;
    } else {
        count = kRopeParticles;
        // With ratio 1, span 100 and wished length 30 the first segment must reach 28.5. Five
        // particles give 25 and four give 33.3, so four are kept.
        first = FirstSegment(span, count, params.ratio);
        while (count > 2 && first < kShortestFirst * wished) first = FirstSegment(span, --count, params.ratio);
    }
    chain->particleCount = count;
    chain->firstLength = first;
    chain->lengthEpsilon = kEpsilonShare * first;
    // Has to match the series in FirstSegment, or the last particle would miss the end point.
    const float q = params.ratio == 1.0f ? 1.0f : 1.0f / params.ratio;
    const Vector velocityChange = PHYS_Sub(endVelocity, startVelocity);
    float before = 0.0f;
    float segment = first;
    float growth = 1.0f;
    for (int32_t i = 0; i < count; ++i) {
        RopeParticle& p = chain->particles[i];
        const float share = span > 0.0f ? before / span : 0.0f;
        p.position = PHYS_Add(start, PHYS_Scale(u, before));
        p.velocity = PHYS_Add(startVelocity, PHYS_Scale(velocityChange, share));
        p.force = Vector(0.0f, 0.0f, 0.0f);
        // Mass rises towards the end point faster than length does: particle 5 has 1.2^5, about
        // 2.5 times what its length and density alone would give.
        p.mass = growth * segment * params.density;
        p.inverseMass = 1.0f / p.mass;
        for (float& w : p.warmStart) w = 0.0f;
        p.restLength = segment;
        p.length = segment;
        p.plane = -1;
        // A new layout drops the pins but keeps the planes.
        p.pinned = false;
        before += segment;
        segment *= q;
        growth *= kParticleGrowth;
    }
    chain->inverseStep = 0.0f;
    chain->stillTime = 0.0f;
    chain->asleep = false;
}

void ROPE_StepChain(RopeChain* chain, float dt) {
    const int32_t n = chain->particleCount;
    if (n <= 0) return;
    chain->inverseStep = dt > 0.0f ? 1.0f / dt : 0.0f;
    if (Sleeps(chain, dt)) return;
    ApplyForces(chain);
    int32_t segmentRow[kRopeParticles], planeRow[kRopeParticles];
    const int32_t rows = BuildRows(chain, segmentRow, planeRow);
    Solve(chain, rows);
    RopeParticle* p = chain->particles;
    for (int32_t i = 0; i < n; ++i) {
        // The last particle has no segment, and BuildRows leaves its entry unset, so the index
        // test must come first.
        if (i + 1 < n && segmentRow[i] >= 0) p[i].warmStart[0] = chain->rows[segmentRow[i]].impulse;
        if (planeRow[i] >= 0)
            for (int32_t r = 0; r < 3; ++r) p[i].warmStart[1 + r] = chain->rows[planeRow[i] + r].impulse;
    }
    // Damping 0.02 keeps 0.98 for dt 1 and 0.9604 for dt 2, the same as two steps of 1.
    const float keep = std::pow(1.0f - chain->params.damping, dt);
    for (int32_t i = 0; i < n; ++i) {
        RopeParticle& particle = p[i];
        if (particle.pinned) continue;
        const Vector pushed =
            PHYS_Add(chain->accumulator[i], PHYS_Scale(particle.force, particle.inverseMass));
        // The position moves by the new velocity, which is the one the rows were solved for.
        particle.velocity = PHYS_Scale(PHYS_Add(particle.velocity, PHYS_Scale(pushed, dt)), keep);
        particle.position = PHYS_Add(particle.position, PHYS_Scale(particle.velocity, dt));
    }
}

void ROPE_RelaxChain(RopeChain* chain) {
    RopeParticle* p = chain->particles;
    // Runs from the held end down because each particle is measured from the one after it, which
    // must already be in place.
    for (int32_t i = chain->particleCount - 2; i >= 0; --i) {
        if (p[i].pinned) continue;
        const Vector d = PHYS_Sub(p[i].position, p[i + 1].position);
        const float length = Length(d);
        if (length < chain->lengthEpsilon) continue;
        p[i].position = PHYS_Add(p[i + 1].position, PHYS_Scale(d, p[i].restLength / length));
    }
    for (int32_t i = 0; i < chain->particleCount; ++i) {
        if (p[i].plane < 0) continue;
        const RopePlane& plane = chain->planes[p[i].plane];
        const float depth = PHYS_Dot(plane.normal, p[i].position) - plane.offset;
        // Lifts the particle to a depth of exactly one unit: at −3 it moves 2 along the normal.
        // Its velocity stays.
        if (depth < kPlaneSlack) p[i].position = PHYS_Add(p[i].position, PHYS_Scale(plane.normal, kPlaneSlack - depth));
    }
}

void ROPE_AddPlane(RopeChain* chain, const Vector& normal, float offset) {
    if (chain->planeCount >= kRopePlanes) return;
    // The normal must have unit length, since depths and pushes are measured along it.
    chain->planes[chain->planeCount++] = RopePlane{Vector(normal.x, normal.y, normal.z), offset};
}

int32_t ROPE_GetPlanes(const RopeChain* chain, Vector* normals, float* offsets) {
    for (int32_t k = 0; k < chain->planeCount; ++k) {
        // Both arrays need room for kRopePlanes entries.
        normals[k] = chain->planes[k].normal;
        offsets[k] = chain->planes[k].offset;
    }
    return chain->planeCount;
}

void ROPE_PinParticle(RopeChain* chain, int32_t index, const Vector& position, const Vector& velocity) {
    if (index < 0 || index >= chain->particleCount) return;
    RopeParticle& p = chain->particles[index];
    p.pinned = true;
    p.position = position;
    // BuildRows hands this velocity to the neighbours, so a moving pin has to come with its true
    // velocity.
    p.velocity = velocity;
}

void ROPE_UnpinAll(RopeChain* chain) {
    for (int32_t i = 0; i < chain->particleCount; ++i) chain->particles[i].pinned = false;
}

Vector ROPE_FirstFreeEnd(const RopeChain* chain) {
    for (int32_t i = 0; i < chain->particleCount; ++i)
        if (chain->particles[i].plane < 0) return chain->particles[i].position;
    return chain->particles[0].position;
}

Vector ROPE_LastFreeEnd(const RopeChain* chain) {
    for (int32_t i = chain->particleCount - 1; i >= 0; --i)
        if (chain->particles[i].plane < 0) return chain->particles[i].position;
    // The maximum keeps the index at 0 instead of −1 for an empty chain.
    return chain->particles[std::max(chain->particleCount - 1, 0)].position;
}

void ROPE_Jitter(RopeChain* chain, float amount) {
    auto draw = [amount] { return (2.0f * (float(RAND_Next()) / 32767.0f) - 1.0f) * amount; };
    for (int32_t i = 0; i < chain->particleCount; ++i) {
        Vector& v = chain->particles[i].velocity;
        // Separate statements fix which axis gets which draw; call arguments may be evaluated in
        // any order.
        const float x = draw();
        const float y = draw();
        const float z = draw();
        v = PHYS_Add(v, Vector(x, y, z));
    }
}

void ROPE_RadialImpulse(RopeChain* chain, const Vector& centre, float radius, float strength) {
    const int32_t n = chain->particleCount;
    if (n < 2) return;
    // The early exit tests the box around the two end particles only; those between them do not
    // count in it.
    const Vector low = PHYS_Min(chain->particles[0].position, chain->particles[n - 1].position);
    const Vector high = PHYS_Max(chain->particles[0].position, chain->particles[n - 1].position);
    if (centre.x + radius < low.x || centre.x - radius > high.x || centre.y + radius < low.y ||
        centre.y - radius > high.y || centre.z + radius < low.z || centre.z - radius > high.z)
        return;
    for (int32_t i = 0; i < n; ++i) {
        RopeParticle& p = chain->particles[i];
        if (p.pinned) continue;
        Vector d = PHYS_Sub(p.position, centre);
        const float r = Length(d);
        if (r > radius) continue;
        // Tilts the push upwards: a particle level with the centre and 10 away is pushed along
        // (10, 0, 5).
        d.z += r * kRadialLift;
        // A particle at the centre itself is pushed straight up rather than
        // by a direction of no length.
        const float length = Length(d);
        d = length > 0.0f ? PHYS_Scale(d, 1.0f / length) : Vector(0.0f, 0.0f, 1.0f);
        // The push falls off linearly, to half at half the radius, and grows with the segment's
        // side area. The cap limits the change of velocity to 200.
        const float amount = std::min(kRadialMassCap * p.mass,
                                      (1.0f - r / radius) * p.restLength * kRopeSideArea * strength * kRadialScale);
        p.velocity = PHYS_Add(p.velocity, PHYS_Scale(d, p.inverseMass * amount));
    }
}

void ROPE_LocalImpulse(RopeChain* chain, const Vector& centre, float radius, const Vector& impulse) {
    for (int32_t i = 0; i < chain->particleCount; ++i) {
        RopeParticle& p = chain->particles[i];
        if (p.pinned || PHYS_LengthSquared(PHYS_Sub(p.position, centre)) > radius * radius) continue;
        p.velocity = PHYS_Add(p.velocity, PHYS_Scale(impulse, p.inverseMass));
    }
}

void ROPE_AddVelocity(RopeChain* chain, const Vector& velocity) {
    for (int32_t i = 0; i < chain->particleCount; ++i)
        if (!chain->particles[i].pinned)
            chain->particles[i].velocity = PHYS_Add(chain->particles[i].velocity, velocity);
}

void ROPE_ShiftChain(RopeChain* chain, const Vector& offset) {
    for (int32_t i = 0; i < chain->particleCount; ++i)
        chain->particles[i].position = PHYS_Add(chain->particles[i].position, offset);
    // Moving each point by the offset changes n·p by n·offset, so a plane facing up that is
    // shifted by (5, 0, 20) gains 20.
    for (int32_t k = 0; k < chain->planeCount; ++k)
        chain->planes[k].offset += PHYS_Dot(chain->planes[k].normal, offset);
}

void ROPE_RadialImpulseAll(const Vector& centre, float radius, float strength) {
    for (RopeChain* chain = g_ropeChains; chain; chain = chain->next)
        ROPE_RadialImpulse(chain, centre, radius, strength);
}
