// Collision meshes: what the data kit writes, what the loader's check
// refuses, and the tree walks against brute force over every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "physics/collision_mesh.h"
#include "physics/mesh_queries.h"
#include "physics/shape_queries.h"
#include "physics/terrain_contacts.h"
#include "physics/vector_ops.h"
#include "tests/physics/mesh_test_data.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/physics/physics_test_kit.h"
#include "world/instance/model_queries.h"

namespace {

// Compares the mesh tree walks with plain loops over the face array, on meshes built in memory.
// The first tests look at the built data itself: edge flags, leaves, node boxes, and the message
// the check gives for a damaged mesh. The ray tests then take their reference from Crossed, which
// runs the triangle test on each face the mask admits. Corners feeds these loops with vertices in
// mesh space, so the mesh's origin has to be subtracted from a segment, or added to the corners,
// before world and mesh positions can be compared. MeshWalkTest runs its tests both without and
// with node boxes, from the same seed.
void Corners(const CollisionMesh* mesh, uint32_t face, Vector* out) {
    INSTANCE_GetMeshTriangle(mesh, out, &mesh->faces[face]);
}

// Edges of a flat grid carry their flag exactly where they lie on the
// grid's border; a fold between two faces keeps its edge.
TEST(CollisionMeshKitTest, OnlyEdgesBetweenCoplanarFacesLoseTheirFlags) {
    CollisionMeshDesc desc;
    KIT_AddFloorFaces(&desc, 0.0f, 0.0f, 0.0f, 10.0f, 3);
    KitMesh grid(desc);
    // Indexed by the corner an edge starts from: edge e runs from corner e to corner (e + 1) % 3,
    // so edge 2 closes the triangle from corner 2 back to corner 0.
    const uint8_t edgeBits[3] = {kFaceEdge01, kFaceEdge12, kFaceEdge20};
    for (uint32_t f = 0; f < grid.mesh->faceCount; ++f) {
        Vector v[3];
        Corners(grid.mesh, f, v);
        for (int e = 0; e < 3; ++e) {
            const Vector& a = v[e];
            const Vector& b = v[(e + 1) % 3];
            // Three cells of 10 put the border at 0 and 30. Both ends must share that coordinate:
            // an edge along x = 10 is inside the grid, and a cell's diagonal shares neither x nor
            // y. Exact comparison works because these multiples of 10 have exact float values.
            const bool border =
                (a.x == b.x && (a.x == 0.0f || a.x == 30.0f)) || (a.y == b.y && (a.y == 0.0f || a.y == 30.0f));
            EXPECT_EQ((grid.mesh->faces[f].flags & edgeBits[e]) != 0, border) << "face " << f << " edge " << e;
        }
    }

    // The two faces share the edge from (10, 0, 0) to (0, 10, 0), but the second one's far corner
    // is raised to z = 5, so their planes differ. The shared edge and the four outer ones must all
    // stay flagged.
    CollisionMeshDesc fold;
    fold.faces.push_back(MeshKitFace{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    fold.faces.push_back(MeshKitFace{{10, 0, 0}, {10, 10, 5}, {0, 10, 0}});
    KitMesh folded(fold);
    for (uint32_t f = 0; f < 2; ++f) EXPECT_EQ(folded.mesh->faces[f].flags & kFaceEdges, kFaceEdges);
}

// Every face lies in exactly one leaf of at most 8 faces; the loader's check
// accepts what the kit writes, float or packed.
TEST(CollisionMeshKitTest, TheTreeHoldsEveryFaceOnceInSmallLeaves) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        KitMesh terrain(MESHTEST_RoughTerrain(20, 50.0f, 7, packed));
        const CollisionMesh* m = terrain.mesh;
        EXPECT_EQ(COLL_CheckMesh(m), nullptr);
        EXPECT_EQ(m->faceCount, 800u);
        // Counts the leaves that name each face. A face left out ends at 0 and one held by two
        // leaves at 2, so the final count of ones reaches faceCount only if neither occurs.
        std::vector<int> seen(m->faceCount);
        for (uint32_t n = 0; n < m->nodeCount; ++n) {
            const CollisionMeshNode& node = m->root[n];
            // A faceCount of zero marks an inner node, whose indexOrSkip is a distance to its
            // second child and must not be read as a face index.
            if (!node.faceCount) continue;
            EXPECT_LE(node.faceCount, 8);
            for (uint32_t f = node.indexOrSkip; f < uint32_t(node.indexOrSkip) + node.faceCount; ++f) ++seen[f];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), int(m->faceCount));
    }
}

