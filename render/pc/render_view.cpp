/*
 * Turns a view description into matrices, a viewport and shader constants, and builds the planes
 * used for culling. The PCRenderView constructor computes the view, projection and screen matrices
 * once; Apply then makes the view current and sends its values to the target in use and the state
 * cache. The culling functions stand apart from that: RENDER_BuildViewVolume fills a PlaneSet from
 * a description, and RENDER_IsSphereOutside tests spheres against it.
 */
#include "render/pc/render_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/state_cache.h"

// A point p evaluates to n . a - n . p. For the normal (0, 0, 1) through z = 1, a point at z = 5
// gives 1 - 5 = -4, which is inside.
void RENDER_SetPlane(PlaneSet* set, int k, const Vector& normal, const Vector& point) {
    set->x[k] = -normal.x;
    set->y[k] = -normal.y;
    set->z[k] = -normal.z;
    set->d[k] = MATH_DotProduct(normal, point);
}

// Needs unit normals, since the radius is compared with a plain distance, and the matrix does not
// scale the radius. A sphere beyond a corner may cross no single plane completely and is then
// reported as not outside.
bool RENDER_IsSphereOutside(const PlaneSet& set, const Matrix& matrix, const Vector& centre, float radius) {
    Vector c;
    MATH_TransformPoint(&c, matrix, centre);
    for (int k = 0; k < 6; ++k)
        if (set.x[k] * c.x + set.y[k] * c.y + set.z[k] * c.z + set.d[k] - radius >= 0.0f) return true;
    return false;
}

