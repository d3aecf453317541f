/*
 * Filters drawing state on its way to the device and turns blend, mode-flag and combiner numbers
 * into device states through the tables below. Render states, textures, shaders and buffers are
 * compared with the remembered value and sent on a difference, so a change made on the device
 * directly has to be forgotten here too. OnDeviceReady brings device and memory to a common start,
 * and after OnDeviceLost the setters send nothing. Mode flags and blend mode share the depth-write
 * state, so each of their setters reads what the other stored. Transforms are just stored until
 * UploadTransforms.
 */
#include "render/pc/state_cache.h"

#include <cstring>

#include "render/pc/device_texture.h"
#include "render/pc/geometry_source.h"
#include "render/pc/shader_cache.h"
#include "render/pc/vertex_declaration.h"

namespace {

// --- Blend modes ------------------------------------------------------------------------

enum DepthKind : uint8_t { DEPTH_OPAQUE, DEPTH_BLENDED, DEPTH_UNTOUCHED };

struct BlendRow {
    uint32_t mode;
    bool alphaTest;
    // Pixels pass with alpha greater than or equal to this: 128 cuts at about half, 1 drops just
    // the fully transparent ones.
    uint8_t alphaRef;  // with the alpha test
    // An op of 0 means blending is off, and source and dest are then not sent.
    uint8_t op, source, dest;
    DepthKind depth;
    bool keepsFog;         // else the fog colour is 0 (additive modes fade to nothing)
    uint32_t blendFactor;  // 0: not touched
};

// The result is source colour times the source factor, combined by op with the frame's colour
// times the dest factor. Mode 4 therefore gives frame - source * alpha, and mode 10 gives source *
// frame. Mode 8 weights both sides by 0x80 / 0xFF, about one half: 0.6 over 0.2 becomes about 0.4.
// In mode 13 the source is not multiplied by its alpha, so it has to arrive already multiplied.
const BlendRow kBlendRows[] = {
    {1, true, 128, 0, 0, 0, DEPTH_OPAQUE, true, 0},
    {2, true, 1, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_INVSRCALPHA, DEPTH_BLENDED, true, 0},
    {3, true, 1, HOST_BLENDOP_ADD, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, DEPTH_BLENDED, false, 0},
    {4, true, 1, HOST_BLENDOP_REVSUBTRACT, HOST_BLEND_SRCALPHA, HOST_BLEND_ONE, DEPTH_BLENDED, false, 0},
    {5, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_INVDESTALPHA, DEPTH_BLENDED, true, 0},
    {6, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_ONE, DEPTH_BLENDED, false, 0},
    {7, true, 1, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_SRCALPHA, DEPTH_BLENDED, true, 0},
    {8, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_BLENDFACTOR, HOST_BLEND_BLENDFACTOR, DEPTH_BLENDED, true, 0x80808080},
    {9, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_DESTALPHA, HOST_BLEND_ZERO, DEPTH_BLENDED, true, 0},
    {10, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_DESTCOLOR, HOST_BLEND_ZERO, DEPTH_UNTOUCHED, true, 0},
    {11, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_INVSRCALPHA, HOST_BLEND_SRCALPHA, DEPTH_BLENDED, true, 0},
    {13, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_ONE, HOST_BLEND_INVSRCALPHA, DEPTH_BLENDED, true, 0},
    {20, false, 0, HOST_BLENDOP_ADD, HOST_BLEND_ONE, HOST_BLEND_ONE, DEPTH_OPAQUE, true, 0},
};

// Searched by number because the numbers have gaps (12 and 14 to 19 are absent), so a mode is not
// an index into the table. Mode 0 has no row either; SetBlendMode takes null as plain opaque
// drawing.
const BlendRow* FindBlendRow(uint32_t mode) {
    for (const BlendRow& row : kBlendRows)
        if (row.mode == mode) return &row;
    return nullptr;
}

// Blend modes whose depth writes follow the blended rule in SetModeFlags.
bool UsesBlendedDepthRule(uint32_t mode) {
    return (mode >= 2 && mode <= 8) || mode == 13;
}

// --- Combiner modes ---------------------------------------------------------------------

struct StageState {
    uint8_t stage;
    uint8_t state;
    uint8_t value;
};

// Modifier bit, combined with an argument by |: TEX | A reads the texture's alpha in all three
// colour channels.
constexpr uint8_t A = HOST_TA_ALPHAREPLICATE;
constexpr uint8_t TEX = HOST_TA_TEXTURE, CUR = HOST_TA_CURRENT, DIF = HOST_TA_DIFFUSE, SPE = HOST_TA_SPECULAR,
                  TMP = HOST_TA_TEMP;
constexpr uint8_t COP = HOST_TSS_COLOROP, AOP = HOST_TSS_ALPHAOP, CA0 = HOST_TSS_COLORARG0, CA1 = HOST_TSS_COLORARG1,
                  CA2 = HOST_TSS_COLORARG2, AA1 = HOST_TSS_ALPHAARG1, AA2 = HOST_TSS_ALPHAARG2,
                  RES = HOST_TSS_RESULTARG;

// Every mode first takes texture and diffuse as stage 0's arguments.
const StageState kCommonStates[] = {{0, CA1, TEX}, {0, CA2, DIF}, {0, AA1, TEX}, {0, AA2, DIF}};

// Texture times diffuse, doubled, for colour and alpha: a diffuse of 0.5 leaves the texture as it
// is, and 1.0 brightens it to twice its value, clamped.
#define STAGE0_MOD2X                 \
    {0, COP, HOST_TOP_MODULATE2X}, { \
        0, AOP, HOST_TOP_MODULATE2X  \
    }
// Disabling a stage also ends the chain for the stages after it, so a mode that stops here need
// not mention stage 2.
#define STAGE1_OFF                \
    {1, COP, HOST_TOP_DISABLE}, { \
        1, AOP, HOST_TOP_DISABLE  \
    }
#define STAGE2_OFF                \
    {2, COP, HOST_TOP_DISABLE}, { \
        2, AOP, HOST_TOP_DISABLE  \
    }
// Stage 1 of modes 2, 4, 5 and 6: texture 1 times the specular colour, doubled, into temp.
#define STAGE1_TEMP                                                                                            \
    {1, COP, HOST_TOP_MODULATE2X}, {1, CA1, TEX}, {1, CA2, SPE}, {1, AOP, HOST_TOP_MODULATE2X}, {1, AA1, TEX}, \
        {1, AA2, SPE}, {                                                                                       \
        1, RES, TMP                                                                                            \
    }
// Passes on the current alpha unchanged, so that stage 2 alters colour alone.
#define STAGE2_KEEP_ALPHA            \
    {2, AOP, HOST_TOP_SELECTARG1}, { \
        2, AA1, CUR                  \
    }

const StageState kMode0[] = {STAGE0_MOD2X, STAGE1_OFF};
// Colour is stage 0's result times texture 1's alpha, doubled, then times the specular alpha.
// Stage 1 names CUR as its result because modes 2 to 6 leave it set to TMP, and stage states
// persist until something sets them again.
const StageState kMode1[] = {STAGE0_MOD2X,
                             {1, COP, HOST_TOP_MODULATE2X},
                             {1, CA1, TEX | A},
                             {1, CA2, CUR},
                             {1, AOP, HOST_TOP_SELECTARG1},
                             {1, AA1, CUR},
                             {1, RES, CUR},
                             {2, COP, HOST_TOP_MODULATE},
                             {2, CA1, SPE | A},
                             {2, CA2, CUR},
                             STAGE2_KEEP_ALPHA};
// MULTIPLYADD gives argument 0 + argument 1 * argument 2, so the temp colour is scaled by its own
// alpha and added to the current colour: 0.3 + 0.4 * 0.5 = 0.5.
const StageState kMode2[] = {STAGE0_MOD2X,     STAGE1_TEMP,   {2, COP, HOST_TOP_MULTIPLYADD},
                             {2, CA0, CUR},    {2, CA1, TMP}, {2, CA2, TMP | A},
                             STAGE2_KEEP_ALPHA};
// Like mode 2, but the product of texture 1 and specular is not doubled, and the current alpha,
// from stage 0, scales what is added.
const StageState kMode3[] = {
    STAGE0_MOD2X,     {1, COP, HOST_TOP_MODULATE},    {1, CA1, TEX}, {1, CA2, SPE}, {1, AOP, HOST_TOP_SELECTARG1},
    {1, RES, TMP},    {2, COP, HOST_TOP_MULTIPLYADD}, {2, CA0, CUR}, {2, CA1, TMP}, {2, CA2, CUR | A},
    STAGE2_KEEP_ALPHA};
// The stage 0 colour is dropped here; just its alpha survives, as the factor on the temp colour.
const StageState kMode4[] = {STAGE0_MOD2X,  STAGE1_TEMP,       {2, COP, HOST_TOP_MODULATE},
                             {2, CA1, TMP}, {2, CA2, CUR | A}, STAGE2_KEEP_ALPHA};
// LERP gives argument 0 * argument 1 + (1 - argument 0) * argument 2. The temp alpha is the
// weight: at 1 the temp colour replaces the current one, at 0 the current colour stays.
const StageState kMode5[] = {STAGE0_MOD2X,  STAGE1_TEMP,   {2, COP, HOST_TOP_LERP}, {2, CA0, TMP | A},
                             {2, CA1, TMP}, {2, CA2, CUR}, STAGE2_KEEP_ALPHA};
// The same mix as mode 5, weighted by the current alpha in place of the temp alpha.
const StageState kMode6[] = {STAGE0_MOD2X,  STAGE1_TEMP,   {2, COP, HOST_TOP_LERP}, {2, CA0, CUR | A},
                             {2, CA1, TMP}, {2, CA2, CUR}, STAGE2_KEEP_ALPHA};
const StageState kMode7[] = {{0, COP, HOST_TOP_MODULATE}, {0, AOP, HOST_TOP_MODULATE}, STAGE1_OFF};
// Colour comes from texture 0 times diffuse, while the final alpha is texture 1's alone. Stage 1
// is in use here, so stage 2 has to be switched off explicitly in case an earlier mode left it on.
const StageState kMode8[] = {{0, COP, HOST_TOP_MODULATE},
                             {0, AOP, HOST_TOP_SELECTARG1},
                             {1, COP, HOST_TOP_SELECTARG1},
                             {1, CA1, CUR},
                             {1, AOP, HOST_TOP_SELECTARG1},
                             {1, AA1, TEX},
                             {1, RES, CUR},
                             STAGE2_OFF};
// As mode 8, but stage 0 hands on the diffuse alpha and stage 1 multiplies it by texture 1's
// alpha: 0.5 * 0.5 gives 0.25.
const StageState kMode9[] = {{0, COP, HOST_TOP_MODULATE},
                             {0, AOP, HOST_TOP_SELECTARG2},
                             {1, COP, HOST_TOP_SELECTARG1},
                             {1, CA1, CUR},
                             {1, AOP, HOST_TOP_MODULATE},
                             {1, AA1, TEX},
                             {1, AA2, CUR},
                             {1, RES, CUR},
                             STAGE2_OFF};
const StageState kMode10[] = {{0, COP, HOST_TOP_MODULATE}, {0, AOP, HOST_TOP_SELECTARG2}, STAGE1_OFF};
// Texture alpha chooses between the two arguments: at 1 the colour is the inverted diffuse, at 0
// it is the texture's own colour. The changed colour arguments of stage 0 are put back by the
// common states that every other mode's block carries.
const StageState kMode11[] = {{0, COP, HOST_TOP_BLENDTEXTUREALPHA},
                              {0, CA1, DIF | HOST_TA_COMPLEMENT},
                              {0, CA2, TEX},
                              {0, AOP, HOST_TOP_SELECTARG1},
                              STAGE1_OFF};
// Alpha is diffuse + diffuse, clamped at 1, so a diffuse alpha of 0.5 is already opaque and the
// texture's alpha has no effect.
const StageState kMode12[] = {
    {0, COP, HOST_TOP_MODULATE2X}, {0, AOP, HOST_TOP_ADD}, {0, AA1, DIF}, {0, AA2, DIF}, STAGE1_OFF};

struct CombinerMode {
    const StageState* states;
    uint32_t count;
};
#define MODE(table) \
    { table, sizeof table / sizeof table[0] }
// Indexed by mode number, so the order matters. A table left out at the end would still compile
// and leave an entry with no states, because the array size comes from kCombinerModeCount.
const CombinerMode kCombinerModes[kCombinerModeCount] = {
    MODE(kMode0), MODE(kMode1), MODE(kMode2), MODE(kMode3),  MODE(kMode4),  MODE(kMode5),  MODE(kMode6),
    MODE(kMode7), MODE(kMode8), MODE(kMode9), MODE(kMode10), MODE(kMode11), MODE(kMode12),
};
#undef MODE

// Each group of four floats, one constant register, takes one second index of the matrix: register
// 0 receives m[0][0], m[1][0], m[2][0] and m[3][0]. A vertex program can then form each output
// component with one dot product.
void Transposed(float* out, const Matrix& m) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) out[row * 4 + column] = m.m[column][row];
}

}  // namespace