// The corners under a node, gathered by following the tree: {min, max}.
std::pair<Vector, Vector> SubtreeCorners(const CollisionMesh* m, uint32_t node) {
    const CollisionMeshNode& n = m->root[node];
    if (n.faceCount == 0) {
        // The first child is the next node in the array and the second lies indexOrSkip nodes on:
        // with a skip of 4, node 0 has children 1 and 4. The recursion ends only on a well-formed
        // tree, since a skip of 0 would lead back to the same node.
        const auto a = SubtreeCorners(m, node + 1), b = SubtreeCorners(m, node + n.indexOrSkip);
        return {PHYS_Min(a.first, b.first), PHYS_Max(a.second, b.second)};
    }
    // Inverted infinite bounds, so that the first corner replaces both ends on each axis.
    Vector lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (uint32_t f = n.indexOrSkip; f < uint32_t(n.indexOrSkip) + n.faceCount; ++f) {
        Vector v[3];
        Corners(m, f, v);
        for (const Vector& c : v) {
            lo = PHYS_Min(lo, c);
            hi = PHYS_Max(hi, c);
        }
    }
    return {lo, hi};
}

// Each node's box holds every corner of the faces below it and reaches
// less than a unit beyond them.
TEST(CollisionMeshKitTest, EachNodeBoxHoldsTheCornersBelowIt) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        KitMesh terrain(MESHTEST_RoughTerrain(20, 50.0f, 7, packed));
        const CollisionMesh* m = terrain.WithNodeBoxes().mesh;
        ASSERT_NE(m->nodeBoxes, nullptr);
        for (uint32_t node = 0; node < m->nodeCount; ++node) {
            const auto [lo, hi] = SubtreeCorners(m, node);
            const CollisionNodeBox& box = m->nodeBoxes[node];
            // Copied into arrays so that axis k here lines up with box.min[k] and box.max[k].
            const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
            for (int k = 0; k < 3; ++k) {
                // The two checks on the low side bracket the box: for a lowest corner at 12.3 the
                // box may start anywhere above 11.3 and up to 12.3. Too tight a box would lose
                // hits, while a loose one would merely cost time.
                EXPECT_LE(box.min[k], low[k]) << "node " << node << " axis " << k;
                EXPECT_GT(box.min[k], low[k] - 1.0f) << "node " << node << " axis " << k;
                EXPECT_GE(box.max[k], high[k]) << "node " << node << " axis " << k;
                EXPECT_LT(box.max[k], high[k] + 1.0f) << "node " << node << " axis " << k;
            }
        }
    }
}

// A chain of inner nodes, each with a leaf as its second child: depth inner
// levels in 2 × depth + 1 nodes, laid out in preorder.
void Chain(CollisionMesh* mesh, CollisionMeshNode* nodes, int32_t depth) {
    // Inner node i has its first child at i + 1 and its second at i + 2 × (depth − i), which is 2
    // × depth − i. For depth 3 the skips are 6, 4 and 2, so nodes 0, 1 and 2 have second children
    // 6, 5 and 4, and node 3 is the innermost first child.
    for (int32_t i = 0; i < depth; ++i) nodes[i] = CollisionMeshNode{0.0f, 0.0f, uint16_t(2 * (depth - i)), 0, 0};
    // All the leaves name face 0. The 255-level case is expected to pass, so sharing a face
    // between leaves is no reason for the check to refuse a mesh.
    for (int32_t i = depth; i <= 2 * depth; ++i) nodes[i] = CollisionMeshNode{0.0f, 0.0f, 0, 0, 1};
    mesh->root = nodes;
    mesh->nodeCount = uint32_t(2 * depth + 1);
}

