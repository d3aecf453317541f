#pragma once
#include <cstdint>

#include "render/light_description.h"

// The renderer's light objects: a light description becomes a light object
// that a dynamic light holds until it is freed. The scene projects such a
// light as a `RendererProjector`.

class RendererProjector {
public:
    // The description as the light was made from it, and the texture slot
    // its texture id was turned into (0: not loaded).
    const LightDescription& Settings() const { return m_settings; }
    uint32_t TextureSlot() const { return m_textureSlot; }
    // A byte of the unit the light shines in, handed on by the scene.
    void SetUnitValue(uint8_t value) { m_unitValue = value; }
    uint8_t UnitValue() const { return m_unitValue; }
    void Release();

private:
    friend RendererProjector* RENDER_CreateLight(const LightDescription& description, uint32_t textureSlot);
    LightDescription m_settings;
    uint32_t m_textureSlot = 0;
    uint8_t m_unitValue = 0;
};

// The light object of a description whose texture id has been turned into
// a texture slot; the caller keeps the handle until it calls Release.
RendererProjector* RENDER_CreateLight(const LightDescription& description, uint32_t textureSlot);
// Light objects made and not yet released.
int32_t RENDER_GetLiveLightCount();