PCStateCache* RENDER_GetStateCache() {
    return g_pcDeviceManager ? g_pcDeviceManager->GetStateCache() : nullptr;
}

void GFX_SetRenderStateCached(uint32_t state, uint32_t value) {
    if (PCStateCache* cache = RENDER_GetStateCache()) cache->SetRenderStateCached(state, value);
}

PCStateCache::PCStateCache() {
    for (uint32_t& level : m_filterLevels) level = kFilterLevelUnknown;
    // Bytes of 0xFF make each entry kRenderStateUnknown, so the first ordinary value for a state
    // differs and is sent.
    memset(m_renderStates, 0xFF, sizeof m_renderStates);
    m_projection = m_view = m_viewProjection = m_world = MATH_IdentityMatrix;
    CreateIfReady();
}

PCStateCache::~PCStateCache() {
    // The combiner blocks are owned here and must be released with the cache. In a destructor the
    // call reaches this class's own OnDeviceLost.
    OnDeviceLost();
}

bool PCStateCache::OnDeviceReady() {
    // Combiner blocks belong to the device that made them, so old ones go before the new device is
    // taken. SetCombinerMode then records them afresh on demand.
    OnDeviceLost();
    m_device = g_pcDeviceManager->GetDevice();
    if (!m_device) {
        Fail();
        return false;
    }
    m_indexBuffer = nullptr;
    m_pixelShader = nullptr;
    m_vertexShader = nullptr;
    m_streamBuffer = nullptr;
    m_streamStride = 0;
    m_declaration = nullptr;
    for (uint32_t sampler = 0; sampler < HOST_MAX_SAMPLERS; ++sampler) {
        m_textures[sampler] = nullptr;
        m_filterLevels[sampler] = kFilterLevelUnknown;
        // Zero bits mean clamping on all three axes, which the next three calls make true on the
        // device. SetSamplerWrap skips equal bits and relies on this match.
        m_wrapBits[sampler] = 0;
        m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSU, HOST_TADDRESS_CLAMP);
        m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSV, HOST_TADDRESS_CLAMP);
        m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSW, HOST_TADDRESS_CLAMP);
    }
    m_combinerMode = kCombinerNone;
    // Drops the forced flags as well, so a renderer that wants them must set them again after the
    // device is remade.
    ResetModeFlags();
    memset(m_renderStates, 0xFF, sizeof m_renderStates);
    m_viewChanged = m_worldChanged = true;

    // These calls go past m_renderStates, whose entries stay unknown. A later cached call for one
    // of these states is therefore sent even if it repeats the value.
    m_device->SetFVF(HOST_FVF_XYZ);
    m_device->SetRenderState(HOST_RS_LIGHTING, 0);
    m_device->SetRenderState(HOST_RS_SCISSORTESTENABLE, 0);
    m_device->SetRenderState(HOST_RS_STENCILENABLE, 0);
    m_device->SetRenderState(HOST_RS_FOGTABLEMODE, HOST_FOG_LINEAR);
    for (const StageState& s : kCommonStates) m_device->SetTextureStageState(s.stage, s.state, s.value);
    // No combiner mode touches a stage above 2, so stage 3 stays off from here on and ends the
    // chain for the modes that use stage 2.
    for (uint32_t stage = 1; stage <= 4; ++stage) {
        m_device->SetTextureStageState(stage, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
        m_device->SetTextureStageState(stage, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    }
    for (uint32_t sampler = 0; sampler < HOST_MAX_SAMPLERS; ++sampler) m_device->SetTexture(sampler, nullptr);
    m_device->SetPixelShader(nullptr);
    // Constant 39 holds numbers the vertex programs use.
    const float numbers[4] = {2.0f, 0.5f, 0.0f, 1.0f};
    m_device->SetVertexShaderConstantF(39, numbers, 1);
    return true;
}

void PCStateCache::OnDeviceLost() {
    for (HostGfxStateBlock*& block : m_combinerBlocks) {
        if (block) block->Release();
        block = nullptr;
    }
    m_device = nullptr;
}

void PCStateCache::SetRenderStateCached(uint32_t state, uint32_t value) {
    // The range check has to come before the array is read. Returning without a device also leaves
    // the memory untouched, so it never claims a value that was not sent.
    if (!m_device || state >= HOST_RS_COUNT || m_renderStates[state] == value) return;
    m_device->SetRenderState(state, value);
    m_renderStates[state] = value;
}

// --- Mode flags and blend modes --------------------------------------------------------

void PCStateCache::ResetModeFlags() {
    // Unknown makes the next SetModeFlags treat every flag in the mask as changed and send all the
    // states that depend on them.
    m_modeFlags = kModeFlagsUnknown;
    m_forcedMask = m_forcedValues = 0;
}

void PCStateCache::SetForcedModeFlags(uint32_t mask, uint32_t values) {
    // Takes effect at the next SetModeFlags, which merges these into the flags it is given;
    // nothing is sent here.
    m_forcedMask = mask;
    m_forcedValues = values;
}

uint32_t PCStateCache::OpaqueDepthWrite() const {
    // Unknown is all ones and would read as MODE_NO_DEPTH_WRITES being set. Counting it as no
    // flags gives the default instead: opaque modes write depth.
    const uint32_t flags = m_modeFlags == kModeFlagsUnknown ? 0 : m_modeFlags;
    return (flags & MODE_NO_DEPTH_WRITES) ? 0 : 1;
}

uint32_t PCStateCache::BlendedDepthWrite() const {
    // With unknown flags counted as none, blended modes write no depth. MODE_NO_DEPTH_WRITES wins
    // when both flags are set.
    const uint32_t flags = m_modeFlags == kModeFlagsUnknown ? 0 : m_modeFlags;
    return (flags & MODE_BLENDED_DEPTH_WRITES) && !(flags & MODE_NO_DEPTH_WRITES) ? 1 : 0;
}

void PCStateCache::SetModeFlags(uint32_t requested) {
    if (!m_device) return;
    // Forced bits replace requested ones. With mask and values 0x200 and a request of 0x2040, the
    // result is 0x2240.
    const uint32_t combined = (m_forcedValues & m_forcedMask) | (requested & ~m_forcedMask);
    const uint32_t effective = combined & MODE_FLAGS_MASK;
    // The XOR leaves the bits that differ: from 0x2200 to 0x2240 that is 0x40, so just the cull
    // mode is sent.
    const uint32_t changed = m_modeFlags == kModeFlagsUnknown ? uint32_t(MODE_FLAGS_MASK) : m_modeFlags ^ effective;
    m_modeFlags = effective;
    if (changed & MODE_TWO_SIDED) {
        const uint32_t cull = (effective & MODE_TWO_SIDED) ? uint32_t(HOST_CULL_NONE) : m_cullMode;
        // Sent without comparing, then recorded by hand so that SetCullMode goes on from the right
        // value.
        m_device->SetRenderState(HOST_RS_CULLMODE, cull);
        m_renderStates[HOST_RS_CULLMODE] = cull;
    }
    if (changed & MODE_NO_FOG)
        SetRenderStateCached(HOST_RS_FOGENABLE, !(effective & MODE_NO_FOG) && m_fogAllowed ? 1 : 0);
    // One device state holds all four channels, so a change to either flag rebuilds the whole
    // value: 7 is red, green and blue, 8 is alpha, and no flags give 15.
    if (changed & (MODE_NO_ALPHA_WRITES | MODE_NO_COLOUR_WRITES))
        SetRenderStateCached(HOST_RS_COLORWRITEENABLE, ((effective & MODE_NO_COLOUR_WRITES) ? 0 : 7) |
                                                           ((effective & MODE_NO_ALPHA_WRITES) ? 0 : 8));
    // The depth test goes off just when both flags are set. MODE_NO_DEPTH_WRITES alone still needs
    // the test, and with MODE_DEPTH_ALWAYS alone the depth unit must stay on, since disabling it
    // would stop depth writes too.
    if (changed & (MODE_NO_DEPTH_WRITES | MODE_DEPTH_ALWAYS))
        SetRenderStateCached(HOST_RS_ZENABLE, (effective & (MODE_NO_DEPTH_WRITES | MODE_DEPTH_ALWAYS)) ==
                                                      (MODE_NO_DEPTH_WRITES | MODE_DEPTH_ALWAYS)
                                                  ? 0
                                                  : 1);
    if (changed & (MODE_NO_DEPTH_WRITES | MODE_BLENDED_DEPTH_WRITES)) {
        uint32_t write;
        if (UsesBlendedDepthRule(m_blendMode))
            write = (effective & MODE_BLENDED_DEPTH_WRITES) && !(combined & MODE_NO_DEPTH_WRITES) ? 1 : 0;
        else
            write = (effective & MODE_NO_DEPTH_WRITES) ? 0 : 1;
        SetRenderStateCached(HOST_RS_ZWRITEENABLE, write);
    }
    if (changed & MODE_DEPTH_ALWAYS)
        SetRenderStateCached(HOST_RS_ZFUNC, (effective & MODE_DEPTH_ALWAYS) ? HOST_CMP_ALWAYS : HOST_CMP_LESSEQUAL);
    // Texture stage states have no remembered value here; the changed bit alone prevents repeated
    // calls.
    if (changed & MODE_PROJECTED)
        m_device->SetTextureStageState(0, HOST_TSS_TEXTURETRANSFORMFLAGS,
                                       (effective & MODE_PROJECTED) ? HOST_TTFF_PROJECTED : 0);
}

void PCStateCache::SetCullMode(uint32_t mode) {
    m_cullMode = mode;
    // With two-sided drawing or unknown flags the mode is just kept. SetModeFlags reads it when
    // culling comes back.
    if (m_device && m_modeFlags != kModeFlagsUnknown && !(m_modeFlags & MODE_TWO_SIDED))
        SetRenderStateCached(HOST_RS_CULLMODE, mode);
}

void PCStateCache::SetBlendMode(uint32_t mode) {
    if (mode == m_blendMode) return;
    m_blendMode = mode;
    const BlendRow* row = FindBlendRow(mode);
    // Modes without a row draw opaque: no blending, no alpha test, depth written unless the mode
    // flags forbid it, and normal fog.
    if (!row) {
        SetRenderStateCached(HOST_RS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(HOST_RS_ALPHATESTENABLE, 0);
        SetRenderStateCached(HOST_RS_ZWRITEENABLE, OpaqueDepthWrite());
        SetRenderStateCached(HOST_RS_FOGCOLOR, m_fogColour);
        return;
    }
    SetRenderStateCached(HOST_RS_ALPHABLENDENABLE, row->op ? 1 : 0);
    SetRenderStateCached(HOST_RS_ALPHATESTENABLE, row->alphaTest ? 1 : 0);
    // With the test off, function and reference have no effect, so their old values may stay on
    // the device. The same holds below for the blend factors.
    if (row->alphaTest) {
        SetRenderStateCached(HOST_RS_ALPHAFUNC, HOST_CMP_GREATEREQUAL);
        SetRenderStateCached(HOST_RS_ALPHAREF, row->alphaRef);
    }
    if (row->op) {
        SetRenderStateCached(HOST_RS_BLENDOP, row->op);
        SetRenderStateCached(HOST_RS_SRCBLEND, row->source);
        SetRenderStateCached(HOST_RS_DESTBLEND, row->dest);
    }
    // Mode 10 is the one row that leaves depth writes as the mode before it set them.
    if (row->depth != DEPTH_UNTOUCHED)
        SetRenderStateCached(HOST_RS_ZWRITEENABLE,
                             row->depth == DEPTH_OPAQUE ? OpaqueDepthWrite() : BlendedDepthWrite());
    SetRenderStateCached(HOST_RS_FOGCOLOR, row->keepsFog ? m_fogColour : 0);
    if (row->blendFactor) SetRenderStateCached(HOST_RS_BLENDFACTOR, row->blendFactor);
}

void PCStateCache::ResetBlendMode() {
    // A number that is no mode, so SetBlendMode cannot return early and goes through the opaque
    // path even if mode 0 was current.
    m_blendMode = 0xFFFFFFFF;
    SetBlendMode(0);
}

void PCStateCache::SetCombinerMode(uint32_t mode) {
    if (!m_device) return;
    // A bound pixel shader takes the place of the texture stages, so it has to go before they can
    // show. This comes ahead of the equal-mode return because the shader may have been set since
    // the same mode was last applied. A forced shader stays bound.
    if (m_pixelShader) SetPixelShader(nullptr);
    if (mode >= kCombinerModeCount) mode = 0;
    if (mode == m_combinerMode) return;
    // First use of a mode records its states into a block, and later uses replay it with one
    // Apply. The common states are recorded first so that the mode's own entries can override
    // them, and so that every block undoes the stage 0 arguments modes 11 and 12 change.
    if (!m_combinerBlocks[mode]) {
        m_device->BeginStateBlock();
        for (const StageState& s : kCommonStates) m_device->SetTextureStageState(s.stage, s.state, s.value);
        const CombinerMode& states = kCombinerModes[mode];
        for (uint32_t i = 0; i < states.count; ++i)
            m_device->SetTextureStageState(states.states[i].stage, states.states[i].state, states.states[i].value);
        m_combinerBlocks[mode] = m_device->EndStateBlock();
    }
    if (m_combinerBlocks[mode]) m_combinerBlocks[mode]->Apply();
    m_combinerMode = mode;
}

// --- Samplers, textures, shaders and streams ---------------------------------------------

void PCStateCache::SetTexture(uint32_t sampler, const PCDeviceTexture* texture) {
    // Compared by wrapper, not by the device texture inside it. Setting the same wrapper again
    // sends neither the texture nor its filter level.
    if (!m_device || sampler >= HOST_MAX_SAMPLERS || m_textures[sampler] == texture) return;
    m_textures[sampler] = texture;
    m_device->SetTexture(sampler, texture ? texture->GetTexture() : nullptr);
    if (texture) SetSamplerFilter(sampler, texture->GetFilterLevel());
}

void PCStateCache::SetSamplerFilter(uint32_t sampler, uint32_t level) {
    if (!m_device || sampler >= HOST_MAX_SAMPLERS) return;
    const uint32_t best = g_pcDeviceManager->GetTextureFilterLevel();
    // 256 asks for the best level the manager allows, and higher requests are lowered to it: with
    // a best of 6, a request of 10 becomes 6.
    if (level == 256 || level > best) level = best;
    if (level == m_filterLevels[sampler]) return;
    m_filterLevels[sampler] = level;
    switch (level) {
        case 1:
        case 2:
            m_device->SetSamplerState(sampler, HOST_SAMP_MAGFILTER, HOST_TEXF_LINEAR);
            m_device->SetSamplerState(sampler, HOST_SAMP_MINFILTER, HOST_TEXF_LINEAR);
            m_device->SetSamplerState(sampler, HOST_SAMP_MIPFILTER, level == 1 ? HOST_TEXF_POINT : HOST_TEXF_LINEAR);
            break;
        case 3:
        case 4:
        case 6:
        case 10:
        case 18:
            m_device->SetSamplerState(sampler, HOST_SAMP_MAGFILTER, HOST_TEXF_LINEAR);
            m_device->SetSamplerState(sampler, HOST_SAMP_MINFILTER, HOST_TEXF_ANISOTROPIC);
            m_device->SetSamplerState(sampler, HOST_SAMP_MIPFILTER, HOST_TEXF_LINEAR);
            // Levels 3, 4, 6, 10 and 18 give an anisotropy of 1, 2, 4, 8 and 16. Other numbers,
            // such as 5, fall to the default of point sampling without mipmaps.
            m_device->SetSamplerState(sampler, HOST_SAMP_MAXANISOTROPY, level - 2);
            break;
        default:
            m_device->SetSamplerState(sampler, HOST_SAMP_MAGFILTER, HOST_TEXF_POINT);
            m_device->SetSamplerState(sampler, HOST_SAMP_MINFILTER, HOST_TEXF_POINT);
            m_device->SetSamplerState(sampler, HOST_SAMP_MIPFILTER, HOST_TEXF_NONE);
            break;
    }
}

void PCStateCache::SetSamplerWrap(uint32_t sampler, uint32_t bits) {
    if (!m_device || sampler >= HOST_MAX_SAMPLERS) return;
    // Masked before the comparison, so that unused higher bits do not cause needless calls.
    bits &= 7;
    if (bits == m_wrapBits[sampler]) return;
    m_wrapBits[sampler] = bits;
    m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSU, (bits & 1) ? HOST_TADDRESS_WRAP : HOST_TADDRESS_CLAMP);
    m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSV, (bits & 2) ? HOST_TADDRESS_WRAP : HOST_TADDRESS_CLAMP);
    m_device->SetSamplerState(sampler, HOST_SAMP_ADDRESSW, (bits & 4) ? HOST_TADDRESS_WRAP : HOST_TADDRESS_CLAMP);
}

