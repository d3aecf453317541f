/*
 * Burns an instance's model by spreading an intensity byte per vertex across its triangles, and
 * keeps sparkle trails that follow an instance. FX_StartMeshBurn hangs the bytes on the instance
 * and seeds one; FX_UpdateMeshBurn then works through the triangles a batch at a time and emits
 * sparks and smoke where they change. A full pass with no change and no live particle ends the
 * burn and leaves the instance in the state its mode asks for. Both effects draw through
 * FX_DrawParticleSet, which also moves and fades the particles, so particles age by being drawn,
 * not by the updates.
 */
#include "fx/mesh_burn.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/projection.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "render/port/particles.h"
#include "render/port/port_2d.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// BurnRows finds the block through the size table while rows are stepped by kMeshBurnRowSize, so
// the two must agree.
static_assert(kMeshBurnRowSize == kEffectRowSizes[9]);

namespace {

constexpr int32_t kBurnSetCapacity = 256;
constexpr int32_t kSparkleSetCapacity = 1792;
constexpr uint32_t kSparkleColour = 0x80205AFC;
constexpr int16_t kSparkleDrift[3] = {0, 0, 2};
constexpr int32_t kSparkleSize = 14;
// A changed triangle emits only if at least one of its corners has an intensity above this.
constexpr int32_t kEmitHotLevel = 16;

// The block-9 rows, before or after the blocks are laid out.
const uint8_t* BurnRows(const ObjectEffectData* d) {
    // Adds up the sizes of blocks 0 to 8, which lie in order after the header, so only the row
    // counts need to be readable.
    uint32_t at = kEffectHeaderSize;
    for (int32_t b = 0; b < 9; ++b) at += uint32_t(d->rowCounts[b]) * kEffectRowSizes[b];
    return reinterpret_cast<const uint8_t*>(d) + at;
}

int32_t Intensity(uint8_t v) {
    // Drops the other bits a spread byte can carry, so that levels can be compared and subtracted.
    return v & kSpreadIntensity;
}

// Model units of a vertex in the world, by its segment's matrix.
bool VertexInWorld(Instance* instance, const ModelVertex& v, Vector* out) {
    Matrix m;
    if (!FX_ResolveSegmentMatrix(instance, v.segment, &m)) return false;
    MATH_TransformPoint(out, m, Vector(float(v.x), float(v.y), float(v.z), 1.0f));
    return true;
}

// The size of the byte buffer a setter may write: the model's vertices, no
// more than the instance holds when the buffer is the instance's.
int32_t WritableCount(const Instance* instance, const ObjectModel* model, const uint8_t* bytes) {
    // The model may have more vertices than the buffer was made for: 500 vertices against 300
    // bytes gives 300. No model gives 0, which stops the callers' loops.
    int32_t n = model ? model->vertexCount : 0;
    if (instance && bytes == instance->ownedBuffer) n = std::min(n, instance->vertexByteCount);
    return n;
}

// A delta of zero stores the value; any other delta ignores the value and lowers the present
// intensity, or raises it when negative. An intensity of 40 with delta 10 becomes 30, and with
// delta 50 stops at 0.
void SetVertex(uint8_t* bytes, int32_t index, int32_t value, int32_t delta) {
    const int32_t v = delta == 0 ? value : Intensity(bytes[index]) - delta;
    bytes[index] = uint8_t(std::clamp(v, 0, int32_t(kSpreadUntouched)));
}

int32_t FirstVertexOfSegment(const ObjectModel* model, int32_t segment, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (model->vertices[i].segment == segment) return i;
    return -1;
}

// One random bit picks smoke or spark. If the picked set does not exist the particle is dropped,
// not given to the other set. The raise lifts smoke only.
void AddToASet(MeshBurn* burn, const Vector& point, float raise) {
    const bool smoke = RAND_Next() & 0x10;
    ParticleSet* set = smoke ? burn->smokeSet : burn->sparkSet;
    if (!set) return;
    FX_AddParticle(set, Vector(point.x, point.y, point.z + (smoke ? raise : 0.0f)), smoke ? burn->smokeSize : burn->sparkSize);
}

// A negative count is a chance of -count/4096 for one particle.
int32_t ParticlesOf(int32_t count) {
    if (count >= 0) return count;
    // A count of -1024 gives a particle on about a quarter of the calls, and -4096 or lower on
    // each call.
    return (RAND_Next() & 4095) < -count ? 1 : 0;
}

// The pointer is cleared as well as freed because it doubles as the sign of a running burn:
// FX_StartMeshBurn refuses an instance that has one, and FX_UpdateMeshBurn ends a burn whose
// instance has none.
void FreeInstanceBytes(Instance* instance) {
    if (!instance) return;
    MEM_Free(instance->ownedBuffer);
    instance->ownedBuffer = nullptr;
    instance->vertexByteCount = 0;
}

// What a burn leaves when it has run its course.
void EndBurn(MeshBurn* burn) {
    Instance* i = burn->instance;
    bool anyPart = false;
    // A slot of -1 is empty. Part 1 clears bit 0 of the mask and part 32 clears bit 31; a number
    // outside that range clears nothing but still counts as a named part.
    for (int8_t part : burn->endParts) {
        if (part == -1) continue;
        anyPart = true;
        // Only the 32 bits of the mask name parts.
        if (part >= 1 && part <= 32) INSTANCE_SetSecondFilterMaskBit(i, part - 1, 0);
    }
    // The mode decides the instance's final look only when no part was named; otherwise the draw
    // state, fade and flags stay as they are.
    if (!anyPart) {
        int32_t mode = -1;
        switch (uint8_t(burn->mode)) {
            case 1:
            case 3:
            case 7:
            case 8:
                // These modes end with the instance hidden.
                i->drawState = 0;
                i->fade = i->maskFade = 1.0f;
                i->flags |= INSTANCE_FLAG_HIDDEN;
                i->flags &= ~INSTANCE_FLAG_FADING;
                break;
            case 2:
            case 6:
                std::memset(i->burnColour, 0, sizeof i->burnColour);
                mode = 4;
                break;
            case 22:
                mode = 4;
                break;
            case 16:
                mode = 2;
                break;
            case 18:
                mode = 6;
                break;
            case 20:
                mode = 5;
                break;
            default:
                break;
        }
        // A mode without a case above leaves -1 here, and the instance keeps its draw state.
        if (mode >= 0) {
            i->drawState = uint8_t(mode);
            i->fade = i->maskFade = 0.5f;
            i->flags &= ~(INSTANCE_FLAG_HIDDEN | INSTANCE_FLAG_FADING);
        }
    }
    i->burnType = 0;
    FX_EndPrimitive(burn);
}

// Gives texture 0 when there is no particle object to take the frame from.
int32_t DefaultTexture(int32_t frame) {
    const ObjectData* particle = FX_ParticleObject();
    return particle ? FX_GetModelTextureFrame(particle, 0, frame) : 0;
}

}  // namespace

