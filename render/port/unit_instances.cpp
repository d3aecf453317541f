/*
 * Draws the instanced objects of a unit. Each visible record is culled by its sphere, given a mesh
 * by distance and lit by up to six dynamic lights; its vertices are then transformed on the CPU
 * into a locked buffer and its index parts queued as batches. Lights are selected in the record's
 * own space and then divided by the model scale, so that they can be compared with raw vertex
 * positions. A separate entry draws a record's mesh once more as a shadow receiver. Cameras,
 * lights and the wave table are read here and not changed.
 */
#include "render/port/unit_instances.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix_simd.h"
#include "core/trace/call_record.h"
#include "render/pc/device_manager.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/projected_shadows.h"
#include "render/port/terrain_draw.h"
#include "world/instance/lights.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_format.h"

namespace {

constexpr float kWaveStep = 0.000976801f;
// Fixed-point scale of texture coordinates: 4096 stands for 1.0.
constexpr float kCoordinateScale = 4096.0f;
// Index parts of these mode-word bits receive no shadow.
constexpr uint32_t kNoShadowParts = 0x100FE000;

// The sphere is given in the record's space without the model scale, so it goes through the world
// matrix alone, and its radius is used as it stands.
Vector SphereCentre(const TerrainObject& record) {
    Vector centre;
    record.world.MulPoint(&centre, Vector(record.sphere[0], record.sphere[1], record.sphere[2]));
    return centre;
}

float Along(const Matrix& m, int column, const Vector& p) {
    // One component of the point times the matrix, with row 3 as the translation. The frustum
    // tests need single components, so the full product is not formed.
    return p.x * m.m[0][column] + p.y * m.m[1][column] + p.z * m.m[2][column] + m.m[3][column];
}

// The light's position in the record's own space (before the model scale).
Vector LightInRecord(const TerrainObject& record, const DynamicLight& light) {
    Matrix inverse;
    MATH_InvertMatrix(&inverse, record.world);
    Vector p;
    inverse.MulPoint(&p, Vector(light.position[0], light.position[1], light.position[2]));
    return p;
}

uint32_t Channel(uint32_t colour, int shift) {
    return colour >> shift & 0xFF;
}

// Texture coordinates of environment- and reflection-mapped vertices, from
// their normals (and positions) in view space.
void MapCoordinates(const UnitInstanceMesh& mesh, const Matrix& worldView, const Matrix& unscaled) {
    // Far-off or overflowing views give coordinates past 16 bits or no
    // number at all: held at the range's ends (no number at its low end).
    const auto coordinate = [](float c) {
        return int16_t(std::clamp(MATH_TruncateToInt32(std::clamp(c, -32768.0f, 32767.0f)), -32768, 32767));
    };
    // The values go through pointers stored in the mesh, so two records that share a mesh
    // overwrite each other's. They hold until the next call for that mesh, which is why this runs
    // anew for each record drawn.
    const auto write = [&](int16_t* target, float u, float v) {
        target[0] = coordinate(u);
        target[1] = coordinate(v);
    };
    for (int32_t i = 0; i < mesh.environmentCount; ++i) {
        const UnitEnvironmentRef& e = mesh.environment.Get()[i];
        Vector n;
        // Normals are fixed-point with 4096 as 1.0. They use the matrix without the model scale,
        // which would otherwise stretch them and push the coordinates out of range.
        unscaled.MulDirection(&n, Vector(e.normal[0] / 4096.0f, e.normal[1] / 4096.0f, e.normal[2] / 4096.0f));
        // A component from -1 to 1 becomes 0 to 4096; a normal facing straight along the view axis
        // gives 2048, the middle of the texture.
        write(e.coordinates.Get(), (n.x + 1.0f) * 0.5f * kCoordinateScale, (n.y + 1.0f) * 0.5f * kCoordinateScale);
    }
    for (int32_t i = 0; i < mesh.reflectionCount; ++i) {
        const UnitReflectionRef& r = mesh.reflection.Get()[i];
        Vector p, n;
        worldView.MulPoint(&p, Vector(r.position[0], r.position[1], r.position[2]));
        unscaled.MulDirection(&n, Vector(r.normal[0] / 4096.0f, r.normal[1] / 4096.0f, r.normal[2] / 4096.0f));
        const float d = 2.0f * (n.x * p.x + n.y * p.y + n.z * p.z);
        // Mirrors the view-space position at the normal. For p = (0, 0, 10) and n = (0, 0, -1), d
        // is -20 and q is (0, 0, -10), which maps to 2048 in both directions.
        Vector q(p.x - d * n.x, p.y - d * n.y, p.z - d * n.z);
        const float length = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z);
        // A vector of length 0 is left as it is and maps to the middle, instead of dividing by 0.
        if (length > 0.0f) q = Vector(q.x / length, q.y / length, q.z / length);
        write(r.coordinates.Get(), (q.x * 0.5f + 0.5f) * kCoordinateScale, (q.y * 0.5f + 0.5f) * kCoordinateScale);
    }
}