void PCStateCache::SetPixelShader(const PCPixelShader* shader) {
    // The substitution comes before the comparison, so while a shader is forced, requests for
    // others end as no change.
    if (m_forcedPixelShader) shader = m_forcedPixelShader;
    if (!m_device || shader == m_pixelShader) return;
    m_pixelShader = shader;
    m_device->SetPixelShader(shader ? shader->GetShader() : nullptr);
}

void PCStateCache::SetForcedPixelShader(const PCPixelShader* shader) {
    // Cleared first, or SetPixelShader would swap the old forced shader back in. Passing null ends
    // the forcing and leaves no pixel shader bound; the one from before is not restored.
    m_forcedPixelShader = nullptr;
    SetPixelShader(shader);
    m_forcedPixelShader = shader;
}

void PCStateCache::SetVertexShader(const PCVertexShader* shader) {
    if (!m_device || shader == m_vertexShader) return;
    m_vertexShader = shader;
    m_device->SetVertexShader(shader ? shader->GetShader() : nullptr);
}

void PCStateCache::SetIndices(const IndexSource* indices) {
    if (!m_device) return;
    HostGfxBuffer* buffer = indices ? indices->GetIndexBuffer() : nullptr;
    // Compares the device buffer, so two sources that share one cause a single call.
    if (buffer == m_indexBuffer) return;
    m_indexBuffer = buffer;
    m_device->SetIndices(buffer);
}

