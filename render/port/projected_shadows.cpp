/*
 * Draws the projected shadows of units onto terrain and objects. Receivers are gathered first,
 * each with a mask whose bit i stands for projector i. GFX_DrawUnitShadows then opens one shadow
 * batch per projector that has a receiver, fills its caster list with the unit's models in flat
 * colour, and calls the registered drawers for the matching receivers. GFX_DrawShadowReceiverMesh
 * clips receiver triangles and adds them to that same batch, which it finds through s_batch, so it
 * works only while a projector is being drawn.
 */
#include "render/port/projected_shadows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/shadow_projector.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/unit_instances.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// The pointers are kept as given and handed to the terrain drawer later, so what they point to
// must live until the shadows are drawn.
struct TerrainReceiver {
    const void* leafChain;
    uint32_t casterMask;
    const void* group;
    const void* unit;
};
struct ObjectReceiver {
    const void* object;
    const void* meshData;
    uint32_t casterMask;
};

// Entries at or past a count are stale. maskUnion is the OR of the stored masks and lets a
// projector without receivers be skipped without a search.
struct Receivers {
    TerrainReceiver terrain[kShadowReceiverLimit];
    uint32_t terrainCount;
    ObjectReceiver objects[kShadowReceiverLimit];
    uint32_t objectCount;
    uint32_t maskUnion;
};
Receivers s_receivers;
TerrainShadowDrawer s_terrainDrawer;
ObjectShadowDrawer s_objectDrawer;
// The shadow batch of the projector being drawn.
PortShadowBatch* s_batch;

constexpr uint32_t kCasterModeWord = 0x100000;  // slot 0, opaque, fog off
constexpr uint32_t kReceiverModeWord = 0x64FC;  // the shadow texture's slot, blend mode 3
// At this limit a mesh has 5461 triangles, which reserve 21844 vertices and 32766 indices, so its
// own vertex numbers stay well inside 16 bits.
constexpr uint32_t kReceiverIndexLimit = 16384;
constexpr uint32_t kHiddenInstance = 0x800;
constexpr uint32_t kNoShadowFlags2 = 0x10000;

// Takes the point with w = 1 and keeps the resulting w, which the shadow coordinates need.
Vector Apply(const Matrix& m, const float* p) {
    Vector out;
    MATH_TransformVector4(&out, m, Vector(p[0], p[1], p[2], 1.0f));
    return out;
}

void DrawCasters(PortShadowBatch* batch, const ShadowProjector& projector) {
    Instance* owner = projector.instance;
    // Visits the owner, then its direct children through their sibling links; children of children
    // are not visited. A skipped owner does not stop the walk, because continue still runs the
    // step to its first child.
    for (Instance* part = owner; part; part = part == owner ? owner->firstChild : part->nextSibling) {
        if (!part->object || (part->flags & kHiddenInstance) || (part->flags2 & kNoShadowFlags2) || !part->matrices)
            continue;
        const ObjectModel* model = OBJECT_GetModel(part->object, part->model);
        uint32_t colour;
        if (!model || !GFX_ShadowCasterColour(part->fade, projector.coneValue, &colour)) continue;
        GFX_DrawShadowCaster(batch->casters, model, part->scale, colour, projector.secondProjection, part->matrices, 0);
    }
}

}  // namespace

// Must run before a new set of receivers is gathered, or old pointers would be drawn again and old
// mask bits would remain.
void GFX_ResetShadowReceivers() {
    s_receivers.terrainCount = s_receivers.objectCount = 0;
    s_receivers.maskUnion = 0;
}

// Returns false when the table is full. The mask then stays out of the union, so the union covers
// stored receivers only.
bool GFX_AddTerrainShadowReceiver(const void* leafChain, uint32_t casterMask, const void* group, const void* unit) {
    if (s_receivers.terrainCount >= kShadowReceiverLimit) return false;
    s_receivers.terrain[s_receivers.terrainCount++] = TerrainReceiver{leafChain, casterMask, group, unit};
    s_receivers.maskUnion |= casterMask;
    return true;
}

bool GFX_AddObjectShadowReceiver(const void* object, const void* meshData, uint32_t casterMask) {
    if (s_receivers.objectCount >= kShadowReceiverLimit) return false;
    s_receivers.objects[s_receivers.objectCount++] = ObjectReceiver{object, meshData, casterMask};
    s_receivers.maskUnion |= casterMask;
    return true;
}