namespace {

Vector Corner(const Matrix& camera, float x, float y, float z) {
    const Vector local(x, y, z, 1.0f);
    Vector world;
    MATH_TransformPoint(&world, camera, local);
    return world;
}

Vector Difference(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

void RENDER_BuildViewVolume(PlaneSet* set, const RenderViewDesc& desc, float x0, float x1, float y0, float y1) {
    const float n = desc.nearDistance, f = desc.farDistance;
    // Half the height of the view at the near distance.
    const float s = n * std::tan(desc.fieldOfView * 0.5f);
    // Camera space: x right, y up, z forward, the way the view matrix
    // measures depth; screen y runs down.
    const float left = s * desc.aspect * (2.0f * x0 - 1.0f), right = s * desc.aspect * (2.0f * x1 - 1.0f);
    const float top = s * (1.0f - 2.0f * y0), bottom = s * (1.0f - 2.0f * y1);
    // Far corners lie on the same rays as the near ones, so x and y grow by f / n: near 1 and far
    // 100 give 100.
    const float scale = n != 0.0f ? f / n : 0.0f;
    Vector corners[8];
    // Corners run bottom left, top left, top right, bottom right; 0 to 3 are near and 4 to 7 far,
    // which is the numbering kThrough relies on.
    const float xs[4] = {left, left, right, right}, ys[4] = {bottom, top, top, bottom};
    for (int i = 0; i < 4; ++i) {
        corners[i] = Corner(desc.camera, xs[i], ys[i], n);
        corners[i + 4] = Corner(desc.camera, xs[i] * scale, ys[i] * scale, f);
    }
    Vector middle(0.0f, 0.0f, 0.0f);
    // The average of the corners lies within the volume and serves below to tell the inward side
    // of each plane.
    for (const Vector& c : corners) middle = Vector(middle.x + c.x / 8, middle.y + c.y / 8, middle.z + c.z / 8);
    // Near, far, the x0 side, the x1 side, the y0 side, the y1 side.
    static const int kThrough[6][3] = {{0, 3, 1}, {7, 4, 6}, {0, 1, 4}, {7, 6, 3}, {1, 2, 5}, {3, 0, 7}};
    for (int k = 0; k < 6; ++k) {
        const Vector& a = corners[kThrough[k][0]];
        Vector normal, unit;
        MATH_CrossProduct(&normal, Difference(corners[kThrough[k][1]], a), Difference(corners[kThrough[k][2]], a));
        // Coinciding corners give a zero normal, which is left as it is because it has no length
        // to divide by.
        if (MATH_VectorLengthSquared(normal) > 0.0f) {
            normal.GetNormalized(&unit);
            normal = unit;
        }
        if (MATH_DotProduct(normal, Difference(middle, a)) < 0.0f) normal = Vector(-normal.x, -normal.y, -normal.z);
        RENDER_SetPlane(set, k, normal, a);
    }
}

void RENDER_InitViewDesc(RenderViewDesc* d) {
    memset(d, 0, sizeof *d);
    d->width = d->height = 1.0f;
    d->maxZ = 1.0f;
    d->nearDistance = 1.0f;
    d->farDistance = 100.0f;
    d->aspect = 1.0f;
    d->orthoWidth = d->orthoHeight = 1.0f;
    d->camera = MATH_IdentityMatrix;
    d->clearMode = 5;
    d->clearColour[3] = 1.0f;
    d->blendLevel[0] = d->blendLevel[1] = d->blendLevel[2] = 1.0f;
}

PCRenderView::PCRenderView(PCRenderDevice* renderer, int32_t index, const RenderViewDesc& desc, uint32_t fogColour)
    : m_index(index), m_desc(desc), m_fogColour(fogColour), m_renderer(renderer) {
    MATH_InvertRigidMatrix(&m_view, desc.camera);
    const float n = desc.nearDistance, f = desc.farDistance;
    memset(&m_projection, 0, sizeof m_projection);
    if (desc.fieldOfView > 0.0f) {
        const float s = std::tan(desc.fieldOfView * 0.5f);
        m_projection.m[0][0] = 1.0f / (s * desc.aspect);
        m_projection.m[1][1] = 1.0f / s;
        // These depth terms take the near distance to 0 and the far one to 1 after division by w,
        // which is the view depth. For 1 and 100 they are about 1.0101 and -1.0101: depth 1 gives
        // 0, depth 100 gives 100 / 100.
        m_projection.m[2][2] = f / (f - n);
        m_projection.m[2][3] = 1.0f;
        m_projection.m[3][2] = n * f / (n - f);
    } else {
        m_projection.m[0][0] = 2.0f / desc.orthoWidth;
        m_projection.m[1][1] = 2.0f / desc.orthoHeight;
        m_projection.m[2][2] = 1.0f / (f - n);
        m_projection.m[3][2] = n / (f - n);
        m_projection.m[3][3] = 1.0f;
    }
    m_screen = Matrix{{{2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, f / (f - n), 1}, {-1, 1, n * f / (n - f), 0}}};
}

void PCRenderView::Apply() {
    m_renderer->SetCurrentView(this);
    if (PCRenderSurface* surface = m_renderer->GetTargetInUse()) {
        const float minZ = std::clamp(m_desc.minZ, 0.0f, 1.0f);
        // Keeps the range from running backwards: minZ 0.9 with maxZ 0.5 becomes 0.9 to 0.9.
        const float maxZ = std::max(std::min(m_desc.maxZ, 1.0f), minZ);
        const float w = float(surface->GetWidth()), h = float(surface->GetHeight());
        surface->SetViewport(HostViewport{uint32_t(m_desc.x * w), uint32_t(m_desc.y * h), uint32_t(m_desc.width * w),
                                          uint32_t(m_desc.height * h), minZ, maxZ});
        surface->ApplyViewport();
    }
    PCStateCache* cache = RENDER_GetStateCache();
    if (!cache) return;
    cache->SetViewProjection(m_view, m_projection);
    const float* position = m_desc.camera.m[3];
    const float camera[4] = {position[0], position[1], position[2], position[3]};
    cache->SetVertexShaderConstants(16, camera, 1);
    cache->SetPixelShaderConstants(1, camera, 1);
    float screen[16];
    // Transposes the matrix, so each group of four floats sent to constants 40 to 43 holds one
    // column.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) screen[row * 4 + column] = m_screen.m[column][row];
    cache->SetVertexShaderConstants(40, screen, 4);
}

Matrix PCRenderView::GetViewProjection() const {
    Matrix out;
    MATH_MatrixMultiply(&out, m_projection, m_view);
    return out;
}

void PCRenderView::Close() {
    m_renderer->SetCurrentView(nullptr);
}
