// The scene's visibility walk over a 32 by 32 grid of cells, each joined to
// its four neighbours by portals, from the middle with a 90-degree view
// along a row, against a recursive walk over plain arrays with the same
// clipping (no stamps, objects or lights); and the cost of single region and
// hull tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "bench/paired.h"
#include "render/pc/render_view.h"
#include "render/scene/scene.h"

namespace {

// The same walls are built twice, once as portals of the scene and once as plain arrays, so any
// change to the grid has to reach both walks or they no longer time the same work. There is one
// portal per wall and direction: 4 * 32 * 31 = 3968 of them.
constexpr int kGrid = 32;
constexpr float kSize = 10.0f;

// The four corners of the wall between two cells, wound so that the normal
// faces the owner (the side at -direction along the axis).
void Opening(int axis, float at, float a0, float b0, bool facesMinus, Vector out[4]) {
    const float a1 = a0 + kSize, lo = -5.0f, hi = 5.0f;
    auto point = [&](float a, float y) {
        return axis == 0 ? Vector(at, y, a, 1.0f) : Vector(a, y, at, 1.0f);
    };
    out[0] = point(a0, lo);
    out[1] = point(a1, lo);
    out[2] = point(a1, hi);
    out[3] = point(a0, hi);
    const Plane p = BOUND_PlaneFromPoints(out[0], out[1], out[2]);
    const float along = axis == 0 ? p.normal.x : p.normal.z;
    // Swapping the second and fourth corners reverses the winding and keeps the same rectangle,
    // which turns the normal round. The plane is measured instead of assumed, so callers only say
    // which way the normal must point.
    if ((along < 0.0f) != facesMinus) std::swap(out[1], out[3]);
    (void)b0;
}

struct RefPortal {
    PortalPolygon bounds;  // for the same test of the portal against the region
    Vector points[4];
    Vector normal;
    float distance;
    int target;
    bool walking;
};

struct RefCell {
    std::vector<int> portals;
    bool walking;
};

// Portals and cells refer to each other by index, so the arrays can grow while the grid is being
// built. The walking flags are all false between walks, since each call puts back what it set.
struct Reference {
    std::vector<RefCell> cells;
    std::vector<RefPortal> portals;
    std::deque<ConvexRegion> regions;  // one per depth; growing keeps the others in place
    int visited = 0;

    // Goes depth first. A cell is closed only while it lies on the current path, so it is entered
    // again along another path and visited counts entries, not distinct cells.
    void Walk(int cell, const Vector& camera, const ConvexRegion& region, int depth) {
        RefCell& c = cells[size_t(cell)];
        c.walking = true;
        ++visited;
        // The caller's region is itself an element of this deque, one depth up, and its loop goes
        // on using it after this call returns. A vector would move it when growing.
        if (int(regions.size()) <= depth) regions.resize(size_t(depth + 1));
        for (int index : c.portals) {
            RefPortal& p = portals[size_t(index)];
            const bool old = p.walking;
            p.walking = true;
            // Signed distance of the camera from the portal's plane, positive on the owner's side.
            // From x = 165 the wall at 170 gives 5 when leaving cell 16, but -5 for the portal
            // leading back from cell 17, which is therefore refused.
            const float s = p.normal.x * camera.x + p.normal.y * camera.y + p.normal.z * camera.z - p.distance;
            if (!old && !cells[size_t(p.target)].walking && s > 0.0001f && PortalInRegion(p.bounds, region)) {
                // One region per depth is enough: the next portal of this cell overwrites it only
                // after the walk behind the previous one has returned.
                ConvexRegion& clipped = regions[size_t(depth)];
                if (BOUND_ClipRegionByPortal(region, p.points, 4, &clipped)) Walk(p.target, camera, clipped, depth + 1);
            }
            p.walking = old;
        }
        c.walking = false;
    }
};

struct Grid {
    Scene* scene;
    Reference reference;
    RenderViewDesc view;
    CellTableHeader header{kGrid * kGrid, kGrid * kGrid, 0};
    CellTable table{&header, nullptr};

