// Path queries on the navigation mesh against Detour, run side by side on
// the same polygon soups.
//
// Two soups of convex polygons on the 8-unit grid, written by the data kit
// into one of our pieces and, from the same polygons, into a one-tile Detour
// mesh (dtCreateNavMeshData, cell size 8, its bounding-volume tree built):
// (a) an open field of 24 by 24 cells of 512, every third cell halved into
// two triangles and every seventh left out as a hole; (b) a serpentine of
// six lanes 512 wide and 30720 long joined at alternate ends. A query is a
// path between two random points of the soup: ours is NavMesh::FindPath
// (nearest polygons, the goal pushed 160 off the walls, the polygon search,
// the smoother); Detour's is findNearestPoly twice, findPath and
// findStraightPath. Reported per soup: microseconds per query on each side
// and their ratio, the mean path length of each (ours keeps 160 from the
// walls, Detour's mesh is not eroded, so ours is the longer), and over
// 10 000 random points above, below and beside the soup the share on which
// both sides name the same nearest polygon.
//
// The same soup also goes through Recast with an agent radius of 160 (cell
// 8, watershed regions, edges up to 512) into a second Detour mesh whose
// paths keep 160 from the walls as ours do: "ours_over_eroded_length" is our
// total length over its, on the queries both answer, and "only_ours_found" /
// "only_eroded_found" count the queries one side alone answers. Both are
// also judged against the exact shortest way keeping 160 from the walls
// ("ours_over_exact_length", "eroded_over_exact_length"), on the queries all
// three answer.
//
// Four seamed pieces: the open field in four quarters joined by seam nodes,
// with leap links over holes, against a Detour mesh of four tiles with
// portals and off-mesh connections (details at its section).
//
// Carving: 1, 10 and 50 boxes carved into the open field and taken out
// again, against box obstacles of a Detour tile cache over the same soup
// (details at its section).
//
// Crowd: 30 enemies crossing a field with a wall of four doorways across its
// middle for 600 frames, each from the south part to the mirrored point of
// the north part. Ours: the path requests (three searches a frame over all
// enemies), NavAgent::Follow with its steering (16 neighbour circles from
// the proximity set, wall probes on a collision mesh of the same floor) and
// the membership's move each frame; Detour's: dtCrowd::update on the
// one-tile mesh of the same polygons, agents of radius 160 with the same
// goals, without velocity sampling. Reported: microseconds per enemy and
// frame on each side and their ratio, the searches a frame (mean, most, and
// the share of frames at the cap of three) and how many of the 30 stand
// within 250 of their goal at the end on each side (a path counts as found
// that ends that near). An enemy at the end of a
// path stored cut short asks for the rest.

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <tuple>
#include <vector>

#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_set.h"
#include "ai/nav/nav_clients.h"
#include "ai/nav/nav_mesh.h"
#include "ai/nav/nav_search.h"
#include "ai/states/paths/nav_agent.h"
#include "ai/states/paths/path_request.h"
#include "bench/paired.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "tools/ai/enemy_kit.h"
#include "tools/nav/nav_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

struct Lcg {
    uint32_t s;
    float Next(float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(s >> 8) / float(1 << 24);
    }
};

NavKitMesh Field() {
    NavKitMesh m;
    m.name = "field";
    for (int32_t j = 0; j < 24; ++j)
        for (int32_t i = 0; i < 24; ++i) {
            const int32_t k = j * 24 + i;
            if (k % 7 == 3) continue;
            const int32_t x0 = i * 512, y0 = j * 512, x1 = x0 + 512, y1 = y0 + 512;
            if (k % 3 == 0) {
                NavKitPolygon a, b;
                a.vertices = {{x0, y0}, {x1, y0}, {x1, y1}};
                b.vertices = {{x0, y0}, {x1, y1}, {x0, y1}};
                m.polygons.push_back(a);
                m.polygons.push_back(b);
            } else {
                m.polygons.push_back(NAVKIT_Rectangle(x0, y0, x1, y1));
            }
        }
    return m;
}

NavKitMesh Serpentine() {
    NavKitMesh m;
    m.name = "serpent";
    const int32_t x0 = 0, x1 = 30720, cell = 2048, lanes = 6;
    for (int32_t k = 0; k < lanes; ++k)
        for (int32_t x = x0; x < x1; x += cell) m.polygons.push_back(NAVKIT_Rectangle(x, k * 1024, x + cell, k * 1024 + 512));
    for (int32_t k = 0; k + 1 < lanes; ++k) {
        const int32_t a = k % 2 == 0 ? x1 : x0 - 512, b = a + 512;
        m.polygons.push_back(NAVKIT_Rectangle(a, k * 1024, b, k * 1024 + 512));
        m.polygons.push_back(NAVKIT_Rectangle(a, k * 1024 + 512, b, (k + 1) * 1024));
        m.polygons.push_back(NAVKIT_Rectangle(a, (k + 1) * 1024, b, (k + 1) * 1024 + 512));
    }
    return m;
}

// The soup's polygons in Detour's form, vertices in cells of 8 from lo and
// wound the other way round, neighbours by shared edges. With a tile's
// bounds, edges on its border become portals to the next tile.
struct DetourPolygons {
    static constexpr int kVertsPerPoly = 6;
    std::vector<unsigned short> verts, polys;
    std::vector<unsigned short> flags;
    std::vector<unsigned char> areas;

    DetourPolygons(const NavKitMesh& kit, const int32_t lo[2], const int32_t* tileHi) {
        const int nvp = kVertsPerPoly;
        std::map<std::pair<int32_t, int32_t>, uint16_t> index;
        polys.assign(kit.polygons.size() * 2 * nvp, 0xffff);
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, int32_t> edges;
        for (size_t i = 0; i < kit.polygons.size(); ++i) {
            const auto& vs = kit.polygons[i].vertices;
            for (size_t e = 0; e < vs.size(); ++e) {
                // Detour winds the other way round seen from above.
                const NavKitPoint v = vs[vs.size() - 1 - e];
                auto [it, fresh] = index.try_emplace({v.x, v.y}, uint16_t(verts.size() / 3));
                if (fresh) verts.insert(verts.end(), {uint16_t((v.x - lo[0]) / 8), 0, uint16_t((v.y - lo[1]) / 8)});
                polys[i * 2 * nvp + e] = it->second;
                const NavKitPoint a = vs[e], b = vs[(e + 1) % vs.size()];
                edges[{a.x, a.y, b.x, b.y}] = int32_t(i);
            }
        }
        for (size_t i = 0; i < kit.polygons.size(); ++i) {
            const auto& vs = kit.polygons[i].vertices;
            const size_t n = vs.size();
            for (size_t e = 0; e < n; ++e) {
                // Detour's edge e runs from its vertex e to e + 1: ours reversed.
                const NavKitPoint a = vs[n - 1 - e], b = vs[(2 * n - 2 - e) % n];
                unsigned short& nei = polys[i * 2 * nvp + nvp + e];
                if (auto it = edges.find({a.x, a.y, b.x, b.y}); it != edges.end()) {
                    nei = uint16_t(it->second);
                } else if (tileHi && a.x == b.x && (a.x == lo[0] || a.x == tileHi[0])) {
                    // A border edge is a portal: side 0 faces x-, 2 x+.
                    nei = uint16_t(0x8000 | (a.x == lo[0] ? 0 : 2));
                } else if (tileHi && a.y == b.y && (a.y == lo[1] || a.y == tileHi[1])) {
                    // Detour's z is our y: side 1 faces z+, 3 z-.
                    nei = uint16_t(0x8000 | (a.y == tileHi[1] ? 1 : 3));
                }
            }
        }
        flags.assign(kit.polygons.size(), 1);
        areas.assign(kit.polygons.size(), 0);
    }