// Frees only the particle sets; the vertex bytes hang on the instance and are released in OnEnd.
MeshBurn::~MeshBurn() {
    FX_FreeParticleSet(sparkSet);
    FX_FreeParticleSet(smokeSet);
}

void MeshBurn::OnEnd() {
    // Ended while its instance is still whole: the bytes go with the burn.
    FreeInstanceBytes(instance);
}

void MeshBurn::Draw(const Matrix* view) {
    if (sparkSet) FX_DrawParticleSet(sparkSet, view);
    if (smokeSet) FX_DrawParticleSet(smokeSet, view);
}

// Emptying the mark slot keeps FX_AddSparkleTrailPoint from reading a deleted trail and frees the
// slot for a new one.
SparkleTrail::~SparkleTrail() {
    FX_FreeParticleSet(set);
    delete[] points;
    for (EffectPrimitive*& slot : g_effectManager.markSlots)
        if (slot == this) slot = nullptr;
}

void SparkleTrail::Draw(const Matrix* view) {
    // As drawing is what ages the particles, those of a trail in another unit stand still until
    // that unit is current again.
    if (set && unitId == g_gameTracker.currentUnitId) FX_DrawParticleSet(set, view);
}

// Tests each writable vertex by squared distance to the segment's position. The starting limit is
// 65536 squared, so a vertex that far away or farther is not taken, and on a tie the lowest index
// wins. Returns the byte as stored, or -1 when no vertex was found.
int32_t FX_NearestVertexToSegment(Instance* instance, int32_t segment, uint8_t* intensities, int32_t value,
                                  const ObjectModel* model, int32_t delta) {
    Matrix target;
    if (!model || !FX_ResolveSegmentMatrix(instance, segment, &target)) return -1;
    const int32_t n = WritableCount(instance, model, intensities);
    int32_t best = -1;
    double bestDistance = 4294967296.0;
    for (int32_t i = 0; i < n; ++i) {
        Vector p;
        if (!VertexInWorld(instance, model->vertices[i], &p)) continue;
        const double dx = p.x - target.m[3][0], dy = p.y - target.m[3][1], dz = p.z - target.m[3][2];
        const double d = dx * dx + dy * dy + dz * dz;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (best < 0) return -1;
    SetVertex(intensities, best, value, delta);
    return intensities[best];
}

// A selector of -127 means a random vertex, any other negative one the vertex nearest that
// attachment point, and zero or more the first vertex of that segment. Returns the new byte, or -1
// when nothing was written.
int32_t FX_SetBurnVertex(Instance* instance, const ObjectModel* model, uint8_t* intensities, int32_t selector,
                         int32_t value, int32_t delta) {
    if (!model || !intensities || !model->vertices) return -1;
    const int32_t n = WritableCount(instance, model, intensities);
    // Must come before the random pick below, which divides by n.
    if (n <= 0) return -1;
    if (selector < 0 && selector != -127)
        return FX_NearestVertexToSegment(instance, selector, intensities, value, model, delta);
    const int32_t index = selector == -127 ? (RAND_Next() >> 3) % n : FirstVertexOfSegment(model, selector, n);
    if (index < 0) return -1;
    SetVertex(intensities, index, value, delta);
    return intensities[index];
}

// Takes on an instance only if it has no vertex buffer yet, so an instance has one burn at a time.
// Returns null when the row does not exist or the model has nothing to burn.
EffectPrimitive* FX_StartMeshBurn(Instance* instance, const ObjectData* object, int32_t rowIndex) {
    if (!instance || instance->ownedBuffer || !object || !object->effects) return nullptr;
    const ObjectEffectData* data = object->effects.Get();
    if (rowIndex < 0 || rowIndex >= data->rowCounts[9]) return nullptr;
    const uint8_t* row = data->Block(9) + uint32_t(rowIndex) * kMeshBurnRowSize;

    instance->flags &= ~(INSTANCE_FLAG_HIDDEN | INSTANCE_FLAG_FADING);
    instance->drawState = 0;
    instance->fade = instance->maskFade = 0.0f;
    // The model is switched before anything is measured, because the triangles and the byte count
    // must come from the model that will burn. An index of -1 keeps the present model.
    const int8_t modelIndex = FX_RowField<int8_t>(row, BURNROW_MODEL);
    if (modelIndex != -1 && modelIndex >= 0 && modelIndex < object->modelCount) INSTANCE_SetModel(instance, modelIndex);
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    auto triangles = FX_SpreadTriangles(model);
    // Nothing to burn: no bytes, no passes.
    if (!model || model->vertexCount <= 0 || triangles.empty()) return nullptr;

    auto* burn = new MeshBurn{};
    FX_SetPrimitiveHeader(burn, FXK_MESH_BURN, FX_UpdateMeshBurn, instance, -1);
    burn->triangles = std::move(triangles);
    const int32_t n = model->vertexCount;
    // Comes from MEM_Alloc because FreeInstanceBytes hands it to MEM_Free.
    auto* bytes = static_cast<uint8_t*>(MEM_Alloc(uint32_t(n)));
    std::memset(bytes, kSpreadUntouched, size_t(n));
    instance->ownedBuffer = bytes;
    instance->vertexByteCount = n;

    const int32_t selector = FX_RowField<int16_t>(row, BURNROW_SELECTOR);
    const int32_t seed = FX_RowField<int16_t>(row, BURNROW_SEED);
    if (selector == -127) {
        // Picks a corner of a random triangle, not a random vertex, so the seed is sure to lie on
        // a triangle the spread can work from. The list is known not to be empty here.
        const SpreadTriangle& t = burn->triangles[size_t(RAND_Next()) % burn->triangles.size()];
        SetVertex(bytes, t.corner[0], seed, 0);
    } else {
        FX_SetBurnVertex(instance, model, bytes, selector, seed, 0);
    }

    burn->phase = kSpreadPassMark;
    burn->mode = int8_t(FX_RowField<uint8_t>(row, BURNROW_TYPE));
    instance->burnType = FX_RowField<uint8_t>(row, BURNROW_TYPE);
    burn->segmentId = FX_RowField<uint16_t>(row, BURNROW_SEGMENT);
    const int32_t triangleCount = int32_t(burn->triangles.size());
    const int32_t batch = FX_RowField<int16_t>(row, BURNROW_BATCH);
    // A batch of zero means all triangles in one update. The clamp keeps the batch at 1 or more,
    // as the next line divides by it, and within 16 bits.
    burn->batch = int16_t(std::clamp(batch > 0 ? batch : triangleCount, 1, int32_t(INT16_MAX)));
    // Rounds up: 250 triangles in batches of 100 take 3 updates.
    const int32_t framesPerPass = (triangleCount + burn->batch - 1) / burn->batch;
    const int32_t count = FX_RowField<int16_t>(row, BURNROW_EMISSION);
    // A triangle is visited once per pass, so a positive count is multiplied by the pass length to
    // keep up the rate: 2 with 3 updates per pass becomes 6. Zero takes this branch too and so
    // never reaches the division.
    const int32_t emission = count >= 0 ? count * framesPerPass : (4096 / count) / framesPerPass;
    burn->emission = int16_t(std::clamp(emission, int32_t(INT16_MIN), int32_t(INT16_MAX)));
    std::memcpy(instance->burnColour, row + BURNROW_BURN_COLOUR, 3);
    burn->rate = FX_RowField<int16_t>(row, BURNROW_RATE);
    burn->threshold = FX_RowField<int16_t>(row, BURNROW_THRESHOLD);
    burn->alongFront = FX_RowField<uint8_t>(row, BURNROW_ALONG_FRONT);
    burn->sparkSize = int16_t(FX_RowField<int16_t>(row, BURNROW_SPARK_SIZE) / 2);
    burn->smokeSize = int16_t(FX_RowField<int16_t>(row, BURNROW_SMOKE_SIZE) / 2);
    // Without emission neither set is made, which is why the code that uses the sets tests them
    // for null.
    if (burn->emission != 0) {
        const int32_t lifetime = FX_RowField<int16_t>(row, BURNROW_LIFETIME);
        const uint32_t colour = FX_RowField<uint32_t>(row, BURNROW_COLOUR);
        int16_t drift[3];
        std::memcpy(drift, row + BURNROW_DRIFT, sizeof drift);
        const int32_t blend = FX_RowField<uint8_t>(row, BURNROW_BLEND);
        const uint32_t sparkTexture = FX_RowField<uint32_t>(row, BURNROW_SPARK_TEXTURE);
        const uint32_t smokeTexture = FX_RowField<uint32_t>(row, BURNROW_SMOKE_TEXTURE);
        // A texture of zero in the row falls back to a frame of the particle object, 0 for sparks
        // and 5 for smoke.
        burn->sparkSet = FX_CreateParticleSet(kBurnSetCapacity, lifetime,
                                              sparkTexture ? int32_t(sparkTexture) : DefaultTexture(0), colour, drift,
                                              blend);
        burn->smokeSet = FX_CreateParticleSet(kBurnSetCapacity, lifetime,
                                              smokeTexture ? int32_t(smokeTexture) : DefaultTexture(5), colour, drift,
                                              blend);
        // Particles are stored as 16-bit offsets from the origin, so it must be near the model
        // before the first one is added.
        burn->sparkSet->origin = burn->smokeSet->origin = instance->position;
    }
    switch (uint8_t(burn->mode)) {
        case 4:
        case 5:
        case 6:
        case 9:
        case 17:
        case 19:
        case 21:
        case 23:
            // The intensity at which FX_EmitBurnFront draws its line; it matters only when
            // alongFront is set.
            burn->frontLevel = 96;
            break;
        default:
            burn->frontLevel = 24;
    }
    std::memcpy(burn->endParts, row + BURNROW_END_PARTS, 4);
    FX_AddPrimitive(burn);
    return burn;
}

// Spreads one batch on a scratch copy of the bytes, emits from the triangles that changed, then
// writes the copy back. The decision to go round again or to end is made only once the last batch
// of a pass is done.
void FX_UpdateMeshBurn(EffectPrimitive* primitive, EffectManager*) {
    auto* burn = static_cast<MeshBurn*>(primitive);
    Instance* instance = burn->instance;
    // With the bytes gone there is nothing left to spread, so the burn ends without EndBurn's
    // changes to the instance.
    if (!instance->ownedBuffer) {
        FX_EndPrimitive(burn);
        return;
    }
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    const int32_t n = WritableCount(instance, model, static_cast<uint8_t*>(instance->ownedBuffer));
    std::vector<uint8_t> scratch(static_cast<uint8_t*>(instance->ownedBuffer),
                                 static_cast<uint8_t*>(instance->ownedBuffer) + instance->vertexByteCount);
    // The rate is scaled by the frame's ticks, so a longer frame spreads further.
    const SpreadStep step{burn->rate * FX_GetFrameTicks(), burn->threshold, burn->phase};
    const int32_t total = int32_t(burn->triangles.size());
    // With 250 triangles and a batch of 100 the updates cover 0 to 99, 100 to 199 and 200 to 249.
    const int32_t end = std::min(total, burn->cursor + burn->batch);
    for (int32_t t = burn->cursor; t < end; ++t) {
        const SpreadTriangle& tri = burn->triangles[size_t(t)];
        const SpreadResult r = FX_SpreadTriangle(scratch.data(), n, tri, step);
        if (!r.active) continue;
        // Set before the emission test, so a burn without particles still goes on for another
        // pass.
        burn->changed = 1;
        if (burn->emission == 0) continue;
        const int32_t index = (r.written & 2) ? tri.corner[1] + FX_SpreadRun(tri, 1) : tri.corner[1];
        int32_t values[3];
        bool hot = false;
        for (int32_t k = 0; k < 3; ++k) {
            // A corner past the writable bytes counts as intensity 0 and is not read.
            values[k] = tri.corner[k] < n ? Intensity(scratch[tri.corner[k]]) : 0;
            hot |= values[k] > kEmitHotLevel;
        }
        // The index is checked here because the vertex branch below reads the model's array with
        // it.
        if (index >= n || !hot) continue;
        if (burn->alongFront) {
            FX_EmitBurnFront(tri, model, burn->emission, instance, values, burn->frontLevel, burn);
        } else {
            const ModelVertex& v = model->vertices[index];
            FX_EmitBurnVertex(v.segment, Vector(float(v.x), float(v.y), float(v.z), 1.0f), burn->emission, instance,
                              burn);
        }
    }
    burn->cursor = int16_t(end);
    for (ParticleSet* set : {burn->sparkSet, burn->smokeSet})
        if (set) set->origin = instance->position;
    std::memcpy(instance->ownedBuffer, scratch.data(), scratch.size());
    if (end < total) return;
    // Live particles keep the burn going after the spread has stopped, since ending it would take
    // their sets away while they still fade.
    const bool live = (burn->sparkSet && burn->sparkSet->liveCount > 0) || (burn->smokeSet && burn->smokeSet->liveCount > 0);
    if (burn->changed || live) {
        burn->changed = 0;
        burn->cursor = 0;
        // The mark alternates from pass to pass, so FX_SpreadTriangle can tell this pass from the
        // last.
        burn->phase ^= kSpreadPassMark;
        return;
    }
    EndBurn(burn);
}

// Finds where the triangle is crossed by the line on which intensity equals the level, and
// scatters particles along it. Nothing is emitted if a corner cannot be placed in the world.
void FX_EmitBurnFront(const SpreadTriangle& tri, const ObjectModel* model, int32_t count, Instance* instance,
                      const int32_t values[3], int32_t level, MeshBurn* burn) {
    const int32_t particles = ParticlesOf(count);
    if (particles <= 0) return;
    // With all corners on one side of the level, or all alike, no line can cross the triangle.
    const bool allAbove = values[0] > level && values[1] > level && values[2] > level;
    const bool allBelow = values[0] < level && values[1] < level && values[2] < level;
    const bool allEqual = values[0] == values[1] && values[1] == values[2];
    if (allAbove || allBelow || allEqual) return;
    Vector p[3];
    for (int32_t k = 0; k < 3; ++k)
        if (tri.corner[k] >= model->vertexCount || !VertexInWorld(instance, model->vertices[tri.corner[k]], &p[k]))
            return;
    constexpr int32_t kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    Vector front[2];
    bool have[2] = {false, false};
    bool interpolated = false;
    for (const auto& e : kEdges) {
        const int32_t a = e[0], b = e[1];
        // Equal ends hold no single crossing and would make the division below divide by zero.
        if (values[a] == values[b]) continue;
        if (values[a] == level || values[b] == level) {
            // A corner exactly on the level goes to the second slot, leaving the first for a
            // crossing inside an edge. Values 24, 40, 8 at level 24 give corner 0 here and a point
            // on the edge between the other two.
            front[1] = values[a] == level ? p[a] : p[b];
            have[1] = true;
            continue;
        }
        // The share of the way from b to a: at level 24, with a at 48 and b at 16, t is 8/32, a
        // quarter of the way. Outside 0 to 1 the edge is not crossed.
        const float t = float(level - values[b]) / float(values[a] - values[b]);
        if (t < 0.0f || t > 1.0f) continue;
        const Vector point(p[b].x + (p[a].x - p[b].x) * t, p[b].y + (p[a].y - p[b].y) * t,
                           p[b].z + (p[a].z - p[b].z) * t, 1.0f);
        front[have[0] ? 1 : 0] = point;
        have[have[0] ? 1 : 0] = true;
        interpolated = true;
    }
    // The level only touches a corner or runs along an edge, as with 24, 24, 40 at level 24, so
    // nothing is emitted.
    if (!interpolated) return;
    if (!have[1]) front[1] = front[0];
    Vector towardCamera;
    // Moves the particles 64 units towards the camera, off the surface they come from. It is a
    // direction, so the camera's position does not enter into it.
    MATH_TransformDirection(&towardCamera, g_camera.viewToWorld, Vector(0.0f, 0.0f, -64.0f));
    for (int32_t i = 0; i < particles; ++i) {
        const float t = float(RAND_Next() & 4095) / 4096.0f;
        const Vector at(front[0].x + (front[1].x - front[0].x) * t + towardCamera.x,
                        front[0].y + (front[1].y - front[0].y) * t + towardCamera.y,
                        front[0].z + (front[1].z - front[0].z) * t + towardCamera.z, 1.0f);
        AddToASet(burn, Vector(std::trunc(at.x), std::trunc(at.y), std::trunc(at.z)), 0.0f);
    }
}

// Places the vertex in the world once, then scatters each particle 0 to 7 units along each axis
// from it. Those that turn out as smoke start 8 units higher.
void FX_EmitBurnVertex(int32_t segment, const Vector& position, int32_t count, Instance* instance, MeshBurn* burn) {
    const int32_t particles = ParticlesOf(count);
    Matrix m;
    if (particles <= 0 || !FX_ResolveSegmentMatrix(instance, segment, &m)) return;
    Vector world;
    MATH_TransformPoint(&world, m, position);
    for (int32_t i = 0; i < particles; ++i) {
        const Vector jittered(std::trunc(world.x) + float(RAND_Next() & 7), std::trunc(world.y) + float(RAND_Next() & 7),
                              std::trunc(world.z) + float(RAND_Next() & 7), 1.0f);
        AddToASet(burn, jittered, 8.0f);
    }
}

void FX_UpdateSparkleTrail(EffectPrimitive* primitive, EffectManager*) {
    auto* trail = static_cast<SparkleTrail*>(primitive);
    if (!trail->set) return;
    // The points are offsets from this origin, so moving it carries the whole trail along with the
    // instance.
    trail->set->origin = trail->instance->position;
    const Vector& o = trail->set->origin;
    for (int32_t i = 0; i < trail->pointCount; ++i) {
        // Each point has an even chance of a particle in an update, which makes the trail twinkle.
        if (RAND_Next() & 1) continue;
        const int16_t* p = trail->points[i];
        FX_AddParticle(trail->set, Vector(o.x + p[0], o.y + p[1], o.z + p[2], 1.0f), kSparkleSize);
    }
}

// Adds to the live trail of the same type and unit, or starts one if there is none. The point is
// dropped when the mark slots or the trail's points are full, or the segment has no position.
void FX_AddSparkleTrailPoint(Instance* instance, int32_t segment, int32_t trailType) {
    if (!instance) return;
    EffectManager* m = &g_effectManager;
    SparkleTrail* trail = nullptr;
    for (EffectPrimitive* slot : m->markSlots) {
        auto* t = static_cast<SparkleTrail*>(slot);
        if (t && !t->Dead() && t->mode == int8_t(trailType) && t->unitId == instance->unitId) trail = t;
    }
    if (!trail) {
        EffectPrimitive** free = nullptr;
        for (EffectPrimitive*& slot : m->markSlots)
            if (!slot && !free) free = &slot;
        if (!free) return;
        trail = new SparkleTrail{};
        FX_SetPrimitiveHeader(trail, FXK_SPARKLE_TRAIL, FX_UpdateSparkleTrail, instance, -1);
        trail->mode = int8_t(trailType);
        trail->unitId = instance->unitId;
        trail->points = new int16_t[kSparkleTrailPoints][3];
        // Type 2 particles are given twice the lifetime of the others.
        trail->set = FX_CreateParticleSet(kSparkleSetCapacity, trailType == 2 ? 20 : 10, DefaultTexture(0),
                                          kSparkleColour, kSparkleDrift, 2);
        trail->set->origin = instance->position;
        *free = trail;
        FX_AddPrimitive(trail);
    }
    Vector at;
    if (trail->pointCount >= kSparkleTrailPoints || !FX_SegmentPoint(instance, segment, nullptr, &at)) return;
    // Kept about the set's origin in 16 bits; a point too far to keep is not.
    const Vector& o = trail->set->origin;
    int16_t p[3];
    // All three offsets must fit before any is stored, so a point is kept whole or not at all and
    // the count stays right.
    if (!MATH_TruncateToInt16(at.x - o.x, &p[0]) || !MATH_TruncateToInt16(at.y - o.y, &p[1]) ||
        !MATH_TruncateToInt16(at.z - o.z, &p[2]))
        return;
    std::memcpy(trail->points[trail->pointCount++], p, sizeof p);
}

// Moves, fades and draws the set in one go, so each call ages it by a step; drawing a set twice in
// a frame would fade it twice as fast.
void FX_DrawParticleSet(ParticleSet* set, const Matrix* view) {
    if (!set || set->liveCount == 0) return;
    // Set codes other than 1, 4 and 5 draw with blend 1.
    uint32_t blend = 1;
    if (set->blend == 1) blend = 2;
    if (set->blend == 4) blend = 3;
    if (set->blend == 5) blend = 4;
    MATH_SetCurrentMatrix(FX_PrimitiveView(view));
    // While time stands still the particles are drawn where they are, without drift or fading.
    const bool stopped = !(g_gameTracker.timeMult > 0.0f);
    std::vector<PortSprite> sprites;
    const float d = MATH_GetProjectionDistance();
    for (int32_t i = 0; i < set->capacity && set->liveCount > 0; ++i) {
        ParticleSetPoint& p = set->points[i];
        // An alpha of zero marks an empty slot, so a particle that goes out must be set to zero
        // and taken off liveCount together.
        if (p.alpha == 0) continue;
        if (!stopped) {
            // A point drifting out of the 16 bits about the origin goes out.
            const int32_t x = p.x + set->drift[0], y = p.y + set->drift[1], z = p.z + set->drift[2];
            // A sum that does not survive the cast has left the range: 32767 plus 2 would come
            // back as -32767, so the particle is put out instead of jumping across.
            const bool kept = x == int16_t(x) && y == int16_t(y) && z == int16_t(z);
            p.x = int16_t(x);
            p.y = int16_t(y);
            p.z = int16_t(z);
            const int32_t alpha = kept ? p.alpha - set->fadeStep : 0;
            if (alpha <= 0) {
                p.alpha = 0;
                --set->liveCount;
                continue;
            }
            p.alpha = uint8_t(alpha);
        }
        Vector screen;
        const Vector world(set->origin.x + p.x, set->origin.y + p.y, set->origin.z + p.z, 1.0f);
        // Comes after the ageing, so a particle that cannot be projected still fades away.
        if (!MATH_ProjectPointNormalized(&screen, world.x, world.y, world.z)) continue;
        const uint32_t argb = (set->colour & 0xFFFFFF) | uint32_t(p.alpha / 2) << 24;
        // The lowest colour bit is taken from the slot number, so it stays the same for a
        // particle's whole life.
        const uint32_t colour = (GFX_PortColourOfEffect(argb) & ~1u) | uint32_t(i & 1);
        // The size shrinks with depth: a size of 14 at projection distance 320 and depth 100 gives
        // 0.7.
        sprites.push_back(PortSprite{screen.x, screen.y, screen.z, colour, 2.0f * d * float(p.size) * 4.0f / (512.0f * screen.z)});
    }
    if (!sprites.empty()) GFX_DrawSprites(blend, set->texture, sprites.data(), int32_t(sprites.size()));
}

// Rejects rows that FX_StartMeshBurn should not meet. A model of -1 passes, as it keeps the
// present model, and so does a batch of zero, which means all triangles.
void FX_CheckMeshBurnRows(const SectionBounds& bounds, const ObjectData* object) {
    const ObjectEffectData* d = object ? object->effects.Get() : nullptr;
    if (!d) return;
    // FX_CheckObjectEffectData has seen the blocks lie inside the file.
    const uint8_t* rows = BurnRows(d);
    for (uint32_t r = 0; r < d->rowCounts[9]; ++r) {
        const uint8_t* row = rows + r * kMeshBurnRowSize;
        const int8_t model = FX_RowField<int8_t>(row, BURNROW_MODEL);
        if (model != -1 && (model < 0 || model >= object->modelCount))
            bounds.Fail("mesh burn row", "names a model the object does not have");
        if (FX_RowField<int16_t>(row, BURNROW_BATCH) < 0) bounds.Fail("mesh burn row", "has a negative batch");
        if (FX_RowField<int16_t>(row, BURNROW_LIFETIME) < 0) bounds.Fail("mesh burn row", "has a negative lifetime");
    }
}