    Grid() {
        scene = SCENE_CreateScene(nullptr, kNoSceneKey);
        scene->SetLocateByCamera(false);
        CellGroup* group = scene->CreateCellGroup(&table);
        reference.cells.resize(kGrid * kGrid);
        auto index = [](int x, int z) { return z * kGrid + x; };
        // Adds one directed portal to the scene and its twin to the reference, from the same
        // corners and in the same order. A wall open both ways takes two calls with opposite
        // facings.
        auto join = [&](int from, int to, int axis, float at, float a0, bool facesMinus) {
            Vector corners[4];
            Opening(axis, at, a0, 0.0f, facesMinus, corners);
            group->GetCell(from)->CreatePortal(group->GetCell(to), corners, 4);
            RefPortal p{};
            for (int i = 0; i < 4; ++i) p.points[i] = corners[i];
            const Plane plane = BOUND_PlaneFromPoints(corners[0], corners[1], corners[2]);
            p.normal = plane.normal;
            p.distance = plane.distance;
            p.target = to;
            // The box starts at a real corner and grows over the others, so it is flat along the
            // wall's axis: the wall at x = 170 of the middle cell spans (170, -5, 160) to (170, 5,
            // 170).
            p.bounds.minimum = p.bounds.maximum = corners[0];
            for (const Vector& c : corners) {
                p.bounds.minimum = Vector(std::min(p.bounds.minimum.x, c.x), std::min(p.bounds.minimum.y, c.y),
                                          std::min(p.bounds.minimum.z, c.z));
                p.bounds.maximum = Vector(std::max(p.bounds.maximum.x, c.x), std::max(p.bounds.maximum.y, c.y),
                                          std::max(p.bounds.maximum.z, c.z));
            }
            reference.cells[size_t(from)].portals.push_back(int(reference.portals.size()));
            reference.portals.push_back(p);
        };
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x) {
                const float x0 = float(x) * kSize, z0 = float(z) * kSize;
                if (x + 1 < kGrid) join(index(x, z), index(x + 1, z), 0, x0 + kSize, z0, true);
                if (x > 0) join(index(x, z), index(x - 1, z), 0, x0, z0, false);
                if (z + 1 < kGrid) join(index(x, z), index(x, z + 1), 1, z0 + kSize, x0, true);
                if (z > 0) join(index(x, z), index(x, z - 1), 1, z0, x0, false);
            }
        const int middle = index(kGrid / 2, kGrid / 2);
        // Locating by camera is switched off above, so the starting cell is given by hand; it must
        // be the cell that holds the camera and the one the reference starts from.
        scene->SetCurrentCell(group->GetCell(middle));
        RENDER_InitViewDesc(&view);
        view.nearDistance = 1.0f;
        // Every cell of a grid is reached along every path of portals that
        // face the camera, and the paths grow combinatorially with depth: the
        // view reaches six cells ahead.
        view.farDistance = 60.0f;
        view.fieldOfView = 1.5707964f;
        view.aspect = 1.0f;
        view.camera = MATH_IdentityMatrix;
        // The centre of the middle cell: 16 * 10 + 5 = 165 in x and z, with y = 0 halfway between
        // floor and ceiling.
        view.camera.SetTranslation(Vector(float(kGrid / 2) * kSize + 5.0f, 0.0f, float(kGrid / 2) * kSize + 5.0f, 1.0f));
    }
    ~Grid() { scene->Release(); }
};

void BM_VisibilityWalk(benchmark::State& state) {
    Grid grid;
    ConvexRegion region;
    // Built once, outside the timed part, so the reference's time holds the walk alone.
    BOUND_RegionFromView(grid.view, &region);
    const Vector camera(grid.view.camera.m[3][0], grid.view.camera.m[3][1], grid.view.camera.m[3][2], 1.0f);
    const int middle = (kGrid / 2) * kGrid + kGrid / 2;
    BENCH_RunPaired(
        state, 1.0, "ours", "reference", [&] { grid.scene->Render(grid.view); },
        [&] {
            // Reset in every run, so that the counter below reports the entries of a single walk
            // and not a sum over the runs.
            grid.reference.visited = 0;
            grid.reference.Walk(middle, camera, region, 0);
            benchmark::DoNotOptimize(grid.reference.visited);
        });
    state.counters["cells_entered"] = double(grid.reference.visited);
}
BENCHMARK(BM_VisibilityWalk)->UseManualTime()->Unit(benchmark::kMicrosecond);

RenderViewDesc TestView() {
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.nearDistance = 1.0f;
    view.farDistance = 500.0f;
    view.fieldOfView = 1.2f;
    view.aspect = 1.5f;
    return view;
}

void BM_SphereInRegion(benchmark::State& state) {
    ConvexRegion region;
    BOUND_RegionFromView(TestView(), &region);
    BoundingShape sphere;
    int i = 0;
    for (auto _ : state) {
        // 64 and 97 have no common factor, so the centres repeat only after 6208 iterations.
        // Making the sphere is part of the measured time.
        sphere.MakeSphere(Vector(float(i % 64) - 32.0f, 0.0f, float(i % 97) * 5.0f, 1.0f), 3.0f);
        benchmark::DoNotOptimize(BOUND_ShapeInRegion(sphere, region));
        ++i;
    }
}
BENCHMARK(BM_SphereInRegion);

void BM_BoxVsRegion(benchmark::State& state) {
    ConvexRegion region;
    BOUND_RegionFromView(TestView(), &region);
    int i = 0;
    for (auto _ : state) {
        const AxisBox box{Vector(float(i % 64) - 32.0f, 0.0f, float(i % 97) * 5.0f), Vector(4.0f, 4.0f, 4.0f)};
        benchmark::DoNotOptimize(BOUND_RegionVsBox(region, box));
        ++i;
    }
}
BENCHMARK(BM_BoxVsRegion);

void BM_BoxVsHull(benchmark::State& state) {
    ConvexRegion region;
    BOUND_RegionFromView(TestView(), &region);
    ConvexHull hull;
    // The hull is made once before the loop; only the box and its test are timed. The boxes run
    // from -150 to 102 in x and from 0 to 480 in z.
    BOUND_BuildShadowHull(region, Vector(-200.0f, 50.0f, 100.0f), true, &hull);
    int i = 0;
    for (auto _ : state) {
        const AxisBox box{Vector(float(i % 64) * 4.0f - 150.0f, 0.0f, float(i % 97) * 5.0f), Vector(4.0f, 4.0f, 4.0f)};
        benchmark::DoNotOptimize(BOUND_HullVsBox(hull, box));
        ++i;
    }
}
BENCHMARK(BM_BoxVsHull);

}  // namespace