    // Zeroes the parameters and fills in the polygons, the box from lo to hi
    // (z 0 to 576), cells of 8 and the agent's measures.
    void Fill(dtNavMeshCreateParams* params, const int32_t lo[2], const int32_t hi[2]) {
        std::memset(params, 0, sizeof *params);
        params->bmin[0] = float(lo[0]);
        params->bmin[2] = float(lo[1]);
        params->bmax[0] = float(hi[0]);
        params->bmax[1] = 576;
        params->bmax[2] = float(hi[1]);
        params->walkableHeight = 200;
        params->walkableRadius = 160;
        params->walkableClimb = 50;
        params->cs = 8;
        params->ch = 8;
        params->buildBvTree = true;
        params->verts = verts.data();
        params->vertCount = int(verts.size() / 3);
        params->polys = polys.data();
        params->polyFlags = flags.data();
        params->polyAreas = areas.data();
        params->polyCount = int(flags.size());
        params->nvp = kVertsPerPoly;
    }
};

// The soup as triangles for Recast, in Detour's axes, wound so that Recast
// sees them face up, and its bounds (lo, hi) from z 0 to 576.
void RecastTriangles(const NavKitMesh& kit, std::vector<float>* verts, std::vector<int>* tris, float lo[3],
                     float hi[3]) {
    lo[0] = lo[2] = FLT_MAX, hi[0] = hi[2] = -FLT_MAX;
    lo[1] = 0, hi[1] = 576;
    for (const NavKitPolygon& p : kit.polygons) {
        const int base = int(verts->size() / 3);
        for (const NavKitPoint& v : p.vertices) {
            verts->insert(verts->end(), {float(v.x), 0.0f, float(v.y)});
            lo[0] = std::min(lo[0], float(v.x)), lo[2] = std::min(lo[2], float(v.y));
            hi[0] = std::max(hi[0], float(v.x)), hi[2] = std::max(hi[2], float(v.y));
        }
        for (size_t k = 1; k + 1 < p.vertices.size(); ++k) tris->insert(tris->end(), {base, base + int(k) + 1, base + int(k)});
    }
}

// Our x, y, z is Detour's x, z, y.
struct Detour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    float bmin[3] = {0, 0, 0};

    Detour() = default;
    explicit Detour(const NavKitMesh& kit) {
        int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
        for (const NavKitPolygon& p : kit.polygons)
            for (const NavKitPoint& v : p.vertices) {
                lo[0] = std::min(lo[0], v.x), lo[1] = std::min(lo[1], v.y);
                hi[0] = std::max(hi[0], v.x), hi[1] = std::max(hi[1], v.y);
            }
        DetourPolygons polygons(kit, lo, nullptr);
        dtNavMeshCreateParams params;
        polygons.Fill(&params, lo, hi);
        rcVcopy(bmin, params.bmin);
        Init(&params);
    }

    // The same soup rasterised by Recast with the agent's radius of 160
    // eroded away, so its paths keep 160 from the walls as ours do.
    Detour(const NavKitMesh& kit, int32_t radius) {
        float lo[3], hi[3];
        std::vector<float> verts;
        std::vector<int> tris;
        RecastTriangles(kit, &verts, &tris, lo, hi);
        for (int k : {0, 2}) lo[k] -= 64, hi[k] += 64;
        rcContext ctx(false);
        rcConfig cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.cs = 8;
        cfg.ch = 8;
        cfg.walkableSlopeAngle = 45;
        cfg.walkableHeight = 25;
        cfg.walkableClimb = 6;
        cfg.walkableRadius = radius / 8;
        cfg.maxEdgeLen = 64;
        cfg.maxSimplificationError = 1.0f;
        cfg.minRegionArea = 8;
        cfg.mergeRegionArea = 20;
        cfg.maxVertsPerPoly = 6;
        rcVcopy(cfg.bmin, lo);
        rcVcopy(cfg.bmax, hi);
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        rcPolyMesh* poly = rcAllocPolyMesh();
        std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
        const bool built =
            rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
            rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(), int(areas.size()), *solid) &&
            rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) &&
            rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact) &&
            rcBuildDistanceField(&ctx, *compact) &&
            rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
            rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) &&
            rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly);
        if (built && poly->npolys > 0) {
            for (int i = 0; i < poly->npolys; ++i) poly->flags[i] = 1;
            dtNavMeshCreateParams params;
            std::memset(&params, 0, sizeof params);
            params.verts = poly->verts;
            params.vertCount = poly->nverts;
            params.polys = poly->polys;
            params.polyAreas = poly->areas;
            params.polyFlags = poly->flags;
            params.polyCount = poly->npolys;
            params.nvp = poly->nvp;
            rcVcopy(params.bmin, poly->bmin);
            rcVcopy(params.bmax, poly->bmax);
            rcVcopy(bmin, poly->bmin);
            params.walkableHeight = 200;
            params.walkableRadius = float(radius);
            params.walkableClimb = 50;
            params.cs = cfg.cs;
            params.ch = cfg.ch;
            params.buildBvTree = true;
            Init(&params);
        }
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(poly);
    }

    void Init(dtNavMeshCreateParams* params) {
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(params, &data, &size)) return;
        mesh = dtAllocNavMesh();
        mesh->init(data, size, DT_TILE_FREE_DATA);
        query = dtAllocNavMeshQuery();
        query->init(mesh, 4096);
    }
    ~Detour() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    dtPolyRef Nearest(const Vector& p, float* at) const {
        const float centre[3] = {p.x, p.z, p.y};
        const float extents[3] = {2000, 2000, 2000};
        dtPolyRef ref = 0;
        query->findNearestPoly(centre, extents, &filter, &ref, at);
        return ref;
    }

    // The straight path's length, 0 without one.
    float Path(const Vector& a, const Vector& b) const {
        float sa[3], sb[3];
        const dtPolyRef ra = Nearest(a, sa), rb = Nearest(b, sb);
        if (!ra || !rb) return 0;
        dtPolyRef corridor[512];
        int count = 0;
        query->findPath(ra, rb, sa, sb, &filter, corridor, &count, 512);
        float points[3 * 256];
        int n = 0;
        query->findStraightPath(sa, sb, corridor, count, points, nullptr, nullptr, &n, 256);
        float length = 0;
        for (int i = 1; i < n; ++i) length += std::hypot(points[3 * i] - points[3 * i - 3], points[3 * i + 2] - points[3 * i - 1]);
        return length;
    }
};

