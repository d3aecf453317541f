/*
 * Turns terrain described with vectors and indices into section records linked by pointers, and
 * offers helpers that fill such descriptions from simple shapes. Quads and boxes append vertices
 * and meshes; the tree step then wraps each mesh in a leaf under one root, so it has to run after
 * the last mesh is added and before the group is written. The group writer goes from materials to
 * meshes to nodes, because the later records point at offsets gained earlier.
 */
#include "tools/units/terrain_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/port/texture_anim.h"
#include "tools/units/section_builder.h"

namespace {

template <class T>
uint32_t PutArray(SectionBuilder& b, const std::vector<T>& items, uint32_t alignment) {
    // Offset 0 stands for no array, and PointIf then leaves the pointer unset. This works because
    // the callers reserve their own record first, so a real array lies behind it.
    if (items.empty()) return 0;
    const uint32_t at = b.Reserve(uint32_t(items.size() * sizeof(T)), alignment);
    memcpy(b.At(at), items.data(), items.size() * sizeof(T));
    return at;
}

void PointIf(SectionBuilder& b, uint32_t at, uint32_t target) {
    if (target) b.Point(at, target);
}

int16_t Coordinate(float v) {
    // Rounds to the nearest integer, then clamps to the 16-bit range: 12.6 becomes 13 and 40000
    // becomes 32767. Without the clamp, 40000 would wrap to -25536.
    return int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

}  // namespace

uint32_t TERRAINKIT_PutVertices(SectionBuilder& b, const KitTerrainVertices& v) {
    const uint32_t at = b.Reserve(sizeof(UnitTerrainVertices), 4);
    b.PutWord(at + offsetof(UnitTerrainVertices, shortCount), uint32_t(v.shorts.size()));
    PointIf(b, at + offsetof(UnitTerrainVertices, shortVertices), PutArray(b, v.shorts, 4));
    b.PutWord(at + offsetof(UnitTerrainVertices, longCount), uint32_t(v.longs.size()));
    PointIf(b, at + offsetof(UnitTerrainVertices, longVertices), PutArray(b, v.longs, 4));
    b.PutWord(at + offsetof(UnitTerrainVertices, rampCount), uint32_t(v.ramps.size()));
    PointIf(b, at + offsetof(UnitTerrainVertices, ramps), PutArray(b, v.ramps, 4));
    return at;
}

uint32_t TERRAINKIT_PutGroup(SectionBuilder& b, const KitTerrainGroup& g) {
    const uint32_t at = b.Reserve(sizeof(TerrainGroup), 16);
    for (int k = 0; k < 3; ++k) b.PutFloat(at + 4 * k, g.position[k]);
    b.PutWord(at + offsetof(TerrainGroup, flags), g.flags);
    memcpy(b.At(at + offsetof(TerrainGroup, textureTransform)), g.textureTransform, sizeof g.textureTransform);

    // Materials, their table with a visible array of room for each, and the
    // drawing order (table order).
    const uint32_t n = uint32_t(g.materials.size());
    // Section offsets by material index. The table, the scroll list and the frame list below take
    // their targets from here.
    std::vector<uint32_t> materials;
    for (const KitTerrainMaterial& m : g.materials) {
        const uint32_t record = b.Reserve(sizeof(TerrainMaterial), 4);
        b.PutWord(record + offsetof(TerrainMaterial, modeWord), m.modeWord);
        b.PutByte(record + offsetof(TerrainMaterial, flags), m.flags);
        b.PutWord(record + offsetof(TerrainMaterial, rampIndex), uint32_t(m.ramp));
        b.PutFloat(record + offsetof(TerrainMaterial, value), m.value);
        materials.push_back(record);
    }
    // A count word followed by n entries. Without materials the count word is still reserved, but
    // the group does not point at it.
    const uint32_t table = b.Reserve(4 + n * sizeof(TerrainMaterialEntry), 4);
    b.PutWord(table, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = table + 4 + i * sizeof(TerrainMaterialEntry);
        uint32_t room = 0;
        // Counts the meshes that name this material, so three meshes on material 1 give its entry
        // an array of three 4-byte slots. A material without meshes gets room 0 and no array.
        for (const KitTerrainMesh& mesh : g.meshes) room += mesh.material == int32_t(i);
        b.Point(entry + offsetof(TerrainMaterialEntry, material), materials[i]);
        b.PutWord(entry + offsetof(TerrainMaterialEntry, visibleRoom), room);
        if (room) b.Point(entry + offsetof(TerrainMaterialEntry, visible), b.Reserve(4 * room, 4));
    }
    if (n) {
        b.Point(at + offsetof(TerrainGroup, materials), table);
        const uint32_t order = b.Reserve(2 * n, 2);
        for (uint32_t i = 0; i < n; ++i) b.PutHalf(order + 2 * i, uint16_t(i));
        b.Point(at + offsetof(TerrainGroup, drawOrder), order);
    }

    // Record offsets by mesh index, kept so that the nodes can point at the meshes and chain them.
    std::vector<uint32_t> meshes;
    for (const KitTerrainMesh& m : g.meshes) {
        const uint32_t record = b.Reserve(sizeof(TerrainLeafMesh), 4);
        b.PutWord(record + offsetof(TerrainLeafMesh, first), 1);
        b.PutWord(record + offsetof(TerrainLeafMesh, material), uint32_t(m.material));
        b.PutWord(record + offsetof(TerrainLeafMesh, indexCount), uint32_t(m.indices.size()));
        for (int k = 0; k < 3; ++k) b.PutHalf(record + offsetof(TerrainLeafMesh, centre) + 2 * k, uint16_t(m.centre[k]));
        b.PutFloat(record + offsetof(TerrainLeafMesh, depthBias), m.depthBias);
        PointIf(b, record + offsetof(TerrainLeafMesh, indices), PutArray(b, m.indices, 2));
        meshes.push_back(record);
    }
    std::vector<uint32_t> nodes;
    // The nodes are reserved before the first is filled, because a child may stand later in the
    // list than its parent and its offset has to be known when the parent's child array is
    // written.
    for (size_t i = 0; i < g.nodes.size(); ++i) nodes.push_back(b.Reserve(sizeof(TerrainNode), 4));
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const KitTerrainNode& d = g.nodes[i];
        const uint32_t node = nodes[i];
        for (int k = 0; k < 3; ++k) b.PutFloat(node + 4 * k, d.centre[k]);
        b.PutFloat(node + offsetof(TerrainNode, radius), d.radius);
        b.PutWord(node + offsetof(TerrainNode, childCount), uint32_t(d.children.size()));
        if (!d.children.empty()) {
            const uint32_t children = b.Reserve(uint32_t(4 * d.children.size()), 4);
            for (size_t c = 0; c < d.children.size(); ++c) b.Point(children + uint32_t(4 * c), nodes[size_t(d.children[c])]);
            b.Point(node + offsetof(TerrainNode, children), children);
        }
        // The node points at its first mesh, and each further mesh hangs from the next field of
        // the one before: meshes 4, 7 and 9 become node to 4 to 7 to 9. As a mesh has one next
        // field, it can stand in the list of one node only.
        for (size_t k = 0; k < d.meshes.size(); ++k) {
            const uint32_t mesh = meshes[size_t(d.meshes[k])];
            if (k == 0)
                b.Point(node + offsetof(TerrainNode, leaves), mesh);
            else
                b.Point(meshes[size_t(d.meshes[k - 1])] + offsetof(TerrainLeafMesh, next), mesh);
        }
    }
    if (!nodes.empty()) b.Point(at + offsetof(TerrainGroup, root), nodes[0]);

