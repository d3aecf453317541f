/*
 * Cuts the triangles of offered meshes to a projector's volume and draws the pieces as a textured
 * decal. BeginDecalCapture builds the volume and its projection, OfferDecalMesh only queues
 * meshes, and EndDecalCapture does the clipping, mesh by mesh, before Finish counts triangles and
 * takes the bounds. Each vertex keeps its world position together with its clip coordinates: the
 * first is drawn, the second decides what is inside and gives the texture coordinates. BeginDecal
 * and EndDecal wrap the capture for immediate drawing while a view is open.
 */
#include "render/pc/decal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/pc/render_device.h"

namespace {

// A triangle clipped by six planes has at most 3 + 6 = 9 corners, as each plane adds no more than
// one to a convex polygon.
constexpr int kMaxPolygon = 18;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector Cross(const Vector& a, const Vector& b) {
    Vector out;
    MATH_CrossProduct(&out, a, b);
    return Vector(out.x, out.y, out.z);
}

Vector Unit(const Vector& v) {
    const float length = std::sqrt(MATH_VectorLengthSquared(v));
    return length > 0.0f ? Vector(v.x / length, v.y / length, v.z / length) : v;
}

Vector Scale(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// Bit 0 x < 0, bit 1 y < 0, bit 2 z < 0, bit 3 x >= w, bit 4 y >= w, bit 5 z >= w.
uint32_t Outcode(const Vector& c) {
    // The volume is 0 to w on all three axes. A point exactly at x = w gets bit 3 though
    // PlaneValue gives 0 there, so ClipAgainst still keeps it.
    return (c.x < 0.0f ? 1u : 0u) | (c.y < 0.0f ? 2u : 0u) | (c.z < 0.0f ? 4u : 0u) | (c.x >= c.w ? 8u : 0u) |
           (c.y >= c.w ? 16u : 0u) | (c.z >= c.w ? 32u : 0u);
}

// Signed distance of clip coordinates from the plane of an outcode bit:
// inside where it is not negative.
float PlaneValue(const Vector& c, int bit) {
    switch (bit) {
        case 0:
            return c.x;
        case 1:
            return c.y;
        case 2:
            return c.z;
        case 3:
            return c.w - c.x;
        case 4:
            return c.w - c.y;
        default:
            return c.w - c.z;
    }
}

struct ClipVertex {
    Vector position;
    Vector clip;
};

// Both parts are mixed by the same t before any division by w, so the new corner lies on the edge
// in world space and its texture coordinates match the projection there.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    const auto mix = [t](const Vector& p, const Vector& q) {
        return Vector(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t);
    };
    return ClipVertex{mix(a.position, b.position), mix(a.clip, b.clip)};
}

// One plane of Sutherland and Hodgman; the polygon never grows past its room.
int ClipAgainst(const ClipVertex* in, int count, int bit, ClipVertex* out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % count];
        const float da = PlaneValue(a.clip, bit), db = PlaneValue(b.clip, bit);
        if (da >= 0.0f && n < kMaxPolygon) out[n++] = a;
        // The signs differ here, so da - db is not zero: da = 1 and db = -3 give t = 0.25.
        if ((da >= 0.0f) != (db >= 0.0f) && n < kMaxPolygon) out[n++] = Lerp(a, b, da / (da - db));
    }
    return n;
}

}  // namespace

