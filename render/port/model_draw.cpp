/*
 * Transforms and lights model vertices on the CPU and queues their material groups as indexed
 * triangles. The instance and node entry points gather view, lighting and segment matrices into
 * one argument record for GFX_DrawModel. With an instance, that lights the whole model once into
 * one span which pass 0 indexes; groups needing their own coordinates are lit separately in pass
 * 1. Without an instance only pass 1 runs. The draw code takes vertex indices and segment runs as
 * they come, relying on the rules MODEL_CheckDrawing enforces. The statistics and the corner table
 * are shared by all draws, so draws must not overlap.
 */
#include "render/port/model_draw.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "core/math/matrix_simd.h"
#include "core/math/projection.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/trace/call_record.h"
#include "render/pc/device_manager.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/texture_anim.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_lighting.h"
#include "world/units/object_format.h"

// With zero forms the normals have no effect, and a constant of 1 leaves the vertex colours as
// they are.
const ModelLighting kDefaultModelLighting = {{}, {1.0f, 1.0f, 1.0f}, 1.0f};

namespace {

// Object flags the draw reads.
constexpr uint32_t kObjectUnlit = 0x2000000;      // the default lighting
constexpr uint32_t kObjectLightKind2 = 0x100;     // light kind 2
constexpr int32_t kObjectLightKindShift = 27;     // else this bit is the kind
// Set apart from the other negative values, which name a segment by their magnitude; this one
// takes the instance's first matrix.
constexpr int8_t kLightAtFixedOffset = -127;

// Screen-projected coordinates keep a margin inside the frame copy.
constexpr float kScreenUvScale = 0.969697f;
// These offsets shift the depth key that QueueGroup hands over with a group; they do not move the
// vertices.
constexpr float kMirrorKeyOffset = 5000.0f;
constexpr float kSphereKeyOffset = 184.0f;
constexpr uint32_t kOpaqueGrey = 0x80808080u;

ModelDrawStats s_stats;

// Limited to 0..255 (NaN to 0), then rounded to nearest by the processor's
// conversion: the lighting's rounding, without calls into the maths library
// for every channel.
uint32_t ClampChannel(float value) {
    // The operand order matters: _mm_max_ss returns its second operand when one is NaN, so zero
    // must stand second for NaN to become 0. Under the default rounding mode ties go to the even
    // number: 126.5 gives 126 and 127.5 gives 128.
    const __m128 limited = _mm_min_ss(_mm_max_ss(_mm_set_ss(value), _mm_setzero_ps()), _mm_set_ss(255.0f));
    return uint32_t(_mm_cvtss_si32(limited));
}

// View-space z of a point, without a perspective divide; points are row vectors, so the
// translation is in row 3.
float Depth(const Matrix& m, const Vector& p) {
    return p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
}

uint32_t Channel(uint32_t colour, int shift) {
    return colour >> shift & 0xFF;
}

// World-view of a segment: the segment, scaled in model space, then the view.
Matrix SegmentView(const Matrix& segment, const Matrix& view, const Instance* instance) {
    Matrix m;
    MATH_MatrixMultiply4(&m, view, segment);
    if (instance) {
        // Row r is where model axis r ends up, so scaling rows 0 to 2 scales the model before the
        // segment moves it. Row 3, the position, must stay unscaled.
        const float s[3] = {instance->scale.x, instance->scale.y, instance->scale.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m.m[r][c] *= s[r];
    }
    return m;
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The vertex normal turned by the segment's axes.
Vector WorldNormal(const ModelVertex& v, const Matrix& segment) {
    Vector n;
    // A normal byte of 127 becomes 1.0 and -127 becomes -1.0. The result is not brought back to
    // unit length, so a scaled segment matrix gives a longer or shorter normal.
    segment.MulDirection(&n, Vector(v.nx / 127.0f, v.ny / 127.0f, v.nz / 127.0f));
    return n;
}

Vector ViewNormal(const ModelVertex& v, const Matrix& segment, const Matrix& view) {
    Vector out;
    view.MulDirection(&out, WorldNormal(v, segment));
    return out;
}

// Sphere coordinates: the view's first two columns against the world normal.
void SphereUv(const ModelVertex& v, const Matrix& segment, const Matrix& view, PortVertex1* out) {
    const Vector n = WorldNormal(v, segment);
    // The dot product of -1..1 is moved to 0..1: a unit normal along the view's x axis gives u =
    // 1, one at right angles to it 0.5.
    out->u = (n.x * view.m[0][0] + n.y * view.m[1][0] + n.z * view.m[2][0] + 1.0f) * 0.5f;
    out->v = (n.x * view.m[0][1] + n.y * view.m[1][1] + n.z * view.m[2][1] + 1.0f) * 0.5f;
}

// Reflection coordinates: the view vector to the vertex reflected in its
// normal, both in view space.
void ReflectionUv(const ModelVertex& v, const Matrix& segment, const Matrix& view, PortVertex1* out) {
    // Reads the view-space position out of the port vertex, so GFX_LightVertices must have filled
    // it first.
    Vector e(out->x, out->y, out->z);
    const float el = sqrtf(e.x * e.x + e.y * e.y + e.z * e.z);
    // A zero length is left undivided. A vertex exactly at the eye then reflects to nothing and
    // gets 0.5, 0.5.
    if (el > 0.0f) e = Vector(e.x / el, e.y / el, e.z / el);
    Vector n = ViewNormal(v, segment, view);
    const float nl = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (nl > 0.0f) n = Vector(n.x / nl, n.y / nl, n.z / nl);
    // The reflected vector is e - 2(n.e)n; its x and y alone make the coordinates.
    const float d = 2.0f * (n.x * e.x + n.y * e.y + n.z * e.z);
    out->u = (e.x - d * n.x) * 0.5f + 0.5f;
    out->v = (e.y - d * n.y) * 0.5f + 0.5f;
}

// Replaces both the coordinates and the colour, so it has to run after the lighting. At the right
// screen edge x / z * d is 256, which gives 0.5 * 0.969697 + 0.5 = 0.985 of the frame copy's
// extent. The colour is fixed grey with the fade as alpha, 128 at full fade.
void ScreenUv(PortVertex1* out, float fade) {
    const float d = MATH_GetProjectionDistance();
    // A depth of 0 is replaced by 1 to keep the division defined.
    const float w = out->z != 0.0f ? out->z : 1.0f;
    out->u = ((out->x / w) * (d / 512.0f) * kScreenUvScale + 0.5f) * kFrameCopyExtentU;
    out->v = ((out->y / w) * (d / 448.0f) * kScreenUvScale + 0.5f) * kFrameCopyExtentV;
    out->colour = 0x808080u | ClampChannel(fade * 128.0f) << 24;
}

// The env lists are sorted: the entries inside [first, last].
template <class Each>
void ForListRange(const ModelVertexList* list, int32_t first, int32_t last, Each each) {
    if (!list) return;
    for (int32_t k = 0; k < list->count; ++k) {
        const int32_t v = list->Vertices()[k];
        // Stopping here is right only for ascending lists, which MODEL_CheckDrawing demands; in an
        // unsorted list later entries of the range would be missed.
        if (v > last) break;
        if (v >= first) each(v);
    }
}

// What one draw passes between its steps. The pointers are borrowed, except that colours may be a
// buffer GFX_DrawModel has to free; fade is 0 in the mask pass, whatever the arguments say.
struct DrawState {
    const ModelDrawArgs* args;
    const ObjectModel* model;
    const ModelVertex* vertices;
    const uint32_t* colours;
    ModelLighting lighting;
    float fade;
    bool mirror;
};

Matrix SegmentMatrix(const DrawState& s, int32_t segment) {
    const int32_t count = s.model->segmentCount;
    // Without matrices, or for a segment out of range, the identity leaves the vertices in model
    // space instead of reading past the array.
    if (!s.args->segments || segment < 0 || segment >= count) return MATH_IdentityMatrix;
    return s.args->segments[segment];
}

// The colours of the draw (0xAARRGGBB a vertex); owned by the caller when
// *owned is set.
const uint32_t* VertexColours(const ModelDrawArgs& a, bool* owned) {
    *owned = false;
    const ObjectModel* model = a.model;
    const uint32_t* own = model->vertexColours.Get();
    // This may be null; GFX_LightVertices then uses the opaque grey for every vertex.
    if (!a.instance) return own;
    const uint8_t mode = a.instance->drawState;
    const int32_t n = model->vertexCount;
    // A draw mode with per-vertex bytes wins over the model's own colours and over the
    // plain-colour flag. The bytes must cover vertexCount entries.
    if (mode != 0 && a.vertexData) {
        uint32_t* out = static_cast<uint32_t*>(MEM_Alloc(sizeof(uint32_t) * uint32_t(n)));
        for (int32_t i = 0; i < n; ++i) out[i] = GFX_ModelModeColour(mode, a.vertexData[i]);
        *owned = true;
        return out;
    }
    if ((a.flags & MODEL_DRAW_PLAIN_COLOUR) || !own) {
        uint32_t* out = static_cast<uint32_t*>(MEM_Alloc(sizeof(uint32_t) * uint32_t(n)));
        for (int32_t i = 0; i < n; ++i) out[i] = kOpaqueGrey;
        *owned = true;
        return out;
    }
    return own;
}

// Works on a copy, since the tint, scale and fade changes below must not reach the caller's
// lighting or the shared default.
void WorkingLighting(const ModelDrawArgs& a, ModelLighting* out) {
    const Instance* instance = a.instance;
    if (instance && (a.flags & MODEL_DRAW_PLAIN_COLOUR)) {
        *out = kDefaultModelLighting;
        // Divided by 256 here but by 128 below: a tint of 128 halves the plain lighting, while for
        // a marked draw it is the neutral 1.0.
        for (int c = 0; c < 3; ++c) out->constant[c] = instance->tint[c] / 256.0f;
    } else {
        *out = a.lighting ? *a.lighting : kDefaultModelLighting;
    }
    if (instance && (instance->flags2 & INSTANCE_FLAG2_MARKED_DRAW)) {
        const float tint[3] = {instance->tint[0] / 128.0f, instance->tint[1] / 128.0f, instance->tint[2] / 128.0f};
        for (int c = 0; c < 3; ++c) {
            // Draw state 7 adds the tint to the constant and leaves the forms alone; the other
            // states scale constant and forms alike, which tints the whole light.
            if (instance->drawState == 7) {
                out->constant[c] += tint[c];
            } else {
                out->constant[c] *= tint[c];
                for (auto& row : out->form)
                    for (auto& entry : row) entry[c] *= tint[c];
            }
        }
    }
    if (instance && (a.flags & MODEL_DRAW_BATCHED)) {
        // With a scale of 2 the normals come out twice as long: the terms with two normal
        // components grow by 4 and are divided by 4, the linear terms in column 3 grow by 2 and
        // are divided by 2. Axes scaled to 0 are skipped to avoid dividing by zero.
        const float s[3] = {instance->scale.x, instance->scale.y, instance->scale.z};
        if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f) {
            // Scaled segment axes lengthen the normals: the form takes it back.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int c = 0; c < 3; ++c)
                        if (s[i] != 0.0f && s[j] != 0.0f) out->form[i][j][c] /= s[i] * s[j];
            for (int i = 0; i < 3; ++i)
                for (int c = 0; c < 3; ++c)
                    if (s[i] != 0.0f) out->form[i][3][c] /= s[i];
        }
    }
    // A fade of 0 does not mean transparent here. GFX_DrawModel passes 0 in the mask pass, and the
    // vertex alpha then keeps its full scale.
    if (a.fade > 0.0f) out->alphaScale *= a.fade;
}

// Step 5: every segment's run lit once into the reserved vertices.
void LightSegments(const DrawState& s, PortVertex1* out) {
    const ModelDrawArgs& a = *s.args;
    const ModelSegment* segments = s.model->segments.Get();
    for (int32_t g = 0; g < s.model->segmentCount; ++g) {
        const int32_t first = segments[g].firstVertex, last = segments[g].lastVertex;
        // A negative first vertex marks a segment without vertices.
        if (first < 0) continue;
        const Matrix segment = SegmentMatrix(s, g);
        const Matrix wv = SegmentView(segment, a.view, a.instance);
        // The function writes its first vertex to out[0], so out + first puts model vertex i at
        // out[i]; pass 0 can then use the model's indices with only the base added. The run
        // includes its last vertex.
        GFX_LightVertices(last, first, wv, s.lighting, s.vertices, out + first, s.colours, segment);
        if (!(a.flags & MODEL_DRAW_SCREEN_UV)) {
            // Runs after the lighting, which writes the positions that the reflection reads and
            // the model coordinates that both mappings replace.
            ForListRange(s.model->sphereMapped.Get(), first, last,
                         [&](int32_t v) { SphereUv(s.vertices[v], segment, a.view, &out[v]); });
            ForListRange(s.model->reflectionMapped.Get(), first, last,
                         [&](int32_t v) { ReflectionUv(s.vertices[v], segment, a.view, &out[v]); });
        } else {
            for (int32_t v = first; v <= last; ++v) ScreenUv(&out[v], s.fade);
        }
    }
}

// A vertex of the shared span holds one pair of coordinates, so a group that needs other ones must
// be lit alone. With the screen flag the whole span already has screen coordinates, and class 4
// groups can stay in pass 0.
bool DrawsInPass1(const DrawState& s, const ModelMaterialGroup& group, uint32_t word) {
    const ModelDrawArgs& a = *s.args;
    if (!a.instance || (word & MW_MODEL_PASS1)) return true;
    if (MW_ShadingClass(word) == 4 && !(a.flags & MODEL_DRAW_SCREEN_UV)) return true;
    (void)group;
    return false;
}

// Queues a group's indices over the current span; vertices of the span
// start at base.
// The group's triangles over the vertices from base on: vertex `slots[i]`
// for its index i when slots are given, else the model vertex it names.
void QueueGroup(const DrawState& s, const ModelMaterialGroup& group, uint32_t word, uint32_t base,
                const uint16_t* slots, const PortVertex1* spanVertices, float fade) {
    const ModelDrawArgs& a = *s.args;
    const uint32_t count = uint32_t(group.indexCount);
    const bool batched = a.flags & MODEL_DRAW_BATCHED;
    uint16_t* out = nullptr;
    PortBatch* batch = batched ? GFX_AddIndices(word, count, &out, 0.0f, false)
                               : GFX_AddTexturedIndicesSeparate(word, nullptr, count, &out, group.value, false);
    if (!batch || !out) return;
    if (batched) s_stats.batchedModels = true;
    const uint16_t* indices = group.Indices();
    uint16_t* write = out;
    // Whole triangles only: one or two indices left over at the end are dropped.
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        uint32_t tri[3];
        for (int k = 0; k < 3; ++k) tri[k] = base + (slots ? slots[i + uint32_t(k)] : indices[i + uint32_t(k)]);
        // Mirroring the view reverses the winding, so two corners are exchanged to keep the same
        // faces culled.
        if (s.mirror) std::swap(tri[0], tri[2]);
        for (uint32_t t : tri) *write++ = uint16_t(t);
    }
    float key = 0.0f;
    // Other groups are queued with key 0. The key is the depth of the group's first vertex plus
    // its bias: depth 300 without bias gives 300, or 5300 in the mirror pass.
    if (GFX_IsDecalMode(word) || batched) {
        const uint32_t firstVertex = slots ? slots[0] : indices[0];
        key = spanVertices[firstVertex].z + group.depthBias;
        if ((word & MW_MODEL_SPHERE) && fade < 1.0f) key -= kSphereKeyOffset;
        if (s.mirror) key += kMirrorKeyOffset;
    }
    GFX_EndIndices(batch, write, key, a.nearFactor);
}

// Where in the group being drawn alone each model vertex was lit: a vertex
// is the corner of several of the group's triangles, lit once and named by
// each of them. A stamp per vertex tells the current group's entries from
// older ones, so nothing is cleared between groups.
struct FirstCorners {
    // For a model vertex, corner holds its place among the group's lit vertices, valid only while
    // its stamp equals the current group number.
    std::vector<uint32_t> corner, stamp;
    std::vector<uint16_t> slots;  // the lit vertex of each of the group's indices
    uint32_t group = 0;