// The exact shortest way keeping 160 from the walls, for judging both sides'
// lengths: the soup's outline eroded by 160 (Clipper, corners rounded within
// 2 units), then Dijkstra over the visibility graph of the eroded outline's
// reflex corners. Segments are tested against the outline's edges through a
// grid of 512-unit cells.
struct ExactEroded {
    struct Edge {
        double ax, ay, bx, by;
    };
    static constexpr double kCell = 512;
    ClipperLib::Paths region;
    std::vector<std::pair<double, double>> corners;
    std::vector<Edge> edges;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> grid;
    std::vector<std::vector<std::pair<int32_t, double>>> graph;

    explicit ExactEroded(const NavKitMesh& kit) {
        ClipperLib::Paths soup;
        for (const NavKitPolygon& p : kit.polygons) {
            ClipperLib::Path path;
            for (const NavKitPoint& v : p.vertices) path.push_back(ClipperLib::IntPoint(v.x, v.y));
            soup.push_back(path);
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(soup, ClipperLib::ptSubject, true);
        ClipperLib::Paths outline;
        clipper.Execute(ClipperLib::ctUnion, outline, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClipperLib::ClipperOffset offset(2.0, 2.0);
        offset.AddPaths(outline, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        offset.Execute(region, -double(kNavPathRadius));
        // Outlines run with the region on their left (outer ones
        // counter-clockwise, holes clockwise): a right turn is a corner a
        // shortest way may bend round.
        for (const ClipperLib::Path& path : region) {
            const size_t n = path.size();
            for (size_t i = 0; i < n; ++i) {
                const ClipperLib::IntPoint& p = path[(i + n - 1) % n];
                const ClipperLib::IntPoint& v = path[i];
                const ClipperLib::IntPoint& q = path[(i + 1) % n];
                const double turn = double(v.X - p.X) * double(q.Y - v.Y) - double(v.Y - p.Y) * double(q.X - v.X);
                if (turn < 0) corners.push_back({double(v.X), double(v.Y)});
                AddEdge({double(v.X), double(v.Y), double(q.X), double(q.Y)});
            }
        }
        graph.resize(corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
            for (size_t j = i + 1; j < corners.size(); ++j)
                if (Visible(corners[i], corners[j])) {
                    const double d = std::hypot(corners[i].first - corners[j].first, corners[i].second - corners[j].second);
                    graph[i].push_back({int32_t(j), d});
                    graph[j].push_back({int32_t(i), d});
                }
    }

    static int32_t CellOf(double v) { return int32_t(std::floor(v / kCell)); }

    void AddEdge(const Edge& e) {
        const int32_t x0 = CellOf(std::min(e.ax, e.bx)), x1 = CellOf(std::max(e.ax, e.bx));
        const int32_t y0 = CellOf(std::min(e.ay, e.by)), y1 = CellOf(std::max(e.ay, e.by));
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y) grid[{x, y}].push_back(int32_t(edges.size()));
        edges.push_back(e);
    }

    // Within a unit of the outline counts as inside: a segment along an
    // outline edge has its middle there.
    bool Inside(double x, double y) const {
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy) {
                auto it = grid.find({CellOf(x) + dx, CellOf(y) + dy});
                if (it == grid.end()) continue;
                for (int32_t k : it->second) {
                    const Edge& e = edges[size_t(k)];
                    const double ex = e.bx - e.ax, ey = e.by - e.ay, l2 = ex * ex + ey * ey;
                    const double t = l2 > 0 ? std::clamp(((x - e.ax) * ex + (y - e.ay) * ey) / l2, 0.0, 1.0) : 0.0;
                    if (std::hypot(x - e.ax - ex * t, y - e.ay - ey * t) < 1.0) return true;
                }
            }
        int winding = 0;
        const ClipperLib::IntPoint p(ClipperLib::cInt(std::lround(x)), ClipperLib::cInt(std::lround(y)));
        for (const ClipperLib::Path& path : region)
            if (ClipperLib::PointInPolygon(p, path) != 0) winding += ClipperLib::Orientation(path) ? 1 : -1;
        return winding > 0;
    }

    // No outline edge crosses the open segment, and its middle is inside.
    bool Visible(const std::pair<double, double>& a, const std::pair<double, double>& b) const {
        auto cross = [](double ox, double oy, double ax, double ay, double bx, double by) {
            return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
        };
        // The cells the segment passes, by sampling finer than a cell and
        // taking each sample's cell and the cells beside it.
        const double len = std::hypot(b.first - a.first, b.second - a.second);
        const int steps = int(len / (kCell / 4)) + 1;
        std::vector<int32_t> seen;
        for (int s = 0; s <= steps; ++s) {
            const double t = double(s) / steps;
            const int32_t cx = CellOf(a.first + (b.first - a.first) * t), cy = CellOf(a.second + (b.second - a.second) * t);
            for (int32_t dx = -1; dx <= 1; ++dx)
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    auto it = grid.find({cx + dx, cy + dy});
                    if (it == grid.end()) continue;
                    for (int32_t k : it->second) {
                        if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
                        seen.push_back(k);
                        const Edge& e = edges[size_t(k)];
                        const double o1 = cross(a.first, a.second, b.first, b.second, e.ax, e.ay);
                        const double o2 = cross(a.first, a.second, b.first, b.second, e.bx, e.by);
                        const double o3 = cross(e.ax, e.ay, e.bx, e.by, a.first, a.second);
                        const double o4 = cross(e.ax, e.ay, e.bx, e.by, b.first, b.second);
                        if (o1 * o2 < 0 && o3 * o4 < 0) return false;
                    }
                }
        }
        return Inside((a.first + b.first) / 2, (a.second + b.second) / 2);
    }

    // The shortest way's length, 0 when an end lies outside the eroded
    // region or no way joins them.
    double Path(const Vector& from, const Vector& to) const {
        const std::pair<double, double> a{from.x, from.y}, b{to.x, to.y};
        if (!Inside(a.first, a.second) || !Inside(b.first, b.second)) return 0;
        if (Visible(a, b)) return std::hypot(a.first - b.first, a.second - b.second);
        const size_t n = corners.size();
        std::vector<double> toGoal(n, -1);
        for (size_t i = 0; i < n; ++i)
            if (Visible(corners[i], b)) toGoal[i] = std::hypot(corners[i].first - b.first, corners[i].second - b.second);
        std::vector<double> dist(n, DBL_MAX);
        using Item = std::pair<double, int32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        for (size_t i = 0; i < n; ++i)
            if (Visible(a, corners[i])) {
                dist[i] = std::hypot(a.first - corners[i].first, a.second - corners[i].second);
                open.push({dist[i], int32_t(i)});
            }
        double best = DBL_MAX;
        while (!open.empty()) {
            const auto [d, i] = open.top();
            open.pop();
            if (d > dist[size_t(i)] || d >= best) continue;
            if (toGoal[size_t(i)] >= 0) best = std::min(best, d + toGoal[size_t(i)]);
            for (const auto& [j, w] : graph[size_t(i)])
                if (d + w < dist[size_t(j)]) {
                    dist[size_t(j)] = d + w;
                    open.push({d + w, j});
                }
        }
        return best == DBL_MAX ? 0 : best;
    }
};

struct Soup {
    NavKitMesh kit;
    std::vector<uint8_t> block;
    NavMesh mesh;
    Detour detour;
    Detour eroded;
    std::vector<std::pair<Vector, Vector>> queries;