uint32_t GFX_GetShadowReceiverMask() {
    return s_receivers.maskUnion;
}
uint32_t GFX_GetTerrainShadowReceiverCount() {
    return s_receivers.terrainCount;
}
uint32_t GFX_GetObjectShadowReceiverCount() {
    return s_receivers.objectCount;
}

// Returns the projectors, out of those in mask, whose volume the sphere reaches; 0 without a
// projector list.
uint32_t GFX_ShadowSphereMask(const float c[3], float r, uint32_t mask) {
    const ShadowProjectorList* list = g_shadowProjectorList;
    if (!list) return 0;
    uint32_t result = 0;
    for (uint32_t i = 0; i < kShadowProjectorLimit; ++i) {
        if (!(mask >> i & 1)) continue;
        const ShadowProjector& p = list->projectors[i];
        float v[4];
        // The planes are stored by column: v[k] takes its x, y, z and constant terms from rows 0
        // to 3. v[0] is the distance along the projection and v[1] to v[3] are side distances.
        for (int k = 0; k < 4; ++k) v[k] = c[0] * p.planes[0][k] + c[1] * p.planes[1][k] + c[2] * p.planes[2][k] + p.planes[3][k];
        const float* f = p.fourthPlane;
        const float fourth = c[0] * f[0] + c[1] * f[1] + c[2] * f[2] + f[3];
        // The radius widens each bound. With nearDistance 2, range 50 and r 3, v[0] may run from
        // -1 to 53.
        if (v[0] >= p.nearDistance - r && v[0] <= p.range + r && v[1] > -r && v[2] > -r && v[3] > -r && fourth > -r)
            result |= 1u << i;
    }
    return result;
}

// A null drawer leaves its kind of receiver undrawn.
void GFX_SetShadowReceiverDrawers(TerrainShadowDrawer terrain, ObjectShadowDrawer objects) {
    s_terrainDrawer = terrain;
    s_objectDrawer = objects;
}

// Turns fade and cone value into an opaque-format grey. Fade 0.5 with cone value 3 gives 0.5 * 2 =
// 1, then 127.5, cut to 127, so the colour is 0x807F7F7F. On false, colour is not written.
bool GFX_ShadowCasterColour(float fade, float coneValue, uint32_t* colour) {
    const float b = (1.0f - fade) * std::min(coneValue, 2.0f);
    // The negated comparison also refuses a value that is not a number, before it reaches the
    // integer conversion.
    if (!(b >= 0.001f)) return false;
    const uint32_t c = uint32_t(MATH_TruncateToInt32(std::min(b * 127.5f, 255.0f)));
    *colour = 0x80000000u | c * 0x010101u;
    return true;
}

// Transforms the model's vertices once into one locked run, then adds one batch per material group
// over it. The matrices must cover each segment the vertices name.
void GFX_DrawShadowCaster(TransientList* casters, const ObjectModel* model, const Vector& scale, uint32_t colour,
                          const Matrix& casterMatrix, const Matrix* segmentMatrices, uint64_t hiddenMask) {
    if (RENDER_IsDeviceLost() || !casters || !model || model->vertexCount <= 0 || !model->vertices) return;
    uint32_t first;
    PortVertex1* out = GFX_LockVertices1(uint32_t(model->vertexCount), &first);
    if (!out) return;
    // Each vertex through its own segment's matrix, then the caster's
    // (segments and indices were checked as the model loaded).
    const ModelVertex* vertices = model->vertices;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        const ModelVertex& v = vertices[i];
        Matrix m;
        MATH_MatrixMultiply(&m, casterMatrix, segmentMatrices[v.segment]);
        // Scale applies in the model's own space, before the segment matrix moves the point.
        const float p[3] = {float(v.x) * scale.x, float(v.y) * scale.y, float(v.z) * scale.z};
        const Vector q = Apply(m, p);
        out[i] = PortVertex1{q.x, q.y, q.z, colour, 0.0f, 0.0f};
    }
    // The first group without indices ends the walk, not just its own turn.
    for (const ModelMaterialGroup* group = model->groups; group && group->indexCount > 0; group = group->next) {
        // The mask has 64 bits, so the range test keeps the shift defined; a group with a segment
        // outside 0 to 63 is drawn whatever the mask says.
        if (group->segment >= 0 && group->segment < 64 && (hiddenMask >> group->segment & 1)) continue;
        uint16_t* indices;
        PortBatch* batch = GFX_AddShadowIndices(casters, kCasterModeWord, uint32_t(group->indexCount), &indices, 0.0f);
        if (!batch) return;
        GFX_CopyIndices(group->Indices(), indices, uint32_t(group->indexCount), uint16_t(first));
        GFX_EndIndices(batch, indices + group->indexCount, 0.0f, 0.0f);
    }
}

