/*
 * Draws a unit's terrain on the fixed path. GFX_DrawTerrainGroup walks a group's tree against the
 * view, gathers visible meshes in their materials' arrays and turns these into draw items on the
 * port lists; each item's Draw later sends its constants and indices to the device. Vertex
 * buffers, shaders, the merge table and the counters live in one static state. The shaders must
 * exist before a unit can get its buffers, and a group's matrix and light masks must stay
 * unchanged between the walk and the drawing. Leaves that shadow projectors reach are also
 * registered as receivers, which DrawTerrainReceiver draws with positions worked out on the
 * processor.
 */
#include "render/port/terrain_draw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/device_manager.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_device.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "render/pc/vertex_declaration.h"
#include "render/port/mode_word.h"
#include "render/port/model_draw.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/projected_shadows.h"
#include "render/port/texture_anim.h"
#include "render/port/unit_instances.h"
#include "world/instance/lights.h"
#include "world/units/stream_unit.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_format.h"

namespace {

// The offsets must agree with TerrainShortVertex, whose bytes are copied to the buffer unchanged:
// 8 + 4 + 4 + 4 = 20 bytes. The long format begins with the same 20.
constexpr HostVertexElement kShortFormat[] = {
    {0, 0, HOST_DECLTYPE_SHORT4, 0, HOST_DECLUSAGE_POSITION, 0},
    {0, 8, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
    {0, 12, HOST_DECLTYPE_SHORT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
    {0, 16, HOST_DECLTYPE_SHORT2, 0, HOST_DECLUSAGE_TEXCOORD, 1},
    HOST_DECL_END,
};
// The second position reaches the program as coordinates 3, the second
// colour as the specular colour.
constexpr HostVertexElement kLongFormat[] = {
    {0, 0, HOST_DECLTYPE_SHORT4, 0, HOST_DECLUSAGE_POSITION, 0},
    {0, 8, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
    {0, 12, HOST_DECLTYPE_SHORT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
    {0, 16, HOST_DECLTYPE_SHORT2, 0, HOST_DECLUSAGE_TEXCOORD, 1},
    {0, 20, HOST_DECLTYPE_SHORT4, 0, HOST_DECLUSAGE_TEXCOORD, 3},
    {0, 28, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 1},
    {0, 32, HOST_DECLTYPE_SHORT2, 0, HOST_DECLUSAGE_TEXCOORD, 2},
    HOST_DECL_END,
};

constexpr uint32_t kDepthPass = PORT_PASS_PROJECTED;
// In this pass Draw replaces the blend mode of each item's mode word.
constexpr uint32_t kAlphaPass = 1024;

// A unit's vertices in a device buffer of their own.
class TerrainVertexBuffer : public VertexSource {
public:
    // Takes over the caller's reference to the buffer, which the destructor releases. The format
    // is borrowed and is not released here.
    TerrainVertexBuffer(HostGfxBuffer* buffer, VertexDeclaration* format, uint32_t count, uint16_t stride)
        : m_buffer(buffer), m_format(format), m_count(count), m_stride(stride) {}
    // The state cache knows buffers by address: one that may still be bound
    // is unbound first, or a new buffer at the same address would be taken
    // for it and never bound (the device forgets a released buffer).
    ~TerrainVertexBuffer() override {
        if (PCStateCache* cache = RENDER_GetStateCache(); cache && cache->GetDevice())
            cache->SetVertexStream(nullptr, nullptr);
        m_buffer->Release();
    }
    // Each buffer holds one kind of vertex of one unit from its start, so mesh indices need no
    // offset.
    uint32_t GetFirstVertex() const override { return 0; }
    HostGfxBuffer* GetVertexBuffer() const override { return m_buffer; }
    HostGfxVertexDeclaration* GetDeclaration() const override { return m_format->GetDeclaration(); }
    uint32_t GetVertexCount() const override { return m_count; }
    uint16_t GetStride() const override { return m_stride; }

private:
    HostGfxBuffer* m_buffer;
    VertexDeclaration* m_format;
    uint32_t m_count;
    uint16_t m_stride;
};

// Either pointer stays null when the unit has no vertices of that kind or the buffer could not be
// made; Draw skips its items then.
struct UnitBuffers {
    TerrainVertexBuffer* shortVertices = nullptr;
    TerrainVertexBuffer* longVertices = nullptr;
};

struct TerrainState {
    ShaderCache* cache = nullptr;
    PCVertexShaderSet* shaders = nullptr;
    VertexDeclaration* shortFormat = nullptr;
    VertexDeclaration* longFormat = nullptr;
    // Keyed by the address of the geometry. An entry has to go before that memory is used again,
    // or a new unit at the same address would find the old buffers.
    std::map<const UnitGeometry*, UnitBuffers> buffers;
    // A hash table with open addressing: the item that still takes indices for each combination of
    // material, group and lights.
    TerrainDrawItem* table[kTerrainTableSize] = {};
    // Slots filled in the table. This is not the number of items, as some replace an earlier one
    // or never enter it.
    uint32_t used = 0;
    uint32_t serial = 0;
    TerrainDrawStats stats{};
};

// The one instance, shared by everything below.
TerrainState s_terrain;

// The frame's walk.
struct Walk {
    const UnitGeometry* unit;
    TerrainGroup* group;
    // The camera's two plane matrices, moved so that they take points in the group's own space.
    Matrix frustum[2];
    float farDistance;
    uint32_t casters;
};

// Null also when the cache has no device, so that callers need a single test.
PCStateCache* Cache() {
    PCStateCache* cache = RENDER_GetStateCache();
    return cache && cache->GetDevice() ? cache : nullptr;
}

// The point, as a row vector with w = 1, times one column of the matrix.
float Along(const Matrix& m, int column, const float p[3]) {
    return p[0] * m.m[0][column] + p[1] * m.m[1][column] + p[2] * m.m[2][column] + m.m[3][column];
}

// The five tests of the sphere against the pair: r = -radius asks whether
// any of the sphere is inside, r = radius whether all of it is.
bool InsidePair(const Walk& w, const float c[3], float r) {
    const float near = Along(w.frustum[0], 0, c);
    // With a far distance of 1000 and a radius of 10, r = -10 accepts depths between -10 and 1010,
    // and r = 10 those between 10 and 990. The bounds themselves do not pass.
    return near > r && near < w.farDistance - r && Along(w.frustum[0], 1, c) > r && Along(w.frustum[0], 2, c) > r &&
           Along(w.frustum[1], 0, c) > r && Along(w.frustum[1], 1, c) > r;
}

// Material numbers of meshes and of the drawing order were checked against
// the table as the unit loaded.
TerrainMaterialEntry& MaterialEntry(const TerrainGroup* group, int32_t index) {
    return group->materials->Entries()[index];
}

// A leaf: its chain becomes a shadow receiver, its meshes visible (the
// load made each visible array hold every mesh of its material).
void CollectLeaves(Walk& w, const TerrainNode* node, uint32_t lights, uint32_t casters) {
    // The chain is registered as a whole, not mesh by mesh. When the receiver list is full the
    // result is ignored, and the leaf is drawn without projected shadows.
    if (casters) GFX_AddTerrainShadowReceiver(node->leaves.Get(), casters, w.group, w.unit);
    for (TerrainLeafMesh* mesh = node->leaves; mesh && mesh->first != 0; mesh = mesh->next) {
        TerrainMaterialEntry& entry = MaterialEntry(w.group, mesh->material);
        // The count was set to 0 at the start of GFX_DrawTerrainGroup. Without that reset the
        // meshes of the last walk would stay and the array would run over.
        entry.visible.Get()[entry.visibleCount++] = mesh;
        // Kept in the mesh rather than in an item: NewItem chooses the shader by the number of
        // bits, and Draw loads the lights from it later.
        mesh->lightMask = lights;
    }
}

// Node centres are relative to the group while projectors work in world space. A group is only
// shifted, not turned or scaled, so the radius can be used as it is.
uint32_t GFX_NodeShadowMask(const Walk& w, const TerrainNode* node, uint32_t mask) {
    const float* at = w.group->position;
    const float centre[3] = {node->centre[0] + at[0], node->centre[1] + at[1], node->centre[2] + at[2]};
    return GFX_ShadowSphereMask(centre, node->radius, mask);
}

// A node in the view, without further tests: the masks narrowed at it, a
// leaf's meshes collected. True when its children are still to be visited.
bool GFX_CollectTerrainNode(Walk& w, const TerrainNode* node, uint32_t* lights, uint32_t* casters) {
    // A mask that has become 0 is not tested again, which saves the work for everything under this
    // node.
    if (*casters) *casters = GFX_NodeShadowMask(w, node, *casters);
    if (*lights) *lights = GFX_NodeLightMask(node, *lights, w.group->position);
    if (node->childCount > 0) return true;
    CollectLeaves(w, node, *lights, *casters);
    return false;
}

// A node whose children are being visited, last to first, with the masks
// narrowed at it; inside when it lies wholly in the view.
struct WalkLevel {
    const TerrainNode* node;
    // Index of the child to visit next; -1 when none is left.
    int32_t next;
    uint32_t lights, casters;
    bool inside;
};

// The tree under the node against the view: a node outside it is dropped
// with everything under it, the children of one wholly inside are collected
// without further tests. The walk keeps one level a node on a stack of its
// own, as deep as the load lets a tree be.
void GFX_CullTerrainNode(Walk& w, const TerrainNode* root, uint32_t lights, uint32_t casters) {
    WalkLevel stack[kTerrainTreeDepthLimit];
    int32_t depth = 0;
    const auto visit = [&](const TerrainNode* node, uint32_t l, uint32_t c, bool inside) {
        if (!inside && !InsidePair(w, node->centre, -node->radius)) return;
        // The node is collected before the depth is looked at, so a leaf is taken even with a full
        // stack. In a checked tree the limit is not met here, as a node on level 64 has no
        // children.
        if (!GFX_CollectTerrainNode(w, node, &l, &c) || depth == kTerrainTreeDepthLimit) return;
        // Being wholly inside is passed down: once a parent is, its children skip both view tests.
        stack[depth++] =
            WalkLevel{node, node->childCount - 1, l, c, inside || InsidePair(w, node->centre, node->radius)};
    };
    visit(root, lights, casters, false);
    while (depth > 0) {
        // A reference into the stack. The child index is counted down before the visit, which may
        // put a new level on top of this one. A node with 3 children visits 2, 1 and 0, and is
        // taken off when next is -1.
        WalkLevel& level = stack[depth - 1];
        if (level.next < 0) {
            --depth;
            continue;
        }
        const TerrainNode* child = level.node->children.Get()[level.next--];
        visit(child, level.lights, level.casters, level.inside);
    }
}

// One bit for each light slot that has an owner. Lights that are black are sorted out later, at
// the nodes.
uint32_t ActiveLightMask() {
    uint32_t mask = 0;
    for (int32_t i = 0; i < kDynamicLightCount; ++i)
        if (g_dynamicLights[i].owner) mask |= 1u << i;
    return mask;
}

uint32_t CasterMask(uint32_t flags) {
    if (flags & kTerrainNoCasters) return 0;
    const int32_t n = g_shadowProjectorList ? int32_t(std::min(g_shadowProjectorList->count, kShadowProjectorLimit)) : 0;
    // The lowest n bits, one for each projector: 3 projectors give 7, and none, or no list, gives
    // 0. The shift needs the projector limit to stay below 32.
    return (1u << n) - 1;
}

// Made for each visible mesh, even if its indices then go into an earlier item. The steps on the
// mode word build on one another, and the list is chosen from the finished word.
TerrainDrawItem* NewItem(const UnitGeometry* unit, TerrainGroup* group, const TerrainMaterial* material,
                         const TerrainLeafMesh* mesh) {
    TransientHeap* heap = GFX_GetPortHeap();
    TerrainDrawItem* item = heap ? heap->New<TerrainDrawItem>() : nullptr;
    if (!item) PC_FatalError("Out of transient heap space!");
    item->material = material;
    item->mesh = mesh;
    item->unit = unit;
    item->group = group;
    // Counts up in the order of creation and settles ties in KeepsOrder.
    item->serial = ++s_terrain.serial;
    uint32_t word = material->modeWord;
    if (group->flags & kTerrainClassOne) word = (word & ~uint32_t(MW_CLASS_MASK)) | (1u << MW_CLASS_SHIFT);
    // Shading class 4 with blend mode 2 is turned into class 0 with blend mode 6 and the stencil
    // flag. GFX_BuildTerrainItems therefore sees such an item as blended, and has to ask the
    // material's own word to recognise it. In a class-one group the line above has already
    // replaced the class, so this does not apply.
    if (MW_ShadingClass(word) == 4 && MW_BlendMode(word) == 2) {
        word = (word & ~uint32_t(MW_BLEND_MASK | MW_CLASS_MASK)) | (6u << MW_BLEND_SHIFT) | MW_STENCIL_REPLACE;
        GFX_NoteClass4Drawn();
    }
    word = GFX_DebugModeWord(word);
    if (group->flags & kTerrainFogOff) word |= MW_NO_FOG;
    item->modeWord = word;
    item->list = GFX_SelectList(word, (group->flags & kTerrainReflection) != 0);
    // The number of lights is part of the shader's choice, which is one reason why meshes with
    // different light masks are not merged.
    item->variant = GFX_TerrainShaderVariant(uint32_t(std::popcount(mesh->lightMask)), material->flags);
    item->shader = s_terrain.shaders ? s_terrain.shaders->GetVariant(item->variant) : nullptr;
    ++s_terrain.stats.items;
    return item;
}

// The index range is reserved before the item is put on its list, so an item without indices does
// not get there. False means that the pool had no room.
bool Queue(TerrainDrawItem* item, uint32_t room) {
    item->indices = GFX_GetIndexPool()->Allocate(room);
    if (!item->indices) return false;
    item->room = room;
    GFX_GetPortList(item->list)->Add(item);
    return true;
}

// The group must match because each has its own matrix, and the mesh's light mask because one draw
// call uses one set of light constants.
bool SameMaterial(const TerrainDrawItem* a, const TerrainDrawItem* b) {
    return a->material == b->material && a->unit == b->unit && a->group == b->group &&
           a->material->flags == b->material->flags && a->material->lightMask == b->material->lightMask &&
           a->material->value == b->material->value && a->mesh->lightMask == b->mesh->lightMask;
}

// The item the mesh's indices go into: an equal one with room, or this one
// queued with its own range.
TerrainDrawItem* GFX_MergeTerrainItem(TerrainDrawItem* item, uint32_t count) {
    // More room than this mesh needs lets later ones join the item. A mesh larger than the usual
    // range gets exactly its own size.
    const uint32_t room = std::max(kTerrainRangeIndices, count);
    // Some slots stay free, since the search below ends at an empty slot or a match. Once the
    // reserve is reached, items are queued on their own and no longer merged.
    if (kTerrainTableSize - s_terrain.used < kTerrainTableReserve) return Queue(item, room) ? item : nullptr;
    // Works as a remainder only while the table size is a power of two.
    const uint32_t mask = kTerrainTableSize - 1;
    // Despite its name this is the material's address, so that all meshes of a material start at
    // the same slot.
    const uint32_t mesh = uint32_t(reinterpret_cast<uintptr_t>(item->material));
    const uint32_t unit = uint32_t(reinterpret_cast<uintptr_t>(item->unit));
    uint32_t h = mask & ((mesh << 6) ^ (item->modeWord >> 8) ^ uint32_t(item->list) ^ unit ^ item->modeWord);
    for (;; h = (h + 1) & mask) {
        // A reference to the slot, so that the assignments below change the table itself.
        TerrainDrawItem*& entry = s_terrain.table[h];
        if (!entry) {
            if (!Queue(item, room)) return nullptr;
            entry = item;
            ++s_terrain.used;
            return item;
        }
        if (!SameMaterial(entry, item)) continue;
        // An entry with room 300 that holds 250 indices takes 48 more, but not 60. When the entry
        // is returned, the caller's new item is dropped without having been queued.
        if (entry->total + count <= entry->room) return entry;
        if (!Queue(item, room)) return nullptr;
        // The full item is already on its list and is still drawn; it just stops taking indices.
        // The slot was counted before, so used does not change.
        entry = item;
        return item;
    }
}

// The visible meshes of each material, in the group's drawing order, as
// draw items: merged per material where they may be, blended ones of class
// 0 alone with their depth key.
void GFX_BuildTerrainItems(const UnitGeometry* unit, TerrainGroup* group) {
    TerrainMaterialTable* table = group->materials;
    if (!table || !group->drawOrder) return;
    const int16_t* order = group->drawOrder;
    PCRenderDevice* renderer = GFX_GetRenderer();
    PCFullscreenEffectSet* effects = renderer ? renderer->GetEffectSet() : nullptr;
    for (int32_t k = 0; k < table->count; ++k) {
        // An empty place in the order.
        if (order[k] < 0) continue;
        const TerrainMaterialEntry& entry = MaterialEntry(group, order[k]);
        const TerrainMaterial* material = entry.material;
        for (int32_t m = 0; m < entry.visibleCount; ++m) {
            const TerrainLeafMesh* mesh = entry.visible.Get()[m];
            if (mesh->indexCount <= 0) continue;
            TerrainDrawItem* item = NewItem(unit, group, material, mesh);
            // Asked of the item's word, which NewItem may have changed, not of the material's.
            const bool blended = MW_ShadingClass(item->modeWord) == 0 && MW_BlendMode(item->modeWord) != 0;
            const uint32_t count = uint32_t(mesh->indexCount);
            // A blended mesh gets an item of its own with just the room it needs, because it is
            // sorted by its own depth. Merged meshes would have to share one depth.
            TerrainDrawItem* target =
                blended ? (Queue(item, count) ? item : nullptr) : GFX_MergeTerrainItem(item, count);
            // Out of index space: this mesh is left out and the loop goes on with the next.
            if (!target) continue;
            // 0x400 is the priority of shading class 6. The item is noted when it is first queued,
            // not again for each mesh merged into it.
            if (target == item && effects && (item->Priority() & 0x400)) FSEFFECT_NoteDrawnObject(effects, item);
            // The indices can be copied without change, because merged meshes belong to the same
            // unit and the same material and so use the same vertex buffer.
            memcpy(target->indices->GetData() + target->total, mesh->indices.Get(), count * sizeof(uint16_t));
            target->total += count;
            ++s_terrain.stats.meshes;
            if (!blended) continue;
            // This matrix already contains the group's position, so the mesh centre goes in
            // relative to the group.
            const Matrix& v = group->worldToView;
            const float centre[3] = {float(mesh->centre[0]), float(mesh->centre[1]), float(mesh->centre[2])};
            float key = Along(v, 2, centre) + ((group->flags & kTerrainClassOne) ? 100000.0f : mesh->depthBias);
            // Shifts reflection groups well away from the others: a depth of 50 with a bias of 2
            // gives 52, and 2000052 in a reflection group.
            if (group->flags & kTerrainReflection) key += 2000000.0f;
            // A fixed key in place of the depth, set last so that it also overrides the shift for
            // reflections.
            if (MW_ShadingClass(material->modeWord) == 4 && MW_BlendMode(material->modeWord) == 2) key = 1005000.0f;
            item->key = key;
            item->sortDepth = key;
        }
    }
}

void SetConstants(PCStateCache* cache, uint32_t first, const float (*rows)[4], uint32_t count) {
    cache->SetVertexShaderConstants(first, &rows[0][0], count);
}

void UploadGroupMatrix(PCStateCache* cache, const TerrainGroup* group) {
    Matrix projection, wvp;
    GFX_GetPortProjection(&projection);
    MATH_MatrixMultiply(&wvp, projection, group->worldToView);
    // Turned from rows into columns: each of the four registers receives one column of the
    // product.
    float columns[4][4];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) columns[c][r] = wvp.m[r][c];
    SetConstants(cache, 0, columns, 4);
}

// Null for a missing device or format, for no vertices, and when creating or locking fails. On
// success the returned object owns the buffer.
TerrainVertexBuffer* MakeBuffer(const void* data, uint32_t count, uint32_t stride, VertexDeclaration* format) {
    HostGfxDevice* device = g_pcDeviceManager ? g_pcDeviceManager->GetDevice() : nullptr;
    if (!device || !format || count == 0) return nullptr;
    HostGfxBuffer* buffer = device->CreateVertexBuffer(count * stride, 0, 0, HOST_POOL_MANAGED);
    if (!buffer) return nullptr;
    void* target = nullptr;
    if (!buffer->Lock(0, 0, &target, 0)) {
        // No owner exists yet, so the buffer has to be released here.
        buffer->Release();
        return nullptr;
    }
    memcpy(target, data, size_t(count) * stride);
    buffer->Unlock();
    return new TerrainVertexBuffer(buffer, format, count, uint16_t(stride));
}

// The wave factor of a long vertex: its phase (low byte of the word, 0 to
// 7) and fraction (high byte, in 1/256) between two entries of the table.
Vector LongVertexWave(int16_t word) {
    // Made unsigned first, so that a set top bit is not spread by the shift. The word 0x8003 gives
    // phase 3 and q = 128 / 256 = 0.5, halfway between entries 3 and 4. Phase 7 runs on into entry
    // 0.
    const uint32_t bits = uint16_t(word);
    const uint32_t phase = bits & 7;
    const float q = float(bits >> 8 & 0xFF) / 256.0f;
    const Vector& a = g_waveTable.entries[phase];
    const Vector& b = g_waveTable.entries[(phase + 1) & 7];
    return Vector(a.x + q * (b.x - a.x), a.y + q * (b.y - a.y), a.z + q * (b.z - a.z));
}

// A receiving leaf chain: the triangles of each mesh that is opaque or of
// shading class 2 or 3, with their own corners (the indices were checked
// against their vertex kind as the unit loaded), in group space placed at
// the group's position; long vertices where the wave puts them, as the
// terrain programs do.
void DrawTerrainReceiver(const void* leafChain, const void* groupData, const void* unitData,
                         const ShadowProjector& projector, uint32_t grey) {
    const TerrainGroup* group = static_cast<const TerrainGroup*>(groupData);
    const UnitGeometry* unit = static_cast<const UnitGeometry*>(unitData);
    const UnitTerrainVertices* vertices = unit ? unit->terrainVertices.Get() : nullptr;
    if (!group || !vertices) return;
    ShadowReceiverMesh receiver{};
    receiver.world = MATH_IdentityMatrix;
    // The caster's side needs world positions, which are the group's positions shifted. The camera
    // matrix already includes that shift, from GFX_DrawTerrainGroup.
    receiver.world.TranslateLocal(Vector(group->position[0], group->position[1], group->position[2]));
    receiver.camera = group->worldToView;
    // Declared outside the loop so that their memory is used again from mesh to mesh.
    std::vector<float> positions;
    std::vector<uint16_t> corners;
    for (const TerrainLeafMesh* mesh = static_cast<const TerrainLeafMesh*>(leafChain); mesh && mesh->first != 0;
         mesh = mesh->next) {
        const TerrainMaterial* material = MaterialEntry(group, mesh->material).material;
        const uint32_t shading = MW_ShadingClass(material->modeWord);
        // The material's own mode word decides here, without the changes NewItem makes to an
        // item's word. Fewer than 3 indices make no triangle.
        if (mesh->indexCount < 3 || (shading != 2 && shading != 3 && MW_BlendMode(material->modeWord) != 0)) continue;
        const bool isLong = material->flags & kTerrainMatLong;
        const uint32_t count = uint32_t(mesh->indexCount);
        // Each index becomes a vertex of its own: 300 indices give 900 floats, and vertex and
        // index counts are the same. Only the vertices the mesh uses are converted, not the unit's
        // whole array.
        positions.resize(3 * size_t(count));
        corners.resize(count);
        const uint16_t* indices = mesh->indices;
        for (uint32_t k = 0; k < count; ++k) {
            float* p = &positions[3 * size_t(k)];
            if (!isLong) {
                const TerrainShortVertex& v = vertices->shortVertices.Get()[indices[k]];
                for (int c = 0; c < 3; ++c) p[c] = float(v.position[c]);
            } else {
                const TerrainLongVertex& v = vertices->longVertices.Get()[indices[k]];
                // The fourth component of the position holds the wave word, not a coordinate. The
                // second position is scaled by the wave for each axis and added to the first.
                const Vector f = LongVertexWave(v.first.position[3]);
                const float wave[3] = {f.x, f.y, f.z};
                for (int c = 0; c < 3; ++c) p[c] = float(v.first.position[c]) + wave[c] * float(v.position2[c]);
            }
            // Sixteen bits are enough for any mesh that is drawn, as GFX_DrawShadowReceiverMesh
            // refuses more than 16384 indices.
            corners[k] = uint16_t(k);
        }
        receiver.positions = reinterpret_cast<const float(*)[3]>(positions.data());
        receiver.vertexCount = count;
        receiver.indices = corners.data();
        receiver.indexCount = count;
        GFX_DrawShadowReceiverMesh(projector, receiver, grey);
    }
}

}  // namespace

// --- Items ------------------------------------------------------------------------------

uint32_t TerrainDrawItem::Priority() const {
    // 1024 is the bit 0x400 that GFX_BuildTerrainItems tests.
    return MW_ShadingClass(modeWord) == 6 ? 1024 : 16;
}

// True when this item may stay before the other. Sorting by buffer, program and constants brings
// items with the same state together, so that Draw can skip uploads. The other item is taken for a
// terrain item without a test, so items of other kinds must not be compared with it.
bool TerrainDrawItem::KeepsOrder(uint32_t, const DrawItem* other) const {
    const TerrainDrawItem* o = static_cast<const TerrainDrawItem*>(other);
    // The order of addresses means nothing in itself; it just keeps a unit's items together.
    if (unit != o->unit) return reinterpret_cast<uintptr_t>(unit) < reinterpret_cast<uintptr_t>(o->unit);
    if (variant != o->variant) return variant < o->variant;
    const bool longA = material->flags & kTerrainMatLong, longB = o->material->flags & kTerrainMatLong;
    // Short vertices come before long ones.
    if (longA != longB) return !longA;
    if (modeWord != o->modeWord) return modeWord < o->modeWord;
    if (material->rampIndex != o->material->rampIndex) return material->rampIndex < o->material->rampIndex;
    if (mesh->lightMask != o->mesh->lightMask) return mesh->lightMask < o->mesh->lightMask;
    if (material->value != o->material->value) return material->value < o->material->value;
    // Otherwise equal items stay in the order in which they were made; an item compared with
    // itself gives true.
    return serial <= o->serial;
}

// The previous item must be the terrain item drawn directly before this one, or null. Matrix, ramp
// and lights are left as they are when it had the same, so a caller that has changed those
// registers in between has to pass null.
void TerrainDrawItem::Draw(uint32_t pass, const DrawItem* previous) {
    // Shading class 1 leaves no trace in the depth pass.
    if (pass == kDepthPass && MW_ShadingClass(modeWord) == 1) return;
    PCStateCache* cache = Cache();
    if (!cache || !indices || !total) return;
    // The unit may have no buffers, in which case its items draw nothing.
    const auto found = s_terrain.buffers.find(unit);
    if (found == s_terrain.buffers.end()) return;
    const bool isLong = material->flags & kTerrainMatLong;
    TerrainVertexBuffer* buffer = isLong ? found->second.longVertices : found->second.shortVertices;
    if (!buffer) return;
    const TerrainDrawItem* last = static_cast<const TerrainDrawItem*>(previous);
    cache->SetIndices(indices);
    cache->SetVertexStream(buffer, isLong ? s_terrain.longFormat : s_terrain.shortFormat);
    if (material->flags & kTerrainMatTransform) {
        SetConstants(cache, 40, group->textureTransform, 2);
        const Vector& eye = g_camera.position;
        // The eye relative to the group, to match vertex positions that are also relative to it.
        const float camera[1][4] = {
            {eye.x - group->position[0], eye.y - group->position[1], eye.z - group->position[2], 0.5f}};
        SetConstants(cache, 44, camera, 1);
    }
    // The depth pass has programs of its own, chosen by the material's flags without the lights.
    PCVertexShader* program =
        pass == kDepthPass && s_terrain.shaders ? s_terrain.shaders->GetVariant(GFX_TerrainDepthShaderVariant(material->flags))
                                                : shader;
    cache->SetVertexShader(program);
    GFX_SetValueConstant(material->value);
    if (!last || last->group != group) UploadGroupMatrix(cache, group);
    // A ramp other than -1 was checked against the unit's ramps as it loaded.
    const int32_t ramp = material->rampIndex;
    // Registers 29 to 36, one for each of the ramp's 8 values.
    if (ramp >= 0 && (!last || last->material->rampIndex != ramp)) {
        float constants[8][4];
        GFX_ColourRampConstants(unit->terrainVertices->ramps.Get()[ramp].values, constants);
        SetConstants(cache, 29, constants, 8);
    }
    if (mesh->lightMask && (!last || last->mesh->lightMask != mesh->lightMask)) {
        float constants[12][4];
        const int32_t n = GFX_TerrainLightConstants(mesh->lightMask, group->position, constants);
        // Two registers for each light from 16 on, so six lights reach up to 27, just below the
        // ramp.
        if (n) SetConstants(cache, 16, constants, uint32_t(2 * n));
    }
    // The alpha pass keeps the mode word except for its blend field, which becomes 9. In the depth
    // pass no mode word is applied, so the state set up by the caller stays.
    if (pass == kAlphaPass)
        GFX_ApplyModeWord((modeWord & ~uint32_t(MW_BLEND_MASK)) | (9u << MW_BLEND_SHIFT));
    else if (pass != kDepthPass)
        GFX_ApplyModeWord(modeWord);
    // The whole buffer is given as the vertex range, because merged meshes may use any part of it.
    // Three indices make one triangle.
    cache->GetDevice()->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, buffer->GetVertexCount(),
                                             indices->GetFirstIndex(), total / 3);
    ++s_terrain.stats.draws;
}

// --- Groups ---------------------------------------------------------------------------

void GFX_DrawUnitGroup(UnitGeometry* unit, GeometryGroup* group) {
    if (!group) return;
    TRACE_NoteCallf("GFX_DrawUnitGroup %p %d", static_cast<void*>(unit), group->id);
    if (TerrainGroup* terrain = group->terrain) GFX_DrawTerrainGroup(unit, terrain);
}

void GFX_DrawTerrainGroup(UnitGeometry* unit, TerrainGroup* group) {
    if (RENDER_IsDeviceLost() || GFX_IsShaderPath() || !GFX_HasBuffers() || !unit || !group) return;
    if ((group->flags & kTerrainReflection) && !GFX_GetCurrentSettings().enableReflection) return;
    ++s_terrain.stats.groups;
    // Comes before the items are built, since NewItem copies the mode word out of the material and
    // would otherwise miss a change.
    GFX_AnimateTextures(group->scroll, group->frames);
    if (TerrainMaterialTable* table = group->materials)
        for (int32_t i = 0; i < table->count; ++i) table->Entries()[i].visibleCount = 0;

    const Camera& camera = g_camera;
    Walk w{};
    w.unit = unit;
    w.group = group;
    const bool saved = group->flags & kTerrainSavedFrustum;
    w.frustum[0] = saved ? camera.savedFrustum[0] : camera.frustumA;
    w.frustum[1] = saved ? camera.savedFrustum[1] : camera.frustumB;
    const Vector position(group->position[0], group->position[1], group->position[2]);
    // Moving the planes once into the group's space spares moving the centre of each node.
    for (Matrix& f : w.frustum) f.TranslateLocal(position);
    w.farDistance = camera.farDistance;
    // Stays in the group after this call: the sort keys, the matrix upload in Draw and the shadow
    // receivers read it. Despite its name it takes points in the group's space, because of the
    // shift in the next line.
    group->worldToView = camera.worldToScreen;
    group->worldToView.TranslateLocal(position);

    // A group without a tree draws nothing (loading refuses one).
    if (const TerrainNode* root = group->root)
        GFX_CullTerrainNode(w, root, ActiveLightMask(), CasterMask(group->flags));
    GFX_BuildTerrainItems(unit, group);
}

// The table points at items on the transient heap, so it has to be emptied before their memory is
// used again. Otherwise a search would compare with, and add to, items that no longer exist.
void GFX_ClearTerrainItemTable() {
    memset(s_terrain.table, 0, sizeof s_terrain.table);
    s_terrain.used = 0;
    s_terrain.serial = 0;
}

void GFX_TransformPointRow(Vector* out, const Vector& point, const Matrix& matrix) {
    matrix.MulPoint(out, point);
}

// --- Shaders and buffers ----------------------------------------------------------------

void GFX_CreateTerrainShaders() {
    // Does nothing while the shaders exist. After GFX_ReleaseTerrainShaders it builds everything
    // anew.
    if (s_terrain.shaders || GFX_IsShaderPath()) return;
    s_terrain.cache = new ShaderCache();
    s_terrain.shaders = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(1), false, true);
    s_terrain.shortFormat = VertexDeclaration::Get(kShortFormat);
    s_terrain.longFormat = VertexDeclaration::Get(kLongFormat);
    GFX_SetShadowReceiverDrawers(DrawTerrainReceiver, GFX_DrawInstanceShadowReceiver);
    // Units that were loaded before the shaders existed got no buffers, as
    // GFX_CreateUnitVertexBuffers refuses without shaders. They get them now, and this must follow
    // the two formats, which MakeBuffer needs.
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED && slot.data) GFX_CreateUnitVertexBuffers(slot.data);
}