    explicit Soup(NavKitMesh k) : kit(std::move(k)), block(NAVKIT_Write(kit)), detour(kit), eroded(kit, int32_t(kNavPathRadius)) {
        mesh.AddPiece(reinterpret_cast<NavMeshData*>(block.data()));
        Lcg rng{11};
        auto inside = [&]() {
            const NavKitPolygon& p = kit.polygons[size_t(rng.Next(0, float(kit.polygons.size()) - 0.01f))];
            float x = 0, y = 0;
            for (const NavKitPoint& v : p.vertices) x += float(v.x), y += float(v.y);
            return Vector(x / float(p.vertices.size()), y / float(p.vertices.size()), 0);
        };
        for (int i = 0; i < 200; ++i) queries.push_back({inside(), inside()});
    }
    ~Soup() { mesh.DestroyPieces(); }
};

float OurLength(NavMesh& mesh, const Vector& a, const Vector& b) {
    NavPath* path = mesh.FindPath(a, b, NavPathFilter{});
    float length = 0;
    if (path)
        for (const NavPathSegment& s : path->segments) length += std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
    delete path;
    return length;
}

void RunSoup(benchmark::State& state, NavKitMesh kit) {
    Soup soup(std::move(kit));
    if (!soup.detour.query) {
        state.SkipWithError("Detour refused the soup");
        return;
    }
    float ours = 0, theirs = 0;
    BENCH_RunPaired(
        state, double(soup.queries.size()), "ours", "detour",
        [&] {
            for (const auto& [a, b] : soup.queries) ours += OurLength(soup.mesh, a, b);
        },
        [&] {
            for (const auto& [a, b] : soup.queries) theirs += soup.detour.Path(a, b);
        });
    state.counters["ours_length"] = ours / double(state.iterations() * soup.queries.size());
    state.counters["detour_length"] = theirs / double(state.iterations() * soup.queries.size());
    // Path lengths against Detour's eroded mesh, query by query, over the
    // queries both sides answer; and the queries only Detour answers.
    if (soup.eroded.query) {
        double oursBoth = 0, erodedBoth = 0;
        int oursOnly = 0, erodedOnly = 0;
        for (const auto& [a, b] : soup.queries) {
            const float o = OurLength(soup.mesh, a, b), e = soup.eroded.Path(a, b);
            if (o > 0 && e > 0) oursBoth += o, erodedBoth += e;
            oursOnly += o > 0 && e == 0;
            erodedOnly += e > 0 && o == 0;
        }
        state.counters["eroded_length"] = erodedBoth / double(soup.queries.size());
        state.counters["ours_over_eroded_length"] = erodedBoth > 0 ? oursBoth / erodedBoth : 0;
        state.counters["only_ours_found"] = oursOnly;
        state.counters["only_eroded_found"] = erodedOnly;
        // Both over the exact shortest way, on the queries all three answer.
        const ExactEroded exact(soup.kit);
        double oursAll = 0, erodedAll = 0, exactAll = 0;
        int exactMissing = 0;
        for (const auto& [a, b] : soup.queries) {
            const double x = exact.Path(a, b);
            const float o = OurLength(soup.mesh, a, b), e = soup.eroded.Path(a, b);
            exactMissing += x == 0 && a.x != b.x;
            if (x > 0 && o > 0 && e > 0) oursAll += o, erodedAll += e, exactAll += x;
        }
        state.counters["exact_corners"] = double(exact.corners.size());
        state.counters["exact_missing"] = exactMissing;
        state.counters["ours_over_exact_length"] = exactAll > 0 ? oursAll / exactAll : 0;
        state.counters["eroded_over_exact_length"] = exactAll > 0 ? erodedAll / exactAll : 0;
    }
    // Nearest polygons on both sides, by the polygon's place in the soup.
    std::map<const NavPolygon*, int32_t> ourIndex;
    for (size_t i = 0; i < soup.kit.polygons.size(); ++i)
        ourIndex[soup.mesh.pieces[0]->Polygon(NAVKIT_PolygonIndex(soup.kit, int32_t(i)))] = int32_t(i);
    Lcg rng{5};
    int agree = 0;
    const int points = 10000;
    for (int i = 0; i < points; ++i) {
        const Vector p(rng.Next(-600, 13000), rng.Next(-600, 13000), rng.Next(-800, 1200));
        const NavLocation at = soup.mesh.FindNearestPolygon(p);
        float where[3];
        const dtPolyRef ref = soup.detour.Nearest(p, where);
        unsigned int salt, tile, poly;
        if (ref) soup.detour.mesh->decodePolyId(ref, salt, tile, poly);
        if (at && ref && ourIndex[at.polygon] == int32_t(poly)) ++agree;
    }
    state.counters["nearest_agree"] = double(agree) / points;
}

void BM_NavPathField(benchmark::State& state) { RunSoup(state, Field()); }
void BM_NavPathSerpentine(benchmark::State& state) { RunSoup(state, Serpentine()); }

BENCHMARK(BM_NavPathField)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavPathSerpentine)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Four seamed pieces ------------------------------------------------------
//
// The open field cut into its four quarters of 12 by 12 cells, each its own
// piece: two seam nodes on every border a quarter shares, the nodes of a
// quarter linked among themselves by their distances, and leap links of
// kind 2 (both ways) over the holes whose two sides lie in one quarter. On
// Detour's side the same quarters are the four tiles of one mesh, their
// border edges portals, the leaps off-mesh connections. A query runs
// between random points of two different quarters, with kinds {2} on our
// side. Reported as for the single soups: microseconds per query on each
// side and their ratio, the mean lengths, the queries one side alone
// answers, and how many of ours end within 250 of the goal.

constexpr int32_t kQuarterCells = 12;
constexpr int32_t kQuarterSize = kQuarterCells * 512;

// The kit polygon holding a point (edges count as inside), or -1.
int32_t KitPolygonAt(const NavKitMesh& kit, int32_t x, int32_t y) {
    for (size_t i = 0; i < kit.polygons.size(); ++i) {
        const auto& vs = kit.polygons[i].vertices;
        bool inside = true;
        for (size_t e = 0; e < vs.size() && inside; ++e) {
            const NavKitPoint a = vs[e], b = vs[(e + 1) % vs.size()];
            inside = int64_t(b.x - a.x) * (y - a.y) - int64_t(b.y - a.y) * (x - a.x) >= 0;
        }
        if (inside) return int32_t(i);
    }
    return -1;
}

std::string QuarterName(int32_t qx, int32_t qy) { return "quarter" + std::to_string(qy * 2 + qx); }