void DrawRecord(const TerrainObject& record, const UnitInstanceModel& model, const Camera& view) {
    // 1: culling by the sphere against the frustum pair.
    const Vector centre = SphereCentre(record);
    const float r = record.sphere[3];
    const float depth = Along(view.frustumA, 0, centre);
    // The record is dropped when its sphere lies wholly outside one plane. With a radius of 5 and
    // a far distance of 100, depths of -5 and 105 are out, while -4.9 and 104.9 still draw.
    if (depth <= -r || depth >= r + view.farDistance || Along(view.frustumA, 1, centre) <= -r ||
        Along(view.frustumA, 2, centre) <= -r)
        return;
    if (Along(view.frustumB, 0, centre) <= -r || Along(view.frustumB, 1, centre) <= -r) return;

    // 2 to 4: detail, shadows, lights.
    const UnitInstanceMesh* mesh = model.meshes[GFX_InstanceDetailLevel(&model, depth - r)];
    if (!mesh || mesh->vertexCount <= 0) return;
    // Placed after the culling, so a record outside the view adds no shadow receiver.
    if (const uint32_t casters = GFX_SelectShadowReceivers(&record)) GFX_AddObjectShadowReceiver(&record, mesh, casters);
    InstanceLight lights[6];
    const int32_t lightCount = GFX_PrepareInstanceLights(&record, GFX_SelectPointLights(&record), lights);

    // 5 to 7: matrices and mapped coordinates.
    Matrix scaled = record.world;
    // The scale acts on the vertices before the world matrix does. The scaled product serves
    // positions, the unscaled one normals.
    scaled.ScaleRows(Vector(model.scale, model.scale, model.scale));
    Matrix worldView, unscaled;
    MATH_MatrixMultiply4(&worldView, view.worldToScreen, scaled);
    MATH_MatrixMultiply4(&unscaled, view.worldToScreen, record.world);
    MapCoordinates(*mesh, worldView, unscaled);

    // 8: the vertices.
    uint32_t base = 0;
    PortVertex1* out = GFX_LockVertices1(uint32_t(mesh->vertexCount), &base);
    // Without room in the buffer the record is skipped before any batch refers to its vertices.
    if (!out) return;
    const UnitInstanceVertex* vertices = mesh->vertices;
    const uint32_t* colours = mesh->colours;
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        const UnitInstanceVertex& v = vertices[i];
        // Waving and lighting both work in model space, where GFX_PrepareInstanceLights has put
        // the lights; only then is the point taken to view space.
        const Vector p = GFX_WaveVertex(v.x, v.y, v.z, v.wave);
        Vector q;
        worldView.MulPoint(&q, p);
        out[i] = PortVertex1{q.x, q.y, q.z, GFX_LightInstanceVertex(colours[i], p, lights, lightCount),
                             float(v.u) / kCoordinateScale, float(v.v) / kCoordinateScale};
    }

    // 9: the index parts.
    for (const UnitIndexPart* part = mesh->parts; part; part = part->next) {
        if (part->indexCount <= 0) continue;
        uint32_t word = GFX_DebugModeWord(part->modeWord);
        // The record can switch culling off for all its parts, whatever their own mode words say.
        if (record.drawFlags & kUnitInstanceNoCull) word &= ~uint32_t(MW_CULL);
        uint16_t* indices = nullptr;
        PortBatch* batch = GFX_AddIndices(word, uint32_t(part->indexCount), &indices, part->value, false);
        if (!batch) return;
        // Part indices count from the mesh's first vertex, while the locked range begins at base
        // in the shared buffer.
        GFX_CopyIndices(part->indices, indices, uint32_t(part->indexCount), uint16_t(base));
        float key = 0.0f;
        if (GFX_IsDecalMode(word)) {
            Vector c;
            worldView.MulPoint(&c, Vector(part->centre[0], part->centre[1], part->centre[2]));
            // Decal parts get a depth key from their transformed centre, shifted by the part's
            // offset; the other parts keep 0.
            key = c.z + part->depthOffset;
        }
        GFX_EndIndices(batch, indices + part->indexCount, key, 0.0f);
    }
}

}  // namespace