void GFX_ReleaseTerrainShaders() {
    for (auto& [unit, buffers] : s_terrain.buffers) {
        delete buffers.shortVertices;
        delete buffers.longVertices;
    }
    s_terrain.buffers.clear();
    delete s_terrain.shaders;
    delete s_terrain.cache;
    s_terrain.shaders = nullptr;
    s_terrain.cache = nullptr;
    // The formats are only forgotten, as they came from VertexDeclaration::Get and were not
    // created here.
    s_terrain.shortFormat = nullptr;
    s_terrain.longFormat = nullptr;
    // Takes the drawers back, since the state they belong to is gone.
    GFX_SetShadowReceiverDrawers(nullptr, nullptr);
}

bool GFX_HasTerrainShaders() {
    return s_terrain.shaders != nullptr;
}

void GFX_CreateUnitVertexBuffers(StreamUnitData* unit) {
    UnitGeometry* geometry = unit ? unit->geometry.Get() : nullptr;
    const UnitTerrainVertices* v = geometry ? geometry->terrainVertices.Get() : nullptr;
    if (!v || !s_terrain.shaders) return;
    // Creates the entry if there is none, even when a buffer then cannot be made. Calling again
    // for the same unit fills in what is missing and leaves existing buffers alone.
    UnitBuffers& b = s_terrain.buffers[geometry];
    if (!b.shortVertices && v->shortCount > 0)
        b.shortVertices = MakeBuffer(v->shortVertices.Get(), uint32_t(v->shortCount), sizeof(TerrainShortVertex),
                                     s_terrain.shortFormat);
    if (!b.longVertices && v->longCount > 0)
        b.longVertices = MakeBuffer(v->longVertices.Get(), uint32_t(v->longCount), sizeof(TerrainLongVertex),
                                    s_terrain.longFormat);
}