std::vector<NavKitMesh> Quarters() {
    const NavKitMesh field = Field();
    std::vector<NavKitMesh> out(4);
    for (int32_t q = 0; q < 4; ++q) out[size_t(q)].name = QuarterName(q % 2, q / 2);
    for (const NavKitPolygon& p : field.polygons) {
        int32_t cx = 0, cy = 0;
        for (const NavKitPoint& v : p.vertices) cx += v.x, cy += v.y;
        cx /= int32_t(p.vertices.size()), cy /= int32_t(p.vertices.size());
        out[size_t((cy / kQuarterSize) * 2 + cx / kQuarterSize)].polygons.push_back(p);
    }
    for (int32_t q = 0; q < 4; ++q) {
        NavKitMesh& m = out[size_t(q)];
        const int32_t qx = q % 2, qy = q / 2;
        const int32_t x0 = qx * kQuarterSize, y0 = qy * kQuarterSize;
        // Leaps over the holes, from the middle of the cell west of the hole
        // to the middle of the cell east of it.
        for (int32_t j = 0; j < kQuarterCells; ++j)
            for (int32_t i = 1; i + 1 < kQuarterCells; ++i) {
                const int32_t k = (qy * kQuarterCells + j) * 24 + qx * kQuarterCells + i;
                if (k % 7 != 3) continue;
                const int32_t y = y0 + j * 512 + 256, xa = x0 + i * 512 - 40, xb = x0 + (i + 1) * 512 + 40;
                const int32_t a = KitPolygonAt(m, xa, y), b = KitPolygonAt(m, xb, y);
                if (a < 0 || b < 0) continue;
                m.connections.push_back({a, b, xa, y, 0, xb, y, 0, 2, true, true});
            }
        // Two nodes on each border shared with a neighbouring quarter, at
        // cells that are not holes on either side.
        for (const auto& [nx, ny] : {std::pair{1 - qx, qy}, std::pair{qx, 1 - qy}}) {
            const bool vertical = nx != qx;
            int32_t slot = 0;
            for (int32_t c = 2; c < kQuarterCells && slot < 2; c += 6) {
                const int32_t along = (vertical ? y0 : x0) + c * 512 + 256;
                const int32_t border = vertical ? std::max(qx, nx) * kQuarterSize : std::max(qy, ny) * kQuarterSize;
                const int32_t inward = (vertical ? qx < nx : qy < ny) ? -16 : 16;
                const int32_t x = vertical ? border + inward : along, y = vertical ? along : border + inward;
                const int32_t polygon = KitPolygonAt(m, x, y);
                if (polygon < 0 || KitPolygonAt(field, vertical ? border - inward : x, vertical ? y : border - inward) < 0)
                    continue;
                NavKitNode node;
                node.name = QuarterName(nx, ny) + "_" + std::to_string(slot);
                node.piece = QuarterName(nx, ny);
                node.partner = m.name + "_" + std::to_string(slot);
                node.x = x;
                node.y = y;
                node.polygon = polygon;
                node.seamCost = 4;
                m.nodes.push_back(node);
                ++slot;
            }
        }
        for (size_t a = 0; a < m.nodes.size(); ++a)
            for (size_t b = 0; b < m.nodes.size(); ++b)
                if (a != b) {
                    const float d = std::hypot(float(m.nodes[a].x - m.nodes[b].x), float(m.nodes[a].y - m.nodes[b].y));
                    m.nodes[a].links.push_back({int32_t(b), uint16_t(d / 8)});
                }
    }
    return out;
}

// The quarters as the four tiles of one Detour mesh.
struct TiledDetour : Detour {
    explicit TiledDetour(const std::vector<NavKitMesh>& quarters) : Detour() {
        dtNavMeshParams mp;
        std::memset(&mp, 0, sizeof mp);
        mp.tileWidth = kQuarterSize;
        mp.tileHeight = kQuarterSize;
        mp.maxTiles = 4;
        mp.maxPolys = 1 << 20;
        mesh = dtAllocNavMesh();
        if (dtStatusFailed(mesh->init(&mp))) return;
        for (size_t q = 0; q < quarters.size(); ++q) {
            const NavKitMesh& kit = quarters[q];
            const int32_t tx = int32_t(q % 2), ty = int32_t(q / 2);
            const int32_t lo[2] = {tx * kQuarterSize, ty * kQuarterSize};
            const int32_t hi[2] = {lo[0] + kQuarterSize, lo[1] + kQuarterSize};
            DetourPolygons polygons(kit, lo, hi);
            std::vector<float> conVerts;
            std::vector<float> conRad;
            std::vector<unsigned short> conFlags;
            std::vector<unsigned char> conAreas, conDir;
            std::vector<unsigned int> conIds;
            for (const NavKitConnection& c : kit.connections) {
                conVerts.insert(conVerts.end(), {float(c.ax), 0.0f, float(c.ay), float(c.bx), 0.0f, float(c.by)});
                conRad.push_back(40);
                conFlags.push_back(1);
                conAreas.push_back(0);
                conDir.push_back(DT_OFFMESH_CON_BIDIR);
                conIds.push_back(unsigned(conIds.size()));
            }
            dtNavMeshCreateParams params;
            polygons.Fill(&params, lo, hi);
            params.offMeshConVerts = conVerts.data();
            params.offMeshConRad = conRad.data();
            params.offMeshConFlags = conFlags.data();
            params.offMeshConAreas = conAreas.data();
            params.offMeshConDir = conDir.data();
            params.offMeshConUserID = conIds.data();
            params.offMeshConCount = int(conIds.size());
            params.tileX = tx;
            params.tileY = ty;
            unsigned char* data = nullptr;
            int size = 0;
            if (!dtCreateNavMeshData(&params, &data, &size)) continue;
            if (dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(data);
        }
        query = dtAllocNavMeshQuery();
        query->init(mesh, 4096);
    }
};

bool LeapKind(int16_t kind, const void*) { return kind == 2; }

void BM_NavPathSeamed(benchmark::State& state) {
    const std::vector<NavKitMesh> quarters = Quarters();
    std::vector<std::vector<uint8_t>> blocks;
    NavMesh mesh;
    for (const NavKitMesh& q : quarters) blocks.push_back(NAVKIT_Write(q));
    for (std::vector<uint8_t>& b : blocks) mesh.AddPiece(reinterpret_cast<NavMeshData*>(b.data()));
    TiledDetour detour(quarters);
    if (!detour.query) {
        state.SkipWithError("Detour refused the tiles");
        mesh.DestroyPieces();
        return;
    }
    Lcg rng{17};
    auto inside = [&](size_t q) {
        const NavKitMesh& kit = quarters[q];
        const NavKitPolygon& p = kit.polygons[size_t(rng.Next(0, float(kit.polygons.size()) - 0.01f))];
        float x = 0, y = 0;
        for (const NavKitPoint& v : p.vertices) x += float(v.x), y += float(v.y);
        return Vector(x / float(p.vertices.size()), y / float(p.vertices.size()), 0);
    };
    std::vector<std::pair<Vector, Vector>> queries;
    for (int i = 0; i < 200; ++i) {
        const size_t a = size_t(i % 4), b = (a + 1 + size_t(i / 4) % 3) % 4;
        queries.push_back({inside(a), inside(b)});
    }
    const NavPathFilter leaps{1, nullptr, LeapKind};
    auto ourLength = [&](const Vector& a, const Vector& b) {
        NavPath* path = mesh.FindPath(a, b, leaps);
        float length = 0;
        if (path)
            for (const NavPathSegment& s : path->segments) length += std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
        delete path;
        return length;
    };
    float ours = 0, theirs = 0;
    BENCH_RunPaired(
        state, double(queries.size()), "ours", "detour",
        [&] {
            for (const auto& [a, b] : queries) ours += ourLength(a, b);
        },
        [&] {
            for (const auto& [a, b] : queries) theirs += detour.Path(a, b);
        });
    state.counters["ours_length"] = ours / double(state.iterations() * queries.size());
    state.counters["detour_length"] = theirs / double(state.iterations() * queries.size());
    int oursOnly = 0, detourOnly = 0, reached = 0;
    for (const auto& [a, b] : queries) {
        const float o = ourLength(a, b), d = detour.Path(a, b);
        oursOnly += o > 0 && d == 0;
        detourOnly += d > 0 && o == 0;
        // A path that only reaches the start quarter's nearest point stops short.
        if (NavPath* path = mesh.FindPath(a, b, leaps)) {
            if (!path->segments.empty()) {
                const Vector end = path->segments.back().to;
                reached += std::hypot(end.x - b.x, end.y - b.y) < 250.0f;
            }
            delete path;
        }
    }
    state.counters["only_ours_found"] = oursOnly;
    state.counters["only_detour_found"] = detourOnly;
    state.counters["ours_reached_goal"] = reached;
    mesh.DestroyPieces();
}

BENCHMARK(BM_NavPathSeamed)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Carving -----------------------------------------------------------------
//
// Boxes of 120 by 120 (100 high) carved into the open field and taken out
// again: ours through NavMesh::AddObstacle and RemoveObstacle; Detour's as
// box obstacles of a tile cache over the same soup (Recast layers of 128 by
// 128 cells of 8, eroded by 160, stored uncompressed), each change followed
// by update calls until the tile cache is up to date. Reported: microseconds
// per box added and removed on each side and their ratio, how many boxes cut
// our mesh, and the tile cache's polygons at rest.

// Tiles kept as they are: the benchmark measures rebuilding, not packing.
struct StoreCompressor : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxSize, int* compressedSize) override {
        if (bufferSize > maxSize) return DT_FAILURE;
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

struct WalkableProcess : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char*, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) polyFlags[i] = 1;
    }
};