    void Begin(size_t vertices, size_t indices) {
        // The tables only grow. New entries get stamp 0, which no running group uses, so they read
        // as not yet lit.
        if (stamp.size() < vertices) {
            stamp.resize(vertices, 0);
            corner.resize(vertices, 0);
        }
        if (slots.size() < indices) slots.resize(indices);
        // When the counter wraps to 0, old stamps could match a new group again, so they are all
        // cleared and counting restarts at 1.
        if (++group == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            group = 1;
        }
    }
};
FirstCorners s_firstCorners;

// Pass 1: the group's own vertices lit one by one into fresh port vertices,
// each once however many of its triangles name it.
void DrawGroupAlone(const DrawState& s, const ModelMaterialGroup& group, uint32_t word, float fade) {
    const ModelDrawArgs& a = *s.args;
    const uint32_t count = uint32_t(group.indexCount);
    uint32_t base = 0;
    // Reserves one vertex per index, the most the group can need when no vertex is shared; the
    // loop fills only the first lit ones.
    PortVertex1* out = GFX_LockVertices1(count, &base);
    if (!out) return;
    const uint16_t* indices = group.Indices();
    FirstCorners& first = s_firstCorners;
    // Must come before the slots pointer is taken, since growing the vector may move its storage.
    first.Begin(size_t(s.model->vertexCount), count);
    uint16_t* slots = first.slots.data();
    uint32_t lit = 0;
    // The matrices of the last vertex's segment serve the next while it
    // lies in the same one.
    int32_t current = -1;
    Matrix segment, wv;
    // Indices 5 6 7 7 6 8 light four vertices and give the slots 0 1 2 2 1 3.
    for (uint32_t k = 0; k < count; ++k) {
        const uint16_t vi = indices[k];
        if (vi < first.stamp.size() && first.stamp[vi] == first.group) {
            slots[k] = uint16_t(first.corner[vi]);
            continue;
        }
        PortVertex1* o = &out[lit];
        slots[k] = uint16_t(lit++);
        const ModelVertex& v = s.vertices[vi];
        // The test for k == 0 makes sure the matrices are built for the first vertex even if its
        // segment happens to equal the starting -1.
        if (k == 0 || v.segment != current) {
            current = v.segment;
            segment = SegmentMatrix(s, v.segment);
            wv = SegmentView(segment, a.view, a.instance);
        }
        // Passing the same index as last and first lights one vertex, written to o itself.
        GFX_LightVertices(int32_t(vi), int32_t(vi), wv, s.lighting, s.vertices, o, s.colours, segment);
        if (MW_ShadingClass(word) == 4)
            ScreenUv(o, fade);
        else if (word & MW_MODEL_SPHERE)
            SphereUv(v, segment, a.view, o);
        if (vi < first.stamp.size()) {
            first.stamp[vi] = first.group;
            first.corner[vi] = slots[k];
        }
    }
    // The slots index the span from out, which is why out goes along: the depth key is read from
    // the vertex of the first slot.
    QueueGroup(s, group, word, base, slots, out, fade);
}

}  // namespace