PCDecalMesh::PCDecalMesh(PCRenderDevice* renderer, const DecalDesc& d, PlaneSet* planes)
    : PCRenderResource(renderer), m_texture(d.texture) {
    const Vector& a = d.apex;
    const Vector &c0 = d.corners[0], &c1 = d.corners[1], &c2 = d.corners[2], &c3 = d.corners[3];
    const float n = d.nearDistance, f = d.farDistance;
    // Every normal points into the volume with the corners in their order.
    RENDER_SetPlane(planes, 0, Unit(Cross(Sub(c1, c0), Sub(c0, a))), c0);
    RENDER_SetPlane(planes, 1, Unit(Cross(Sub(c2, c3), Sub(c3, a))), c3);
    RENDER_SetPlane(planes, 2, Unit(Cross(Sub(c0, c2), Sub(c2, a))), c2);
    RENDER_SetPlane(planes, 3, Unit(Cross(Sub(c3, c1), Sub(c1, a))), c1);
    const Vector depth = Cross(Sub(c2, c0), Sub(c1, c0));
    const Vector m = Unit(depth);
    RENDER_SetPlane(planes, 4, m, c0);
    // c0 lies on the near plane, so scaling its offset from the apex by f / n reaches the far
    // plane: with n = 1 and f = 5, five times as far.
    const Vector q = Add(a, Scale(Sub(c0, a), n != 0.0f ? f / n : 0.0f));
    RENDER_SetPlane(planes, 5, Vector(-m.x, -m.y, -m.z), q);

    // One divisor for all three axes: corners of a parallelogram then map
    // onto the unit square.
    const float L = std::sqrt(MATH_VectorLengthSquared(depth));
    const float inverse = L > 0.0f ? 1.0f / L : 0.0f;
    const Vector A = Scale(depth, inverse);
    const Vector B = Scale(Cross(Sub(c0, c2), Sub(c2, a)), inverse);
    const Vector C = Scale(Cross(Sub(c1, c0), Sub(c0, a)), inverse);
    // Points are rows times this matrix: x, y and z are the offset from the apex projected on B, C
    // and A. Divided by depth, c0 goes to (0, 0), c1 to (1, 0) and c2 to (0, 1).
    m_projectorView = Matrix{{{B.x, C.x, A.x, 0},
                              {B.y, C.y, A.y, 0},
                              {B.z, C.z, A.z, 0},
                              {-MATH_DotProduct(a, B), -MATH_DotProduct(a, C), -MATH_DotProduct(a, A), 1}}};
    // Maps depth n to 0 and depth f to w: with n = 1 and f = 5, zs is 1.25, so z = 5 gives 6.25 -
    // 1.25 = 5, equal to w.
    const float zs = f != n ? f / (f - n) : 0.0f;
    const Matrix projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, zs, 1}, {0, 0, -n * zs, 0}}};
    MATH_MatrixMultiply(&m_projection, projection, m_projectorView);
    const Vector middle = Scale(Add(Add(c0, c1), Add(c2, c3)), 0.25f);
    m_direction = Unit(Sub(a, middle));
}

void PCDecalMesh::AddVertex(const Vector& position, const Vector& clip) {
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    m_vertices.push_back(RenderVertexA{position.x, position.y, position.z, 0xFFFFFFFF, clip.x / w, clip.y / w});
}

