// The camera's sphere test against a plain test of five plane equations,
// and one follow-camera frame with a moving target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/paired.h"
#include "camera/camera.h"
#include "camera/camera_collision.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_unit.h"

namespace {

constexpr int kSpheres = 10000;

struct Sphere {
    Vector centre;
    float radius;
};

// The reference: five planes (normal, offset) in world space, each sphere
// tested by dot products, and the far distance on the forward plane.
struct Plane {
    float x, y, z, d;
};

// Distances are in world units only if the normals have unit length. A sphere that just touches a
// plane from behind counts as outside: with radius 10, a distance of -10 is rejected and -9.9 goes
// on to the next plane. Plane 0 has to be the forward plane, because its distance also serves for
// the far limit.
bool ReferenceInView(const Plane planes[5], float far, const Sphere& s) {
    for (int i = 0; i < 5; ++i) {
        const float distance =
            planes[i].x * s.centre.x + planes[i].y * s.centre.y + planes[i].z * s.centre.z + planes[i].d;
        if (distance <= -s.radius) return false;
        if (i == 0 && distance >= far + s.radius) return false;
    }
    return true;
}

// The fixed seed gives the same spheres on every call. Centres span -4000 to 4000 in x, -2000 to
// 6000 in y and -1000 to 1000 in z, with radii from 10 to 310.
std::vector<Sphere> Spheres() {
    std::vector<Sphere> spheres(kSpheres);
    uint32_t seed = 1;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, so overflow is harmless here. The draw uses
        // bits 16 to 30, since the low bits of such a generator repeat quickly; the first draw is
        // 16838 / 32767, about 0.514.
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (Sphere& s : spheres) {
        s.centre = Vector(next() * 8000.0f - 4000.0f, next() * 8000.0f - 2000.0f, next() * 2000.0f - 1000.0f);
        s.radius = 10.0f + next() * 300.0f;
    }
    return spheres;
}

void BM_SphereInFrustum(benchmark::State& state) {
    static Camera camera;
    CAMERA_Init(&camera);
    camera.position = camera.viewPoint = Vector(0.0f, -500.0f, 200.0f);
    camera.rotation = Vector(-0.2f, 0.0f, 0.4f);
    CAMERA_ApplyProjectionFullAspect(&camera, 512.0f);
    Plane planes[5];
    // Each pair picks a matrix (0 for frustumA, 1 for frustumB) and a column. Rows 0 to 2 of that
    // column hold the normal and row 3 the offset. The first pair must stay first, as
    // ReferenceInView applies the far distance to index 0.
    const int which[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (int i = 0; i < 5; ++i) {
        const Matrix& m = which[i][0] ? camera.frustumB : camera.frustumA;
        const int c = which[i][1];
        planes[i] = {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]};
    }
    const std::vector<Sphere> spheres = Spheres();
    // Kept outside the lambdas so that the totals of both sides can be compared once the timing is
    // over.
    int oursIn = 0, theirsIn = 0;
    BENCH_RunPaired(
        state, kSpheres, "ours", "planes",
        [&] {
            int in = 0;
            for (const Sphere& s : spheres) in += CAMERA_SphereInFrustum(s.centre, s.radius, &camera);
            benchmark::DoNotOptimize(oursIn = in);
        },
        [&] {
            int in = 0;
            for (const Sphere& s : spheres) in += ReferenceInView(planes, camera.farDistance, s);
            benchmark::DoNotOptimize(theirsIn = in);
        });
    if (oursIn != theirsIn) state.SkipWithError("the two tests disagree");
}
BENCHMARK(BM_SphereInFrustum)->Name("Camera/SphereInFrustum")->UseManualTime()->Unit(benchmark::kMicrosecond);

// One game frame of the camera in mode 0: the update, the view matrices and
// the frustum, with the target walking a circle.
void BM_FollowFrame(benchmark::State& state) {
    static Instance target;
    target = Instance{};
    g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
    g_gameTracker.timeScale = g_gameTracker.timeScaleTarget = 1.0f;
    CAMERA_Init(&g_camera);
    CAMERA_SetTarget(&g_camera, &target);
    float angle = 0.0f;
    for (auto _ : state) {
        // A step of 10 with a turn of 0.02 radians per frame traces a circle of radius about 10 /
        // 0.02 = 500, closed after some 314 frames.
        angle += 0.02f;
        target.position.x += 10.0f * std::cos(angle);
        target.position.y += 10.0f * std::sin(angle);
        target.rotation.z = angle;
        CAMERA_Update(&g_camera);
        CAMERA_BuildViewMatrices(&g_camera);
        // The inverse is taken from worldToView, so it has to follow the building of the view
        // matrices.
        MATH_InvertTransform(&g_camera.viewToWorld, g_camera.worldToView);
        CAMERA_UpdateFrustum(&g_camera);
        benchmark::DoNotOptimize(g_camera.position);
    }
    g_gameTracker.playerInstance = nullptr;
}
BENCHMARK(BM_FollowFrame)->Name("Camera/FollowFrame")->Unit(benchmark::kMicrosecond);

// A room of twelve triangles: floor, ceiling and four walls.
struct Triangle {
    Vector a, b, c;
};

// Corners 0 to 3 go round the floor and 4 to 7 lie directly above them, so corner i + 4 is over
// corner i. The quads are wound so that (b - a) x (c - a) points into the room; reordering the
// indices would turn a face outwards.
std::vector<Triangle> Room(float half, float height) {
    const Vector p[8] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0},
                         {-half, -half, height}, {half, -half, height}, {half, half, height}, {-half, half, height}};
    const int quads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    std::vector<Triangle> out;
    for (const auto& q : quads) {
        // Each quad is split along its diagonal from corner 0 to corner 2: the floor becomes 0, 1,
        // 2 and 0, 2, 3.
        out.push_back({p[q[0]], p[q[1]], p[q[2]]});
        out.push_back({p[q[0]], p[q[2]], p[q[3]]});
    }
    return out;
}