// Turns a per-vertex byte into a colour according to the instance's draw state. The low seven bits
// count, so v is 0..127 and 128 - v stays within 1..128. Mode 3 with byte 0x40 gives 0x40808080:
// fixed grey, alpha 64. Mode 4 gives the opposite ramp, alpha 128 - 64 = 64 there and 128 for byte
// 0.
uint32_t GFX_ModelModeColour(uint8_t mode, uint8_t byte) {
    const uint32_t v = byte & 0x7Fu;
    auto pack = [](uint32_t b, uint32_t g, uint32_t r, uint32_t alpha) {
        return (alpha & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    };
    switch (mode) {
        case 2:
            return pack(v, v, v, 128);
        case 3:
            return pack(128, 128, 128, v);
        case 4:
            return pack(128, 128, 128, (128 - v) & 0xFF);
        case 5:
            return pack((128 - v) & 0xFF, (128 - v) & 0xFF, (128 - v) & 0xFF, 128);
        case 6:
            return pack(0, 0, 0, (128 - v) & 0xFF);
        case 7:
            return pack(0, 0, 0, v);
        case 8: {
            // The grey is half the alpha: byte 126 gives grey 63 and alpha 126.
            const uint32_t grey = (byte >> 1) & 63;
            return pack(grey, grey, grey, byte & 0x7F);
        }
        case 9:
            return pack(255, 255, 255, (128 - v) & 0xFF);
        default:
            return pack(v, v, v, v);
    }
}

// The value is the upper half of a 32-bit float, its lower mantissa bits taken as zero: 0x3F80
// becomes 0x3F800000, which is 1.0. The copy by memcpy avoids reading an integer through a float
// pointer.
float GFX_UnpackModelCoordinate(uint16_t half) {
    const uint32_t bits = uint32_t(half) << 16;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Takes last before first, and both ends are included; out receives vertex first at index 0. The
// position uses the world-view matrix, while the lighting uses the normal turned by the segment
// matrix alone, as the forms are in world space.
void GFX_LightVertices(int32_t last, int32_t first, const Matrix& wv, const ModelLighting& l,
                       const ModelVertex* vertices, PortVertex1* out, const uint32_t* colours, const Matrix& seg) {
    for (int32_t i = first; i <= last; ++i) {
        const ModelVertex& v = vertices[i];
        const float x = v.x, y = v.y, z = v.z;
        PortVertex1& o = out[i - first];
        o.x = x * wv.m[0][0] + y * wv.m[1][0] + z * wv.m[2][0] + wv.m[3][0];
        o.y = x * wv.m[0][1] + y * wv.m[1][1] + z * wv.m[2][1] + wv.m[3][1];
        o.z = x * wv.m[0][2] + y * wv.m[1][2] + z * wv.m[2][2] + wv.m[3][2];
        o.u = GFX_UnpackModelCoordinate(v.u);
        o.v = GFX_UnpackModelCoordinate(v.v);
        const float ax = v.nx / 127.0f, ay = v.ny / 127.0f, az = v.nz / 127.0f;
        const float n[3] = {ax * seg.m[0][0] + ay * seg.m[1][0] + az * seg.m[2][0],
                            ax * seg.m[0][1] + ay * seg.m[1][1] + az * seg.m[2][1],
                            ax * seg.m[0][2] + ay * seg.m[1][2] + az * seg.m[2][2]};
        const uint32_t colour = colours ? colours[i] : kOpaqueGrey;
        // Alpha takes no light, only the scale that carries the fade.
        uint32_t packed = ClampChannel(float(Channel(colour, 24)) * l.alphaScale) << 24;
        // Channels red, green, blue sit at bits 16, 8, 0 of the colours.
        for (int c = 0; c < 3; ++c) {
            // The light is a constant plus a quadratic and a linear part in the normal. For n =
            // (0, 0, 1) that is constant + form[2][2] + form[2][3]. The sum may be negative or
            // above 1; ClampChannel limits the product, so 128 at light 2.5 gives 255 and not 320.
            float light = l.constant[c];
            for (int r = 0; r < 3; ++r)
                light += n[r] * (l.form[r][0][c] * n[0] + l.form[r][1][c] * n[1] + l.form[r][2][c] * n[2] +
                                 l.form[r][3][c]);
            const int shift = 16 - 8 * c;
            packed |= ClampChannel(float(Channel(colour, shift)) * light) << shift;
        }
        o.colour = packed;
    }
}

// Derives the word a group is drawn with; false means the group is left out, and *word is then
// unchanged. The order matters, since later steps test the blend mode and class that earlier ones
// have set.
bool GFX_AdjustModelModeWord(uint32_t* word, const ModelWordContext& c) {
    uint32_t w = *word;
    if (c.overrideWord) w = c.overrideValue;
    if (c.flags & MODEL_DRAW_UNBLENDED) w &= ~MW_BLEND_MASK;
    if (c.flags & MODEL_DRAW_UNTEXTURED) w &= ~uint32_t(MW_SLOT_MASK);
    if (c.effectBit) w |= MW_MODEL_EFFECT;
    // Such a group is dropped when there is vertex data. Otherwise it is noted in the statistics
    // and loses its class for a stencil write, so the next step treats it as class 0 unless the
    // screen flag is set.
    if (MW_ShadingClass(w) == 4 && MW_BlendMode(w) == 2) {
        if (c.vertexData) return false;
        GFX_NoteClass4Drawn();
        w = (w & ~MW_CLASS_MASK) | MW_STENCIL_REPLACE;
    }
    // Sets slot 0x4FF, class 4 and fog off, and clears the wrap bits, whatever the group had
    // there; blend mode and the upper state bits are kept.
    if (MW_ShadingClass(w) == 4 || (c.flags & MODEL_DRAW_SCREEN_UV)) w = (w & 0xFF39FCFFu) | 0x1804FFu;
    // Tested after the unblended flag has cleared the mode and before a fade can set one, so an
    // opaque group that is merely fading is still drawn.
    if ((c.flags & MODEL_DRAW_OPAQUE_ONLY) && MW_BlendMode(w) != 0 && MW_ShadingClass(w) != 2) return false;
    if ((c.flags & kModelDrawMaskPass) == kModelDrawMaskPass) {
        // Leaves blend mode 1, class 7 and alpha test off: bit 13 is set while bits 14 to 16 are
        // cleared, and 0xE0000 fills the class.
        w = (w & ~0x1C000u) | 0xE3000u;
    } else {
        const uint32_t blendAlpha = 1u << MW_BLEND_SHIFT;
        // An opaque group has to blend for its fade to show, so mode 0 becomes mode 1; groups that
        // already blend keep their mode.
        if (c.fade < 1.0f && MW_BlendMode(w) == 0) w = (w & ~MW_BLEND_MASK) | blendAlpha;
        if (c.colourMode != 0 && c.colourMode != 3 && c.colourMode != 4 && c.colourMode != 9) w |= MW_ALPHA_REF_16;
        if (c.colourMode == 9 && c.vertexData) w = (w & ~MW_BLEND_MASK) | blendAlpha;
    }
    *word = w;
    return true;
}

void GFX_DrawModel(const ModelDrawArgs& a) {
    const ObjectModel* model = a.model;
    if (RENDER_IsDeviceLost() || !model || model->vertexCount <= 0 || !model->vertices) return;
    DrawState s{&a, model, model->vertices.Get(), nullptr, {}, a.fade, (a.flags & MODEL_DRAW_MIRROR) != 0};
    PortVertex1* lit = nullptr;
    uint32_t base = 0;
    // Without an instance all groups go to pass 1, which reserves its own vertices, so no shared
    // span is needed.
    if (a.instance) {
        lit = GFX_LockVertices1(uint32_t(model->vertexCount), &base);
        if (!lit) return;
    }
    const bool maskPass = (a.flags & kModelDrawMaskPass) == kModelDrawMaskPass;
    if (maskPass) s.fade = 0.0f;
    // The copy carries the fade in effect, which the mask pass has set to 0, into the lighting
    // without touching the caller's arguments.
    ModelDrawArgs working = a;
    working.fade = s.fade;
    WorkingLighting(working, &s.lighting);
    bool ownedColours = false;
    // Must precede LightSegments, which multiplies these colours into the lit vertices.
    s.colours = VertexColours(a, &ownedColours);
    if (a.instance) LightSegments(s, lit);

    ModelWordContext context;
    context.flags = a.flags;
    context.instance = a.instance != nullptr;
    context.colourMode = a.instance ? a.instance->drawState : 0;
    context.vertexData = a.instance && a.vertexData;
    context.fade = maskPass ? 1.0f : s.fade;
    ++s_stats.models;
    for (int pass = a.instance ? 0 : 1; pass < 2; ++pass) {
        int32_t walked = 0;
        // A group with no indices ends the list. The count of 65536 stops a chain that loops back
        // on itself.
        for (const ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0 && walked < 65536;
             g = g->next.Get(), ++walked) {
            // The mask has 64 bits; a group whose segment lies outside 0..63 cannot be hidden by
            // it.
            if (g->segment >= 0 && g->segment < 64 && (a.hiddenMask >> g->segment & 1)) continue;
            const uint32_t klass = MW_ShadingClass(g->modeWord);
            if ((a.flags & (MODEL_DRAW_OPAQUE_ONLY | MODEL_DRAW_PLAIN_COLOUR)) && (klass == 5 || klass == 3)) continue;
            // Adjusted afresh from the group's word in both passes with the same context, so the
            // pass test answers alike and a group is drawn in one of them only.
            uint32_t word = g->modeWord;
            if (!GFX_AdjustModelModeWord(&word, context)) continue;
            if ((pass == 1) != DrawsInPass1(s, *g, word)) continue;
            // Applied after the pass was chosen, so the debug switches do not change how a group
            // is lit.
            word = GFX_DebugModeWord(word);
            if (pass == 1)
                DrawGroupAlone(s, *g, word, s.fade);
            else
                QueueGroup(s, *g, word, base, nullptr, lit, s.fade);
        }
    }
    if (ownedColours) MEM_Free(const_cast<uint32_t*>(s.colours));
}

namespace {

// The camera's view, mirrored about height h in the mirror pass.
Matrix InstanceView(const Instance* instance, uint32_t flags) {
    const Camera& camera = g_camera;
    Matrix view = camera.worldToScreen;
    if (flags & MODEL_DRAW_MIRROR) {
        const Instance* parent = instance->parent;
        // An instance whose parent stands over reflective ground mirrors about the parent's ground
        // height, so the two reflections stay together.
        const float h = parent && parent->overReflectiveGround ? parent->groundPoint.z : instance->groundPoint.z;
        // Gives z' = 2h - z: with h = 10 a point at 4 goes to 16. Row 3 has to be changed first,
        // while row 2 still has its old sign.
        for (int c = 0; c < 4; ++c) {
            view.m[3][c] += 2.0f * h * view.m[2][c];
            view.m[2][c] = -view.m[2][c];
        }
    } else if (flags & MODEL_DRAW_SECOND_VIEW) {
        view = camera.screenBasis;
        // Scales x and y as for a projection distance of 512: a distance of 256 doubles them. A
        // distance of 0 leaves them as they are.
        const float s = camera.projectionDistance != 0.0f ? 512.0f / camera.projectionDistance : 1.0f;
        for (int r = 0; r < 4; ++r) {
            view.m[r][0] *= s;
            view.m[r][1] *= s;
        }
    }
    return view;
}

// The world's lighting at a point: its three rows of four vectors are the
// forms, its ambient the constant.
void GatherLightingAt(const Vector& position, int32_t kind, int32_t unitId, const Instance* instance,
                      ModelLighting* out) {
    Vector form[3][4];
    Vector ambient;
    INSTANCE_GatherLighting(position, form, &ambient, 0, kind, unitId, instance);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            out->form[i][j][0] = form[i][j].x;
            out->form[i][j][1] = form[i][j].y;
            out->form[i][j][2] = form[i][j].z;
            out->form[i][j][3] = form[i][j].w;
        }
    out->constant[0] = ambient.x;
    out->constant[1] = ambient.y;
    out->constant[2] = ambient.z;
    out->alphaScale = 1.0f;
}

void GatherLighting(const Instance* instance, ModelLighting* out) {
    const ObjectData* object = instance->object;
    if (object->flags & kObjectUnlit) {
        *out = kDefaultModelLighting;
        return;
    }
    Vector position = instance->position;
    const int8_t e = object->lightSegment;
    // Zero and up names a segment, other negatives the segment of their magnitude, so -3 reads
    // segment 3. If that matrix is not there, the light is gathered at the instance's position.
    if (e >= 0) {
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, e, nullptr)) position = Translation(*m);
    } else if (e != kLightAtFixedOffset) {
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, -e, nullptr)) position = Translation(*m);
    } else if (instance->matrices) {
        position = Translation(instance->matrices[0]);
    }
    const int32_t kind = (object->flags & kObjectLightKind2) ? 2 : int32_t(object->flags >> kObjectLightKindShift & 1);
    GatherLightingAt(position, kind, instance->unitId, instance, out);
}

