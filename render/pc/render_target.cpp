/*
 * Keeps render-target textures in a pool sorted by exact size, so that passes can reuse them
 * instead of creating new ones. GetTarget hands out a free target or makes one, and the last
 * Release sends it back through Return to its size's free list. Configure empties the pool and
 * fills it again when the frame size or a compared setting changes. The pool owns its targets
 * throughout, whether they are free or in use.
 */
#include "render/pc/render_target.h"

#include "render/pc/render_surface.h"

namespace {

constexpr uint32_t kBestFilter = 18;

uint32_t AtLeastOne(uint32_t size) {
    return size ? size : 1;
}

}  // namespace

bool PC_DeviceHasShaderModel3(const HostGfxCaps& caps) {
    return caps.vertexShaderVersion >= HOST_VertexShaderVersion(3, 0) &&
           caps.pixelShaderVersion >= HOST_PixelShaderVersion(3, 0);
}

PCRenderTarget::PCRenderTarget(PCRenderTargetPool* pool, uint32_t width, uint32_t height)
    : PCDeviceTexture(width, height, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, kBestFilter), m_pool(pool) {
}

void PCRenderTarget::Release() {
    // The test for 0 keeps a surplus release from wrapping the unsigned count and from putting the
    // target in the free list twice.
    if (m_referenceCount == 0 || --m_referenceCount > 0) return;
    m_pool->Return(this);
}

void PCRenderTargetPool::Init() {
    m_width = m_height = 0;
    m_aaSurface = nullptr;
    m_reflectionDepth = nullptr;
    m_sizes.clear();
    m_configured = m_antiAliasing = m_reflections = m_halfSize = m_shaderPath = m_depthOfField = false;
}

// The pointer leads into m_sizes and is good only until another size is added, since push_back may
// move the entries.
PCRenderTargetPool::SizeEntry* PCRenderTargetPool::Entry(uint32_t width, uint32_t height) {
    for (SizeEntry& entry : m_sizes)
        if (entry.width == width && entry.height == height) return &entry;
    m_sizes.push_back(SizeEntry{width, height, {}, {}});
    return &m_sizes.back();
}

PCRenderTarget* PCRenderTargetPool::GetTarget(uint32_t width, uint32_t height) {
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    SizeEntry* entry = Entry(width, height);
    if (!entry->free.empty()) {
        PCRenderTarget* target = entry->free.back();
        entry->free.pop_back();
        // A waiting target has a count of 0, so this makes the caller's single reference; a new
        // target starts at 1 and needs no AddRef.
        target->AddRef();
        return target;
    }
    // Room in video memory for the new texture.
    PCDeviceManager* manager = g_pcDeviceManager;
    if (manager && manager->GetDevice() && manager->GetState() != DS_LOST)
        manager->GetDevice()->EvictManagedResources();
    PCRenderTarget* target = new PCRenderTarget(this, width, height);
    // Looks the entry up again, so nothing depends on the earlier pointer still being valid after
    // the creation.
    Entry(width, height)->all.push_back(target);
    return target;
}

void PCRenderTargetPool::Return(PCRenderTarget* target) {
    for (SizeEntry& entry : m_sizes) {
        for (PCRenderTarget* held : entry.all) {
            if (held == target) {
                entry.free.push_back(target);
                return;
            }
        }
    }
}

// Deletes targets whatever their reference count, so pointers still held by a pass are invalid
// afterwards.
void PCRenderTargetPool::ReleaseAll() {
    for (SizeEntry& entry : m_sizes) {
        for (PCRenderTarget* target : entry.all) delete target;
        entry.all.clear();
        entry.free.clear();
    }
    delete m_reflectionDepth;
    m_reflectionDepth = nullptr;
    delete m_aaSurface;
    m_aaSurface = nullptr;
}

void PCRenderTargetPool::PreCreate(uint32_t width, uint32_t height, uint32_t count) {
    std::vector<PCRenderTarget*> taken;
    // Holds the targets together until the loop ends; releasing each one at once would hand the
    // same target out again and create just one.
    for (uint32_t i = 0; i < count; ++i) taken.push_back(GetTarget(width, height));
    for (PCRenderTarget* target : taken) target->Release();
}

void PCRenderTargetPool::Configure(uint32_t width, uint32_t height, bool effectsRequested) {
    const GraphicsSettings& settings = g_pcDeviceManager->GetSettings();
    const bool shaderPath = g_pcDeviceManager->IsShaderModel2Active();
    const bool antiAliasing = settings.antiAliasing != 0;
    const bool reflections = settings.enableReflection && shaderPath;
    const bool halfSize = effectsRequested && settings.enableFullscreenEffects;
    const bool depthOfField = effectsRequested && settings.enableDepthOfField;
    if (m_configured && width == m_width && height == m_height && antiAliasing == m_antiAliasing &&
        halfSize == m_halfSize && reflections == m_reflections && shaderPath == m_shaderPath)
        return;
    ReleaseAll();
    m_configured = true;
    m_width = width;
    m_height = height;
    m_antiAliasing = antiAliasing;
    m_reflections = reflections;
    m_halfSize = halfSize;
    m_shaderPath = shaderPath;
    m_depthOfField = depthOfField;
    if (antiAliasing) m_aaSurface = new PCRenderSurface(width, height, SURFACE_OWN, 0, true);
    // With useShader20 and depth of field both on, two full-size targets are made; half-size
    // effects add four more, 640 x 360 for a 1280 x 720 frame.
    const uint32_t fullSize = (settings.useShader20 ? 1 : 0) + (depthOfField ? 1 : 0);
    PreCreate(width, height, fullSize);
    if (halfSize) PreCreate(width / 2, height / 2, 4);
    if (reflections)
        m_reflectionDepth = new PCDepthSurface(AtLeastOne(width / 2), AtLeastOne(height / 2), false, nullptr);
}

void PCRenderTargetPool::Destroy() {
    ReleaseAll();
    m_sizes.clear();
    m_sizes.shrink_to_fit();
}
