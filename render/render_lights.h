#pragma once
#include <cstddef>
#include <cstdint>

// The renderer's light objects: a light description of 6340 bytes (made by
// the lighting tools; the renderer reads its kind, its two enable bytes and
// its texture) becomes a light object that a dynamic light holds until it
// is freed. The scene projects such a light as a `RendererProjector`.

struct RendererLightDescription {
    uint32_t kind;       // 0; kind 1 may hang on an item the player carries
    uint8_t enabled[2];  // 4: either allows the light
    uint8_t spare6[2];
    uint32_t textureId;  // 8
    uint8_t spare12[6328];
};
static_assert(sizeof(RendererLightDescription) == 6340);
static_assert(offsetof(RendererLightDescription, textureId) == 8);

constexpr uint32_t kProjectorKindCarried = 1;

class RendererProjector {
public:
    // The description as the light was made from it, and the texture slot
    // its texture id was turned into (0: not loaded).
    const RendererLightDescription& Settings() const { return m_settings; }
    uint32_t TextureSlot() const { return m_textureSlot; }
    // A byte of the unit the light shines in, handed on by the scene.
    void SetUnitValue(uint8_t value) { m_unitValue = value; }
    uint8_t UnitValue() const { return m_unitValue; }
    void Release();

private:
    friend RendererProjector* RENDER_CreateLight(const RendererLightDescription& description, uint32_t textureSlot);
    RendererLightDescription m_settings;
    uint32_t m_textureSlot = 0;
    uint8_t m_unitValue = 0;
};

// The light object of a description whose texture id has been turned into
// a texture slot; the caller keeps the handle until it calls Release.
RendererProjector* RENDER_CreateLight(const RendererLightDescription& description, uint32_t textureSlot);
// Light objects made and not yet released.
int32_t RENDER_GetLiveLightCount();