// Looks one level up only: a child of the player's child does not count.
bool IsPlayerOrChild(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    return player && (instance == player || instance->parent == player);
}

// Returns 0 for no adjustment. The depth is the player's, not the instance's, so the player and
// its children get the same factor for the same kind of model. At depth 320 that is 64 / 320 + 1 =
// 1.2, or 1.25 with a model passed in.
float NearFactor(const Instance* instance, uint32_t flags, bool modelOverride) {
    if ((flags & MODEL_DRAW_MIRROR) || !IsPlayerOrChild(instance)) return 0.0f;
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player->matrices) return 0.0f;
    const float depth = Depth(g_camera.worldToScreen, Translation(player->matrices[0]));
    if (depth <= 0.0f) return 0.0f;
    if (g_camera.mode == 11 || g_camera.mode == 12) return modelOverride ? 16.0f / depth + 1.0f : 0.0f;
    return (modelOverride ? 80.0f : 64.0f) / depth + 1.0f;
}

}  // namespace

void GFX_DrawModelNodes(const Matrix& view, const ModelNode* nodes) {
    if (GFX_IsShaderPath()) return;
    std::vector<Matrix> segments;
    int32_t walked = 0;
    for (const ModelNode* node = nodes; node && walked < 65536; node = node->next, ++walked) {
        const ObjectModel* model = node->model;
        if (!model || model->segmentCount <= 0) continue;
        // May be negative, which is why the radius for the frustum test takes the absolute value.
        const float scale = node->size * node->scale;
        if (!CAMERA_SphereInFrustum(node->position, model->boundingRadius * fabsf(scale), &g_camera)) continue;
        Matrix m;
        m.FromEulerXYZ(node->angles);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
        m.m[3][0] = node->position.x;
        m.m[3][1] = node->position.y;
        m.m[3][2] = node->position.z;
        m.m[3][3] = 1.0f;
        // Only a positive segment attaches the node to its owner; a negative one merely selects
        // the part of the model to draw, further down.
        if (node->segment > 0 && node->owner) {
            if (const Matrix* on = INSTANCE_SegmentMatrixAt(node->owner, node->segment, nullptr))
                MATH_MatrixMultiply(&m, *on, m);
        }
        ModelLighting lighting;
        if (node->flags & kModelNodeGathersLight) {
            GatherLightingAt(node->position, 0, node->owner ? node->owner->unitId : 0, node->owner, &lighting);
        } else {
            lighting = kDefaultModelLighting;
            for (int c = 0; c < 3; ++c) lighting.constant[c] = node->colour[c] / 128.0f;
        }
        lighting.alphaScale = node->alpha / 128.0f;
        // The node has one matrix, so all segments of the model get a copy of it. The buffer is
        // refilled for the next node, which is fine because the draw reads it before returning.
        segments.assign(size_t(model->segmentCount), m);
        ModelDrawArgs args;
        args.model = model;
        args.lighting = &lighting;
        args.view = view;
        args.segments = segments.data();
        if (node->segment != 0) {
            // Segment 3 and -3 both leave bit 2 clear and set the rest, so of segments 0 to 63
            // only number 2 is drawn. A segment of 0 leaves the mask alone.
            const int32_t s = node->segment < 0 ? -node->segment : node->segment;
            args.hiddenMask = ~(uint64_t(1) << ((s - 1) & 63));
        }
        GFX_DrawModel(args);
    }
}