TEST(CollisionMeshCheckTest, RefusesWhatAWalkCouldNotFollow) {
    CollisionMeshDesc desc;
    KIT_AddFloorFaces(&desc, 0.0f, 0.0f, 0.0f, 10.0f, 4);
    // Static storage lets the lambdas below use the array without capturing it, which they need in
    // order to convert to plain function pointers. The deepest chain takes 2 × 256 + 1 = 513 of
    // the 600 nodes.
    static CollisionMeshNode s_chain[600];
    struct Case {
        const char* what;
        void (*breakIt)(CollisionMesh* mesh);
        // Null means that the check must accept the mesh.
        const char* problem;
    };
    // The tree edits rely on the shape the kit gives this floor: node 0 is an inner node, node 1
    // heads a subtree of several nodes, and node 2 is a leaf of more than two faces. A change to
    // the grid size or the leaf size can make a case fail for another reason than the one it
    // names.
    const Case cases[] = {
        {"as written", [](CollisionMesh*) {}, nullptr},
        {"a corner past the vertices", [](CollisionMesh* m) { m->faces[3].corners[1] = uint16_t(m->vertexCount); },
         "has a face naming a vertex the mesh does not have"},
        {"a vertex not a number", [](CollisionMesh* m) { reinterpret_cast<float*>(m->vertices.Get())[5] = NAN; },
         "has a vertex that is not a number"},
        {"bounds not a number", [](CollisionMesh* m) { m->boundsMin.y = INFINITY; },
         "has bounds or an origin that are not numbers"},
        {"an origin not a number", [](CollisionMesh* m) { m->origin.z = NAN; },
         "has bounds or an origin that are not numbers"},
        {"a leaf past the faces", [](CollisionMesh* m) { m->root[2].indexOrSkip = uint16_t(m->faceCount - 2); },
         "has a leaf whose faces lie outside its face array"},
        {"a second child on its own first", [](CollisionMesh* m) { m->root[0].indexOrSkip = 1; },
         "has a second child that does not follow its first"},
        {"a second child inside the first subtree", [](CollisionMesh* m) { m->root[0].indexOrSkip = 2; },
         "has a second child that is not where its first subtree ends"},
        {"a second child past the nodes", [](CollisionMesh* m) { m->root[0].indexOrSkip = 60000; },
         "has a second child that is not where its first subtree ends"},
        {"a node count short of the tree", [](CollisionMesh* m) { m->nodeCount -= 1; },
         "has a tree node outside its node array"},
        {"nodes the tree does not reach",
         [](CollisionMesh* m) {
             // Turns the root into a leaf holding face 0, so the tree ends after one node while
             // nodeCount still counts the rest.
             m->root[0] = CollisionMeshNode{0, 0, 0, 0, 1};
         },
         "has nodes its tree does not reach"},
        {"an axis beyond z", [](CollisionMesh* m) { m->root[0].axis = 3; },
         "has a tree node with an axis other than x, y or z"},
        {"faces without a tree", [](CollisionMesh* m) { m->root = nullptr; }, "has faces but no tree"},
        {"a material table one byte short",
         [](CollisionMesh* m) {
             // The vertex bytes serve as a table that is merely present; what this case is about
             // is the count beside it.
             m->faceMaterials = m->vertices.Get();
             m->faceMaterialCount = m->faceCount - 1;
         },
         "has a material table whose count is not its face count"},
        {"a material count without a table", [](CollisionMesh* m) { m->faceMaterialCount = m->faceCount; },
         "has a material table whose count is not its face count"},
        {"a material table of one byte a face",
         [](CollisionMesh* m) {
             m->faceMaterials = m->vertices.Get();
             m->faceMaterialCount = m->faceCount;
         },
         nullptr},
        {"255 levels", [](CollisionMesh* m) { Chain(m, s_chain, 255); }, nullptr},
        {"256 levels", [](CollisionMesh* m) { Chain(m, s_chain, 256); }, "has a tree deeper than 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh mesh for each case, so that the damage done by one does not reach the next.
        KitMesh mesh(desc);
        c.breakIt(mesh.mesh);
        const char* problem = COLL_CheckMesh(mesh.mesh);
        // EXPECT_STREQ compares the text rather than the addresses, and it reports a null problem
        // as a mismatch instead of reading through it.
        if (c.problem)
            EXPECT_STREQ(problem, c.problem);
        else
            EXPECT_EQ(problem, nullptr);
    }
}

// Every face a segment hits from its front with the mask, by brute force,
// with its fraction.
std::vector<std::pair<uint32_t, float>> Crossed(const CollisionMesh* m, const Vector& a, const Vector& b,
                                                uint32_t mask) {
    std::vector<std::pair<uint32_t, float>> out;
    // The start moves into mesh space. The direction is a difference of two world points, in which
    // the origin cancels out.
    const Vector s = PHYS_Sub(a, m->origin), d = PHYS_Sub(b, a);
    for (uint32_t f = 0; f < m->faceCount; ++f) {
        // One shared bit is enough: a query mask of 3 admits faces with bit 0, bit 1 or both.
        if (!(m->faces[f].mask & mask)) continue;
        Vector v[3], n;
        Corners(m, f, v);
        // Starts at the segment's far end afresh for each face, so an earlier hit cannot shorten
        // the segment for a later face.
        float t = 1.0f;
        if (COLL_RayTriangle(&t, &n, s, d, v)) out.push_back({f, t});
    }
    return out;
}

// The nearest hit against brute force: none exactly when no face is hit,
// else a face hit at the least fraction of all, with its point.
void ExpectNearestOfAll(const CollisionMesh* m, const Vector& a, const Vector& b, uint32_t mask) {
    const auto crossed = Crossed(m, a, b, mask);
    Vector point, normal;
    const CollisionFace* face = COLL_RayMeshNearest(m, &point, &normal, a, b, mask);
    if (crossed.empty()) {
        ASSERT_EQ(face, nullptr);
        return;
    }
    // Above any fraction along the segment, which runs from 0 to 1, so the first hit replaces it.
    float best = 2.0f;
    for (const auto& [f, t] : crossed) best = std::min(best, t);
    ASSERT_NE(face, nullptr);
    // The walk returns a pointer into the mesh's own face array, so the difference from its start
    // is the face's index.
    const uint32_t index = uint32_t(face - m->faces.Get());
    const auto it = std::find_if(crossed.begin(), crossed.end(), [&](const auto& h) { return h.first == index; });
    ASSERT_NE(it, crossed.end());
    // Compares exactly: the walk has to arrive at the same float as the loop. Any face at the
    // least fraction passes, so ties are not decided here. The point is rebuilt from the fraction
    // in world space and therefore gets a tolerance.
    ASSERT_EQ(it->second, best);
    ExpectVector(PHYS_Add(a, PHYS_Scale(PHYS_Sub(b, a), best)), point, 1e-3f);
}

// The walks run by the split planes alone (a mesh as written) and through
// the node boxes the loader builds; both must answer as brute force does.
class MeshWalkTest : public testing::TestWithParam<bool> {
public:
    MeshWalkTest() : terrain(MESHTEST_RoughTerrain(24, 40.0f, 11)) {
        // Placed away from the origin, so that mesh and world coordinates
        // differ.
        terrain.mesh->origin = Vector(1000.0f, -500.0f, 20.0f);
        if (GetParam()) terrain.WithNodeBoxes();
        // A fixed seed gives the runs with and without node boxes the same queries.
        rng.Seed(1234);
    }
    // The terrain spans 24 × 40 = 960 units, so x and y reach 100 beyond it on each side and some
    // queries miss it altogether. The heights are relative to the mesh's origin too, and the
    // result is in world space.
    Vector RandomPoint(float zLow, float zHigh) {
        const Vector& o = terrain.mesh->origin;
        return Vector(o.x + MESHTEST_Uniform(&rng, -100.0f, 1060.0f), o.y + MESHTEST_Uniform(&rng, -100.0f, 1060.0f),
                      o.z + MESHTEST_Uniform(&rng, zLow, zHigh));
    }
    std::vector<std::pair<uint32_t, float>> Crossed(const Vector& a, const Vector& b, uint32_t mask) const {
        // The qualifier is needed because the member hides the free function of the same name.
        return ::Crossed(terrain.mesh, a, b, mask);
    }

    KitMesh terrain;
    RandomGenerator rng;
};

INSTANTIATE_TEST_SUITE_P(, MeshWalkTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "NodeBoxes" : "SplitPlanes";
});

