/*
 * Finds where a water plane cuts an instance's posed model and marks the cut with bands, droplets
 * or both. Vertices are first brought into a space where the plane is z = 0, so that choosing the
 * cut triangles is a test of signs. FX_DrawWaterline picks the plane, builds the matrices both
 * ways and fills the vertex list, and FX_CutTriangles then walks the model's groups against that
 * list. Bands are projected through the current matrix, which must be set before the walk, while
 * droplets are placed in the world and live on as effect records.
 */
#include "fx/waterline.h"

#include <algorithm>
#include <cmath>

#include "core/math/angles.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/water_effects.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Equal to 4 in the normal's 1/4096 units: a normal whose x and y are that small counts as exactly
// vertical.
constexpr float kFlatLimit = 1.0f / 1024.0f;
// The band reaches this far to either side of the plane, 12 units in all.
constexpr float kBandHalf = 6.0f;
// Chances out of 512 for each cut triangle: 40 is about 8 percent and 64 is 12.5 percent.
constexpr int32_t kPlayerDropletChance = 40;
constexpr int32_t kDropletChance = 64;

// Plane coordinates saturate: a vertex beyond the field's reach stays on its
// side of the plane (NaN counts as below).
int16_t Whole16(float v) {
    int16_t out;
    if (MATH_TruncateToInt16(v, &out)) return out;
    return v > 0.0f ? INT16_MAX : INT16_MIN;
}

bool Above(const PlaneVertex& v) {
    return v.z >= 0;
}

// Needs ends on opposite sides: one z is then at least 0 and the other at most -1, so the divisor
// is never zero. Heights 3 and -1 give t = 0.75, and x running from 0 to 10 crosses at 7.5, cut to
// 7.
Vector Crossing(const PlaneVertex& a, const PlaneVertex& b) {
    const float t = float(a.z) / float(a.z - b.z);
    return Vector(std::trunc(a.x + (b.x - a.x) * t), std::trunc(a.y + (b.y - a.y) * t), 0.0f, 1.0f);
}

// Turns screen coordinates centred on (256, 224) into -1 to 1, so x 512 becomes 1. The current
// matrix has to lead from the plane to the view, as FX_DrawWaterline sets it.
QuadVertex Corner(const Vector& plane, float z, uint32_t colour) {
    Vector s;
    MATH_ProjectToScreen(Vector(plane.x, plane.y, z, 1.0f), &s);
    return QuadVertex{s.x / 256.0f - 1.0f, s.y / 224.0f - 1.0f, s.z, colour, 0.0f, 0.0f, {}};
}

}  // namespace

void Waterline::Draw(const Matrix* view) {
    if (!(mode & (WATERLINE_BAND | WATERLINE_BAND_2 | WATERLINE_DROPLETS)) || !instance) return;
    std::vector<PlaneVertex> scratch;
    FX_DrawWaterline(instance, view, &scratch, this);
    // FX_DrawWaterline can leave the plane's matrix current; this puts the ordinary view back for
    // whatever is drawn next.
    MATH_SetCurrentMatrix(FX_PrimitiveView(view));
}

void FX_PlaneMatrix(const int16_t normal[3], Matrix* out) {
    const Vector n(normal[0] / 4096.0f, normal[1] / 4096.0f, normal[2] / 4096.0f);
    *out = MATH_IdentityMatrix;
    if (std::fabs(n.x) <= kFlatLimit && std::fabs(n.y) <= kFlatLimit) {
        if (n.z < 0.0f) {
            // Turning both y and z over is a half turn about x. Flipping z alone would mirror the
            // space.
            out->m[1][1] = -1.0f;
            out->m[2][2] = -1.0f;
        }
        return;
    }
    // A horizontal axis at right angles to the normal. It would have almost no length for a
    // vertical normal, hence the separate case above. The normal itself is not rescaled, so it
    // must come with length 4096.
    Vector x(-n.y, n.x, 0.0f);
    x.Normalize();
    Vector y;
    MATH_CrossProduct(&y, n, x);
    MATH_SetMatrixRows(out, x, y, n);
}

void FX_WaterPlaneMatrix(const Vector& point, const int16_t normal[3], Matrix* out) {
    Matrix axes;
    FX_PlaneMatrix(normal, &axes);
    *out = MATH_IdentityMatrix;
    // The transpose of a rotation is its inverse, so swapping the indices turns plane-to-world
    // axes into world-to-plane ones.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out->m[i][j] = axes.m[j][i];
    // Minus the point's distance along each axis. With the normal straight up and the point at z
    // 100, the z shift is -100 and a vertex at z 130 gets height 30.
    for (int j = 0; j < 3; ++j)
        out->m[3][j] = -(point.x * axes.m[j][0] + point.y * axes.m[j][1] + point.z * axes.m[j][2]);
}

void FX_TransformModelToPlane(std::vector<PlaneVertex>* out, const ObjectModel* model, const Matrix& planeFromWorld,
                              const Matrix* segments, int32_t segmentCount) {
    out->assign(size_t(std::max(model->vertexCount, 0)), PlaneVertex{0, 0, 0, 0});
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        const ModelVertex& v = model->vertices[i];
        // A vertex with no valid segment keeps its zeros, so the list still lines up with the
        // model's vertex numbers.
        if (v.segment < 0 || v.segment >= segmentCount) continue;
        Matrix m;
        MATH_MatrixMultiply(&m, planeFromWorld, segments[v.segment]);
        Vector p;
        MATH_TransformPoint(&p, m, Vector(float(v.x), float(v.y), float(v.z), 1.0f));
        (*out)[size_t(i)] = PlaneVertex{Whole16(p.x), Whole16(p.y), Whole16(p.z), 0};
    }
}