void GFX_DrawUnitRecords(UnitGeometry* unit, const Camera* view) {
    if (RENDER_IsAlternativePath()) return;
    TRACE_NoteCallf("GFX_DrawUnitRecords %p", static_cast<void*>(unit));
    GFX_DrawUnitInstances(unit, view);
}

void GFX_DrawUnitInstances(UnitGeometry* unit, const Camera* view) {
    // Tested once for the whole unit, before any record is read.
    if (RENDER_IsDeviceLost() || GFX_IsShaderPath() || !GFX_HasBuffers() || !unit || !view) return;
    for (int32_t i = 0; unit->objects && i < unit->objectCount; ++i) {
        const TerrainObject& record = unit->objects[i];
        const UnitInstanceModel* model = record.model;
        if (!model || (record.drawFlags & kUnitInstanceHidden)) continue;
        // Key tracks and attachments move the matrix every frame; one that
        // is no longer finite would escape the culling and every conversion.
        if (!record.world.IsFinite()) continue;
        DrawRecord(record, *model, *view);
    }
}

void GFX_DrawInstanceShadowReceiver(const void* object, const void* meshData, const ShadowProjector& projector,
                                    uint32_t grey) {
    // The untyped pointers are cast without a check: object must be a TerrainObject and meshData
    // one of its model's meshes.
    const TerrainObject* record = static_cast<const TerrainObject*>(object);
    const UnitInstanceMesh* mesh = static_cast<const UnitInstanceMesh*>(meshData);
    const UnitInstanceModel* model = record ? record->model.Get() : nullptr;
    if (!model || !mesh || mesh->vertexCount <= 0) return;
    ShadowReceiverMesh receiver{};
    receiver.world = record->world;
    receiver.world.ScaleRows(Vector(model->scale, model->scale, model->scale));
    // Uses the global camera, since no view is passed in.
    MATH_MatrixMultiply(&receiver.camera, g_camera.worldToScreen, receiver.world);
    // The receiver needs float triples, so the 16-bit positions are widened here. They are taken
    // without the wave offset. The vector has to outlive the loop below, because receiver only
    // points into it.
    std::vector<float> positions(3 * size_t(mesh->vertexCount));
    const UnitInstanceVertex* vertices = mesh->vertices;
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        positions[3 * size_t(i)] = vertices[i].x;
        positions[3 * size_t(i) + 1] = vertices[i].y;
        positions[3 * size_t(i) + 2] = vertices[i].z;
    }
    receiver.positions = reinterpret_cast<const float(*)[3]>(positions.data());
    receiver.vertexCount = uint32_t(mesh->vertexCount);
    for (const UnitIndexPart* part = mesh->parts; part; part = part->next) {
        // The mesh data is shared by all parts; just the index range changes from one part to the
        // next.
        if (part->indexCount <= 0 || (part->modeWord & kNoShadowParts)) continue;
        receiver.indices = part->indices;
        receiver.indexCount = uint32_t(part->indexCount);
        GFX_DrawShadowReceiverMesh(projector, receiver, grey);
    }
}

uint32_t GFX_SelectShadowReceivers(const TerrainObject* record) {
    const int32_t n = g_shadowProjectorList ? int32_t(std::min(g_shadowProjectorList->count, kShadowProjectorLimit)) : 0;
    const Vector c = SphereCentre(*record);
    const float centre[3] = {c.x, c.y, c.z};
    // One bit per projector: three projectors give the mask 7, and none, or no list at all, gives
    // 0.
    return GFX_ShadowSphereMask(centre, record->sphere[3], (1u << n) - 1);
}

uint32_t GFX_SelectPointLights(const TerrainObject* record) {
    uint32_t mask = 0;
    int32_t selected = 0;
    // The first six matching lights in table order are taken, not the nearest six, so the order of
    // the table decides when more are in reach.
    for (int32_t i = 0; i < kDynamicLightCount && selected < 6; ++i) {
        if (!GFX_DynamicLightIsLit(i)) continue;
        const DynamicLight& light = g_dynamicLights[i];
        const Vector p = LightInRecord(*record, light);
        const float d = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
        // Distance is measured from the record's origin. With a light radius of 30 and a sphere
        // radius of 10, a light at 39.9 is selected and one at 40 is not.
        if (d < light.radius + record->sphere[3]) {
            mask |= 1u << i;
            ++selected;
        }
    }
    return mask;
}