TEST_P(MeshWalkTest, GatheringFindsEveryFaceWhoseBoxMeetsTheQuery) {
    const CollisionMesh* m = terrain.mesh;
    for (int i = 0; i < 500; ++i) {
        const Vector c = RandomPoint(-20.0f, 400.0f);
        const float r = MESHTEST_Uniform(&rng, 1.0f, 60.0f);
        const Vector lo = PHYS_Sub(c, Vector(r, r, r)), hi = PHYS_Add(c, Vector(r, r, r));
        // Cycles through masks 1, 2 and 3, so each mask bit is tried alone and both together.
        const uint32_t mask = 1 + uint32_t(i % 3);
        uint16_t faces[1024];
        const int32_t n = COLL_GatherMeshFaces(m, faces, 1024, lo, hi, mask);
        const std::set<uint16_t> gathered(faces, faces + n);
        // A set drops repeats, so a face gathered twice would make it smaller than n.
        ASSERT_EQ(gathered.size(), size_t(n)) << "no face twice";
        for (uint32_t f = 0; f < m->faceCount; ++f) {
            Vector v[3];
            Corners(m, f, v);
            // The corners are in mesh space and the query box in world space, hence the added
            // origin.
            Vector fmin = PHYS_Add(PHYS_Min(PHYS_Min(v[0], v[1]), v[2]), m->origin);
            Vector fmax = PHYS_Add(PHYS_Max(PHYS_Max(v[0], v[1]), v[2]), m->origin);
            const bool meets = fmin.x <= hi.x && fmax.x >= lo.x && fmin.y <= hi.y && fmax.y >= lo.y && fmin.z <= hi.z &&
                               fmax.z >= lo.z && (m->faces[f].mask & mask);
            // The test is one-sided: a face whose box meets the query must be gathered, but a face
            // gathered without meeting it is accepted as long as its mask matches. Callers of the
            // gathering cannot take the list as exact.
            if (meets) {
                ASSERT_TRUE(gathered.count(uint16_t(f))) << "query " << i << " face " << f;
            }
            if (!(m->faces[f].mask & mask)) {
                ASSERT_FALSE(gathered.count(uint16_t(f)));
            }
        }
    }
}

