#include "render/pc/render_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/state_cache.h"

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
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) screen[row * 4 + column] = m_screen.m[column][row];
    cache->SetVertexShaderConstants(40, screen, 4);
}

void PCRenderView::Close() {
    m_renderer->SetCurrentView(nullptr);
}
