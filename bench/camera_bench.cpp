// The camera's sphere test against a plain test of five plane equations,
// and one follow-camera frame with a moving target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/paired.h"
#include "camera/camera.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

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

bool ReferenceInView(const Plane planes[5], float far, const Sphere& s) {
    for (int i = 0; i < 5; ++i) {
        const float distance =
            planes[i].x * s.centre.x + planes[i].y * s.centre.y + planes[i].z * s.centre.z + planes[i].d;
        if (distance <= -s.radius) return false;
        if (i == 0 && distance >= far + s.radius) return false;
    }
    return true;
}

std::vector<Sphere> Spheres() {
    std::vector<Sphere> spheres(kSpheres);
    uint32_t seed = 1;
    auto next = [&seed] {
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
    const int which[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (int i = 0; i < 5; ++i) {
        const Matrix& m = which[i][0] ? camera.frustumB : camera.frustumA;
        const int c = which[i][1];
        planes[i] = {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]};
    }
    const std::vector<Sphere> spheres = Spheres();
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
        angle += 0.02f;
        target.position.x += 10.0f * std::cos(angle);
        target.position.y += 10.0f * std::sin(angle);
        target.rotation.z = angle;
        CAMERA_Update(&g_camera);
        CAMERA_BuildViewMatrices(&g_camera);
        MATH_InvertTransform(&g_camera.viewToWorld, g_camera.worldToView);
        CAMERA_UpdateFrustum(&g_camera);
        benchmark::DoNotOptimize(g_camera.position);
    }
    g_gameTracker.playerInstance = nullptr;
}
BENCHMARK(BM_FollowFrame)->Name("Camera/FollowFrame")->Unit(benchmark::kMicrosecond);

}  // namespace