void GFX_DrawInstanceModel(Instance* instance, int32_t fade, uint32_t flags, const ObjectModel* model,
                           const uint8_t* vertexData, const Matrix* segments) {
    TRACE_NoteCallf("GFX_DrawInstanceModel %d 0x%x", fade, flags);
    if (!instance || !instance->object || GFX_IsShaderPath()) return;
    if ((flags & MODEL_DRAW_MIRROR) && !GFX_GetCurrentSettings().enableReflection) return;
    // The fade counts up to 4096 for invisible: 1024 leaves 0.75. Values from 4092 fall below
    // 0.001 and draw nothing, except in the mask pass, which does not use the fade.
    const float f = 1.0f - float(fade) / 4096.0f;
    if ((flags & kModelDrawMaskPass) != kModelDrawMaskPass && !(f >= 0.001f)) return;
    // Noted before the default model is filled in, since NearFactor must know whether the caller
    // passed one.
    const bool modelOverride = model != nullptr;
    if (!model) model = OBJECT_GetModel(instance->object, instance->drawModel);
    if (!model || model->segmentCount <= 0 || model->vertexCount <= 0 || !model->vertices) return;
    if (!segments) {
        // The matrices must hold every segment the model runs over.
        if (!INSTANCE_SegmentMatrixAt(instance, model->segmentCount - 1, nullptr)) return;
        // Matrices passed in by the caller are not checked; they must hold segmentCount entries.
        segments = instance->matrices;
    }
    ModelLighting lighting;
    GatherLighting(instance, &lighting);
    ModelDrawArgs args;
    args.model = model;
    args.lighting = &lighting;
    args.view = InstanceView(instance, flags);
    args.segments = segments;
    args.fade = f;
    args.flags = flags & ~uint32_t(MODEL_DRAW_INSTANCE_ONLY);
    args.instance = instance;
    args.vertexData = vertexData;
    args.nearFactor = NearFactor(instance, flags, modelOverride);
    GFX_DrawModel(args);
}