void PCDecalMesh::AddMesh(const DecalSourceMesh& mesh) {
    const uint32_t used = std::min(mesh.vertexCount, kDecalMaxVertices);
    if (!used || !mesh.vertices || !mesh.indices) return;
    std::vector<ClipVertex> vertices(used);
    std::vector<uint8_t> codes(used);
    uint32_t common = 0x3F;
    const uint8_t* bytes = static_cast<const uint8_t*>(mesh.vertices);
    for (uint32_t i = 0; i < used; ++i) {
        float xyz[3];
        memcpy(xyz, bytes + size_t(i) * mesh.stride, sizeof xyz);
        Vector p(xyz[0], xyz[1], xyz[2], 1.0f);
        if (mesh.matrix) MATH_TransformPoint(&p, *mesh.matrix, Vector(xyz[0], xyz[1], xyz[2], 1.0f));
        p.w = 1.0f;
        Vector clip;
        MATH_TransformVector4(&clip, m_projection, p);
        vertices[i] = ClipVertex{p, clip};
        codes[i] = uint8_t(Outcode(clip));
        // common keeps only the planes that every vertex so far is outside of; one left at the end
        // means the mesh cannot touch the volume.
        common &= codes[i];
    }
    if (common) return;
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        const uint16_t* index = mesh.indices + 3 * size_t(t);
        // A vertex beyond those used names nothing.
        if (index[0] >= used || index[1] >= used || index[2] >= used) continue;
        if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2]) continue;
        const uint32_t a = codes[index[0]], b = codes[index[1]], c = codes[index[2]];
        if (a & b & c) continue;
        if (!(a | b | c)) {
            for (int k = 0; k < 3; ++k) AddVertex(vertices[index[k]].position, vertices[index[k]].clip);
            continue;
        }
        ClipVertex polygon[2][kMaxPolygon];
        int count = 3;
        for (int k = 0; k < 3; ++k) polygon[0][k] = vertices[index[k]];
        int current = 0;
        for (int bit = 0; bit < 6 && count >= 3; ++bit) {
            // Clipped corners lie between the originals, so a plane no original corner was outside
            // of needs no pass.
            if (!((a | b | c) & (1u << bit))) continue;
            count = ClipAgainst(polygon[current], count, bit, polygon[1 - current]);
            current = 1 - current;
        }
        // The convex rest is cut as a fan from corner 0: five corners give three triangles, fewer
        // than three give none.
        for (int k = 1; k + 1 < count; ++k) {
            const ClipVertex* fan[3] = {&polygon[current][0], &polygon[current][k], &polygon[current][k + 1]};
            for (const ClipVertex* v : fan) AddVertex(v->position, v->clip);
        }
    }
}

void PCDecalMesh::Finish() {
    m_triangleCount = m_vertices.size() >= 3 ? uint32_t(m_vertices.size() / 3) : 0;
    if (m_vertices.empty()) return;
    Vector low(m_vertices[0].x, m_vertices[0].y, m_vertices[0].z), high = low;
    for (const RenderVertexA& v : m_vertices) {
        low = Vector(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
        high = Vector(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
    m_centre = Scale(Add(low, high), 0.5f);
    m_radius = std::sqrt(MATH_VectorLengthSquared(Sub(high, low)));
}

void PCDecalMesh::Draw(uint32_t flags, uint32_t, const PCTexture* texture) {
    if (!m_triangleCount) return;
    // The vertices are a plain triangle list, so caller flags for quads or strips are cleared.
    const uint32_t drawFlags = (flags & ~uint32_t(PRIM_QUADS | PRIM_STRIP | 1)) | PRIM_DECAL;
    GetRenderer()->DrawPrimitive(texture ? texture : m_texture, m_vertices.data(), m_triangleCount, drawFlags, 0.0f);
}

void PCDecalMesh::GetBounds(Vector* centre, float* radius) const {
    *centre = m_centre;
    *radius = m_radius;
}

// --- The renderer's capture ----------------------------------------------------------

void PCRenderDevice::BeginDecalCapture(const DecalDesc& desc) {
    // A capture that was never ended is dropped.
    delete m_decal;
    m_decal = new PCDecalMesh(this, desc, &m_decalPlanes);
    m_decalMeshes.clear();
}

void PCRenderDevice::OfferDecalMesh(const DecalSourceMesh& mesh) {
    // Only the description is kept: its vertices, indices and matrix must stay valid until
    // EndDecalCapture reads them.
    if (m_decal) m_decalMeshes.push_back(mesh);
}

PCDecalMesh* PCRenderDevice::EndDecalCapture() {
    PCDecalMesh* decal = m_decal;
    // Ownership passes to the caller, which must release the result, as EndDecal does.
    m_decal = nullptr;
    if (!decal) return nullptr;
    for (const DecalSourceMesh& mesh : m_decalMeshes) decal->AddMesh(mesh);
    m_decalMeshes.clear();
    decal->Finish();
    return decal;
}

void PCRenderDevice::BeginDecal(const DecalDesc& desc) {
    if (m_viewOpen) BeginDecalCapture(desc);
}

void PCRenderDevice::EndDecal() {
    if (!m_viewOpen) return;
    if (PCDecalMesh* decal = EndDecalCapture()) {
        decal->Draw(0, 0, nullptr);
        decal->Release();
    }
}