struct TileCache {
    dtTileCacheAlloc alloc;
    StoreCompressor compressor;
    WalkableProcess process;
    dtTileCache* cache = nullptr;
    dtNavMesh* mesh = nullptr;

    explicit TileCache(const NavKitMesh& kit) {
        constexpr int kTile = 128, kRadius = 20, kBorder = kRadius + 3;
        float lo[3], hi[3];
        std::vector<float> verts;
        std::vector<int> tris;
        RecastTriangles(kit, &verts, &tris, lo, hi);
        std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
        int gw = 0, gh = 0;
        rcCalcGridSize(lo, hi, 8, &gw, &gh);
        const int tw = (gw + kTile - 1) / kTile, th = (gh + kTile - 1) / kTile;

        dtTileCacheParams tp;
        std::memset(&tp, 0, sizeof tp);
        rcVcopy(tp.orig, lo);
        tp.cs = 8;
        tp.ch = 8;
        tp.width = kTile;
        tp.height = kTile;
        tp.walkableHeight = 200;
        tp.walkableRadius = 160;
        tp.walkableClimb = 50;
        tp.maxSimplificationError = 1;
        tp.maxTiles = tw * th * 4;
        tp.maxObstacles = 128;
        cache = dtAllocTileCache();
        if (dtStatusFailed(cache->init(&tp, &alloc, &compressor, &process))) {
            Fail();
            return;
        }

        dtNavMeshParams mp;
        std::memset(&mp, 0, sizeof mp);
        rcVcopy(mp.orig, lo);
        mp.tileWidth = kTile * 8;
        mp.tileHeight = kTile * 8;
        int tileBits = 1;
        while ((1 << tileBits) < tp.maxTiles) ++tileBits;
        mp.maxTiles = 1 << tileBits;
        mp.maxPolys = 1 << (22 - tileBits);
        mesh = dtAllocNavMesh();
        if (dtStatusFailed(mesh->init(&mp))) {
            Fail();
            return;
        }

        rcContext ctx(false);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                rcConfig cfg;
                std::memset(&cfg, 0, sizeof cfg);
                cfg.cs = 8;
                cfg.ch = 8;
                cfg.walkableSlopeAngle = 45;
                cfg.walkableHeight = 25;
                cfg.walkableClimb = 6;
                cfg.walkableRadius = kRadius;
                cfg.tileSize = kTile;
                cfg.borderSize = kBorder;
                cfg.width = cfg.height = kTile + 2 * kBorder;
                cfg.bmin[0] = lo[0] + float((tx * kTile - kBorder) * 8);
                cfg.bmin[1] = lo[1];
                cfg.bmin[2] = lo[2] + float((ty * kTile - kBorder) * 8);
                cfg.bmax[0] = lo[0] + float(((tx + 1) * kTile + kBorder) * 8);
                cfg.bmax[1] = hi[1];
                cfg.bmax[2] = lo[2] + float(((ty + 1) * kTile + kBorder) * 8);
                rcHeightfield* solid = rcAllocHeightfield();
                rcCompactHeightfield* compact = rcAllocCompactHeightfield();
                rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
                const bool built =
                    rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
                    rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(),
                                         int(areas.size()), *solid) &&
                    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) &&
                    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact) &&
                    rcBuildHeightfieldLayers(&ctx, *compact, cfg.borderSize, cfg.walkableHeight, *layers);
                for (int i = 0; built && i < layers->nlayers; ++i) {
                    const rcHeightfieldLayer& layer = layers->layers[i];
                    dtTileCacheLayerHeader header;
                    header.magic = DT_TILECACHE_MAGIC;
                    header.version = DT_TILECACHE_VERSION;
                    header.tx = tx;
                    header.ty = ty;
                    header.tlayer = i;
                    rcVcopy(header.bmin, layer.bmin);
                    rcVcopy(header.bmax, layer.bmax);
                    header.width = (unsigned char)layer.width;
                    header.height = (unsigned char)layer.height;
                    header.minx = (unsigned char)layer.minx;
                    header.maxx = (unsigned char)layer.maxx;
                    header.miny = (unsigned char)layer.miny;
                    header.maxy = (unsigned char)layer.maxy;
                    header.hmin = (unsigned short)layer.hmin;
                    header.hmax = (unsigned short)layer.hmax;
                    unsigned char* data = nullptr;
                    int size = 0;
                    if (dtStatusSucceed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas,
                                                              layer.cons, &data, &size)))
                        cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr);
                }
                rcFreeHeightField(solid);
                rcFreeCompactHeightfield(compact);
                rcFreeHeightfieldLayerSet(layers);
            }
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) cache->buildNavMeshTilesAt(tx, ty, mesh);
    }
    void Fail() {
        dtFreeTileCache(cache);
        dtFreeNavMesh(mesh);
        cache = nullptr;
        mesh = nullptr;
    }
    ~TileCache() { Fail(); }

    void Settle() {
        bool upToDate = false;
        while (!upToDate) cache->update(0, mesh, &upToDate);
    }
};