    if (g.scrolledMaterial >= 0) {
        const uint32_t scroll = b.Reserve(sizeof(TextureScrollList), 4);
        b.PutWord(scroll, 1);
        b.PutFloat(scroll + offsetof(TextureScrollList, first) + offsetof(TextureScrollEntry, rate), g.scrollRate);
        // The target is the value field inside the material's record, so the list refers to the
        // material written above and not to a copy.
        b.Point(scroll + offsetof(TextureScrollList, first) + offsetof(TextureScrollEntry, target),
                materials[size_t(g.scrolledMaterial)] + offsetof(TerrainMaterial, value));
        b.Point(at + offsetof(TerrainGroup, scroll), scroll);
    }
    if (g.flippedMaterial >= 0) {
        // Room for a count word, one frame entry and one target pointer directly behind that
        // entry; the two 4s are the count and the pointer.
        const uint32_t list = b.Reserve(4 + sizeof(TextureFrameEntry) + 4, 4);
        b.PutWord(list, 1);
        const uint32_t entry = list + 4;
        // The frames are a block of their own: a count, then that many words.
        const uint32_t frames = b.Reserve(uint32_t(4 + 4 * g.flipFrames.size()), 4);
        b.PutWord(frames, uint32_t(g.flipFrames.size()));
        for (size_t k = 0; k < g.flipFrames.size(); ++k) b.PutWord(frames + 4 + uint32_t(4 * k), g.flipFrames[k]);
        b.Point(entry + offsetof(TextureFrameEntry, frames), frames);
        b.PutFloat(entry + offsetof(TextureFrameEntry, rate), g.flipRate);
        b.PutWord(entry + offsetof(TextureFrameEntry, targetCount), 1);
        b.Point(entry + sizeof(TextureFrameEntry), materials[size_t(g.flippedMaterial)] + offsetof(TerrainMaterial, modeWord));
        b.Point(at + offsetof(TerrainGroup, frames), list);
    }
    return at;
}

