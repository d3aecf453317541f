/*
 * Makes renderer light objects on the heap and counts them: creation adds one to a shared count,
 * Release takes one off and frees the object.
 */
#include "render/render_lights.h"

namespace {

int32_t s_liveLights;

}  // namespace

RendererProjector* RENDER_CreateLight(const LightDescription& description, uint32_t textureSlot) {
    RendererProjector* light = new RendererProjector;
    light->m_settings = description;
    light->m_textureSlot = textureSlot;
    ++s_liveLights;
    return light;
}

void RendererProjector::Release() {
    --s_liveLights;
    delete this;
}

int32_t RENDER_GetLiveLightCount() {
    return s_liveLights;
}
