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
// "only_eroded_found" count the queries one side alone answers.

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "ai/nav/nav_mesh.h"
#include "ai/nav/nav_search.h"
#include "bench/paired.h"
#include "tools/nav/nav_writer.h"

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

// Our x, y, z is Detour's x, z, y.
struct Detour {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    float bmin[3];

    explicit Detour(const NavKitMesh& kit) {
        int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
        for (const NavKitPolygon& p : kit.polygons)
            for (const NavKitPoint& v : p.vertices) {
                lo[0] = std::min(lo[0], v.x), lo[1] = std::min(lo[1], v.y);
                hi[0] = std::max(hi[0], v.x), hi[1] = std::max(hi[1], v.y);
            }
        std::map<std::pair<int32_t, int32_t>, uint16_t> index;
        std::vector<unsigned short> verts;
        const int nvp = 6;
        std::vector<unsigned short> polys(kit.polygons.size() * 2 * nvp, 0xffff);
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
                auto it = edges.find({a.x, a.y, b.x, b.y});
                if (it != edges.end()) polys[i * 2 * nvp + nvp + e] = uint16_t(it->second);
            }
        }
        std::vector<unsigned short> flags(kit.polygons.size(), 1);
        std::vector<unsigned char> areas(kit.polygons.size(), 0);
        dtNavMeshCreateParams params;
        std::memset(&params, 0, sizeof params);
        params.verts = verts.data();
        params.vertCount = int(verts.size() / 3);
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = int(kit.polygons.size());
        params.nvp = nvp;
        bmin[0] = float(lo[0]);
        bmin[1] = 0;
        bmin[2] = float(lo[1]);
        std::memcpy(params.bmin, bmin, sizeof bmin);
        params.bmax[0] = float(hi[0]);
        params.bmax[1] = 576;
        params.bmax[2] = float(hi[1]);
        params.walkableHeight = 200;
        params.walkableRadius = 160;
        params.walkableClimb = 50;
        params.cs = 8;
        params.ch = 8;
        params.buildBvTree = true;
        Init(&params);
    }

    // The same soup rasterised by Recast with the agent's radius of 160
    // eroded away, so its paths keep 160 from the walls as ours do.
    Detour(const NavKitMesh& kit, int32_t radius) {
        float lo[3] = {FLT_MAX, 0, FLT_MAX}, hi[3] = {-FLT_MAX, 576, -FLT_MAX};
        std::vector<float> verts;
        std::vector<int> tris;
        for (const NavKitPolygon& p : kit.polygons) {
            const int base = int(verts.size() / 3);
            for (const NavKitPoint& v : p.vertices) {
                verts.insert(verts.end(), {float(v.x), 0.0f, float(v.y)});
                lo[0] = std::min(lo[0], float(v.x)), lo[2] = std::min(lo[2], float(v.y));
                hi[0] = std::max(hi[0], float(v.x)), hi[2] = std::max(hi[2], float(v.y));
            }
            // A fan, wound so that Recast sees it face up.
            for (size_t k = 1; k + 1 < p.vertices.size(); ++k) tris.insert(tris.end(), {base, base + int(k) + 1, base + int(k)});
        }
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

}  // namespace