void BM_NavCarve(benchmark::State& state) {
    NavKitMesh kit = Field();
    // Room for every cut of fifty boxes.
    kit.carveSize = 1 << 17;
    std::vector<uint8_t> block = NAVKIT_Write(kit);
    NavMesh mesh;
    mesh.AddPiece(reinterpret_cast<NavMeshData*>(block.data()));
    TileCache theirs(kit);
    if (!theirs.cache) {
        state.SkipWithError("the tile cache refused the soup");
        mesh.DestroyPieces();
        return;
    }
    const int32_t count = int32_t(state.range(0));
    Lcg rng{23};
    std::vector<Vector> places;
    for (int32_t i = 0; i < count; ++i) places.push_back(Vector(rng.Next(200, 12000), rng.Next(200, 12000), 0));
    const Vector boxMin(-60, -60, 0), boxMax(60, 60, 100);
    std::vector<NavObstacle*> ours;
    std::vector<dtObstacleRef> refs;
    BENCH_RunPaired(
        state, double(count), "ours", "tile_cache",
        [&] {
            ours.clear();
            for (const Vector& p : places) ours.push_back(mesh.AddObstacle(p, Vector(0, 0, 0), boxMin, boxMax));
            for (NavObstacle* o : ours) mesh.RemoveObstacle(o);
        },
        [&] {
            refs.clear();
            for (const Vector& p : places) {
                const float lo[3] = {p.x + boxMin.x, boxMin.z, p.y + boxMin.y};
                const float hi[3] = {p.x + boxMax.x, boxMax.z, p.y + boxMax.y};
                dtObstacleRef ref = 0;
                theirs.cache->addBoxObstacle(lo, hi, &ref);
                refs.push_back(ref);
            }
            theirs.Settle();
            for (dtObstacleRef ref : refs) theirs.cache->removeObstacle(ref);
            theirs.Settle();
        });
    // Boxes over a hole of the field cut nothing on either side.
    state.counters["ours_boxes_carved"] = double(std::count_if(ours.begin(), ours.end(), [](NavObstacle* o) { return o != nullptr; }));
    int polygons = 0;
    for (int i = 0; i < theirs.mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(theirs.mesh)->getTile(i);
        if (tile && tile->header) polygons += tile->header->polyCount;
    }
    state.counters["tile_cache_polygons"] = polygons;
    mesh.DestroyPieces();
}

BENCHMARK(BM_NavCarve)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Crowd -------------------------------------------------------------------

constexpr int32_t kCrowdAgents = 30;
constexpr int32_t kCrowdFrames = 600;
constexpr int32_t kCrowdCells = 24;
constexpr int32_t kCrowdCell = 512;
constexpr int32_t kCrowdUnit = 5;
constexpr float kCrowdSpeed = 20.0f;  // units a frame
constexpr float kCrowdTurnRate = 12.0f;  // degrees a frame
constexpr float kCrowdArrival = 150.0f;
constexpr float kCrowdRadius = 160.0f;
constexpr float kCrowdWallHeight = 1000.0f;

// The field's holes, and the wall across row 12 but for four doorways.
bool CrowdCellOpen(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= kCrowdCells || j >= kCrowdCells) return false;
    if (j == kCrowdCells / 2) return i % 6 == 2;
    return (j * kCrowdCells + i) % 7 != 3;
}

NavKitMesh CrowdField() {
    NavKitMesh m;
    m.name = "doors";
    for (int32_t j = 0; j < kCrowdCells; ++j)
        for (int32_t i = 0; i < kCrowdCells; ++i)
            if (CrowdCellOpen(i, j))
                m.polygons.push_back(
                    NAVKIT_Rectangle(i * kCrowdCell, j * kCrowdCell, (i + 1) * kCrowdCell, (j + 1) * kCrowdCell));
    return m;
}

// The floor, walls facing out round every closed cell and in round the
// border.
CollisionMeshDesc CrowdWalls() {
    CollisionMeshDesc d;
    const float size = float(kCrowdCell * kCrowdCells);
    KIT_AddFloorFaces(&d, 0.0f, 0.0f, 0.0f, float(kCrowdCell), kCrowdCells);
    auto wall = [&](float x0, float y0, float x1, float y1) {
        const MeshKitPoint a{x0, y0, 0}, b{x1, y1, 0}, c{x1, y1, kCrowdWallHeight}, e{x0, y0, kCrowdWallHeight};
        KIT_AddQuadFaces(&d, a, b, c, e);
    };
    wall(0, 0, 0, size), wall(0, size, size, size), wall(size, size, size, 0), wall(size, 0, 0, 0);
    for (int32_t j = 0; j < kCrowdCells; ++j)
        for (int32_t i = 0; i < kCrowdCells; ++i) {
            if (CrowdCellOpen(i, j)) continue;
            const float x0 = float(i * kCrowdCell), y0 = float(j * kCrowdCell);
            const float x1 = x0 + kCrowdCell, y1 = y0 + kCrowdCell;
            wall(x0, y0, x1, y0), wall(x1, y0, x1, y1), wall(x1, y1, x0, y1), wall(x0, y1, x0, y0);
        }
    return d;
}

Vector CrowdCellCentre(int32_t i, int32_t j) {
    return Vector((float(i) + 0.5f) * kCrowdCell, (float(j) + 0.5f) * kCrowdCell, 0.0f);
}

// Starts in rows 2, 4 and 6, ten a row; goals at the mirrored cells.
std::vector<std::pair<Vector, Vector>> CrowdTrips() {
    std::vector<std::pair<Vector, Vector>> trips;
    for (int32_t a = 0; a < kCrowdAgents; ++a) {
        int32_t i = 2 + 2 * (a % 10), j = 2 + 2 * (a / 10);
        while (!CrowdCellOpen(i, j) || !CrowdCellOpen(kCrowdCells - 1 - i, kCrowdCells - 1 - j)) ++i;
        trips.push_back({CrowdCellCentre(i, j), CrowdCellCentre(kCrowdCells - 1 - i, kCrowdCells - 1 - j)});
    }
    return trips;
}

// Our enemies: the kit's guard on the field, which belongs to a loaded unit
// so that stored paths load as the game's do.
struct OurCrowd {
    explicit OurCrowd(const NavKitMesh& kit) : trips(CrowdTrips()) {
        INSTANCE_InitPool();
        if (!g_aiScheduler) AI_CreateScheduler();
        if (!g_enemyKindRegistry) AI_CreateEnemyKindRegistry();
        if (!g_proximitySet) AI_CreateProximitySet();
        NAV_Init();
        PathPlanner::Init();
        PHYS_CreateGameWorld();
        walls = std::make_unique<KitMesh>(CrowdWalls(), true);
        walls->WithNodeBoxes();
        CollisionMesh* list[1] = {walls->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        saved = g_streamUnits[0];
        block = NAVKIT_Write(kit);
        unit = StreamUnitData{};
        unit.unitId = kCrowdUnit;
        unit.navMesh = reinterpret_cast<NavMeshData*>(block.data());
        g_streamUnits[0] = StreamUnit{};
        g_streamUnits[0].unitId = kCrowdUnit;
        g_streamUnits[0].state = UNITSTATE_LOADED;
        g_streamUnits[0].data = &unit;
        NAV_AddUnitPiece(&unit);
        data = ENEMYKIT_Place(ENEMYKIT_GuardData(), &memory);
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = kGuardObjectIds[0];
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        for (const auto& trip : trips) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = trip.first;
            ENEMY_Create(guard);
            guards.push_back(guard);
        }
        g_gameTracker.timeMult = 1.0f;
    }
    ~OurCrowd() {
        for (Instance* guard : guards) ENEMY_Destroy(guard);
        INSTANCE_InitPool();
        g_streamUnits[0] = saved;
        NAV_Shutdown();
        PHYS_DestroyGameWorld();
    }