void PCStateCache::SetVertexStream(const VertexSource* source, const VertexDeclaration* override) {
    if (!m_device) return;
    HostGfxVertexDeclaration* declaration = override ? override->GetDeclaration()
                                            : source ? source->GetDeclaration()
                                                     : nullptr;
    HostGfxBuffer* buffer = source ? source->GetVertexBuffer() : nullptr;
    const uint16_t stride = source ? source->GetStride() : 0;
    // A null declaration is not sent but is remembered, so the next real one counts as different.
    // The warm-up draw depends on this after it has set a vertex format directly.
    if (declaration && declaration != m_declaration) m_device->SetVertexDeclaration(declaration);
    m_declaration = declaration;
    if (buffer == m_streamBuffer && stride == m_streamStride) return;
    m_device->SetStreamSource(0, buffer, 0, stride);
    m_streamBuffer = buffer;
    m_streamStride = stride;
}

bool PCStateCache::DrawUserPrimitives(uint32_t type, uint32_t count, const void* vertices, uint32_t stride,
                                      uint32_t fvf) {
    if (!m_device) return false;
    m_device->SetFVF(fvf);
    m_declaration = nullptr;
    const bool drawn = m_device->DrawPrimitiveUP(type, count, vertices, stride);
    // Drawing from caller memory unsets stream 0 on the device. Forgetting it here makes the next
    // SetVertexStream bind its buffer again, even if it is the same one.
    m_streamBuffer = nullptr;
    m_streamStride = 0;
    return drawn;
}