// Has to run while the unit's geometry pointer can still be read. A null unit or missing geometry
// looks up the null key, which is never stored, and so does nothing.
void GFX_ReleaseUnitVertexBuffers(StreamUnitData* unit) {
    UnitGeometry* geometry = unit ? unit->geometry.Get() : nullptr;
    const auto found = s_terrain.buffers.find(geometry);
    if (found == s_terrain.buffers.end()) return;
    delete found->second.shortVertices;
    delete found->second.longVertices;
    s_terrain.buffers.erase(found);
}

// Tells whether the unit has an entry; the buffers in it may still be null.
bool GFX_HasUnitVertexBuffers(const UnitGeometry* unit) {
    return s_terrain.buffers.count(unit) != 0;
}

// --- Pieces -----------------------------------------------------------------------------

uint32_t GFX_TerrainShaderVariant(uint32_t lightCount, uint8_t flags) {
    // Read as signed, 64 and above means bit 6 without bit 7, and below -64 means bit 7 without
    // bit 6. With both bits or neither nothing is added.
    const int8_t signedFlags = int8_t(flags);
    // More than 6 lights use the program for 6. Three lights with flags 0x45 give 12 + 1 + 32 +
    // 128 = 173.
    uint32_t v = std::min(lightCount, 6u) * 4;
    if (signedFlags >= 64) v += 1;
    if (signedFlags < -64) v += 2;
    if (flags & 0x01) v += 32;
    if (flags & 0x02) v += 64;
    if (flags & 0x04) v += 128;
    if (flags & 0x08) v += 256;
    if (flags & 0x10) v += 512;
    return v;
}