TEST_P(MeshWalkTest, TheNearestHitIsTheNearestFaceOfAll) {
    const CollisionMesh* m = terrain.mesh;
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Vector a = RandomPoint(-50.0f, 500.0f), b = RandomPoint(-50.0f, 500.0f);
        // One segment in four sees only the faces with bit 0, so the nearest face of all is
        // sometimes one the walk must pass over.
        const uint32_t mask = i % 4 == 0 ? 1u : 3u;
        const auto crossed = Crossed(a, b, mask);
        Vector point, normal;
        const CollisionFace* face = COLL_RayMeshNearest(m, &point, &normal, a, b, mask);
        if (crossed.empty()) {
            ASSERT_EQ(face, nullptr) << "segment " << i;
            continue;
        }
        ++hits;
        float best = 2.0f;
        for (const auto& [f, t] : crossed) best = std::min(best, t);
        ASSERT_NE(face, nullptr) << "segment " << i;
        const uint32_t index = uint32_t(face - m->faces.Get());
        const auto it = std::find_if(crossed.begin(), crossed.end(), [&](const auto& h) { return h.first == index; });
        ASSERT_NE(it, crossed.end()) << "segment " << i;
        ASSERT_EQ(it->second, best) << "segment " << i;
        const Vector expected = PHYS_Add(a, PHYS_Scale(PHYS_Sub(b, a), best));
        ExpectVector(expected, point, 1e-3f);
        EXPECT_GT(normal.z, 0.0f);
    }
    // Keeps the test from passing on segments that nearly all miss, where both sides would agree
    // on nothing.
    EXPECT_GT(hits, 1000);
}