uint32_t TERRAINKIT_PutInstanceModel(SectionBuilder& b, const KitInstanceModel& m) {
    const uint32_t model = b.Reserve(sizeof(UnitInstanceModel), 4);
    b.PutFloat(model + offsetof(UnitInstanceModel, scale), m.scale);
    const uint32_t mesh = b.Reserve(sizeof(UnitInstanceMesh), 4);
    b.Point(model + offsetof(UnitInstanceModel, meshes), mesh);
    b.PutWord(mesh + offsetof(UnitInstanceMesh, vertexCount), uint32_t(m.vertices.size()));
    PointIf(b, mesh + offsetof(UnitInstanceMesh, vertices), PutArray(b, m.vertices, 4));
    PointIf(b, mesh + offsetof(UnitInstanceMesh, colours), PutArray(b, m.colours, 4));
    // The parts form a linked list: the first hangs from the mesh, the others from the part
    // before. An offset of 0 can mean that there is no part yet, because the model and mesh
    // records were reserved earlier.
    uint32_t previous = 0;
    for (const KitInstancePart& p : m.parts) {
        const uint32_t part = b.Reserve(sizeof(UnitIndexPart), 4);
        b.PutWord(part + offsetof(UnitIndexPart, indexCount), uint32_t(p.indices.size()));
        b.PutWord(part + offsetof(UnitIndexPart, modeWord), p.modeWord);
        b.PutFloat(part + offsetof(UnitIndexPart, value), p.value);
        PointIf(b, part + offsetof(UnitIndexPart, indices), PutArray(b, p.indices, 2));
        b.Point(previous ? previous + offsetof(UnitIndexPart, next) : mesh + offsetof(UnitInstanceMesh, parts), part);
        previous = part;
    }
    return model;
}

void TERRAINKIT_AddQuad(KitTerrainVertices* v, KitTerrainGroup* g, int32_t material, const float c[4][3],
                        uint32_t colour, float texelsPerUnit) {
    // Taken before the four vertices are appended, because the indices count from the start of the
    // shared short list. They are 16 bits wide, so the list has to stay within 65536 vertices.
    const uint16_t base = uint16_t(v->shorts.size());
    auto length = [](const float* a, const float* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    // The texture size follows the lengths of edges 0-1 and 0-3: edges of 100 and 50 units at 4
    // texels a unit give u = 400 and w = 200. The corners therefore have to run round the quad in
    // order.
    const float u = length(c[0], c[1]) * texelsPerUnit, w = length(c[0], c[3]) * texelsPerUnit;
    const float uv[4][2] = {{0, 0}, {u, 0}, {u, w}, {0, w}};
    KitTerrainMesh mesh;
    mesh.material = material;
    for (int k = 0; k < 4; ++k) {
        TerrainShortVertex s{};
        // Corners are stored relative to the group, so the group's position has to be set before
        // quads are added.
        for (int a = 0; a < 3; ++a) s.position[a] = Coordinate(c[k][a] - g->position[a]);
        s.colour = colour;
        // The second coordinate pair is the first with its axes swapped.
        s.uv0[0] = s.uv1[1] = Coordinate(uv[k][0]);
        s.uv0[1] = s.uv1[0] = Coordinate(uv[k][1]);
        v->shorts.push_back(s);
    }
    for (int a = 0; a < 3; ++a)
        mesh.centre[a] = Coordinate((c[0][a] + c[1][a] + c[2][a] + c[3][a]) / 4.0f - g->position[a]);
    // Two triangles sharing the diagonal 0-2: with a base of 8 the indices are 8, 9, 10 and 8, 10,
    // 11.
    mesh.indices = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
    g->meshes.push_back(mesh);
}

void TERRAINKIT_AddBox(KitTerrainVertices* v, KitTerrainGroup* g, int32_t material, const KitTerrainBox& box,
                       float texelsPerUnit) {
    const float* lo = box.min;
    const float* hi = box.max;
    // The sides in order: low z, high z, low y, high y, low x, high x. The corners run round each
    // side as the quad helper expects, and a box adds 24 vertices and 6 meshes.
    const float faces[6][4][3] = {
        {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}},
        {{lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}},
        {{lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}},
        {{lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}},
        {{lo[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]}},
        {{hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}},
    };
    for (const auto& face : faces) TERRAINKIT_AddQuad(v, g, material, face, box.colour, texelsPerUnit);
}