// Compares x and y with 0 and w instead of dividing: x 6 at w 4 would be 1.5 across the texture,
// so it is out on the right. A bit shared by all corners means the whole shape lies beyond that
// side.
uint32_t GFX_ShadowOutcode(const ShadowReceiverVertex& v) {
    uint32_t code = 0;
    if (v.x < 0.0f) code |= SHADOW_OUT_LEFT;
    if (v.x > v.w) code |= SHADOW_OUT_RIGHT;
    if (v.y < 0.0f) code |= SHADOW_OUT_TOP;
    if (v.y > v.w) code |= SHADOW_OUT_BOTTOM;
    if (v.d < 0.0f) code |= SHADOW_OUT_BEHIND;
    if (v.w > 128.0f) code |= SHADOW_OUT_FAR;
    return code;
}

// Clips against d = 0 only and writes 0, 3 or 4 vertices in fan order. Out must have room for
// four.
uint32_t GFX_ClipShadowTriangle(const ShadowReceiverVertex* const corners[3], const Vector& lightDirection,
                                uint32_t grey, PortVertex2 out[4]) {
    const ShadowReceiverVertex& a = *corners[0];
    const ShadowReceiverVertex& b = *corners[1];
    const ShadowReceiverVertex& c = *corners[2];
    const Vector e1(b.world[0] - a.world[0], b.world[1] - a.world[1], b.world[2] - a.world[2]);
    const Vector e2(c.world[0] - a.world[0], c.world[1] - a.world[1], c.world[2] - a.world[2]);
    Vector n;
    MATH_CrossProduct(&n, e1, e2);
    const float length = n.Length();
    // Drops triangles with almost no area, whose normal has no usable direction, before the
    // division by length.
    if (!(length > 1e-6f)) return 0;
    // Keeps triangles that face against the light. Only the sign matters, so lightDirection need
    // not have unit length.
    if (!(MATH_DotProduct(n, lightDirection) / length < 0.0f)) return 0;
    uint32_t count = 0;
    // Writes the point a fraction t of the way from p to q. Alpha falls with distance: w 100 gives
    // 28, and w 0 or less gives the full 128.
    const auto emit = [&](const ShadowReceiverVertex& p, const ShadowReceiverVertex& q, float t) {
        const auto mix = [t](float x, float y) { return x + t * (y - x); };
        const float w = mix(p.w, q.w);
        // Gone at a w of 128 and beyond (and for a w that is not a number).
        const float fade = 128.0f - w;
        const uint32_t alpha = fade > 0.0f ? uint32_t(MATH_TruncateToInt32(std::min(fade, 128.0f))) : 0u;
        // x and y go out undivided with w as the last coordinate, so the division happens per
        // pixel when the texture is projected.
        out[count++] = PortVertex2{mix(p.camera[0], q.camera[0]),
                                   mix(p.camera[1], q.camera[1]),
                                   mix(p.camera[2], q.camera[2]),
                                   alpha << 24 | grey,
                                   mix(p.x, q.x),
                                   mix(p.y, q.y),
                                   0.0f,
                                   w};
    };
    // For d of 3, 1 and -1 this emits the first two corners, a cut at 1 / 2 = 0.5 on the second
    // edge and one at -1 / -4 = 0.25 on the third: four vertices.
    for (int k = 0; k < 3; ++k) {
        const ShadowReceiverVertex& p = *corners[k];
        const ShadowReceiverVertex& q = *corners[(k + 1) % 3];
        if (p.d >= 0.0f) emit(p, q, 0.0f);
        // The two d values lie on different sides of zero here, so the divisor cannot be zero.
        if ((p.d >= 0.0f) != (q.d >= 0.0f) && count < 4) emit(p, q, p.d / (p.d - q.d));
    }
    return count >= 3 ? count : 0;
}

