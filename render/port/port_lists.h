#pragma once
#include <cstdint>

#include "render/pc/draw_item.h"

class HostGfxDevice;
class PCDeviceTexture;
class IndexSpan;
class TransientHeap;
class TransientIndexPool;
class TransientList;
class VertexSpan;

// The fixed path's buffers, batches and sixteen draw lists, and the shader
// path's translation of port primitives into the renderer's.

constexpr uint32_t kPortHeapBytes = 0x1800000;
constexpr int kPortListCount = 16;
constexpr uint32_t kBatchTableSize = 8192;
constexpr uint32_t kMergedBatchIndices = 256;
// An overlay batch's block: at least 256 indices, and whole quads (6) and
// triangles (3), so that a block filled by continued requests ends where the
// next one begins and the two can be drawn with one call.
constexpr uint32_t kOverlayBatchIndices = 258;
// The smallest step of the viewport's depth range the layers are kept apart
// by (2^-19).
constexpr float kPortDepthStep = 1.9073486e-06f;
constexpr uint32_t kMaxAfterPrimitives = 8192;

// P1, P2 and P3 vertices: position, colour 0xAARRGGBB, coordinates.
struct PortVertex1 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(PortVertex1) == 24);
struct PortVertex2 {
    float x, y, z;
    uint32_t colour;
    float u, v, s, t;
};
static_assert(sizeof(PortVertex2) == 32);
struct PortVertex3 {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(PortVertex3) == 16);

// Draw passes the lists are drawn with.
enum PortPass : uint32_t {
    PORT_PASS_SHADOW_CASTER = 4,
    PORT_PASS_LATE = 8,
    PORT_PASS_STATE = 16,
    PORT_PASS_SHADOW_RECEIVER = 32,
    PORT_PASS_COPY = 512,
    PORT_PASS_REFLECTION = 2048,
    PORT_PASS_PROJECTED = 4096,
    PORT_PASS_STENCIL = 8192,
};

// A run of indices over the current vertex span with one mode word.
class PortBatch : public DrawItem {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    // Draw over indexCount indices from the batch's first: its own, or a
    // run of batches that continue it (the port's lists draw runs so).
    void DrawIndices(uint32_t pass, const DrawItem* previous, uint32_t indexCount);
    // By index buffer, vertex buffer, mode word, value, then creation.
    bool KeepsOrder(uint32_t pass, const DrawItem* other) const override;
    uint32_t GetPassFlags() const override { return 0x2000; }
    uint32_t GetFlags() const override { return 0; }

    uint32_t modeWord = 0;
    IndexSpan* indices = nullptr;
    VertexSpan* vertices = nullptr;
    uint32_t count = 0;     // indices written
    uint32_t capacity = 0;  // indices reserved
    const void* texture = nullptr;
    float value = 0.0f;        // sent as vertex constant 6.y
    float depthFactor = 0.0f;  // 0 none
    uint32_t serial = 0;
    int list = 0;
    bool projective = false;  // over stream 2: drawn with program B
};

// A batch of the overlay list: continued while its word and key match.
class PortZBatch : public PortBatch {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    // Draws indexCount indices from the batch's first (a run of batches in
    // one state), writing depth when the batch does and leaving the depth
    // write as it was afterwards.
    void DrawRun(uint32_t pass, const DrawItem* previous, uint32_t indexCount);
    float key = 0.0f;  // what a continuation must match; 0 never matches
    bool writeDepth = false;
};

// A projected shadow of one caster: its casters are drawn into the 256 by
// 256 shadow texture (slot 1276), then its receivers into the frame with
// projective coordinates into that texture. Kept in list 5; drawn only when
// both lists hold something.
class PortShadowBatch : public DrawItem {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    bool KeepsOrder(uint32_t pass, const DrawItem* other) const override;
    uint32_t GetPassFlags() const override { return 0x2000; }
    uint32_t GetFlags() const override { return 0; }

    TransientList* casters = nullptr;
    TransientList* receivers = nullptr;
    uint32_t serial = 0;
};

// The port's own targets in their slots.
constexpr int32_t kReflectionSlot = 1275;
constexpr int32_t kShadowSlot = 1276;
constexpr int32_t kWaterSlot = 1278;
constexpr int32_t kFrameCopySlot = 1279;
constexpr uint32_t kShadowTextureSize = 256;

void GFX_CreateBuffers();
void GFX_ReleaseBuffers();
bool GFX_HasBuffers();
// The frame begin's share: heap, streams, lists and the batch table emptied.
void GFX_ResetFrameLists();
TransientHeap* GFX_GetPortHeap();
TransientIndexPool* GFX_GetIndexPool();
TransientList* GFX_GetPortList(int index);

// The port's projection: view-space points times it give clip coordinates.
struct Matrix;
void GFX_GetPortProjection(Matrix* out);
// Vertex shader constant 6 := (0, value, 0, 1/4096), as the port's batches
// send it; they send it again only when it changes.
void GFX_SetValueConstant(float value);
// Vertex shader constant 28 := (the record's first three floats, 0).
void GFX_SetOffsetConstant(const float* record);

