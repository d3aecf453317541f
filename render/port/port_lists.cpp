/*
 * Gathers a frame's geometry as index batches over transient vertex spans, holds them in numbered
 * lists, and draws those lists layer by layer. A caller first locks vertices, which makes their
 * span current, then adds indices, which finds or creates a batch over that span, then ends the
 * indices to trim the count and set the sort key. GFX_DrawFrameLists sorts and draws the lists,
 * and GFX_ResetFrameLists recycles the heap that batches and list nodes live in, so no batch
 * pointer outlives the frame. A second path converts vertices to the renderer's format and either
 * draws them at once or holds them for GFX_DrawAfterPrimitives.
 */
#include "render/port/port_lists.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "core/general_data.h"
#include "core/math/projection.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "player/player.h"
#include "render/pc/device_texture.h"
#include "render/pc/draw_list.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/present_window.h"
#include "render/pc/render_device.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_target.h"
#include "render/pc/shader_cache.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "render/pc/vertex_declaration.h"
#include "render/port/effect_settings.h"
#include "render/port/mode_word.h"
#include "render/port/overlay_order.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "world/units/unit_animation.h"

namespace {

// Layout of stream 1: 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 bytes a
// vertex. PortVertex1 is laid over this memory, so the offsets and the struct must change
// together.
constexpr HostVertexElement kFormat1[] = {
    {0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
    {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
    {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
    HOST_DECL_END,
};
// Layout of stream 2, which differs from stream 1 in carrying four texture coordinates: 12 + 4 +
// 16 = 32 bytes a vertex. PortVertex2 is laid over it.
constexpr HostVertexElement kFormat2[] = {
    {0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
    {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
    {0, 16, HOST_DECLTYPE_FLOAT4, 0, HOST_DECLUSAGE_TEXCOORD, 0},
    HOST_DECL_END,
};
constexpr HostVertexElement kFormat3[] = {
    {0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
    {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
    HOST_DECL_END,
};

// The three vertex programs, in the device's own shader code.
constexpr uint32_t kProgramA[] = {HOST_VertexShaderVersion(1, 1), HOST_VSPROG_PORT_A, 0, HOST_SHADER_END};
// Taken for the projected pass and for batches over stream 2; the other batches take program A.
constexpr uint32_t kProgramB[] = {HOST_VertexShaderVersion(1, 1), HOST_VSPROG_PORT_B, 0, HOST_SHADER_END};
// Bound at the very end of GFX_DrawFrameLists and left bound for what follows the lists.
constexpr uint32_t kProgramC[] = {HOST_VertexShaderVersion(1, 1), HOST_VSPROG_PORT_C, 0, HOST_SHADER_END};

// One entry of the hash table that AddToList searches for a batch to extend. A null batch marks a
// free entry and ends the search.
struct BatchEntry {
    PortBatch* batch;
};

// Everything that GFX_CreateBuffers makes, plus the running state of the frame being recorded. A
// non-null heap stands for "created" throughout; the reflection and water targets can still be
// null then, as they depend on the settings.
struct PortBuffers {
    TransientHeap* heap = nullptr;
    TransientIndexPool* indexPool = nullptr;
    TransientVertexStream* stream1 = nullptr;
    TransientVertexStream* stream2 = nullptr;
    TransientVertexStream* screenCopy = nullptr;
    TransientList* lists[kPortListCount] = {};
    PCVertexShader* programs[3] = {};
    // kBatchTableSize entries. The hash is masked with the size less one, so the size has to be a
    // power of two.
    BatchEntry* table = nullptr;
    // The port's own targets.
    PCDeviceTexture* shadow = nullptr;
    PCDeviceTexture* reflection = nullptr;
    PCDepthSurface* reflectionDepth = nullptr;
    PCDeviceTexture* water = nullptr;
    // The span the next indices refer to, and whether it is of stream 2.
    VertexSpan* currentSpan = nullptr;
    // Set together with currentSpan by the two lock functions and copied into each new batch,
    // where it selects the vertex program.
    bool currentProjective = false;
    // The last overlay batch, which batched quads continue.
    PortZBatch* currentZ = nullptr;
    // Creation counter, restarted each frame; the first batch gets 1. The sorts by state use it as
    // the last tie-break.
    uint32_t serial = 0;
};

PortBuffers s_buffers;
// One-shot request: the next GFX_DrawFrameLists that reaches the overlays clears depth and stencil
// before them and drops the flag.
bool s_overlayDepthClear;
bool s_overlayCopyRequested;
bool s_reflectionRequested;
// The player's screen effect: the defaults with the object blur on.
FullscreenEffectSettings s_playerEffect;
// Counts the refreshes since GFX_DrawFrameLists last began, which sets it back to zero.
uint32_t s_waterRefreshes;
uint32_t s_quadCounters[3];
float s_projection[16];  // the port projection, transposed (rows are constants 0 to 3)
// The depth factor and value last sent to the device. DrawIndices compares with these as well as
// with the previous batch, because a batch of another class may have changed the constants in
// between.
float s_lastDepthFactor;
float s_lastValue;
// False forces the next batch to send the projection again; cleared whenever s_projection is
// rebuilt in mid-frame or other passes may have overwritten the constants.
bool s_projectionSent;

// Null when either the cache or its device is missing, so callers need only one test before
// touching the device.
PCStateCache* Cache() {
    PCStateCache* cache = RENDER_GetStateCache();
    return cache && cache->GetDevice() ? cache : nullptr;
}

// Changes only the depth part of the viewport and keeps its rectangle. The layers use windows of
// equal width 1 - d (d being kPortDepthStep) slid towards zero: [d, 1], then [0.8d, 1 - 0.2d] and
// so on. Each 0.2d of shift brings the same geometry that much nearer, so a layer lying on an
// earlier one passes the less-or-equal depth test.
void SetDepthRange(float minZ, float maxZ) {
    PCStateCache* cache = Cache();
    if (!cache) return;
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    viewport.minZ = minZ;
    viewport.maxZ = maxZ;
    cache->GetDevice()->SetViewport(viewport);
}

void SetZWrite(bool on) {
    GFX_SetRenderStateCached(HOST_RS_ZWRITEENABLE, on ? 1 : 0);
}

// The projection with the given scales of x and y: the port's screen scale,
// or 1 and -1 for the shadow texture.
void BuildProjection(float scaleX, float scaleY) {
    // P is zero but P00, P11, P22, P23 and P32; sent transposed so that
    // constant i is column i of P.
    float p[4][4] = {};
    p[0][0] = scaleX;
    p[1][1] = scaleY;
    // With w = z, these two terms put depth 0 at z = 16 (16 * 1.0001220703125 = 16.001953125) and
    // depth 1 at z = 131088. GFX_GetPortProjection repeats them and must stay equal.
    p[2][2] = 1.0001220703125f;
    p[2][3] = 1.0f;
    p[3][2] = -16.001953125f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s_projection[r * 4 + c] = p[c][r];
}

// Maps the 512 by 448 screen to clip space: at z = s, x = 256 gives 2s / 512 * 256 / s = 1, the
// right edge. The minus sign on y turns the downward screen axis into the upward clip axis.
void BuildPortProjection() {
    const float s = MATH_GetProjectionDistance();
    BuildProjection(2.0f * s / 512.0f, -2.0f * s / 448.0f);
}


// Loads constants 0 to 3 with the projection, its depth row blended towards w by the factor. A
// factor of 0 means no change, as does 1. With 0.5 a depth of 0.6 becomes 0.5 * 0.6 + 0.5 = 0.8,
// so factors below 1 push geometry away and factors above 1 pull it nearer. s_projection itself
// stays unblended.
void SendProjection(float factor) {
    PCStateCache* cache = Cache();
    if (!cache) return;
    float sent[16];
    memcpy(sent, s_projection, sizeof sent);
    if (factor != 0.0f) {
        // Followed by the identity with m22 = f and m32 = 1 - f: z' = f z + (1 - f) w.
        for (int c = 0; c < 4; ++c)
            sent[2 * 4 + c] = factor * s_projection[2 * 4 + c] + (1.0f - factor) * s_projection[3 * 4 + c];
    }
    cache->SetVertexShaderConstants(0, sent, 4);
}

// Puts the list in creation order, so that the stable sorts keep ties so.
void Reverse(TransientList* list) {
    // Relinks the nodes in place without allocating. The next pointer is read before it is
    // overwritten, and an empty list simply gets a null head again.
    TransientListNode* previous = nullptr;
    for (TransientListNode* node = list->GetHead(); node;) {
        TransientListNode* next = node->next;
        node->next = previous;
        previous = node;
        node = next;
    }
    list->SetHead(previous);
}

// Whether next, a plain batch, carries on a run of first's state whose
// indices so far end where next's begin: the run is then one draw call.
bool ContinuesRun(const PortBatch* first, uint32_t runCount, const DrawItem* next) {
    // The exact type is required, because derived batches draw differently in their own Draw and
    // must not be absorbed into a run.
    if (typeid(*next) != typeid(PortBatch)) return false;
    const PortBatch* b = static_cast<const PortBatch*>(next);
    // If the run starts at index 300 and holds 36 so far, next must start at 336. A batch that did
    // not fill its span leaves a gap and so ends the run. Counts must be multiples of 3, or the
    // triangles after the join would be cut at the wrong corners. The texture is not compared,
    // since DrawIndices does not use it.
    return b->indices && b->count && b->count % 3 == 0 &&
           b->indices->GetIndexBuffer() == first->indices->GetIndexBuffer() &&
           b->indices->GetFirstIndex() == first->indices->GetFirstIndex() + runCount && b->vertices == first->vertices &&
           b->modeWord == first->modeWord && b->value == first->value && b->depthFactor == first->depthFactor &&
           b->projective == first->projective;
}

// Whether an overlay batch may be drawn out of its place by the overlay
// order: a plain triangle list over P1 vertices that leaves the depth write
// as it found it, filled (not wireframe), on a frame of one sample a pixel.
bool MovableOverlayBatch(const DrawItem* item) {
    if (typeid(*item) != typeid(PortZBatch)) return false;
    const PortZBatch* z = static_cast<const PortZBatch*>(item);
    // A batch that writes depth affects what is drawn after it, so it keeps its place. Without a
    // device manager the sample count can't be read, and then nothing counts as movable.
    return !z->writeDepth && !z->projective && z->indices && z->vertices && z->count && z->count % 3 == 0 &&
           !(z->modeWord & MW_WIREFRAME) && g_pcDeviceManager &&
           g_pcDeviceManager->GetPresentParameters().multiSampleType <= 1;
}

// The overlay list's items in the overlay order (see overlay_order.h).
void OrderOverlay(std::vector<DrawItem*>* items) {
    // Kept between calls so that their memory is reused; each is refilled before it is read.
    static std::vector<OverlayItem> entries;
    static std::vector<uint32_t> order;
    static std::vector<DrawItem*> ordered;
    HostViewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
    if (PCStateCache* cache = Cache()) cache->GetDevice()->GetViewport(&viewport);
    // Every entry goes back to its defaults first, so an item that isn't movable enters the
    // ordering with movable unset and no data left from the frame before.
    entries.assign(items->size(), OverlayItem{});
    for (size_t i = 0; i < items->size(); ++i) {
        const DrawItem* item = (*items)[i];
        if (!MovableOverlayBatch(item)) continue;
        const PortZBatch* z = static_cast<const PortZBatch*>(item);
        OverlayItem& e = entries[i];
        e.movable = true;
        e.modeWord = z->modeWord;
        e.value = z->value;
        e.depthFactor = z->depthFactor;
        // The cast to PortVertex1 holds because MovableOverlayBatch turned away projective
        // batches, which lie over stream 2. The pixels are worked out with s_projection, so it
        // must hold the port projection here; PortShadowBatch::Draw puts that back after changing
        // it.
        e.pixels = OVERLAY_PixelsOf(reinterpret_cast<const PortVertex1*>(z->vertices->GetData()),
                                    z->vertices->GetVertexCount(), z->indices->GetData(), z->count, s_projection,
                                    float(viewport.x), float(viewport.y), float(viewport.width),
                                    float(viewport.height));
    }
    // The order is a list of indices into items, turned into pointers below.
    OVERLAY_Order(entries, &order);
    ordered.clear();
    for (uint32_t i : order) ordered.push_back((*items)[i]);
    items->swap(ordered);
}

// Every item of the list in order (the overlay list in the overlay order).
// Plain batches that follow one another in one state over consecutive
// indices are drawn with one call: the same triangles in the same order,
// without the device's cost per call.
void DrawList(int list, uint32_t pass) {
    TransientList* l = s_buffers.lists[list];
    if (!l->GetCount()) return;
    static std::vector<DrawItem*> items;
    items.clear();
    for (TransientListNode* node = l->GetHead(); node; node = node->next) items.push_back(node->item);
    if (list == 15 && pass == PORT_PASS_STATE) OrderOverlay(&items);
    DrawItem* previous = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        DrawItem* item = items[i];
        // A batch casts previous to its own class to compare states, so an item of another class
        // is passed as null and the state is then checked afresh.
        const DrawItem* last = item->SameClass(previous) ? previous : nullptr;
        // Shadow and overlay batches, batches without indices and those with an incomplete last
        // triangle are drawn on their own through the virtual Draw.
        if (typeid(*item) != typeid(PortBatch) || !static_cast<PortBatch*>(item)->indices ||
            static_cast<PortBatch*>(item)->count % 3 != 0) {
            item->Draw(pass, last);
            previous = item;
            continue;
        }
        PortBatch* batch = static_cast<PortBatch*>(item);
        uint32_t count = batch->count;
        // Three neighbours of 6, 12 and 6 indices that fill their spans become one call of 24
        // indices, 8 triangles. Each joined item raises i, so the outer loop passes over it.
        while (i + 1 < items.size() && ContinuesRun(batch, count, items[i + 1])) {
            ++i;
            count += static_cast<PortBatch*>(items[i])->count;
        }
        batch->DrawIndices(pass, last, count);
        // The last item of the run, not its first; all of them share the state that the next batch
        // compares.
        previous = items[i];
    }
}

// A batch over the current span added to a list (list index -1: a shadow
// batch's list).
PortBatch* NewBatchIn(TransientList* target, int listIndex, uint32_t word, const void* texture, float value,
                      uint32_t capacity) {
    // The indices are allocated first, so when the pool has no room nothing has been added to the
    // list and the caller gets null. The batch takes the span that is current now; a later vertex
    // lock doesn't affect it.
    IndexSpan* span = s_buffers.indexPool->Allocate(capacity);
    if (!span) return nullptr;
    PortBatch* batch = s_buffers.heap->New<PortBatch>();
    batch->modeWord = word;
    batch->indices = span;
    batch->vertices = s_buffers.currentSpan;
    batch->capacity = capacity;
    batch->texture = texture;
    batch->value = value;
    batch->serial = ++s_buffers.serial;
    batch->list = listIndex;
    batch->projective = s_buffers.currentProjective;
    target->Add(batch);
    return batch;
}

PortBatch* NewBatch(int listIndex, uint32_t word, const void* texture, float value, uint32_t capacity) {
    return NewBatchIn(s_buffers.lists[listIndex], listIndex, word, texture, value, capacity);
}

// Hands out the tail of the batch's index memory and counts the indices before they are written.
// The caller must have checked the capacity, and must then write them or trim the count with
// GFX_EndIndices. A null batch passes through with a null output pointer.
PortBatch* Reserve(PortBatch* batch, uint32_t count, uint16_t** out) {
    *out = batch ? batch->indices->GetData() + batch->count : nullptr;
    if (batch) batch->count += count;
    return batch;
}

// Finds or makes the batch that takes count more indices and returns where to write them. It needs
// a vertex span locked earlier in the frame; without one, or with a list number out of range, both
// the result and the output pointer are null.
PortBatch* AddToList(int listIndex, uint32_t word, const void* texture, uint32_t count, uint16_t** out, float value,
                     bool merge) {
    *out = nullptr;
    if (!s_buffers.heap || !s_buffers.currentSpan || listIndex < 0 || listIndex >= kPortListCount) return nullptr;
    const int list = listIndex;
    // Requests too big to share a merged batch, and those whose caller forbids merging, get a
    // batch of exactly their size that never enters the table.
    if (!merge || count > kMergedBatchIndices - 6)
        return Reserve(NewBatch(list, word, texture, value, count), count, out);
    // Cutting the pointer to 32 bits only affects where the search begins; the full pointer is
    // compared below.
    const uint32_t t = uint32_t(reinterpret_cast<uintptr_t>(texture));
    // A null texture and word 0x1234 give 0x12 ^ 0x1234 = 0x1226 before the mask. A clash moves on
    // to the next entry, and the search stops at the table's end without wrapping round.
    for (uint32_t h = (t ^ (word >> 8) ^ word) & (kBatchTableSize - 1); h < kBatchTableSize; ++h) {
        PortBatch*& entry = s_buffers.table[h].batch;
        if (!entry) {
            // If the allocation fails the entry stays null, so the table keeps no trace of the
            // attempt.
            entry = NewBatch(list, word, texture, value, kMergedBatchIndices);
            return Reserve(entry, count, out);
        }
        // A list given by the caller is part of the key: a batch never
        // serves another list.
        if (entry->modeWord != word || entry->texture != texture || entry->value != value ||
            entry->vertices != s_buffers.currentSpan || entry->list != list)
            continue;
        if (entry->count + count <= entry->capacity) return Reserve(entry, count, out);
        // The matching batch is full. It stays in its list, and the new one takes over its entry,
        // so later calls find the batch with room.
        entry = NewBatch(list, word, texture, value, kMergedBatchIndices);
        return Reserve(entry, count, out);
    }
    // No entry was free or matching between the hash and the table's end: the batch is drawn like
    // the others, but no later call can extend it.
    return Reserve(NewBatch(list, word, texture, value, kMergedBatchIndices), count, out);
}

void DepthPrePass() {
    PCRenderDevice* renderer = GFX_GetRenderer();
    TransientList* lists[2] = {GFX_GetRendererList(0), GFX_GetRendererList(1)};
    if (!renderer || !lists[0] || !lists[1]) return;
    // The same depth windows in which GFX_DrawFrameLists later draws lists 2 and 6, so the depths
    // of both passes agree. They must be changed together.
    const float ranges[2][2] = {{kPortDepthStep, 1.0f}, {0.4f * kPortDepthStep, 1.0f - 0.6f * kPortDepthStep}};
    FSEFFECT_DepthPrePass(renderer->GetEffectSet(), lists, ranges, 2);
    // These lists only borrow items from lists 2 and 6; emptying them keeps this frame's batches
    // from being met again in the next.
    for (TransientList* list : lists) list->Empty();
}

// The size of the back buffer the frame is drawn into: the window's, else
// the mode the device was made with.
void BackBufferSize(uint32_t* width, uint32_t* height) {
    PCRenderDevice* renderer = GFX_GetRenderer();
    PCPresentWindow* window = renderer ? renderer->GetWindowTarget() : nullptr;
    if (window && window->GetRenderSurface()) {
        *width = window->GetRenderSurface()->GetWidth();
        *height = window->GetRenderSurface()->GetHeight();
        return;
    }
    // The unpacking function also returns the refresh rate, which isn't needed here.
    uint8_t refresh;
    RENDER_UnpackModeID(GFX_GetCurrentSettings().modeId, width, height, &refresh);
}

// Puts the port's own textures into their fixed slots. The reflection and water slots get null
// when those targets were not created.
void PlaceTargets() {
    GFX_SetSlotDeviceTexture(kShadowSlot, s_buffers.shadow);
    GFX_SetSlotDeviceTexture(kReflectionSlot, s_buffers.reflection);
    GFX_SetSlotDeviceTexture(kWaterSlot, s_buffers.water);
}

// The counterpart of SetDepthRange: changes the rectangle and keeps the depth window.
void SetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    PCStateCache* cache = Cache();
    if (!cache) return;
    HostViewport viewport;
    cache->GetDevice()->GetViewport(&viewport);
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    cache->GetDevice()->SetViewport(viewport);
}

// The reflection layers, into the reflection texture and its depth.
void DrawReflectionLayers() {
    PCDeviceManager* manager = g_pcDeviceManager;
    const float d = kPortDepthStep;
    // The pop is due even after a failed push, the same pairing that PortShadowBatch::Draw uses.
    if (!manager->PushRenderTarget(s_buffers.reflection->GetRenderSurface())) {
        manager->PopRenderTarget();
        return;
    }
    manager->PushDepthStencil(s_buffers.reflectionDepth);
    SetDepthRange(d, 1.0f);
    manager->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL, 0, 1.0f, 0);
    SetZWrite(true);
    DrawList(8, PORT_PASS_REFLECTION);
    SetZWrite(false);
    DrawList(9, PORT_PASS_REFLECTION);
    // The nearest window of all, [0, 1 - d], so that list 10 passes over the layers drawn in [d,
    // 1]. The window and the colour-write limit are both put back before list 11.
    SetDepthRange(0.0f, 1.0f - d);
    GFX_SetColorWriteLimit(7);
    DrawList(10, PORT_PASS_STATE);
    GFX_SetColorWriteLimit(15);
    SetDepthRange(d, 1.0f);
    DrawList(11, PORT_PASS_REFLECTION);
    manager->PopDepthStencil();
    manager->PopRenderTarget();
}

// Step 9 of the frame: while the player's screen-effect flag is set, the
// object blur of the general data's strength.
void ApplyPlayerScreenEffect() {
    if (!gPlayer || !gPlayer->screenEffect) return;
    // Starts from the defaults each time, so nothing set in an earlier frame carries over.
    FSEFFECT_InitSettings(&s_playerEffect);
    const uint32_t word = GENERAL_GetPlayerBlurWord();
    // The word holds the bits of a float, so it is copied bit for bit; an assignment would convert
    // its integer value instead.
    memcpy(&s_playerEffect.objectBlur.blurStrength, &word, sizeof word);
    s_playerEffect.objectBlur.enable = 1;
    FSEFFECT_ApplySettings(&s_playerEffect, 1.0f);
}

}  // namespace

// --- Batches ----------------------------------------------------------------------

void PortBatch::Draw(uint32_t pass, const DrawItem* previous) {
    DrawIndices(pass, previous, count);
}

// Draws indexCount indices from the start of this batch's span. DrawList passes more than the
// batch's own count when it has joined a run, which is valid only because ContinuesRun proved the
// following indices adjacent and of the same state. A non-null previous must be a batch of the
// same class.
void PortBatch::DrawIndices(uint32_t pass, const DrawItem* previous, uint32_t indexCount) {
    if (pass == PORT_PASS_PROJECTED && MW_ShadingClass(modeWord) == 1) return;
    PCStateCache* cache = Cache();
    if (!cache) return;
    cache->SetIndices(indices);
    cache->SetVertexStream(vertices, nullptr);
    // Projective vertices (stream 2) take program B, which keeps all four
    // texture coordinates.
    cache->SetVertexShader(s_buffers.programs[pass == PORT_PASS_PROJECTED || projective ? 1 : 0]);
    const PortBatch* last = static_cast<const PortBatch*>(previous);
    // Sent again after a change of class, after a reset of the tracking, or when the factor
    // differs from the last batch's or from the one on the device. A run of equal factors sends it
    // once.
    if (!last || !s_projectionSent || last->depthFactor != depthFactor || s_lastDepthFactor != depthFactor) {
        SendProjection(depthFactor);
        s_lastDepthFactor = depthFactor;
        s_projectionSent = true;
    }
    // The last part spares the common case: a batch with value 0 sends nothing while 0 is already
    // the tracked value, even at the start of a list.
    if ((!last || last->value != value || s_lastValue != value) && !(value == 0.0f && s_lastValue == 0.0f))
        GFX_SetValueConstant(value);
    if (!indexCount || !indices) return;
    // For the stencil pass bits 14 and 15 are cleared and bits 13 and 16 set: word 0xC003 becomes
    // 0x12003. In the projected pass the mode word is not applied at all.
    if (pass == PORT_PASS_STENCIL)
        GFX_ApplyModeWord((modeWord & ~0xC000u) | 0x12000u);
    else if (pass != PORT_PASS_PROJECTED)
        GFX_ApplyModeWord(modeWord);
    const uint32_t vertexRange = pass == PORT_PASS_SHADOW_RECEIVER ? 16384 : 21845;
    cache->GetDevice()->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, vertexRange, indices->GetFirstIndex(),
                                             indexCount / 3);
}

// Sort order for RENDER_SortByState: index buffer, vertex buffer, mode word, value, then age.
// Buffer addresses have no meaning as an order but bring batches that share buffers together,
// which saves state changes and lets DrawList find runs. The comparison ends with "less or equal"
// on the serial, so equal states stay in creation order.
bool PortBatch::KeepsOrder(uint32_t, const DrawItem* other) const {
    const PortBatch* o = static_cast<const PortBatch*>(other);
    const uintptr_t ia = reinterpret_cast<uintptr_t>(indices ? indices->GetIndexBuffer() : nullptr);
    const uintptr_t ib = reinterpret_cast<uintptr_t>(o->indices ? o->indices->GetIndexBuffer() : nullptr);
    if (ia != ib) return ia < ib;
    const uintptr_t va = reinterpret_cast<uintptr_t>(vertices ? vertices->GetVertexBuffer() : nullptr);
    const uintptr_t vb = reinterpret_cast<uintptr_t>(o->vertices ? o->vertices->GetVertexBuffer() : nullptr);
    if (va != vb) return va < vb;
    if (modeWord != o->modeWord) return modeWord < o->modeWord;
    if (value != o->value) return value < o->value;
    return serial <= o->serial;
}

// Renders the casters into the shadow texture and then at once draws the receivers with it. Every
// shadow batch reuses the one texture, so the two steps can't be split across batches. With no
// casters or no receivers nothing is touched.
void PortShadowBatch::Draw(uint32_t pass, const DrawItem*) {
    PCStateCache* cache = Cache();
    PCDeviceManager* manager = g_pcDeviceManager;
    if (!cache || !casters->GetCount() || !receivers->GetCount() || !s_buffers.shadow) return;
    HostGfxDevice* device = cache->GetDevice();
    const float d = kPortDepthStep;
    GFX_SetRenderStateCached(HOST_RS_ZENABLE, 0);
    if (manager->PushRenderTarget(s_buffers.shadow->GetRenderSurface())) {
        // A border of one texel (1/256) stays around the silhouettes.
        SetViewportRect(1, 1, kShadowTextureSize - 2, kShadowTextureSize - 2);
        manager->Clear(HOST_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // The casters are drawn with a projection of their own, so the tracking is reset both here
        // and after the port projection returns; otherwise a batch with the same depth factor
        // would keep the wrong matrix.
        BuildProjection(1.0f, -1.0f);
        s_projectionSent = false;
        RENDER_DrawList(casters, pass);
        BuildPortProjection();
        s_projectionSent = false;
    }
    manager->PopRenderTarget();
    // Set after the pop, so that it applies to the viewport of the frame and not of the shadow
    // texture. GFX_DrawFrameLists sets its own range again after the list.
    SetDepthRange(0.2f * d, 1.0f - 0.8f * d);
    GFX_SetRenderStateCached(HOST_RS_ZENABLE, 1);
    // Makes the device divide the texture coordinates by their last component, as the receivers'
    // projected coordinates need. It is turned off again afterwards, since the layers that follow
    // use plain coordinates.
    device->SetTextureStageState(0, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_PROJECTED);
    RENDER_DrawList(receivers, PORT_PASS_SHADOW_RECEIVER);
    device->SetTextureStageState(0, HOST_TSS_TEXTURETRANSFORMFLAGS, 0);
}

bool PortShadowBatch::KeepsOrder(uint32_t, const DrawItem* other) const {
    return serial <= static_cast<const PortShadowBatch*>(other)->serial;
}

void PortZBatch::Draw(uint32_t pass, const DrawItem* previous) {
    // The depth write is not turned off again here, so it can reach the batches that follow; this
    // is why such a batch is not movable in the overlay order.
    if (writeDepth) SetZWrite(true);
    PortBatch::Draw(pass, previous);
}

// --- Buffers and the frame --------------------------------------------------------------

void GFX_CreateBuffers() {
    // A second call does nothing until GFX_ReleaseBuffers has run.
    if (s_buffers.heap) return;
    s_buffers.heap = new TransientHeap(kPortHeapBytes);
    s_buffers.indexPool = new TransientIndexPool(s_buffers.heap, 16);
    s_buffers.stream1 = new TransientVertexStream(s_buffers.heap, VertexDeclaration::Get(kFormat1));
    s_buffers.stream2 = new TransientVertexStream(s_buffers.heap, VertexDeclaration::Get(kFormat2));
    s_buffers.screenCopy = new TransientVertexStream(s_buffers.heap, VertexDeclaration::Get(kFormat3));
    for (TransientList*& list : s_buffers.lists) list = new TransientList(s_buffers.heap);
    const uint32_t* code[3] = {kProgramA, kProgramB, kProgramC};
    for (int i = 0; i < 3; ++i) s_buffers.programs[i] = new PCVertexShader(code[i], false);
    s_buffers.table = static_cast<BatchEntry*>(MEM_Alloc(sizeof(BatchEntry) * kBatchTableSize));
    // The allocation is cleared by hand, since AddToList takes a null entry for a free one.
    memset(s_buffers.table, 0, sizeof(BatchEntry) * kBatchTableSize);

    const GraphicsSettings& settings = GFX_GetCurrentSettings();
    uint32_t width, height;
    BackBufferSize(&width, &height);
    s_buffers.shadow =
        new PCDeviceTexture(kShadowTextureSize, kShadowTextureSize, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 1);
    // Half the back buffer in each direction, a quarter of its pixels, with a depth surface of the
    // same size. When the setting is off both stay null, and GFX_DrawFrameLists tests for that.
    if (settings.enableReflection) {
        s_buffers.reflection =
            new PCDeviceTexture(width / 2, height / 2, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 1);
        s_buffers.reflectionDepth = new PCDepthSurface(width / 2, height / 2, false, nullptr);
    }
    if (settings.enableWaterFX)
        s_buffers.water = new PCDeviceTexture(width, height, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 1);
    PlaceTargets();
}

void GFX_ReleaseBuffers() {
    if (!s_buffers.heap) return;
    // The slots let go of the textures before these are deleted, so no slot is left pointing at a
    // dead one.
    for (int32_t slot : {kReflectionSlot, kShadowSlot, kWaterSlot}) GFX_SetSlotDeviceTexture(slot, nullptr);
    GFX_InvalidateModeWord();
    delete s_buffers.reflectionDepth;
    for (PCDeviceTexture* texture : {s_buffers.shadow, s_buffers.reflection, s_buffers.water})
        PCDeviceTexture::Delete(texture);
    for (PCVertexShader*& program : s_buffers.programs) {
        delete program;
        program = nullptr;
    }
    for (TransientList*& list : s_buffers.lists) {
        delete list;
        list = nullptr;
    }
    delete s_buffers.screenCopy;
    delete s_buffers.stream2;
    delete s_buffers.stream1;
    delete s_buffers.indexPool;
    // Deleted after the lists, streams and index pool, which were all built on it.
    delete s_buffers.heap;
    MEM_Free(s_buffers.table);
    // Clears the remaining pointers, among them the current span and batch that lay in the heap,
    // and makes GFX_CreateBuffers able to run again.
    s_buffers = PortBuffers{};
}

bool GFX_HasBuffers() {
    return s_buffers.heap != nullptr;
}

// Ends the life of everything recorded in the frame. Once the heap is reset, each pointer into it
// has to go too: the list nodes, the batch table, the current span and the current overlay batch.
// A table entry left behind would make AddToList write into memory already given to something
// else.
void GFX_ResetFrameLists() {
    if (!s_buffers.heap) return;
    s_buffers.heap->Reset();
    for (TransientVertexStream* stream : {s_buffers.stream1, s_buffers.stream2, s_buffers.screenCopy}) {
        stream->EndFrame();
        stream->Reset();
    }
    s_buffers.indexPool->EndFrame();
    if (PCRenderDevice* renderer = GFX_GetRenderer()) FSEFFECT_ResetAccumulators(renderer->GetEffectSet());
    for (TransientList* list : s_buffers.lists) list->Empty();
    s_overlayCopyRequested = false;
    memset(s_buffers.table, 0, sizeof(BatchEntry) * kBatchTableSize);
    s_buffers.currentSpan = nullptr;
    s_buffers.currentProjective = false;
    s_buffers.currentZ = nullptr;
    s_buffers.serial = 0;
    // The frame's end empties the transient slots; the port's own targets
    // go back into theirs.
    PlaceTargets();
}

TransientHeap* GFX_GetPortHeap() {
    return s_buffers.heap;
}

TransientIndexPool* GFX_GetIndexPool() {
    return s_buffers.indexPool;
}

TransientList* GFX_GetPortList(int index) {
    return index >= 0 && index < kPortListCount ? s_buffers.lists[index] : nullptr;
}

// The port projection as an ordinary matrix, without the transposition that BuildProjection
// applies for the shader constants.
void GFX_GetPortProjection(Matrix* out) {
    const float s = MATH_GetProjectionDistance();
    *out = Matrix{};
    out->m[0][0] = 2.0f * s / 512.0f;
    out->m[1][1] = -2.0f * s / 448.0f;
    out->m[2][2] = 1.0001220703125f;
    out->m[2][3] = 1.0f;
    out->m[3][2] = -16.001953125f;
}

// Loads constant 6 with the value in y and 1/4096 in w, and records the value so that DrawIndices
// can skip sending it again.
void GFX_SetValueConstant(float value) {
    const float scroll[4] = {0.0f, value, 0.0f, 1.0f / 4096.0f};
    if (PCStateCache* cache = Cache()) cache->SetVertexShaderConstants(6, scroll, 1);
    s_lastValue = value;
}

// Reads the first three floats of the record into constant 28.
void GFX_SetOffsetConstant(const float* record) {
    const float constant[4] = {record[0], record[1], record[2], 0.0f};
    if (PCStateCache* cache = Cache()) cache->SetVertexShaderConstants(28, constant, 1);
}

// Allocates count vertices of stream 1 and makes their span the one that all following indices
// refer to, until the next lock. On failure it returns null and the earlier span stays current, so
// the caller must not go on to add indices for the vertices it failed to get.
PortVertex1* GFX_LockVertices1(uint32_t count, uint32_t* firstIndex) {
    if (!s_buffers.heap) return nullptr;
    uint8_t* data = nullptr;
    VertexSpan* span = s_buffers.stream1->Allocate(count, firstIndex, &data);
    if (!span) return nullptr;
    s_buffers.currentSpan = span;
    s_buffers.currentProjective = false;
    return reinterpret_cast<PortVertex1*>(data);
}

// As GFX_LockVertices1, but for stream 2; batches made from here on are marked projective and are
// drawn with program B.
PortVertex2* GFX_LockVertices2(uint32_t count, uint32_t* firstIndex) {
    if (!s_buffers.heap) return nullptr;
    uint8_t* data = nullptr;
    VertexSpan* span = s_buffers.stream2->Allocate(count, firstIndex, &data);
    if (!span) return nullptr;
    s_buffers.currentSpan = span;
    s_buffers.currentProjective = true;
    return reinterpret_cast<PortVertex2*>(data);
}

void GFX_ReturnVertices2(uint32_t n) {
    if (s_buffers.heap) s_buffers.stream2->GiveBack(n);
}

// Chooses the list from shading class and blending; late selects the reflection lists 8 to 11. A
// class 0 word goes to list 2 when opaque and to 13 when blended, or late to 8 and 11. Late words
// of class 1 go to 8 whether blended or not. Lists 5 and 15 are never returned, having add
// functions of their own.
int GFX_SelectList(uint32_t word, bool late) {
    const uint32_t k = MW_ShadingClass(word);
    const bool e = MW_BlendMode(word) != 0;
    if (late) {
        if (k == 5) return 9;
        if (k == 3) return 10;
        return !e || k != 0 ? 8 : 11;
    }
    switch (k) {
        case 1:
            return e ? 1 : 0;
        case 2:
            return 6;
        case 3:
            return 4;
        case 4:
            return 7;
        case 5:
            return 3;
        case 7:
            return 14;
        default:
            return e ? 13 : 2;
    }
}

bool GFX_IsDecalMode(uint32_t word) {
    return MW_BlendMode(word) != 0 && MW_ShadingClass(word) == 0;
}

PortBatch* GFX_AddIndices(uint32_t word, uint32_t count, uint16_t** out, float value, bool late) {
    const int list = GFX_SelectList(word, late);
    // List 13 is sorted back to front by each batch's own depth, so its batches are kept separate;
    // a merged one would have a single depth for all its parts.
    return AddToList(list, word, nullptr, count, out, value, list != 13);
}

PortBatch* GFX_AddIndicesToList(int list, uint32_t word, uint32_t count, uint16_t** out, float value) {
    return AddToList(list, word, nullptr, count, out, value, list != 13);
}

PortBatch* GFX_AddTexturedIndices(uint32_t word, const void* texture, uint32_t count, uint16_t** out, float value,
                                  bool late) {
    const int list = GFX_SelectList(word, late);
    return AddToList(list, word, texture, count, out, value, list != 13);
}

// For geometry that must stay a batch of its own whichever list it lands in.
PortBatch* GFX_AddTexturedIndicesSeparate(uint32_t word, const void* texture, uint32_t count, uint16_t** out,
                                          float value, bool late) {
    return AddToList(GFX_SelectList(word, late), word, texture, count, out, value, false);
}

// Trims the batch to the indices really written and sets its keys. The end pointer is measured
// from the start of the whole batch: with 30 counted, 12 of them just reserved and only 6 written,
// end lies 24 from the start and the count becomes 24. It must therefore be called before more
// indices are reserved in the same batch. In a merged batch the last caller's key and factor hold
// for all of it.
void GFX_EndIndices(PortBatch* batch, const uint16_t* end, float sortKey, float depthFactor) {
    if (!batch) return;
    const uint16_t* start = batch->indices->GetData();
    const uint32_t written = end >= start ? uint32_t(end - start) : 0;
    if (written < batch->count) batch->count = written;
    batch->sortDepth = sortKey;
    batch->depthFactor = depthFactor;
}

PortZBatch* GFX_AddZIndices(uint32_t word, uint32_t count, uint16_t** out, float key, bool writeDepth) {
    *out = nullptr;
    if (!s_buffers.heap || !s_buffers.currentSpan) return nullptr;
    PortZBatch* z = s_buffers.currentZ;
    // Only the overlay batch added last can be extended, so the drawing order is kept. Key 0 never
    // merges, nor does a request that writes depth; the word, key and vertex span must match and
    // the indices must fit.
    if (z && z->modeWord == word && key != 0.0f && z->key == key && z->vertices == s_buffers.currentSpan &&
        z->count + count <= z->capacity && !writeDepth) {
        *out = z->indices->GetData() + z->count;
        z->count += count;
        return z;
    }
    // At least kMergedBatchIndices, so that later calls with the same key find room.
    const uint32_t capacity = count > kMergedBatchIndices ? count : kMergedBatchIndices;
    IndexSpan* span = s_buffers.indexPool->Allocate(capacity);
    if (!span) return nullptr;
    z = s_buffers.heap->New<PortZBatch>();
    z->modeWord = word;
    z->indices = span;
    z->vertices = s_buffers.currentSpan;
    z->capacity = capacity;
    z->count = count;
    z->key = key;
    z->sortDepth = key;
    z->writeDepth = writeDepth;
    z->serial = ++s_buffers.serial;
    z->list = 15;
    z->projective = s_buffers.currentProjective;
    // List 15 is the overlay list, drawn after the fullscreen effects.
    s_buffers.lists[15]->Add(z);
    s_buffers.currentZ = z;
    *out = span->GetData();
    return z;
}

// Makes an empty pair of caster and receiver lists for the caller to fill through
// GFX_AddShadowIndices. The batch and both lists lie in the frame heap and must not be kept past
// GFX_ResetFrameLists.
PortShadowBatch* GFX_AddShadowBatch() {
    if (!s_buffers.heap) return nullptr;
    PortShadowBatch* batch = s_buffers.heap->New<PortShadowBatch>();
    batch->casters = s_buffers.heap->New<TransientList>(s_buffers.heap);
    batch->receivers = s_buffers.heap->New<TransientList>(s_buffers.heap);
    batch->serial = ++s_buffers.serial;
    s_buffers.lists[5]->Add(batch);
    return batch;
}

PortBatch* GFX_AddShadowIndices(TransientList* list, uint32_t word, uint32_t count, uint16_t** out, float value) {
    *out = nullptr;
    if (!s_buffers.heap || !s_buffers.currentSpan || !list) return nullptr;
    return Reserve(NewBatchIn(list, -1, word, nullptr, value, count), count, out);
}

PCDeviceTexture* GFX_GetShadowTexture() {
    return s_buffers.shadow;
}

PCDeviceTexture* GFX_GetReflectionTexture() {
    return s_buffers.reflection;
}

PCDeviceTexture* GFX_GetWaterTexture() {
    return s_buffers.water;
}

// Holds until GFX_DrawFrameLists has passed its reflection step, which clears it whether or not
// the layers were drawn.
void GFX_RequestReflection() {
    s_reflectionRequested = true;
}

bool GFX_IsReflectionRequested() {
    return s_reflectionRequested;
}

// --- Drawing the frame -------------------------------------------------------------------

void GFX_SetStageDefaults(HostGfxDevice* device) {
    // Texture times vertex colour times two: a component of 0x80 is about half, so doubling it
    // gives back the texture's own brightness, and larger values brighten it.
    device->SetTextureStageState(0, HOST_TSS_COLOROP, HOST_TOP_MODULATE2X);
    device->SetTextureStageState(0, HOST_TSS_COLORARG1, HOST_TA_TEXTURE);
    device->SetTextureStageState(0, HOST_TSS_COLORARG2, HOST_TA_DIFFUSE);
    device->SetTextureStageState(0, HOST_TSS_ALPHAOP, HOST_TOP_MODULATE2X);
    device->SetTextureStageState(0, HOST_TSS_ALPHAARG1, HOST_TA_TEXTURE);
    device->SetTextureStageState(0, HOST_TSS_ALPHAARG2, HOST_TA_DIFFUSE);
    device->SetTextureStageState(0, HOST_TSS_TEXTURETRANSFORMFLAGS, 0);
}

void GFX_RestoreDefaultStates() {
    PCStateCache* cache = Cache();
    if (!cache) return;
    // The renderer's notions of the states go first: what follows wins.
    cache->ResetModeFlags();
    cache->ResetBlendMode();
    cache->SetVertexShader(nullptr);
    cache->SetPixelShader(nullptr);
    SetDepthRange(kPortDepthStep, 1.0f);
    HostGfxDevice* device = cache->GetDevice();
    GFX_SetStageDefaults(device);
    device->SetTextureStageState(1, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
    device->SetTextureStageState(1, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    device->SetTexture(1, nullptr);
    GFX_SetRenderStateCached(HOST_RS_COLORWRITEENABLE, 15);
    GFX_SetRenderStateCached(HOST_RS_ZENABLE, 1);
    SetZWrite(false);
    GFX_SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    GFX_SetRenderStateCached(HOST_RS_ALPHAFUNC, HOST_CMP_GREATEREQUAL);
    // The states were set here without a mode word, so the next word has to be applied in full
    // even if it equals the last one.
    GFX_InvalidateModeWord();
}

void GFX_RequestOverlayDepthClear() {
    s_overlayDepthClear = true;
}

void GFX_RequestOverlayFrameCopy(int32_t slot) {
    // Requests for other slots are ignored: the copy is only ever placed in the reflection slot.
    if (slot == kReflectionSlot) s_overlayCopyRequested = true;
}

bool GFX_IsOverlayFrameCopyRequested(int32_t slot) {
    return slot == kReflectionSlot && s_overlayCopyRequested;
}

void GFX_RefreshWaterTexture() {
    // Counted before the checks, so the number is of refreshes asked for, including those where no
    // copy could be made.
    ++s_waterRefreshes;
    PCStateCache* cache = Cache();
    if (!cache || !s_buffers.water || !s_buffers.water->GetLevelSurface()) return;
    g_pcDeviceManager->StretchCopy(cache->GetDevice()->GetRenderTarget(0), nullptr, s_buffers.water->GetLevelSurface(),
                                   nullptr);
}

uint32_t GFX_GetWaterRefreshCount() {
    return s_waterRefreshes;
}

void GFX_DrawFrameLists() {
    PCStateCache* cache = Cache();
    PCRenderDevice* renderer = GFX_GetRenderer();
    // Leaves the lists and the pending requests as they are; the lists are emptied by
    // GFX_ResetFrameLists.
    if (RENDER_IsDeviceLost() || !cache || !s_buffers.heap || !renderer) return;
    HostGfxDevice* device = cache->GetDevice();
    const GraphicsSettings& settings = GFX_GetCurrentSettings();
    const float d = kPortDepthStep;
    s_waterRefreshes = 0;

    // 1 and 2: depth range and constants.
    SetDepthRange(d, 1.0f);
    BuildPortProjection();
    float waves[8][4];
    for (int i = 0; i < 8; ++i) {
        const Vector& w = g_waveTable.entries[i];
        waves[i][0] = w.x / 255.0f;
        waves[i][1] = w.y / 255.0f;
        waves[i][2] = w.z / 255.0f;
        waves[i][3] = w.w / 255.0f;
    }
    // Eight wave entries go to constants 8 to 15, scaled so that 255 becomes 1.
    cache->SetVertexShaderConstants(8, &waves[0][0], 8);
    SendProjection(0.0f);
    s_lastDepthFactor = 0.0f;
    s_projectionSent = true;

    // 3: the opaque layers go to the renderer's lists for the depth pre-pass.
    for (int which = 0; which < 2; ++which) {
        // Lists 2 and 6 lend their items to the renderer's lists 0 and 1, in the order
        // DepthPrePass expects its ranges. They keep the items themselves and are drawn as layers
        // below.
        TransientList* list = s_buffers.lists[which == 0 ? 2 : 6];
        TransientList* target = GFX_GetRendererList(which);
        if (target)
            for (TransientListNode* node = list->GetHead(); node; node = node->next) target->Add(node->item);
    }
    // With the setting off the pre-pass runs here, before the layers; with it on, it runs after
    // them, just ahead of the effects. The default states are restored next because the pre-pass
    // leaves its own behind.
    if (!settings.alwaysRenderZPassFirst) DepthPrePass();
    GFX_RestoreDefaultStates();
    cache->SetPixelShader(nullptr);

    // 4: the frame's states and clear.
    GFX_SetRenderStateCached(HOST_RS_ZENABLE, 1);
    GFX_SetRenderStateCached(HOST_RS_STENCILENABLE, 1);
    GFX_SetRenderStateCached(HOST_RS_STENCILREF, 255);
    GFX_SetRenderStateCached(HOST_RS_STENCILWRITEMASK, 0xFFFFFFFF);
    SetZWrite(false);
    GFX_SetRenderStateCached(HOST_RS_ALPHAFUNC, HOST_CMP_GREATEREQUAL);
    GFX_SetRenderStateCached(HOST_RS_ALPHAREF, 1);
    device->Clear(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL,
                  0xFF000000u | GFX_GetColourState().clearPacked, 1.0f, 0);

    // 5: sorting. The reflection layers are drawn only when this frame asked
    // for a reflection and reflections are on.
    const bool reflect = s_reflectionRequested && settings.enableReflection && s_buffers.reflection;
    for (int list : {13, 11, 15}) {
        if (list == 11 && !reflect) continue;
        // Creation order must be in place before the sort by depth, so that batches of equal depth
        // are drawn in the order they were added.
        Reverse(s_buffers.lists[list]);
        RENDER_SortBackToFront(s_buffers.lists[list]);
    }
    for (int list : {0, 1, 2, 3, 4, 6}) RENDER_SortByState(s_buffers.lists[list], PORT_PASS_STATE);
    RENDER_SortByState(s_buffers.lists[7], PORT_PASS_COPY);
    if (settings.enableReflection)
        for (int list : {8, 9, 10}) RENDER_SortByState(s_buffers.lists[list], PORT_PASS_REFLECTION);
    // Shadow batches are not sorted by state, only put in creation order.
    Reverse(s_buffers.lists[5]);

    // 6: the layers.
    DrawList(0, PORT_PASS_STATE);
    DrawList(1, PORT_PASS_STATE);
    SetZWrite(true);
    DrawList(2, PORT_PASS_STATE);
    SetZWrite(false);

    SetDepthRange(0.8f * d, 1.0f - 0.2f * d);
    // Lowered for list 3 alone and put back to 1 straight after.
    GFX_SetAlphaTestLimit(0);
    DrawList(3, PORT_PASS_STATE);
    GFX_SetAlphaTestLimit(1);

    SetDepthRange(0.6f * d, 1.0f - 0.4f * d);
    SetZWrite(false);
    GFX_SetColorWriteLimit(7);
    DrawList(4, PORT_PASS_STATE);
    GFX_SetColorWriteLimit(15);

    SetDepthRange(0.4f * d, 1.0f - 0.6f * d);
    // List 6 writes depth in its nearer window, and the shadows follow in a window nearer still,
    // which their batches set for themselves.
    SetZWrite(true);
    DrawList(6, PORT_PASS_STATE);
    SetZWrite(false);
    if (settings.enableShadows) DrawList(5, PORT_PASS_SHADOW_CASTER);

    SetDepthRange(d, 1.0f);
    // The copy costs a full stretch of the frame, so it is made only when some batch will use it.
    if (s_buffers.lists[7]->GetCount()) {
        // A half-size copy of the back buffer is the texture of slot 1279.
        PCRenderSurface* frame = renderer->GetTargetInUse();
        PCRenderTarget* copy =
            frame ? renderer->GetTargetPool().GetTarget(frame->GetWidth() / 2, frame->GetHeight() / 2) : nullptr;
        if (copy) {
            g_pcDeviceManager->StretchCopy(device->GetRenderTarget(0), nullptr, copy->GetTexture()->GetSurfaceLevel(0),
                                           nullptr);
            GFX_SetSlotDeviceTexture(kFrameCopySlot, copy);
        }
        // Drawn even when no copy could be had; the slot then keeps what it held.
        DrawList(7, PORT_PASS_COPY);
        if (copy) {
            // The slot is emptied before the target goes back to the pool, so it can't refer to a
            // target handed out for another use.
            GFX_SetSlotDeviceTexture(kFrameCopySlot, nullptr);
            copy->Release();
        }
    }

    if (reflect) DrawReflectionLayers();
    s_reflectionRequested = false;

    SetDepthRange(0.2f * d, 1.0f - 0.8f * d);
    // List 14 writes depth before the blended list 13, so the sorted batches are hidden where they
    // lie behind it.
    SetZWrite(true);
    DrawList(14, PORT_PASS_LATE);
    SetZWrite(false);
    DrawList(13, PORT_PASS_LATE);

    SetDepthRange(d, 1.0f);
    GFX_SetRenderStateCached(HOST_RS_STENCILFUNC, HOST_CMP_ALWAYS);
    cache->SetVertexShader(nullptr);
    cache->SetPixelShader(nullptr);

    // The layers' mode words set blend and stage states behind the cache's
    // back: the effect set's passes must send theirs whole (a blur pass of
    // blend mode 0 after the shadow receivers' reverse subtraction would
    // otherwise keep it).
    cache->ForgetBlendAndCombiner();
    ApplyPlayerScreenEffect();
    if (settings.alwaysRenderZPassFirst) DepthPrePass();
    FSEFFECT_Render(renderer->GetEffectSet(), nullptr);
    GFX_RestoreDefaultStates();

    // Depth from the scene would otherwise hide overlays lying behind it; the clear happens only
    // on request.
    if (s_overlayDepthClear) {
        s_overlayDepthClear = false;
        device->Clear(HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL, 0, 1.0f, 0);
    }
    // The effect passes used the device in between, so the tracked constants are no longer relied
    // on and the projection is sent anew.
    s_lastValue = 0.0f;
    s_projectionSent = false;
    SendProjection(0.0f);
    // The screen overlays sample the picture as it stands before them.
    PCRenderTarget* overlayCopy = nullptr;
    if (s_overlayCopyRequested) {
        PCRenderSurface* frame = renderer->GetTargetInUse();
        overlayCopy = frame ? renderer->GetTargetPool().GetTarget(frame->GetWidth(), frame->GetHeight()) : nullptr;
        if (overlayCopy) {
            g_pcDeviceManager->StretchCopy(device->GetRenderTarget(0), nullptr,
                                           overlayCopy->GetTexture()->GetSurfaceLevel(0), nullptr);
            // For the length of the overlay list the reflection slot shows the finished picture;
            // afterwards the reflection texture returns to it, and only then is the copy released.
            GFX_SetSlotDeviceTexture(kReflectionSlot, overlayCopy);
        }
    }
    s_overlayCopyRequested = false;
    DrawList(15, PORT_PASS_STATE);
    if (overlayCopy) {
        GFX_SetSlotDeviceTexture(kReflectionSlot, s_buffers.reflection);
        overlayCopy->Release();
    }

    GFX_ApplyModeWord(0);
    cache->ForgetBlendAndCombiner();  // the frame's persistence pass follows
    cache->SetVertexShader(s_buffers.programs[2]);
    for (int slot : {1277, kWaterSlot, kFrameCopySlot}) GFX_SetSlotDeviceTexture(slot, nullptr);
    // Drops the references to the items; their memory is reclaimed by GFX_ResetFrameLists.
    for (TransientList* list : s_buffers.lists) list->Empty();
}

// --- Quad counters -------------------------------------------------------------------

void GFX_ResetQuadCounters() {
    for (uint32_t& c : s_quadCounters) c = 0;
}

// There are three counters; a number outside 0 to 2 is ignored here and reads as zero in
// GFX_GetQuadCounter.
void GFX_CountQuads(int counter, uint32_t n) {
    if (counter >= 0 && counter < 3) s_quadCounters[counter] += n;
}

uint32_t GFX_GetQuadCounter(int counter) {
    return counter >= 0 && counter < 3 ? s_quadCounters[counter] : 0;
}

// --- The shader path --------------------------------------------------------------

namespace {

// A converted primitive waiting for GFX_DrawAfterPrimitives. It owns its vertices, which are freed
// when it is drawn or cleared. The texture is looked up when the primitive is submitted, so a
// later change of the slot doesn't alter it.
struct AfterPrimitive {
    uint32_t kind;  // 0 screen, 1 camera, 2 lines
    uint32_t count;
    uint32_t flags;
    const PCTexture* texture;
    float value;
    PortRendererVertex* vertices;
};

std::vector<AfterPrimitive> s_after;

// Exchanges the lowest byte with the third and keeps alpha and green: 0x80FF4020 becomes
// 0x802040FF. Applied twice it gives back the input.
uint32_t SwapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

// Takes ownership of the vertices in every case: they are queued, or drawn and freed, or just
// freed when there is no renderer.
void Submit(uint32_t kind, uint32_t portFlags, int32_t slot, PortRendererVertex* vertices, uint32_t count,
            uint32_t extraFlags, float value) {
    PCRenderDevice* renderer = GFX_GetRenderer();
    const PCTexture* texture = GFX_GetSlotTexture(uint32_t(slot));
    // The mapped flags stay below 0x1000, and the extra ones start there, so the addition can't
    // carry into another flag.
    const uint32_t flags = GFX_MapDrawFlags(portFlags) + extraFlags;
    // Once the queue is full a batched primitive is not lost but drawn immediately, ahead of those
    // already waiting.
    if ((portFlags & DRAW_BATCHED) && s_after.size() < kMaxAfterPrimitives) {
        s_after.push_back(AfterPrimitive{kind, count, flags, texture, value, vertices});
        return;
    }
    if (renderer) {
        if (kind == 0)
            renderer->DrawScreenPrimitive(texture, vertices, count, flags, value);
        else
            renderer->DrawPrimitive(texture, vertices, count, flags, value);
    }
    MEM_Free(vertices);
}

// Returns a new array that the caller must pass on or free. At least one element is allocated,
// even for n = 0.
PortRendererVertex* Convert(const PortInputVertex* in, uint32_t n, bool screen) {
    PortRendererVertex* out = static_cast<PortRendererVertex*>(MEM_Alloc(sizeof(PortRendererVertex) * (n ? n : 1)));
    for (uint32_t i = 0; i < n; ++i) {
        if (screen) {
            GFX_ConvertScreenVertex(in[i], &out[i]);
        } else {
            // Row vector times camera matrix, with the translation in row 3. The camera is the one
            // in force now, so a queued primitive keeps the view it was submitted under.
            const Matrix& m = GFX_GetPortView().camera;
            const PortInputVertex& v = in[i];
            out[i] = PortRendererVertex{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                                        v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                                        v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
                                        SwapRedBlue(v.colour),
                                        v.u,
                                        v.v};
        }
    }
    return out;
}

}  // namespace

// Turns the port's flags into the renderer's. The low four bits choose the blend, and
// DRAW_NO_ALPHA_TEST matters only when they are not 1 to 4. Culling is inverted: 0x40 is added
// when DRAW_CULL is absent. Blend 2 with no DRAW_ flag thus gives 0x42, and with DRAW_BATCHED
// 0x642.
uint32_t GFX_MapDrawFlags(uint32_t f) {
    uint32_t flags;
    switch (f & 0xF) {
        case 1:
            flags = 3;
            break;
        case 2:
            flags = 2;
            break;
        case 3:
            flags = 4;
            break;
        case 4:
            flags = 7;
            break;
        default:
            flags = (f & DRAW_NO_ALPHA_TEST) ? 0 : 1;
            break;
    }
    if (!(f & DRAW_CULL)) flags += 0x40;
    if (f & DRAW_NO_FOG) flags += 0x10;
    if (f & DRAW_BATCHED) flags += 0x600;
    return flags;
}

// Moves positions from the range -1 to 1 into 0 to 1: X = 128 of 512 arrives as -0.5 and leaves as
// 0.25. Depth and texture coordinates pass through unchanged.
void GFX_ConvertScreenVertex(const PortInputVertex& in, PortRendererVertex* out) {
    *out = PortRendererVertex{(in.x + 1.0f) * 0.5f, (in.y + 1.0f) * 0.5f, in.z, SwapRedBlue(in.colour), in.u, in.v};
}

// Keeps the index count of one draw within 16 bits. A quad needs 6 indices, so 65535 / 6 allows
// 10922 quads; a triangle needs 3, which allows 21845. A longer list is dropped whole, with a
// debug message.
bool GFX_IsListCountInRange(uint32_t corners, uint32_t count) {
    const uint32_t indicesEach = corners == 4 ? 6 : 3;
    if (count <= 0xFFFFu / indicesEach) return true;
    char line[128];
    snprintf(line, sizeof line, "WARNING: a list of %u %s is more than one draw holds; nothing is drawn\n", count,
             corners == 4 ? "quads" : "triangles");
    HOST_DebugOutput(line);
    return false;
}

// The count is of triangles, so 3 * count vertices are read. The range check comes first, so a
// refused list allocates nothing. The quad version below reads 4 * count and adds 0x10000 to the
// flags.
void GFX_DrawTriangles2D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count, float value) {
    if (GFX_IsListCountInRange(3, count))
        Submit(0, flags, slot, Convert(vertices, 3 * count, true), count, 0x1000, value);
}

void GFX_DrawQuads2D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count, float value) {
    if (GFX_IsListCountInRange(4, count))
        Submit(0, flags, slot, Convert(vertices, 4 * count, true), count, 0x11000, value);
}

// Vertices go through the camera instead of the screen conversion, and the value is fixed at 0.
void GFX_DrawTriangles3D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count) {
    if (GFX_IsListCountInRange(3, count)) Submit(1, flags, slot, Convert(vertices, 3 * count, false), count, 0, 0.0f);
}

void GFX_DrawQuads3D(uint32_t flags, int32_t slot, const PortInputVertex* vertices, uint32_t count) {
    if (GFX_IsListCountInRange(4, count))
        Submit(1, flags, slot, Convert(vertices, 4 * count, false), count, 0x10000, 0.0f);
}

// Draws the held primitives in the order they were submitted, then frees them. Without a renderer
// they are freed undrawn, so the queue is empty afterwards either way.
void GFX_DrawAfterPrimitives() {
    PCRenderDevice* renderer = GFX_GetRenderer();
    for (AfterPrimitive& p : s_after) {
        if (renderer) {
            if (p.kind == 0)
                renderer->DrawScreenPrimitive(p.texture, p.vertices, p.count, p.flags, p.value);
            else
                renderer->DrawPrimitive(p.texture, p.vertices, p.count, p.flags, p.value);
        }
        MEM_Free(p.vertices);
    }
    s_after.clear();
}

// Drops the held primitives without drawing them; their vertices must be freed here, as the queue
// is their only owner.
void GFX_ClearAfterPrimitives() {
    for (AfterPrimitive& p : s_after) MEM_Free(p.vertices);
    s_after.clear();
}

uint32_t GFX_GetAfterPrimitiveCount() {
    return uint32_t(s_after.size());
}
