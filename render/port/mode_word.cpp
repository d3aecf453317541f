/*
 * Turns a packed 32-bit mode word into device state, sending only what differs from the word
 * applied last. A caller builds the word from a texture slot and draw flags, may pass it through
 * the debug switches, and then applies it. The apply step adds the texture's wrap bits, compares
 * the result with the stored current word and sets the states that changed; a blend mode's states
 * come from a table row. Colour write and alpha test are held as a request and a limit, so either
 * can change without losing the other.
 */
#include "render/port/mode_word.h"

#include "render/pc/device_manager.h"
#include "render/pc/state_cache.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/texture_slots.h"
#include "ui/debug/debug_menu_items.h"

namespace {

uint32_t s_colorWriteLimit = 0x0F;
uint32_t s_colorWriteRequest = 0x0F;
uint8_t s_alphaTestLimit = 1;
uint8_t s_alphaTestRequest = 1;

// Indexed by the low four draw-flag bits; the value is a row of kBlendRows. Flag values 1 and 2
// come out swapped as modes 2 and 1, 5 gives mode 10, and 6 to 15 fall back to mode 0.
constexpr uint8_t kBlendModes[16] = {0, 2, 1, 3, 4, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kKeep = 0xFFFFFFFF;

enum FogChoice : uint8_t { FOG_KEEP, FOG_CURRENT, FOG_BLACK, FOG_GREY };

// One row of the blend-mode table: states in the order they are set.
struct BlendRow {
    // When false the row sets nothing, so the states of the blend mode before it stay on the
    // device.
    bool changes;
    uint32_t blendOp;  // kKeep: left as it is
    uint32_t source, dest;
    FogChoice fog;
    uint32_t arg1, arg2;  // kKeep: left as they are
    // Passed on as a request, so s_colorWriteLimit can still take bits away from it.
    uint32_t colourWrite;
};

constexpr uint32_t kReplicate = HOST_TA_ALPHAREPLICATE;
constexpr BlendRow kBlendRows[16] = {
    {true, kKeep, kKeep, kKeep, FOG_CURRENT, HOST_TA_TEXTURE, HOST_TA_DIFFUSE, 15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_INVSRCALPHA, FOG_CURRENT, HOST_TA_TEXTURE, HOST_TA_DIFFUSE,
     15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, FOG_BLACK, HOST_TA_TEXTURE, HOST_TA_DIFFUSE, 15},
    {true, HOST_BLENDOP_REVSUBTRACT, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, FOG_BLACK, HOST_TA_TEXTURE, HOST_TA_DIFFUSE,
     15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_SRCCOLOR, FOG_GREY, HOST_TA_TEXTURE | kReplicate,
     HOST_TA_DIFFUSE | kReplicate, 15},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_ZERO, HOST_BLEND_ONE, FOG_KEEP, kKeep, kKeep, 15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_INVDESTALPHA, FOG_CURRENT, HOST_TA_TEXTURE,
     HOST_TA_DIFFUSE, 15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_ONE, FOG_BLACK, HOST_TA_TEXTURE, HOST_TA_DIFFUSE, 15},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_ONE, HOST_BLEND_ZERO, FOG_KEEP, kKeep, kKeep, 8},
    {true, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_ZERO, FOG_CURRENT, kKeep, kKeep, 15},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
    {false, 0, 0, 0, FOG_KEEP, 0, 0, 0},
};