int32_t GFX_PrepareInstanceLights(const TerrainObject* record, uint32_t mask, InstanceLight out[6]) {
    const UnitInstanceModel* model = record->model;
    // The scale and the light's radius are both divisors below, so neither may be 0.
    const float scale = model ? model->scale : 1.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < kDynamicLightCount && n < 6; ++i) {
        if (!(mask & (1u << i))) continue;
        const DynamicLight& light = g_dynamicLights[i];
        const Vector p = LightInRecord(*record, light);
        const Vector colour = GFX_DynamicLightColour1024(i);
        // Makes the light fade linearly from full at its centre to nothing at its radius. With
        // scale 2, radius 100 and a channel of 1024, the stored colour is 5.1 and the stored
        // radius 50. A vertex 25 model units away has a reach of 25 and gains 127.5, half of 255.
        const float k = 255.0f / 1024.0f * scale / light.radius;
        out[n] = InstanceLight{{p.x / scale, p.y / scale, p.z / scale},
                               light.radius / scale,
                               {colour.x * k, colour.y * k, colour.z * k},
                               0.0f};
        ++n;
    }
    return n;
}

int32_t GFX_InstanceDetailLevel(const UnitInstanceModel* model, float nearDepth) {
    // Detail is compared by inverse distance, which shrinks as the object moves away. A depth of 0
    // or less, with the viewer inside the sphere, counts as 1 and avoids the division.
    const float m = nearDepth <= 0.0f ? 1.0f : 1.0f / nearDepth;
    // With thresholds 0.02 and 0.01, a depth of 40 gives 0.025 and level 0, 80 gives 0.0125 and
    // level 1, and 200 gives 0.005 and level 2. A missing mesh falls back to a finer level; level
    // 0 is returned unchecked, so the caller tests it.
    if (m < model->thresholds[1] && model->meshes[2]) return 2;
    if (m < model->thresholds[0] && model->meshes[1]) return 1;
    return 0;
}

Vector GFX_WaveVertex(int16_t x, int16_t y, int16_t z, uint16_t wave) {
    // The low three bits choose one of eight table entries; the other 13 are a signed amplitude. A
    // wave of 19 means entry 3 and two steps, 0xFFF9 means entry 1 and minus one step. Values 0 to
    // 7 leave the vertex in place.
    const Vector& w = g_waveTable.entries[wave & 7];
    const float amplitude = float(int16_t(wave) >> 3) * kWaveStep;
    return Vector(float(x) + w.x * amplitude, float(y) + w.y * amplitude, float(z) + w.z * amplitude);
}

uint32_t GFX_LightInstanceVertex(uint32_t baked, const Vector& p, const InstanceLight* lights, int32_t count) {
    // Unlit vertices keep their baked colour exactly, without the trip through floats.
    if (count == 0) return baked;
    float sum[3] = {float(Channel(baked, 16)), float(Channel(baked, 8)), float(Channel(baked, 0))};
    for (int32_t k = 0; k < count; ++k) {
        const InstanceLight& l = lights[k];
        const float dx = l.position[0] - p.x, dy = l.position[1] - p.y, dz = l.position[2] - p.z;
        const float reach = l.radius - sqrtf(dx * dx + dy * dy + dz * dz);
        // Past the light's radius the reach is negative; clamping at 0 keeps a distant light from
        // darkening the vertex.
        for (int c = 0; c < 3; ++c) sum[c] += std::max(0.0f, reach * l.colour[c]);
    }
    uint32_t colour = baked & 0xFF000000u;
    // Sums are capped before packing so that no channel spills into its neighbour: 200 baked plus
    // 127.5 is stored as 255. The shifts are 16, 8 and 0, and the top byte stays as baked.
    for (int c = 0; c < 3; ++c) colour |= uint32_t(std::min(sum[c], 255.0f)) << (16 - 8 * c);
    return colour;
}

void GFX_CopyIndices(const uint16_t* source, uint16_t* destination, uint32_t count, uint16_t base) {
    // With a base of 100, the indices 0, 1, 2 become 100, 101, 102. The sum is kept to 16 bits, so
    // base plus the highest index must stay below 65536.
    for (uint32_t i = 0; i < count; ++i) destination[i] = uint16_t(source[i] + base);
}