// Segments the box tests could get wrong: along the axes (no motion to
// divide by), exactly through vertices and edges, level at the heights of
// the faces, grazing them, from far outside, high above, short and of no
// length; on float and on packed vertices.
TEST_P(MeshWalkTest, AwkwardSegmentsFindTheNearestFaceOfAll) {
    KitMesh packed(MESHTEST_RoughTerrain(24, 40.0f, 11, true));
    // With one origin for both meshes, the segments drawn below in mesh space suit either of them.
    packed.mesh->origin = terrain.mesh->origin;
    if (GetParam()) packed.WithNodeBoxes();
    const Vector o = terrain.mesh->origin;
    auto u = [&](float a, float b) { return MESHTEST_Uniform(&rng, a, b); };
    // A point of the 20-unit lattice: vertices, edge middles, cell centres.
    auto lattice = [&] { return 20.0f * float(int(u(0.0f, 49.0f))); };
    struct Family {
        const char* what;
        // These lambdas capture the generator helpers, so a plain function pointer could not hold
        // them.
        std::function<std::pair<Vector, Vector>()> segment;
    };
    const Family families[] = {
        {"straight down on the lattice",
         [&] {
             // Truncation puts the lattice on multiples of 20: a draw of 3.7 gives 60, the middle
             // of the cell from 40 to 80, while a draw of 4.2 gives 80, on a grid line.
             const float x = lattice(), y = lattice();
             return std::make_pair(Vector(x, y, 600.0f), Vector(x, y, -50.0f));
         }},
        {"straight up from below",
         [&] {
             // The terrain's faces look upward, so these segments meet them from behind and the
             // walk has to agree that this is no hit.
             const float x = u(-50.0f, 1010.0f), y = u(-50.0f, 1010.0f);
             return std::make_pair(Vector(x, y, -50.0f), Vector(x, y, 600.0f));
         }},
        {"level through the faces",
         [&] {
             const float z = u(0.0f, 160.0f);
             return std::make_pair(Vector(u(-100.0f, 1060.0f), u(-100.0f, 1060.0f), z),
                                   Vector(u(-100.0f, 1060.0f), u(-100.0f, 1060.0f), z));
         }},
        {"level along a grid line",
         [&] {
             const float y = lattice(), z = u(0.0f, 160.0f);
             return std::make_pair(Vector(-100.0f, y, z), Vector(1060.0f, y, z));
         }},
        {"grazing",
         [&] {
             const float z = u(0.0f, 160.0f);
             return std::make_pair(Vector(u(0.0f, 960.0f), u(0.0f, 960.0f), z),
                                   Vector(u(0.0f, 960.0f), u(0.0f, 960.0f), z - u(0.5f, 5.0f)));
         }},
        {"from far outside",
         [&] {
             // Starts on a circle of radius 20000 around (480, 480), the middle of the terrain,
             // and ends over or under the terrain itself.
             const float a = u(0.0f, 6.2831853f);
             return std::make_pair(
                 Vector(480.0f + 20000.0f * cosf(a), 480.0f + 20000.0f * sinf(a), u(-500.0f, 3000.0f)),
                 Vector(u(0.0f, 960.0f), u(0.0f, 960.0f), u(-50.0f, 60.0f)));
         }},
        {"high above",
         [&] {
             return std::make_pair(Vector(u(-100.0f, 1060.0f), u(-100.0f, 1060.0f), u(200.0f, 600.0f)),
                                   Vector(u(-100.0f, 1060.0f), u(-100.0f, 1060.0f), u(200.0f, 600.0f)));
         }},
        {"short",
         [&] {
             const Vector a(u(0.0f, 960.0f), u(0.0f, 960.0f), u(0.0f, 160.0f));
             return std::make_pair(a, Vector(a.x + u(-2.0f, 2.0f), a.y + u(-2.0f, 2.0f), a.z + u(-2.0f, 2.0f)));
         }},
        {"of no length",
         [&] {
             const Vector a(u(0.0f, 960.0f), u(0.0f, 960.0f), u(0.0f, 160.0f));
             return std::make_pair(a, a);
         }},
    };
    for (const CollisionMesh* m : {terrain.mesh, packed.mesh})
        for (const Family& family : families)
            for (int i = 0; i < 300; ++i) {
                const auto [a, b] = family.segment();
                SCOPED_TRACE(testing::Message() << family.what << " " << i << (m == packed.mesh ? " packed" : ""));
                ExpectNearestOfAll(m, PHYS_Add(a, o), PHYS_Add(b, o), i % 4 == 0 ? 1u : 3u);
                // A failed ASSERT in the helper returns from the helper alone. Without this line
                // the loop would run on through the rest of its 5400 segments.
                if (HasFatalFailure()) return;
            }
}

