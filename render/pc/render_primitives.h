#pragma once
#include <cstdint>

#include "render/pc/draw_item.h"

class PCRenderDevice;
class PCTexture;
class PCVertexShader;
class VertexDeclaration;
class VertexSpan;

// The flag word of the renderer's primitives; its low four bits are the
// blend mode.
enum PrimitiveFlag : uint32_t {
    PRIM_BLEND_MASK = 0x0000000F,
    PRIM_SCREEN_COPY = 0x00000200,  // drawn over a copy of the target
    PRIM_GIVEN_DEPTH = 0x00001000,  // the depth bias is the sort depth
    PRIM_QUADS = 0x00010000,        // four vertices each, through the shared quad indices
    PRIM_STRIP = 0x00020000,        // a triangle strip; the count is of vertices
    PRIM_EFFECT_PASS = 0x000C0000,  // only the effect set receives it
    PRIM_LATE_COPY = 0x00100000,    // with PRIM_SCREEN_COPY: the late copy list
    PRIM_DECAL = 0x02000000,        // the depth-biased list
    PRIM_ALTERNATE = 0x04000000,    // the shader variant 16 higher
    PRIM_SCREEN = 0x10000000,       // vertices in screen space
    PRIM_NORMALS = 0x20000000,      // vertex format B
    PRIM_LINES = 0x40000000,        // two vertices each
};

// Pass flags: which passes of the view draw a drawable.
enum PassFlag : uint32_t {
    PASS_OPAQUE = 0x1,
    PASS_DECAL = 0x2,
    PASS_BLENDED = 0x8,  // back to front
    PASS_STATE = 0x10,   // state order
    PASS_SCREEN_COPY = 0x200,
    PASS_EFFECT = 0x400,
};

// Vertex formats, all on one stream.
struct RenderVertexA {  // position, colour (0xAARRGGBB), texture coordinate
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct RenderVertexB {  // position, texture coordinate, normal
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};
struct RenderVertexC {  // position, colour
    float x, y, z;
    uint32_t colour;
};
struct RenderVertexD {  // position, colour, two texture coordinates
    float x, y, z;
    uint32_t colour;
    float u, v, u2, v2;
};
static_assert(sizeof(RenderVertexA) == 24 && sizeof(RenderVertexB) == 32);
static_assert(sizeof(RenderVertexC) == 16 && sizeof(RenderVertexD) == 32);

// One sprite: centre, turn about the viewing direction (radians), colour 0
// to 1, size.
struct RenderSprite {
    float x, y, z;
    float angle;
    float red, green, blue, alpha;
    float width, height;
};
static_assert(sizeof(RenderSprite) == 40);
// The same with a second texture coordinate pair added to every corner.
struct RenderSprite2 {
    float x, y, z;
    float angle;
    float red, green, blue, alpha;
    float u, v;
    float width, height;
};
static_assert(sizeof(RenderSprite2) == 48);

constexpr uint32_t kMaxSpritesPerBatch = 1000;
constexpr uint32_t kMaxBatchedLines = 2000;

// Triangles, quads, strips or lines copied into the vertex pool.
class PCImmediatePrimitive : public DrawItem {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    bool KeepsOrder(uint32_t pass, const DrawItem* other) const override;
    uint32_t GetPassFlags() const override { return passFlags; }
    uint32_t GetFlags() const override { return flags; }

    const PCTexture* texture = nullptr;
    VertexSpan* vertices = nullptr;
    const VertexDeclaration* format = nullptr;
    const PCVertexShader* shader = nullptr;
    uint32_t primitiveCount = 0;
    uint32_t flags = 0;  // without the blend mode
    uint32_t blendMode = 0;
    uint32_t primitiveType = 0;
    PCRenderDevice* renderer = nullptr;
    uint32_t passFlags = 0;
};

// Up to 1000 camera-facing quads drawn through the shared quad indices.
class PCSpriteBatch : public DrawItem {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    bool KeepsOrder(uint32_t pass, const DrawItem* other) const override;
    uint32_t GetPassFlags() const override { return passFlags; }
    uint32_t GetFlags() const override { return flags; }

    PCRenderDevice* renderer = nullptr;
    const PCTexture* texture = nullptr;
    VertexSpan* vertices = nullptr;
    const PCVertexShader* shader = nullptr;
    const VertexDeclaration* format = nullptr;
    uint32_t spriteCount = 0;
    uint32_t flags = 0;
    uint32_t blendMode = 0;
    uint32_t passFlags = 0;
};

// A colour channel 0 to 1 as a byte: truncated, 255 at most, 0 below 0.
uint32_t RENDER_ColourByte(float channel);
// 0xAARRGGBB of four channels.
uint32_t RENDER_PackColour(float red, float green, float blue, float alpha);