// count vertices of the stream; their first index in the current span, or
// null without memory. Locking a new span ends the previous one.
PortVertex1* GFX_LockVertices1(uint32_t count, uint32_t* firstIndex);
PortVertex2* GFX_LockVertices2(uint32_t count, uint32_t* firstIndex);
// Gives back the last n vertices of the stream-2 span that were not filled.
void GFX_ReturnVertices2(uint32_t n);

int GFX_SelectList(uint32_t modeWord, bool late);
bool GFX_IsDecalMode(uint32_t modeWord);

// Reserves count indices in a batch for the current span; *out is where to
// write them. Null (and *out null) without buffers or memory.
PortBatch* GFX_AddIndices(uint32_t modeWord, uint32_t count, uint16_t** out, float value, bool late);
PortBatch* GFX_AddIndicesToList(int list, uint32_t modeWord, uint32_t count, uint16_t** out, float value);
PortBatch* GFX_AddTexturedIndices(uint32_t modeWord, const void* texture, uint32_t count, uint16_t** out, float value,
                                  bool late);
PortBatch* GFX_AddTexturedIndicesSeparate(uint32_t modeWord, const void* texture, uint32_t count, uint16_t** out,
                                          float value, bool late);
// Cuts the batch to what was written up to end; stores the sort key and
// the depth compression factor.
void GFX_EndIndices(PortBatch* batch, const uint16_t* end, float sortKey, float depthFactor);
// The overlay list's batches.
PortZBatch* GFX_AddZIndices(uint32_t modeWord, uint32_t count, uint16_t** out, float key, bool writeDepth);

// A new shadow batch in list 5; null without buffers or memory.
PortShadowBatch* GFX_AddShadowBatch();
// Reserves count indices over the current span in a list of a shadow batch
// (its casters or its receivers); never merged. Null (and *out null)
// without buffers, span or memory.
PortBatch* GFX_AddShadowIndices(TransientList* list, uint32_t modeWord, uint32_t count, uint16_t** out, float value);
// The shadow texture (256 by 256), the reflection texture with its depth
// (half the back buffer, with EnableReflection) and the water texture (the
// back buffer's size, with EnableWaterFX); null while they do not exist.
PCDeviceTexture* GFX_GetShadowTexture();
PCDeviceTexture* GFX_GetReflectionTexture();
PCDeviceTexture* GFX_GetWaterTexture();
// Asks this frame's lists to draw the reflection layers (lists 8 to 11)
// into the reflection texture; cleared when the frame is drawn.
void GFX_RequestReflection();
bool GFX_IsReflectionRequested();

// Draws the frame's lists in their layers; nothing while the device is lost.
void GFX_DrawFrameLists();
void GFX_RestoreDefaultStates();
// Stage 0 texture times diffuse, doubled (so 128 is full) in colour and
// alpha, coordinates as they come.
void GFX_SetStageDefaults(HostGfxDevice* device);
// Asks the frame to clear depth and stencil before the overlay layer.
void GFX_RequestOverlayDepthClear();
// Asks this frame to copy the picture drawn so far into the slot (1275) for
// the overlay layer: the copy is made just before that layer is drawn and
// the slot's own texture comes back after it.
void GFX_RequestOverlayFrameCopy(int32_t slot);
bool GFX_IsOverlayFrameCopyRequested(int32_t slot);
// Copies the back buffer into the water texture (slot 1278); counted.
void GFX_RefreshWaterTexture();
uint32_t GFX_GetWaterRefreshCount();

// The port's three per-frame quad counters (quads, triangles, sprites).
void GFX_ResetQuadCounters();
void GFX_CountQuads(int counter, uint32_t n);
uint32_t GFX_GetQuadCounter(int counter);

// --- The shader path ---------------------------------------------------------------

// Port draw flags into the renderer's primitive flags.
uint32_t GFX_MapDrawFlags(uint32_t flags);
// A port 2D or 3D vertex (x, y, z, colour, u, v: 32 bytes with 8 unread).
struct PortInputVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
    uint32_t unused[2];
};
static_assert(sizeof(PortInputVertex) == 32);
// The renderer's vertex the conversions make.
struct PortRendererVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
void GFX_ConvertScreenVertex(const PortInputVertex& in, PortRendererVertex* out);
// The one guard for a caller's primitive count: a list's indices are 16 bits,
// so one call holds at most 65535 / 6 quads (corners 4) or 65535 / 3
// triangles (corners 3). A larger count is refused with a warning.
bool GFX_IsListCountInRange(uint32_t corners, uint32_t count);
void GFX_DrawTriangles2D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count, float value);
void GFX_DrawQuads2D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count, float value);
void GFX_DrawTriangles3D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count);
void GFX_DrawQuads3D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count);
// The queue of primitives drawn after the main view.
void GFX_DrawAfterPrimitives();
void GFX_ClearAfterPrimitives();
uint32_t GFX_GetAfterPrimitiveCount();