uint32_t GFX_TerrainDepthShaderVariant(uint8_t flags) {
    // A remainder of 3 when divided by 4 marks the depth programs: the colour variants have 0, 1
    // or 2 there. A long material with the bits 0x02, 0x04 and 0x08 gives 67 + 128 + 256 = 451.
    const uint32_t base = (flags & 0x02) ? 67 : 3;
    if (!(flags & kTerrainMatLong)) return base;
    // Bit 3 alone of flags >> 3 counts, so that the number stays inside the
    // record's 1024 slots and names the same wave features as the colour
    // variants.
    return base + ((flags & 0x04) ? 0x80 : 0) + ((flags >> 3) & 1) * 256 + ((flags & 0x10) ? 0x200 : 0);
}

bool GFX_DynamicLightIsLit(int32_t i) {
    const DynamicLight& light = g_dynamicLights[i];
    // A light whose colour is black counts as unlit, even with an owner.
    return light.owner && (light.colour[0] != 0.0f || light.colour[1] != 0.0f || light.colour[2] != 0.0f);
}

Vector GFX_DynamicLightColour1024(int32_t i) {
    const float* c = g_dynamicLights[i].colour;
    // Stretches colours from 0 to 255 to the range 0 to 1024.
    constexpr float k = 1024.0f / 255.0f;
    return Vector(c[0] * k, c[1] * k, c[2] * k, 0.0f);
}