// The mode indexes a table of 16 rows, so it must be below 16; MW_BlendMode yields four bits and
// keeps to that.
void ApplyBlend(uint32_t mode, HostGfxDevice* device) {
    const BlendRow& row = kBlendRows[mode];
    if (!row.changes) return;
    GFX_SetRenderStateCached(HOST_RS_ALPHABLENDENABLE, mode != 0);
    if (row.blendOp != kKeep) GFX_SetRenderStateCached(HOST_RS_BLENDOP, row.blendOp);
    switch (row.fog) {
        case FOG_CURRENT:
            GFX_SetRenderStateCached(HOST_RS_FOGCOLOR, GFX_GetColourState().fogPacked);
            break;
        case FOG_BLACK:
            GFX_SetRenderStateCached(HOST_RS_FOGCOLOR, 0);
            break;
        case FOG_GREY:
            GFX_SetRenderStateCached(HOST_RS_FOGCOLOR, 0x808080);
            break;
        case FOG_KEEP:
            break;
    }
    if (row.source != kKeep) GFX_SetRenderStateCached(HOST_RS_SRCBLEND, row.source);
    if (row.dest != kKeep) GFX_SetRenderStateCached(HOST_RS_DESTBLEND, row.dest);
    // arg1 decides for both arguments. They go straight to the device, not through the cached
    // setter used for the render states.
    if (row.arg1 != kKeep) {
        device->SetTextureStageState(0, HOST_TSS_COLORARG1, row.arg1);
        device->SetTextureStageState(0, HOST_TSS_COLORARG2, row.arg2);
    }
    GFX_SetColorWrite(row.colourWrite);
}

}  // namespace

uint32_t GFX_MakeModeWord(int32_t slot, uint32_t flags) {
    // The slot is cut to 11 bits, so a slot of -1 becomes 2047 and cannot spill into the state
    // bits above.
    uint32_t word = uint32_t(slot) & MW_SLOT_MASK;
    // Flag value 5, for example, looks up mode 10 and gives 10 << 13 = 0x14000.
    word |= uint32_t(kBlendModes[flags & DRAW_BLEND_MASK]) << MW_BLEND_SHIFT;
    if (flags & DRAW_CULL) word |= MW_CULL;
    if (flags & DRAW_NO_FOG) word |= MW_NO_FOG;
    if (flags & DRAW_BIT30) word |= MW_STENCIL_EQUAL;
    if (flags & DRAW_NO_ALPHA_TEST) word |= MW_NO_ALPHA_TEST;
    return word;
}

uint32_t GFX_DebugModeWord(uint32_t word) {
    if (g_debugSwitches.untextured) word &= ~uint32_t(MW_SLOT_MASK);
    if (g_debugSwitches.wireframe) word |= MW_WIREFRAME;
    return word;
}