// Returns false if the mesh is refused, lies wholly outside or gets no vertices. True does not
// promise a visible triangle, since clipping may drop them all.
bool GFX_DrawShadowReceiverMesh(const ShadowProjector& projector, const ShadowReceiverMesh& mesh, uint32_t grey) {
    if (!s_batch || !mesh.positions || !mesh.indices || mesh.indexCount > kReceiverIndexLimit || mesh.indexCount < 3)
        return false;
    Matrix caster;
    MATH_MatrixMultiply(&caster, projector.textureProjection, mesh.world);
    // Puts the near distance on the scale of w, where 128 matches the range: near 2 with range 64
    // gives 4.
    const float nearW = projector.nearDistance * 128.0f / projector.range;
    std::vector<ShadowReceiverVertex> work(mesh.vertexCount);
    // Starts with all bits set so that the AND keeps what the vertices share. A mesh without
    // vertices leaves it non-zero and is rejected below.
    uint32_t all = ~0u;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        ShadowReceiverVertex& v = work[i];
        const Vector cam = Apply(mesh.camera, mesh.positions[i]);
        const Vector world = Apply(mesh.world, mesh.positions[i]);
        const Vector t = Apply(caster, mesh.positions[i]);
        v = ShadowReceiverVertex{{cam.x, cam.y, cam.z}, {world.x, world.y, world.z}, t.x, t.y, t.w, t.w - nearW};
        all &= GFX_ShadowOutcode(v);
    }
    if (all) return false;
    // The first column of the planes, the same axis GFX_ShadowSphereMask measures its distance
    // along.
    const Vector light(projector.planes[0][0], projector.planes[1][0], projector.planes[2][0]);
    const uint32_t triangles = mesh.indexCount / 3;
    // Room for the worst case, four vertices per triangle; such a fan is two triangles, hence six
    // indices each below.
    const uint32_t room = triangles * 4;
    uint32_t first;
    PortVertex2* out = GFX_LockVertices2(room, &first);
    if (!out) return false;
    uint16_t* indices;
    PortBatch* batch = GFX_AddShadowIndices(s_batch->receivers, kReceiverModeWord, triangles * 6, &indices, 0.0f);
    uint32_t used = 0;
    uint16_t* write = indices;
    for (uint32_t t = 0; batch && t < triangles; ++t) {
        const uint16_t* tri = mesh.indices + 3 * t;
        const ShadowReceiverVertex* corners[3] = {&work[tri[0]], &work[tri[1]], &work[tri[2]]};
        const uint32_t n = GFX_ClipShadowTriangle(corners, light, grey, out + used);
        // Four vertices become the triangles 0, 1, 2 and 0, 2, 3. Writing k + 1 < n rather than k
        // < n - 1 keeps n = 0 from wrapping around.
        for (uint32_t k = 1; k + 1 < n; ++k) {
            *write++ = uint16_t(first + used);
            *write++ = uint16_t(first + used + k);
            *write++ = uint16_t(first + used + k + 1);
        }
        used += n;
    }
    if (batch) GFX_EndIndices(batch, write, 0.0f, 0.0f);
    // Runs even without a batch: used is then 0 and the whole reservation goes back.
    GFX_ReturnVertices2(room - used);
    return true;
}

void GFX_DrawUnitShadows(const ShadowProjectorList* list) {
    TRACE_NoteCall("GFX_DrawUnitShadows");
    if (!list || !GFX_GetCurrentSettings().enableShadows || GFX_IsShaderPath()) return;
    for (uint32_t i = 0; i < list->count && i < kShadowProjectorLimit; ++i) {
        const ShadowProjector& projector = list->projectors[i];
        // Tested before a batch is opened, so a projector without receivers or a caster adds
        // nothing to the list.
        if (!(s_receivers.maskUnion >> i & 1) || !projector.instance) continue;
        // One batch per projector, because they share a single shadow texture and its casters must
        // be followed by its own receivers.
        s_batch = GFX_AddShadowBatch();
        if (!s_batch) return;
        DrawCasters(s_batch, projector);
        // Intensity 1 gives 64, so grey is 0x404040. The mask holds the value to one byte, so the
        // three copies cannot run into each other or into alpha.
        const uint32_t grey = uint32_t(int32_t(projector.intensity * 64.0f) & 0xFF) * 0x010101u;
        for (uint32_t r = 0; r < s_receivers.terrainCount; ++r) {
            const TerrainReceiver& t = s_receivers.terrain[r];
            if ((t.casterMask >> i & 1) && s_terrainDrawer)
                s_terrainDrawer(t.leafChain, t.group, t.unit, projector, grey);
        }
        for (uint32_t r = 0; r < s_receivers.objectCount; ++r) {
            const ObjectReceiver& o = s_receivers.objects[r];
            if ((o.casterMask >> i & 1) && s_objectDrawer) s_objectDrawer(o.object, o.meshData, projector, grey);
        }
        // Cleared so that a receiver mesh sent outside this loop is refused instead of joining an
        // old batch.
        s_batch = nullptr;
    }
}