uint32_t GFX_NodeLightMask(const TerrainNode* node, uint32_t mask, const float groupPosition[3]) {
    if (!mask) return 0;
    uint32_t result = 0;
    for (int32_t i = 0; i < kDynamicLightCount; ++i) {
        if (!GFX_DynamicLightIsLit(i)) continue;
        const DynamicLight& light = g_dynamicLights[i];
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // The light's position is in the world and the node's centre in the group, so the
            // group's position is taken off.
            const float d = light.position[k] - groupPosition[k] - node->centre[k];
            d2 += d * d;
        }
        const float reach = light.radius + node->radius;
        // Squares are compared to avoid a root. A light of radius 10 and a node of radius 5 touch
        // below a distance of 15: 14 passes with 196 < 225, exactly 15 does not.
        if (reach * reach > d2) result |= 1u << i;
    }
    return result;
}

// Writes two rows for each light and returns the number of lights, not of rows. At most six fit
// into out; further ones are dropped in the order of their slots.
int32_t GFX_TerrainLightConstants(uint32_t mask, const float groupPosition[3], float out[12][4]) {
    int32_t n = 0;
    for (int32_t i = 0; i < kDynamicLightCount && n < 6; ++i) {
        if (!(mask & (1u << i)) || !GFX_DynamicLightIsLit(i)) continue;
        const DynamicLight& light = g_dynamicLights[i];
        const Vector colour = GFX_DynamicLightColour1024(i);
        // Needs a radius other than 0. A component of 255 with a radius of 8 becomes 1024 / (8 *
        // 256) = 0.5.
        const float k = 1.0f / (light.radius * 256.0f);
        float* a = out[2 * n];
        float* b = out[2 * n + 1];
        for (int c = 0; c < 3; ++c) a[c] = light.position[c] - groupPosition[c];
        a[3] = light.radius;
        b[0] = colour.x * k;
        b[1] = colour.y * k;
        b[2] = colour.z * k;
        b[3] = 0.0f;
        ++n;
    }
    return n;
}

void GFX_ColourRampConstants(const float values[8], float out[8][4]) {
    for (int i = 0; i < 8; ++i) {
        out[i][0] = values[i];
        // The step to the next value for each unit of a range of 255: from 0 to 51 it is 0.2. The
        // last value runs back to the first.
        out[i][1] = (values[(i + 1) & 7] - values[i]) / 255.0f;
        out[i][2] = 0.0f;
        out[i][3] = 1.0f;
    }
}

// A reference to the live counters, which go on changing as groups are drawn and start again at
// GFX_ResetTerrainDrawStats.
const TerrainDrawStats& GFX_GetTerrainDrawStats() {
    return s_terrain.stats;
}

void GFX_ResetTerrainDrawStats() {
    s_terrain.stats = TerrainDrawStats{};
}