void PCStateCache::SetPixelShaderConstants(uint32_t first, const float* data, uint32_t count) {
    // Constants are not remembered, so each call is sent.
    if (m_device) m_device->SetPixelShaderConstantF(first, data, count);
}

void PCStateCache::SetVertexShaderConstants(uint32_t first, const float* data, uint32_t count) {
    if (m_device) m_device->SetVertexShaderConstantF(first, data, count);
}

// --- Transforms and fog ------------------------------------------------------------------

void PCStateCache::SetViewProjection(const Matrix& view, const Matrix& projection) {
    m_view = view;
    m_projection = projection;
    m_viewChanged = true;
}

void PCStateCache::SetWorld(const Matrix& world) {
    m_world = world;
    m_worldChanged = true;
}

void PCStateCache::UploadTransforms() {
    // The changed marks stay set without a device, so the transforms go out once there is one.
    if (!m_device) return;
    if (m_viewChanged) {
        // The view applies first, then the projection.
        MATH_MatrixMultiply(&m_viewProjection, m_projection, m_view);
        float constants[32];
        Transposed(constants, m_view);
        Transposed(constants + 16, m_viewProjection);
        // Registers 8 to 11 take the view and 12 to 15 the view-projection; 32 floats fill 8
        // registers.
        m_device->SetVertexShaderConstantF(8, constants, 8);
    }
    // The combined matrix contains the view, so a new view means sending it again even when the
    // world stayed the same. The m_viewProjection used here is current because the block above has
    // just renewed it if needed.
    if (m_viewChanged || m_worldChanged) {
        Matrix worldViewProjection;
        MATH_MatrixMultiply(&worldViewProjection, m_viewProjection, m_world);
        float constants[32];
        Transposed(constants, worldViewProjection);
        Transposed(constants + 16, m_world);
        m_device->SetVertexShaderConstantF(0, constants, 8);
    }
    m_viewChanged = m_worldChanged = false;
}

void PCStateCache::SetFog(uint32_t colour, bool allowed) {
    // Just stored: the colour goes out when SetBlendMode next changes mode, and the permission
    // when SetModeFlags next sees the fog flag change.
    m_fogColour = colour;
    m_fogAllowed = allowed ? 1 : 0;
}
