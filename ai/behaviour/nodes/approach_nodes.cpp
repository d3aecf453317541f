#include "ai/behaviour/nodes/approach_nodes.h"

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/nav/nav_mesh.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"
#include "world/units/stream_units.h"

namespace {

// What a spot's sight lines and ground probe stop at.
constexpr uint32_t kSpotProbeMask = 0x042411EB;
constexpr float kBeyondStep = 0.1308997f;  // 7.5 degrees
constexpr float kAwayStep = 0.7853982f;    // 45 degrees
// The away search's reach without a maximum: farther than any mesh, yet
// its square stays finite, so the mesh walk still finds the edge it
// crosses (with the largest float it would hand back its target).
constexpr float kAwayUnbounded = 1.0e15f;

const TuningTactics* ApproachTactics(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->chain.current ? reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current))
                                 : nullptr;
}

Vector Raised(const Vector& p, float dz) {
    return Vector(p.x, p.y, p.z + dz, p.w);
}

bool LineHits(const Vector& from, const Vector& to) {
    LineHit hit;
    return PHYS_LineQuery(kSpotProbeMask, from, to, &hit, nullptr);
}

// p + length × (u turned by angle about the vertical).
Vector Turned(const Vector& p, const Vector& u, float length, float angle) {
    Vector d;
    MATH_RotateXY(&d, u, angle);
    return Vector(p.x + d.x * length, p.y + d.y * length, p.z + d.z * length, p.w);
}

}  // namespace

void ENEMY_GetAdvanceTarget(Instance* instance, Vector* outPoint, float* outInner, int32_t* outOuter) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    if (!best) return;
    *outPoint = best->position;
    const EnemyData* data = ENEMY_GetData(instance);
    if (!data || data->objectType != 10 || !r->chain.current) return;
    const auto* t10 = reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current));
    if (!t10) return;
    const AdvanceAnchor* anchors = TUNING_AdvanceAnchors(t10);
    const AdvanceAnchor* winner = nullptr;
    Vector winnerPoint{};
    float nearest = 999999.0f;
    for (int32_t i = 0; i < t10->anchorCount; ++i) {
        const Intro* intro = STREAM_FindIntro(instance->unitId, anchors[i].introId);
        if (!intro) continue;
        const float d = MATH_DistanceXY(intro->position, best->position);
        // A later anchor at the same distance wins.
        if (d <= nearest) {
            nearest = d;
            winner = &anchors[i];
            winnerPoint = intro->position;
        }
    }
    if (!winner) return;
    *outPoint = winnerPoint;
    *outInner = winner->inner;
    *outOuter = winner->outer;
}

bool AI_IsSpotClear(const Vector& a, const Vector& b, const Vector* direction, bool widen) {
    if (LineHits(Raised(b, 300.0f), Raised(a, 300.0f))) return false;
    if (LineHits(Raised(b, 100.0f), Raised(a, 100.0f))) return false;
    if (!LineHits(Raised(a, 100.0f), Raised(a, -100.0f))) return false;
    if (!direction) return true;
    const Vector& d = *direction;
    const Vector back(a.x - 1000.0f * d.x, a.y - 1000.0f * d.y, a.z - 1000.0f * d.z, a.w);
    const Vector ahead(a.x + 1000.0f * d.x, a.y + 1000.0f * d.y, a.z + 1000.0f * d.z, a.w);
    if (!AI_IsSpotClear(back, a, nullptr, false) || !AI_IsSpotClear(ahead, a, nullptr, false)) return false;
    if (!widen) return true;
    Vector away(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
    away.Normalize();
    const Vector wider(a.x + 200.0f * away.x, a.y + 200.0f * away.y, a.z + 200.0f * away.z, a.w);
    return AI_IsSpotClear(wider, a, direction, false);
}

bool AI_TraceFromPointMeasured(Vector* out, const Vector& start, const Vector& target, float minimum,
                               const Vector& reference) {
    const NavMesh* mesh = NAV_GetMesh();
    const NavLocation location = mesh ? mesh->FindNearestPolygon(start) : NavLocation{};
    if (!location) return false;
    const Vector reached = mesh->TraceLine(location, start, target);
    if (!(MATH_DistanceXY(reference, reached) > minimum)) return false;
    *out = reached;
    return true;
}

bool AI_TraceFromPoint(Vector* out, const Vector& start, const Vector& target, float minimum) {
    return AI_TraceFromPointMeasured(out, start, target, minimum, start);
}

bool AI_FindPointBeyond(Vector* out, const Vector& p, Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    if (!t) return false;
    const float minimum = t->beyondRange[0];
    const float maximum = t->beyondRange[1] < 0 ? 50000.0f : float(t->beyondRange[1]);
    if (maximum < minimum) return false;
    Vector u(p.x - instance->position.x, p.y - instance->position.y, p.z - instance->position.z, 0.0f);
    u.Normalize();
    if (AI_TraceFromPoint(out, p, Turned(p, u, maximum, 0.0f), minimum)) return true;
    for (int32_t k = 1; k <= 2; ++k)
        for (float sign : {1.0f, -1.0f})
            if (AI_TraceFromPoint(out, p, Turned(p, u, maximum, sign * float(k) * kBeyondStep), minimum))
                return true;
    return false;
}

bool AI_FindPointAway(Vector* out, const Vector& threat, Instance* instance) {
    const TuningTactics* t = ApproachTactics(instance);
    if (!t) return false;
    const float minimum = t->awayRange[0];
    const float maximum = t->awayRange[1] < 0.0f ? kAwayUnbounded : t->awayRange[1];
    if (maximum < minimum) return false;
    const Vector& from = instance->position;
    Vector u(from.x - threat.x, from.y - threat.y, from.z - threat.z, 0.0f);
    u.Normalize();
    if (AI_TraceFromPointMeasured(out, from, Turned(from, u, maximum, 0.0f), minimum, threat)) return true;
    for (int32_t k = 1; k <= 4; ++k)
        for (float sign : {1.0f, -1.0f})
            if (AI_TraceFromPointMeasured(out, from, Turned(from, u, maximum, sign * float(k) * kAwayStep), minimum,
                                          threat))
                return true;
    return false;
}