bool FX_CutTriangle(const PlaneVertex& a, const PlaneVertex& b, const PlaneVertex& c, Vector* p, Vector* q) {
    // One bit per corner; 0 and 7 mean all three on one side. Any other value has exactly two
    // edges that change side, so both points get filled: with a alone above, they are on a-b and
    // c-a.
    const int32_t cls = (Above(a) ? 1 : 0) | (Above(b) ? 2 : 0) | (Above(c) ? 4 : 0);
    if (cls == 0 || cls == 7) return false;
    const PlaneVertex* corner[3] = {&a, &b, &c};
    Vector found[2];
    int32_t n = 0;
    for (int32_t k = 0; k < 3 && n < 2; ++k) {
        const PlaneVertex& from = *corner[k];
        const PlaneVertex& to = *corner[(k + 1) % 3];
        if (Above(from) != Above(to)) found[n++] = Crossing(from, to);
    }
    *p = found[0];
    *q = found[1];
    return true;
}

int32_t FX_CutTriangles(const ObjectModel* model, const std::vector<PlaneVertex>& v, const Matrix& planeToWorld,
                        uint32_t colour, int32_t mode, int32_t dropletChance) {
    // Droplets take this effect colour with its top byte fixed at 0x80, while the bands need it
    // converted for drawing.
    const uint32_t solid = (colour & 0xFFFFFF) | 0x80000000u;
    const uint32_t port = GFX_PortColourOfEffect(solid);
    const int32_t n = int32_t(v.size());
    int32_t cut = 0;
    for (const ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0; g = g->next.Get()) {
        const uint16_t* idx = g->Indices();
        for (int32_t i = 0; i + 2 < g->indexCount; i += 3) {
            // Corner numbers beyond the transformed vertices drop the triangle before the list is
            // read.
            if (idx[i] >= n || idx[i + 1] >= n || idx[i + 2] >= n) continue;
            Vector p, q;
            if (!FX_CutTriangle(v[idx[i]], v[idx[i + 1]], v[idx[i + 2]], &p, &q)) continue;
            ++cut;
            if ((mode & WATERLINE_DROPLETS) && (RAND_Next() & 511) < dropletChance) {
                Vector world;
                MATH_TransformPoint(&world, planeToWorld, p);
                // Scatters the droplet by -1 to 2 whole units on each axis.
                for (float* c : {&world.x, &world.y, &world.z}) *c += float(RAND_Next() % 4 - 1);
                FX_StartSimpleRecord(world, nullptr, nullptr, 0, solid, 10, 7, 0);
            }
            if (mode & (WATERLINE_BAND | WATERLINE_BAND_2)) {
                const QuadVertex quad[4] = {Corner(p, kBandHalf, port), Corner(q, kBandHalf, port),
                                            Corner(p, -kBandHalf, port), Corner(q, -kBandHalf, port)};
                GFX_DrawQuadList(1, 0, quad, 1);
            }
        }
    }
    return cut;
}

void FX_DrawWaterline(Instance* instance, const Matrix* view, std::vector<PlaneVertex>* scratch, Waterline* line) {
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    if (!model || !instance->matrices || !model->vertices) return;
    // With the band bit alone the primitive's own plane applies; any further mode bit switches to
    // the instance's water plane.
    const bool own = line->mode == WATERLINE_BAND;
    const int16_t* normal = own ? line->planeNormal : instance->waterNormal;
    const float distance = float(own ? line->planeDistance : instance->waterDistance);
    // The point of the plane nearest the origin, where normal times point plus distance is zero: a
    // normal straight up with distance -100 gives z 100.
    const Vector point(-normal[0] / 4096.0f * distance, -normal[1] / 4096.0f * distance,
                       -normal[2] / 4096.0f * distance, 1.0f);
    Matrix planeFromWorld, planeToWorld;
    FX_WaterPlaneMatrix(point, normal, &planeFromWorld);
    FX_PlaneMatrix(normal, &planeToWorld);
    planeToWorld.SetTranslation(point);
    const int32_t segments = model->segmentCount;
    // Asking for the last segment's matrix first guards the reads of all the segment matrices in
    // the transform below.
    if (!INSTANCE_SegmentMatrixAt(instance, segments - 1, nullptr)) return;
    FX_TransformModelToPlane(scratch, model, planeFromWorld, instance->matrices, segments);
    // Droplets alone are placed by planeToWorld and need no current matrix.
    if (line->mode & (WATERLINE_BAND | WATERLINE_BAND_2)) {
        Matrix current;
        MATH_MatrixMultiply(&current, FX_PrimitiveView(view), planeToWorld);
        MATH_SetCurrentMatrix(current);
    }
    const bool player = instance == g_gameTracker.playerInstance.Get();
    FX_CutTriangles(model, *scratch, planeToWorld, line->colour, line->mode,
                    player ? kPlayerDropletChance : kDropletChance);
}