    // Every enemy back at its start without a path, facing its goal.
    void Reset() {
        for (size_t a = 0; a < guards.size(); ++a) {
            Instance* g = guards[a];
            g->position = trips[a].first;
            g->rotation = Vector(0.0f, 0.0f, MATH_HeadingBetweenPoints(trips[a].first, trips[a].second));
            EnemyRecord* r = ENEMY_GetRecord(g);
            r->nav.pathFlags = 0;
            r->nav.lastHeading = FLT_MAX;
            r->membership.Run();
        }
    }

    void Frames() {
        Reset();
        for (int32_t f = 0; f < kCrowdFrames; ++f) {
            PATH_BeginFrame();
            int32_t searches = 0;
            for (size_t a = 0; a < guards.size(); ++a) {
                Instance* g = guards[a];
                EnemyRecord* r = ENEMY_GetRecord(g);
                NavAgent& nav = r->nav;
                if (!(nav.pathFlags & kNavPathLoaded)) {
                    if (!r->requester->Request(&r->path, g->position, 0, trips[a].second, kCrowdUnit, 0)) continue;
                    ++searches;
                    if (r->requester->Failed()) continue;
                    nav.LoadPath(&r->path, kCrowdArrival);
                }
                NavFollowResult result;
                nav.Follow(&result, kCrowdTurnRate, 0, g_gameTracker.timeMult, g);
                if (result.type == kNavFollowArrived) {
                    // A long path is stored cut short: its end is not the goal.
                    if (!AI_IsWithinDistance2D(g->position, trips[a].second, kPathGoalReach)) nav.pathFlags = 0;
                    continue;
                }
                if (result.type == kNavFollowNoPath) {
                    nav.pathFlags = 0;
                    continue;
                }
                g->rotation.z = result.heading;
                Matrix m;
                m.FromEulerXYZ(g->rotation);
                Vector forward;
                MATH_TransformDirection(&forward, m, Vector(0.0f, -1.0f, 0.0f, 0.0f));
                g->position.x += forward.x * kCrowdSpeed * g_gameTracker.timeMult;
                g->position.y += forward.y * kCrowdSpeed * g_gameTracker.timeMult;
            }
            for (Instance* g : guards) ENEMY_GetRecord(g)->membership.Run();
            searchTotal += searches;
            searchMost = std::max(searchMost, searches);
            searchFull += searches == kPathRequestsPerFrame;
        }
        searchFrames += kCrowdFrames;
        arrived = 0;
        for (size_t a = 0; a < guards.size(); ++a)
            arrived += AI_IsWithinDistance2D(guards[a]->position, trips[a].second, kPathGoalReach);
    }

    std::vector<std::pair<Vector, Vector>> trips;
    std::unique_ptr<KitMesh> walls;
    StreamUnit saved;
    StreamUnitData unit;
    std::vector<uint8_t> block;
    std::vector<uint8_t> memory;
    EnemyData* data = nullptr;
    ObjectData object{};
    std::vector<Instance*> guards;
    int32_t arrived = 0;
    int64_t searchTotal = 0;
    int64_t searchFrames = 0;
    int32_t searchMost = 0;
    int64_t searchFull = 0;
};

// Detour's crowd on the one-tile mesh of the same polygons.
struct TheirCrowd {
    explicit TheirCrowd(const NavKitMesh& kit) : detour(kit), trips(CrowdTrips()) {}

    bool Frames() {
        dtCrowd* crowd = dtAllocCrowd();
        bool ok = crowd->init(kCrowdAgents, kCrowdRadius, detour.mesh);
        dtCrowdAgentParams params;
        std::memset(&params, 0, sizeof params);
        params.radius = kCrowdRadius;
        params.height = 200.0f;
        params.maxSpeed = kCrowdSpeed * 30.0f;
        params.maxAcceleration = params.maxSpeed * 8.0f;
        params.collisionQueryRange = kCrowdRadius * 12.0f;
        params.pathOptimizationRange = kCrowdRadius * 30.0f;
        params.separationWeight = 2.0f;
        // Turns anticipated, corridors shortened and neighbours kept apart,
        // but no sampled velocities.
        params.updateFlags =
            DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
        std::vector<Vector> goals;
        for (const auto& [from, to] : trips) {
            const float at[3] = {from.x, 0.0f, from.y};
            const int idx = crowd->addAgent(at, &params);
            float where[3];
            const dtPolyRef ref = detour.Nearest(to, where);
            ok = ok && idx >= 0 && ref && crowd->requestMoveTarget(idx, ref, where);
        }
        for (int32_t f = 0; ok && f < kCrowdFrames; ++f) crowd->update(1.0f / 30.0f, nullptr);
        arrived = 0;
        for (int32_t a = 0; a < crowd->getAgentCount(); ++a) {
            const float* p = crowd->getAgent(a)->npos;
            const Vector& to = trips[size_t(a)].second;
            arrived += std::hypot(p[0] - to.x, p[2] - to.y) < kPathGoalReach;
        }
        dtFreeCrowd(crowd);
        return ok;
    }

    Detour detour;
    std::vector<std::pair<Vector, Vector>> trips;
    int32_t arrived = 0;
};

void BM_NavCrowd(benchmark::State& state) {
    const NavKitMesh kit = CrowdField();
    TheirCrowd theirs(kit);
    if (!theirs.detour.query) {
        state.SkipWithError("Detour refused the field");
        return;
    }
    OurCrowd ours(kit);
    bool ok = true;
    // Operations of a thousandth of an enemy-frame: the counters read as
    // microseconds per enemy and frame.
    BENCH_RunPaired(
        state, kCrowdAgents * kCrowdFrames * 1000.0, "ours", "detour", [&] { ours.Frames(); },
        [&] { ok = theirs.Frames() && ok; });
    if (!ok) state.SkipWithError("Detour's crowd refused an agent");
    state.counters["ours_arrived"] = ours.arrived;
    state.counters["detour_arrived"] = theirs.arrived;
    state.counters["find_path_per_frame"] = double(ours.searchTotal) / double(ours.searchFrames);
    state.counters["find_path_most_in_frame"] = ours.searchMost;
    state.counters["frames_at_find_path_cap"] = double(ours.searchFull) / double(ours.searchFrames);
}
BENCHMARK(BM_NavCrowd)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