// The reference's segment test: the fraction along the segment where it
// crosses the triangle, or 2 when it misses.
float SegmentTriangle(const Vector& from, const Vector& to, const Triangle& t) {
    // The direction is left unnormalised so that the result is a fraction of the segment: going
    // from z 100 to z -300 crosses the floor at 100 / 400 = 0.25.
    const Vector d(to.x - from.x, to.y - from.y, to.z - from.z);
    const Vector e1(t.b.x - t.a.x, t.b.y - t.a.y, t.b.z - t.a.z), e2(t.c.x - t.a.x, t.c.y - t.a.y, t.c.z - t.a.z);
    const Vector p(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
    const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
    // A determinant near zero means the segment runs parallel to the triangle or the triangle has
    // no area; leaving here avoids the division. Taking the absolute value lets either side of the
    // triangle be hit.
    if (std::fabs(det) < 1e-9f) return 2.0f;
    const float inv = 1.0f / det;
    const Vector s(from.x - t.a.x, from.y - t.a.y, from.z - t.a.z);
    const float u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
    if (u < 0.0f || u > 1.0f) return 2.0f;
    const Vector q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
    const float v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
    // u and v are the weights along e1 and e2, so a sum above 1 lies beyond the edge from b to c.
    if (v < 0.0f || u + v > 1.0f) return 2.0f;
    const float f = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
    return f >= 0.0f && f <= 1.0f ? f : 2.0f;
}

// Follow-camera frames with the probes against the room, the target
// circling close to its walls, against a reference that puts the eye behind
// the target and runs the same number of segment tests directly.
void BM_FollowWithProbes(benchmark::State& state) {
    constexpr float kHalf = 2000.0f, kHeight = 2500.0f;
    const std::vector<Triangle> room = Room(kHalf, kHeight);
    CollisionMeshDesc desc;
    // The mesh gets the very triangles the reference tests, so both sides face the same geometry.
    for (const Triangle& t : room) {
        MeshKitFace face;
        face.a = {t.a.x, t.a.y, t.a.z};
        face.b = {t.b.x, t.b.y, t.b.z};
        face.c = {t.c.x, t.c.y, t.c.z};
        desc.faces.push_back(face);
    }
    PHYS_CreateGameWorld();
    // With the node boxes a loaded unit's meshes get.
    KitMesh mesh(desc, true);
    mesh.WithNodeBoxes();
    mesh.group->physicsLink = mesh.mesh;
    CollisionMesh* meshes[1] = {mesh.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, meshes, 1);
    static StreamUnitData data;
    // The last streaming slot is borrowed and described as a loaded unit, with the same id, 4040,
    // as the target below. The copy in saved is put back at the end.
    StreamUnit& slot = g_streamUnits[kStreamUnitCount - 1];
    const StreamUnit saved = slot;
    slot = StreamUnit{};
    slot.unitId = 4040;
    slot.state = UNITSTATE_LOADED;
    slot.data = &data;
    static Instance target;
    target = Instance{};
    target.unitId = 4040;
    g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
    g_gameTracker.timeScale = g_gameTracker.timeScaleTarget = 1.0f;
    CAMERA_Init(&g_camera);
    CAMERA_SetTarget(&g_camera, &target);
    // Each side advances its own angle, so both walk the same circle whatever order they run in.
    // Its radius of 1500 comes within 500 of the walls at 2000.
    float angle = 0.0f, referenceAngle = 0.0f;
    int probes = 0;
    float nearest = 0.0f;
    BENCH_RunPaired(
        state, 1, "ours", "reference",
        [&] {
            angle += 0.02f;
            target.position = Vector(1500.0f * std::cos(angle), 1500.0f * std::sin(angle), 0.0f);
            target.rotation.z = angle;
            CAMERA_Update(&g_camera);
            CAMERA_BuildViewMatrices(&g_camera);
            MATH_InvertTransform(&g_camera.viewToWorld, g_camera.worldToView);
            CAMERA_UpdateFrustum(&g_camera);
            // One bit is counted per probe in the mask. The reference reads this count, so until
            // our side has run once it is zero and the reference tests no segments.
            probes = __builtin_popcount(CAMERA_LastProbe().mask);
            benchmark::DoNotOptimize(g_camera.position);
        },
        [&] {
            referenceAngle += 0.02f;
            const Vector focus(1500.0f * std::cos(referenceAngle), 1500.0f * std::sin(referenceAngle), 170.0f);
            const float yaw = referenceAngle + 3.14159265f;
            float best = 2.0f;
            for (int p = 0; p < probes; ++p) {
                // The segments fan out sideways in steps of 40: -60, -20, 20, 60 for the first
                // four.
                const float side = float(p) * 40.0f - 60.0f;
                // At angle 0 the focus is (1500, 0, 170) and yaw is pi, so the first eye stands at
                // about (1560, 1800, 470), inside the room. Near 45 degrees the eye's y reaches
                // about 2330, past the wall, and the segment hits.
                const Vector eye(focus.x + 1800.0f * std::sin(yaw) + side * std::cos(yaw),
                                 focus.y - 1800.0f * std::cos(yaw) + side * std::sin(yaw), focus.z + 300.0f);
                // A miss returns 2, more than any real fraction, so the minimum keeps the nearest
                // hit and stays 2 when nothing is in the way.
                for (const Triangle& t : room) best = std::fmin(best, SegmentTriangle(focus, eye, t));
            }
            benchmark::DoNotOptimize(nearest = best);
        });
    // The slot is global and outlives this benchmark, so its former contents return before others
    // use it. The local mesh is destroyed only on return, after the world that lists it.
    slot = saved;
    PHYS_DestroyGameWorld();
}
BENCHMARK(BM_FollowWithProbes)->Name("Camera/FollowWithProbes")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