const ModelDrawStats& GFX_GetModelDrawStats() {
    return s_stats;
}

void GFX_NoteClass4Drawn() {
    s_stats.class4Drawn = true;
}

// The counters and marks add up over draws until this is called.
void GFX_ResetModelDrawStats() {
    s_stats = ModelDrawStats{};
}

// Collects the addresses of the words inside the model, so whoever holds the list can change them
// in place while the model lives. The walk ends where the one in GFX_DrawModel does.
void MODEL_CollectTextureWords(ObjectModel* model, std::vector<uint32_t*>* words) {
    int32_t walked = 0;
    for (ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0 && walked < 65536;
         g = g->next.Get(), ++walked)
        words->push_back(&g->modeWord);
    TEXANIM_CollectFrameWords(model->textureFrames.Get(), words);
}

// Checks the data the draw later uses unchecked. Each array is measured before it is read, so the
// order of the steps must be kept.
void MODEL_CheckDrawing(const SectionBounds& bounds, const ObjectModel* model) {
    const int32_t n = model->vertexCount;
    if (n < 0) bounds.Fail("model vertex count", "is negative");
    // Port indices are 16 bits.
    if (n > 65535) bounds.Fail("model vertex count", "is above 65535");
    const ModelVertex* vertices = bounds.Array(model->vertices.Get(), n, "model vertices");
    bounds.Array(model->vertexColours.Get(), model->vertexColours ? n : 0, "model vertex colours");
    const int32_t segmentCount = model->segmentCount;
    for (int32_t i = 0; i < n; ++i)
        if (vertices[i].segment < 0 || vertices[i].segment >= segmentCount)
            bounds.Fail("model vertex", "names a segment the model does not have");
    const ModelSegment* segments = model->segments.Get();
    for (int32_t g = 0; g < segmentCount; ++g) {
        const int32_t first = segments[g].firstVertex, last = segments[g].lastVertex;
        // -1 marks an empty segment, which LightSegments skips.
        if (first == -1) continue;
        if (first < 0 || last < first || last >= n) bounds.Fail("model segment", "runs over vertices it does not have");
    }
    for (const ModelVertexList* list : {model->sphereMapped.Get(), model->reflectionMapped.Get()}) {
        if (!list) continue;
        // Checked before any field of it is read: the address comes from data.
        const int32_t* head = reinterpret_cast<const int32_t*>(list);
        bounds.Array(head, 1, "model environment list");
        if (list->count < 0) bounds.Fail("model environment list", "has a negative count");
        // The size in 32-bit units: one for the count, then the 16-bit entries rounded up. Three
        // entries take 1 + (6 + 3) / 4 = 3 units.
        bounds.Array(head, 1 + (int64_t(list->count) * 2 + 3) / 4, "model environment list");
        for (int32_t k = 0; k < list->count; ++k) {
            const uint16_t* vertices = list->Vertices();
            if (vertices[k] >= n) bounds.Fail("model environment list", "names a vertex the model does not have");
            // Equal neighbours pass; ForListRange only needs the order not to fall.
            if (k > 0 && vertices[k] < vertices[k - 1])
                bounds.Fail("model environment list", "is not sorted");
        }
    }
    // A second walker at half speed meets the first only on a cycle.
    const ModelMaterialGroup* slow = model->groups.Get();
    int64_t k = 0;
    for (const ModelMaterialGroup* g = model->groups.Get(); g; g = g->next.Get(), ++k) {
        // On a group linked to itself, g equals slow already at k = 1. The slow walker only visits
        // groups that were checked before.
        if (k > 0 && k % 2 == 0) slow = slow->next.Get();
        if (k > 0 && g == slow) bounds.Fail("model material group", "chain does not end");
        bounds.Record(g, "model material group", false);
        // The closing record ends the list here as it does in the draw, so its segment and indices
        // are not checked.
        if (g->indexCount <= 0) break;
        if (g->indexCount % 3 != 0) bounds.Fail("model material group", "holds a part of a triangle");
        if (g->segment < 0 || g->segment >= segmentCount)
            bounds.Fail("model material group", "names a segment the model does not have");
        // The group record and its indices are one field.
        bounds.Array(reinterpret_cast<const uint16_t*>(g), sizeof(ModelMaterialGroup) / 2 + g->indexCount,
                     "model material group");
        const uint16_t* indices = g->Indices();
        for (int32_t k = 0; k < g->indexCount; ++k)
            if (indices[k] >= n) bounds.Fail("model material group", "names a vertex the model does not have");
    }
}