void TERRAINKIT_BuildTree(KitTerrainGroup* g, const KitTerrainVertices& v) {
    // Drops an earlier tree. Node 0 is the root, and the leaf of mesh m becomes node m + 1.
    g->nodes.assign(1, KitTerrainNode{});
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t m = 0; m < g->meshes.size(); ++m) {
        const KitTerrainMesh& mesh = g->meshes[m];
        // The material's flag tells which vertex list the mesh's indices refer to, so the
        // materials have to be in place before the tree is built.
        const bool isLong = g->materials[size_t(mesh.material)].flags & kTerrainMatLong;
        // The bounds start inside out, so the first vertex sets both ends. A mesh needs at least
        // one index for its bounds to mean anything.
        float mlo[3] = {1e30f, 1e30f, 1e30f}, mhi[3] = {-1e30f, -1e30f, -1e30f};
        for (uint16_t i : mesh.indices) {
            const int16_t* p = isLong ? v.longs[i].first.position : v.shorts[i].position;
            for (int a = 0; a < 3; ++a) {
                mlo[a] = std::min(mlo[a], float(p[a]));
                mhi[a] = std::max(mhi[a], float(p[a]));
            }
        }
        KitTerrainNode leaf;
        float r2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            leaf.centre[a] = (mlo[a] + mhi[a]) / 2.0f;
            // Quarters of the squared extents add up to the squared half diagonal: extents of 60,
            // 80 and 0 give 900 + 1600 = 2500, a radius of 50, and 114 with the margin.
            r2 += (mhi[a] - mlo[a]) * (mhi[a] - mlo[a]) / 4.0f;
            lo[a] = std::min(lo[a], mlo[a]);
            hi[a] = std::max(hi[a], mhi[a]);
        }
        // Wave-moved vertices may leave their box: a margin.
        leaf.radius = std::sqrt(r2) + 64.0f;
        leaf.meshes = {int32_t(m)};
        // The size before the push is the index the leaf is about to get.
        g->nodes[0].children.push_back(int32_t(g->nodes.size()));
        g->nodes.push_back(leaf);
    }
    float r2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
        g->nodes[0].centre[a] = (lo[a] + hi[a]) / 2.0f;
        r2 += (hi[a] - lo[a]) * (hi[a] - lo[a]) / 4.0f;
    }
    g->nodes[0].radius = std::sqrt(r2) + 64.0f;
}

KitInstanceModel TERRAINKIT_BoxModel(const float half[3], uint32_t modeWord, uint32_t colour) {
    KitInstanceModel m;
    KitInstancePart part;
    part.modeWord = modeWord;
    // Two opposite faces an axis, with four vertices each and none shared, because a corner needs
    // different texture coordinates on different faces. That makes 24 vertices and 36 indices.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = -1; side <= 1; side += 2) {
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const uint16_t base = uint16_t(m.vertices.size());
            const int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                int16_t p[3];
                // The cast drops the fraction towards zero, so a half size of 10.7 gives -10 and
                // 10.
                p[axis] = int16_t(side * half[axis]);
                p[a] = int16_t(c[0] * half[a]);
                p[b] = int16_t(c[1] * half[b]);
                m.vertices.push_back(UnitInstanceVertex{p[0], p[1], p[2], 0, int16_t(c[0] > 0 ? 4096 : 0),
                                                        int16_t(c[1] > 0 ? 4096 : 0)});
                m.colours.push_back(colour);
            }
            for (uint16_t k : {0, 1, 2, 0, 2, 3}) part.indices.push_back(uint16_t(base + k));
        }
    }
    m.parts = {part};
    return m;
}