// The triangle test takes a hit a hair past a face's edge (its slack is
// about 1.2e-5 of the face); the node boxes must still hold it. Two patches
// of floor with a gap between them lie in two leaves; each segment crosses
// the floor's plane 0.0003 past the near patch's edge, over the gap, where
// only that slack makes a hit.
TEST(MeshRayEdgeTest, HitsJustPastAFacesEdgeLieInsideItsNodeBoxes) {
    CollisionMeshDesc desc;
    // Two cells of 40 put the near patch at x = 0 to 80 and the far one at 200 to 280. The slack
    // on a 40-unit face is about 40 × 1.2e-5 = 0.00048, more than the 0.0003 by which the segments
    // pass the edge. The slanting one gets there halfway: (60 + 100.0006) / 2 = 80.0003.
    KIT_AddFloorFaces(&desc, 0.0f, 0.0f, 0.0f, 40.0f, 2);
    KIT_AddFloorFaces(&desc, 200.0f, 0.0f, 0.0f, 40.0f, 2);
    KitMesh floor(desc);
    floor.WithNodeBoxes();
    struct Case {
        const char* what;
        Vector start, end;
    };
    const Case cases[] = {
        {"straight down", Vector(80.0003f, 30.0f, 100.0f), Vector(80.0003f, 30.0f, -100.0f)},
        {"slanting", Vector(60.0f, 30.0f, 100.0f), Vector(100.0006f, 30.0f, -100.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure the loop really finds a hit; otherwise the comparison below would also hold
        // with nothing found on either side.
        ASSERT_FALSE(Crossed(floor.mesh, c.start, c.end, 255).empty());
        ExpectNearestOfAll(floor.mesh, c.start, c.end, 255);
    }
}

// Two faces of one plane meeting along the segment's hit: the later one
// tested answers.
TEST(MeshRayTieTest, OfTwoFacesHitAtOneFractionTheLaterAnswers) {
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "node boxes" : "split planes");
        CollisionMeshDesc desc;
        // The segment passes through (5, 5), the middle of the square and so a point of its
        // diagonal, and both faces are hit at fraction 0.5. For the second face to answer, a hit
        // equal to the best so far has to replace it.
        KIT_AddQuadFaces(&desc, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0});
        KitMesh quad(desc);
        if (boxes) quad.WithNodeBoxes();
        Vector point, normal;
        const CollisionFace* face =
            COLL_RayMeshNearest(quad.mesh, &point, &normal, Vector(5, 5, 10), Vector(5, 5, -10), 1);
        EXPECT_EQ(face, &quad.mesh->faces[1]);
        ExpectVector(Vector(5, 5, 0), point, 1e-5f);
    }
}