void GFX_ApplyModeWord(uint32_t word) {
    PCStateCache* cache = RENDER_GetStateCache();
    // Leaving before the current word is stored means the same word still counts as a change once
    // there is a device.
    if (!cache || !cache->GetDevice()) return;
    HostGfxDevice* device = cache->GetDevice();
    uint32_t slot = word & MW_SLOT_MASK;
    // The slot bits reach 2047; past the table slot 0's texture is bound.
    if (!GFX_IsSlotNumber(slot)) slot = 0;
    // Done before the comparison, so the refresh also runs when the word is unchanged and the
    // function returns early.
    if (slot == 1278) GFX_RefreshWaterTexture();
    const TextureSlot& entry = g_textureSlots[slot];
    // The wrap bits are settled before the comparison: two textures that differ in wrapping then
    // also differ in the word, and the sampler is set again.
    if (entry.flags & SLOT_NOT_POW2) {
        word &= ~uint32_t(MW_WRAP_U | MW_WRAP_V);
    } else {
        if (entry.formatFlags & 1) word |= MW_WRAP_U;
        if (entry.formatFlags & 2) word |= MW_WRAP_V;
    }
    const int32_t current = GFX_GetCurrentModeWord();
    // A current word of -1 means the device state is unknown, so every applied bit counts as
    // changed. Otherwise words that differ only in bits 17-19 or 24-28 set nothing, as the mask
    // leaves those out.
    uint32_t changed = current == -1 ? kModeWordApplied : (word ^ uint32_t(current)) & kModeWordApplied;
    if (!changed) return;
    GFX_SetCurrentModeWord(int32_t(word));

    if (changed & MW_SLOT_MASK) {
        const PCDeviceTexture* texture = entry.deviceTexture ? entry.deviceTexture : g_textureSlots[0].deviceTexture;
        cache->SetTexture(0, texture);
    }
    if (changed & MW_BLEND_MASK) {
        const uint32_t mode = MW_BlendMode(word);
        ApplyBlend(mode, device);
        // The bit goes into three places: word and changed make the alpha-test step below run in
        // this call, and the stored word makes a later word without the bit count as a change that
        // turns the test on again.
        if (mode == 9) {
            word |= MW_NO_ALPHA_TEST;
            changed |= MW_NO_ALPHA_TEST;
            GFX_SetCurrentModeWord(int32_t(word));
        }
    }
    if (changed & MW_CULL) GFX_SetRenderStateCached(HOST_RS_CULLMODE, word & MW_CULL ? HOST_CULL_CW : HOST_CULL_NONE);
    if (changed & (MW_WRAP_U | MW_WRAP_V))
        cache->SetSamplerWrap(0, (word & MW_WRAP_U ? 1 : 0) | (word & MW_WRAP_V ? 2 : 0));
    if (changed & MW_NO_ALPHA_TEST) GFX_SetAlphaTest(word & MW_NO_ALPHA_TEST ? 0 : 1);
    if (changed & MW_STENCIL_REPLACE)
        GFX_SetRenderStateCached(HOST_RS_STENCILPASS,
                                 word & MW_STENCIL_REPLACE ? HOST_STENCILOP_REPLACE : HOST_STENCILOP_KEEP);
    if (changed & MW_STENCIL_EQUAL) {
        const bool equal = word & MW_STENCIL_EQUAL;
        GFX_SetRenderStateCached(HOST_RS_STENCILFUNC, equal ? HOST_CMP_EQUAL : HOST_CMP_ALWAYS);
        device->SetTextureStageState(0, HOST_TSS_ALPHAARG1, equal ? HOST_TA_DIFFUSE : HOST_TA_TEXTURE);
        device->SetTextureStageState(0, HOST_TSS_ALPHAOP, equal ? HOST_TOP_ADD : HOST_TOP_MODULATE2X);
    }
    if (changed & MW_NO_FOG) GFX_SetRenderStateCached(HOST_RS_FOGENABLE, word & MW_NO_FOG ? 0 : 1);
    if (changed & MW_ALPHA_REF_16) GFX_SetRenderStateCached(HOST_RS_ALPHAREF, word & MW_ALPHA_REF_16 ? 16 : 1);
    if (changed & MW_WIREFRAME) GFX_SetRenderStateCached(HOST_RS_FILLMODE, word & MW_WIREFRAME ? 2 : 3);
}

// Needed after device states were set by other means: the next apply then sets every state the
// word covers instead of trusting the comparison.
void GFX_InvalidateModeWord() {
    GFX_SetCurrentModeWord(-1);
}

// The request is remembered unmasked. With request 15 and limit 7 the device gets 7, and raising
// the limit to 15 brings back 15 without a new request.
void GFX_SetColorWrite(uint32_t request) {
    s_colorWriteRequest = request;
    GFX_SetRenderStateCached(HOST_RS_COLORWRITEENABLE, request & s_colorWriteLimit);
}

void GFX_SetColorWriteLimit(uint32_t limit) {
    s_colorWriteLimit = limit;
    GFX_SetColorWrite(s_colorWriteRequest);
}

// A bitwise and, so request and limit must be 0 or 1: a request of 2 under limit 1 would give 0.
void GFX_SetAlphaTest(uint8_t request) {
    s_alphaTestRequest = request;
    GFX_SetRenderStateCached(HOST_RS_ALPHATESTENABLE, request & s_alphaTestLimit);
}

void GFX_SetAlphaTestLimit(uint8_t limit) {
    s_alphaTestLimit = limit;
    GFX_SetAlphaTest(s_alphaTestRequest);
}

// The weight w runs from 0 (all a) to 4096 (all b). Bytes 0 and 255 at 2048 give 522240 >> 12 =
// 127, rounded down. A weight outside the range wraps within the byte and is not limited.
uint32_t GFX_BlendColors(uint32_t a, uint32_t b, int32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t(a >> shift & 0xFF), cb = int32_t(b >> shift & 0xFF);
        out |= (uint32_t((ca * (4096 - w) + cb * w) >> 12) & 0xFF) << shift;
    }
    return out;
}