TEST_P(MeshWalkTest, AllHitsAreTheCrossedFacesUpToCapacity) {
    const CollisionMesh* m = terrain.mesh;
    for (int i = 0; i < 10000; ++i) {
        const Vector a = RandomPoint(-50.0f, 500.0f), b = RandomPoint(-50.0f, 500.0f);
        const auto crossed = Crossed(a, b, 3);
        // The small capacity forces a cut: five crossed faces give five records with 64 and three
        // with 3. Which three, and in what order, is left open; they must be distinct crossed
        // faces with the right fractions.
        for (int32_t capacity : {64, 3}) {
            MeshRayRecord found[64];
            const int32_t n = COLL_RayMeshAll(m, found, capacity, a, b, 3);
            ASSERT_EQ(n, std::min<int32_t>(capacity, int32_t(crossed.size()))) << "segment " << i;
            std::set<uint32_t> distinct;
            for (int32_t k = 0; k < n; ++k) {
                const uint32_t index = uint32_t(found[k].face - m->faces.Get());
                distinct.insert(index);
                const auto it =
                    std::find_if(crossed.begin(), crossed.end(), [&](const auto& h) { return h.first == index; });
                ASSERT_NE(it, crossed.end());
                EXPECT_EQ(it->second, found[k].fraction);
            }
            EXPECT_EQ(distinct.size(), size_t(n));
        }
    }
}

// Bounds that do not meet the query keep the walk out of the tree: with the
// bounds moved off the faces, segments and boxes through the faces find
// nothing.
TEST_P(MeshWalkTest, AQueryMissingTheBoundsVisitsNoNode) {
    CollisionMesh* m = terrain.mesh;
    const Vector a = PHYS_Add(m->origin, Vector(500, 500, 1000)), b = PHYS_Add(m->origin, Vector(520, 490, -100));
    Vector point, normal;
    // Shows that the segment hits while the bounds are right, so the misses below come from the
    // bounds alone.
    ASSERT_NE(COLL_RayMeshNearest(m, &point, &normal, a, b, 3), nullptr);
    struct Case {
        const char* what;
        Vector min, max;
    };
    // The segment's box meets the first bounds; only the diagonal test
    // separates them.
    const Case cases[] = {
        {"beside", Vector(2000, 2000, 0), Vector(3000, 3000, 500)},
        {"across the diagonal", Vector(0, 0, -100), Vector(505, 505, -50)},
    };
    // The second case in numbers: the segment's box spans x = 500 to 520 and y = 490 to 500 and
    // overlaps the bounds. But the segment gets down to z = −50 only after 1050 / 1100 of its way,
    // at x ≈ 519, already past the bounds' 505.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->boundsMin = c.min;
        m->boundsMax = c.max;
        EXPECT_EQ(COLL_RayMeshNearest(m, &point, &normal, a, b, 3), nullptr);
        MeshRayRecord found[8];
        EXPECT_EQ(COLL_RayMeshAll(m, found, 8, a, b, 3), 0);
    }
    // The query below ends at x = 600 in mesh space, short of 2000, so it misses the bounds
    // although it covers faces of the terrain.
    m->boundsMin = Vector(2000, 2000, 0);
    uint16_t faces[8];
    EXPECT_EQ(COLL_GatherMeshFaces(m, faces, 8, PHYS_Add(m->origin, Vector(400, 400, 0)),
                                   PHYS_Add(m->origin, Vector(600, 600, 600)), 3),
              0);
}

}  // namespace
