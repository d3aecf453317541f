#pragma once
#include <cstdint>

#include "core/util/random.h"

class DrawItem;
class PCDeviceTexture;
class PCDynamicTextureRing;
class PCPixelShader;
class PCPixelShaderSet;
class PCRenderTarget;
class PCRenderTargetPool;
class PCRenderView;
class PCStateCache;
class TransientHeap;
class TransientList;
struct FullscreenEffectSettings;

// The renderer's post-processing: nine full-screen effects that work on the
// frame after the scene is drawn. Settings blocks arrive with weights during
// the frame and are summed into each effect's accumulator (every value held
// at its limit), completed toward the neutral setting where the weights add
// up to less than 1, rendered in a fixed order and cleared for the next
// frame. Only the noise effect exists when the set is not enabled.

// The weighted distortion record of the renderer's effect requests.
struct DistortionSettings {
    float blurStrength;
    float amplitude;
    float speed;  // cycles per second
    uint32_t colour;
    uint8_t enable;
    uint8_t spare[3];
};
static_assert(sizeof(DistortionSettings) == 20);

// A colour summed per channel (0xAABBGGRR bytes as stored, each held at 255).
struct EffectColour {
    float c[4];
    void Add(uint32_t colour, float weight);
    void AddWhite(float amount);  // all four channels
    uint32_t Stored() const;      // back to the stored byte order
};

// Nine 256-entry tables summed byte by byte (each held at 255).
struct EffectTables {
    float t[9][256];
    void Add(const uint8_t (*tables)[256], float weight);
    // Adds amount times the identity ramp to tables 0, 4 and 8.
    void CompleteDiagonal(float amount);
    void Bytes(uint8_t (*out)[256]) const;
};

// The objects an effect redraws into the frame's alpha (its mask).
struct EffectObjects {
    TransientList* list = nullptr;
};

struct PCDepthOfFieldEffect {
    bool active;
    float weight, gradeWeight, depthWeight;
    bool usesDepth, usesGrading;
    float blurStrength, opacity;
    EffectColour tint;
    EffectTables grading, blurGrading;
    float depthTable[256];
    // This frame's pre-pass: whether it ran and its mask.
    bool prePassDone;
    bool maskDrawn;
    PCRenderTarget* mask;
    PCDeviceTexture* depthLookup;
};

struct PCObjectGlowEffect {
    bool active;
    float weight, blurStrength, intensity;
};

struct PCBloomEffect {
    bool active;
    float weight, blurStrength, intensity, tableWeight;
    bool usesTables;
    EffectTables tables;
};

struct PCPulseBloomEffect {
    bool active;
    float target, second, rise, fall, hold, blur;
    float level1, level2;
    float holdTimer;
    bool armed;
    bool alternate;  // the alternation switch: off, and nothing sets it
    float nextBlur;  // the blur amount the next render uses
};

struct PCWaveEffect {
    bool active;
    float weight;
    float horizontal, vertical, frequency, drift, opacity;
    uint32_t colour;
    uint8_t global;
    float phase;  // kept across frames; reaches 1 and stays
};

struct PCObjectBlurEffect {
    bool active;
    float weight, blurStrength;
};

struct PCNoiseEffect {
    bool active;
    float weight, opacity, secondAmount, tileScale;
    EffectColour colour;
    PCDeviceTexture* texture;
};

struct PCEchoEffect {
    bool active, captureWanted;
    float weight, opacity, brightness, blurStrength, zoomX, zoomY, turnX, turnY;
    EffectColour colour;
    PCRenderTarget* capture;
    bool captureValid;
};

struct PCDistortionEffect {
    bool active;
    float weight, blurStrength, amplitude, speed;
    EffectColour colour;
    float phase;
    float lastSpeed;  // the speed of the last rendered frame, which drives the phase
};

// The wave effect's random tables, shared by all wave rendering.
struct WaveTables {
    float previous[273], current[273];
    float t;
    bool firstUse;
};

class PCFullscreenEffectSet {
public:
    bool enabled = false;
    uint32_t width = 0, height = 0;
    PCDeviceTexture* blurChain[4] = {};
    PCDynamicTextureRing* lutTextures[3] = {};
    PCPixelShader* lutShader = nullptr;
    PCPixelShaderSet* blurShaders = nullptr;
    PCPixelShader* depthMaskShader = nullptr;
    PCPixelShaderSet* depthBlendShaders = nullptr;
    PCRenderTarget* persistTarget = nullptr;
    bool persistValid = false;
    float frameTime = 1.0f / 30.0f;
    float persistLevel = 1.0f;
    TransientHeap* heap = nullptr;
    PCRenderTargetPool* pool = nullptr;
    // A block came through FSEFFECT_ApplySettings in this frame: the
    // depth-of-field grading stops for it.
    bool gradingStopped = false;
    // The effects of this frame were drawn.
    bool rendered = false;
    RandomGenerator random;
    WaveTables waveTables;

    PCDepthOfFieldEffect depthOfField{};
    PCObjectGlowEffect objectGlow{};
    PCBloomEffect bloom{};
    PCPulseBloomEffect pulseBloom{};
    PCWaveEffect wave{};
    PCObjectBlurEffect objectBlur{};
    PCNoiseEffect noise{};
    PCEchoEffect echo{};
    PCDistortionEffect distortion{};
    // Objects queued this frame, by effect.
    TransientList* glowObjects = nullptr;
    TransientList* waveObjects = nullptr;
    TransientList* blurObjects = nullptr;
    TransientList* distortionObjects = nullptr;
};

// --- The set ----------------------------------------------------------------------

PCFullscreenEffectSet* FSEFFECT_CreateSet(bool enabled, TransientHeap* heap, uint32_t width, uint32_t height,
                                          PCRenderTargetPool* pool);
void FSEFFECT_DestroySet(PCFullscreenEffectSet* set);
void FSEFFECT_ResizeSet(PCFullscreenEffectSet* set, uint32_t width, uint32_t height);

// A settings block with a weight; fromPort (FSEFFECT_ApplySettings) also
// stops the depth-of-field grading for this frame. Null set or block:
// nothing.
void FSEFFECT_PassSettings(PCFullscreenEffectSet* set, const FullscreenEffectSettings* block, float weight,
                           bool fromPort);
void FSEFFECT_ApplyDistortion(PCFullscreenEffectSet* set, const DistortionSettings* record, float weight);
void FSEFFECT_SetPersistence(PCFullscreenEffectSet* set, float level);
void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item);
void FSEFFECT_BeginFrame(PCFullscreenEffectSet* set, float seconds);
void FSEFFECT_ResetAccumulators(PCFullscreenEffectSet* set);
// Draws the lists again into the depth-of-field mask, each with its depth
// range (min, max); true when it did (it then laid down their depth too).
bool FSEFFECT_DepthPrePass(PCFullscreenEffectSet* set, TransientList* const* lists, const float (*ranges)[2],
                           uint32_t count);
void FSEFFECT_RenderDistortion(PCFullscreenEffectSet* set, const PCRenderView* view);
// The frame's effects onto the current target (once a frame).
void FSEFFECT_Render(PCFullscreenEffectSet* set, const PCRenderView* view);
// Frame persistence and the end of frame's bookkeeping.
void FSEFFECT_EndFrame(PCFullscreenEffectSet* set, const PCRenderView* view);
// The objects queued this frame are forgotten (their heap is emptied).
void FSEFFECT_ForgetObjects(PCFullscreenEffectSet* set);

// Completion of every effect toward its neutral values, as rendering does it
// (exposed for tests; rendering completes each effect itself).
void FSEFFECT_CompleteDepthOfField(PCDepthOfFieldEffect* effect);
void FSEFFECT_CompleteBloom(PCBloomEffect* effect);
void FSEFFECT_CompleteWave(PCWaveEffect* effect);
void FSEFFECT_CompleteNoise(PCNoiseEffect* effect);
void FSEFFECT_CompleteEcho(PCEchoEffect* effect);
void FSEFFECT_CompleteDistortion(PCDistortionEffect* effect);
// One step of the pulse bloom's levels (frames of time).
void FSEFFECT_StepPulseBloom(PCPulseBloomEffect* effect, float timeFactor);
// The wave effect's 17 columns of band b (top u, top v, bottom u, bottom v).
void FSEFFECT_WaveColumns(const PCWaveEffect& wave, const WaveTables& tables, uint32_t band, float (*columns)[4]);

// --- Passes -----------------------------------------------------------------------

// A pass's texture on a stage: clamped (wrap bits 0) or wrapped, filtered
// bilinearly whatever the texture's own filter, so that a same-size copy
// lands every texel on its pixel.
void FSEFFECT_BindTexture(PCStateCache* cache, uint32_t stage, const PCDeviceTexture* texture, uint32_t wrapBits);

// A quad over the part (x, y, w, h: fractions 0 to 1) of the current render
// target, in one colour (0xAARRGGBB) on its four corners, textured with tex0
// on stage 0 and tex1 on stage 1 (clamped; null: none) from (uMin, vMin) to
// (uMax, vMax) plus half a texel of each: mode flags (with depth test and
// fog off), blend mode and combiner mode through the state cache, no
// shaders. Nothing while the device is lost.
void FSEFFECT_DrawQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w, float h,
                       float uMin, float vMin, float uMax, float vMax, uint32_t colour, uint32_t modeFlags,
                       uint32_t blendMode, uint32_t combinerMode);
// The same with a pixel shader in place of the combiner's stages.
void FSEFFECT_DrawShadedQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w,
                             float h, float uMin, float vMin, float uMax, float vMax, uint32_t colour,
                             uint32_t modeFlags, uint32_t blendMode, uint32_t combinerMode,
                             const PCPixelShader* shader);
// A horizontal band from top to bottom (pixels) over width pixels, of
// segments columns; columns holds segments + 1 entries of (top u, top v,
// bottom u, bottom v).
void FSEFFECT_DrawStrip(PCFullscreenEffectSet* set, const PCDeviceTexture* texture, float top, float bottom,
                        float width, uint32_t segments, const float (*columns)[4], uint32_t colour, uint32_t modeFlags,
                        uint32_t blendMode);
// The source blurred into a half-size target (strength 0 to 4; 0 or less:
// the source itself with one more reference). Null while the device is lost.
PCRenderTarget* FSEFFECT_Blur(PCFullscreenEffectSet* set, PCRenderTarget* source, float strength, bool keepAlpha);
// The source through the three lookup textures into a half-size target.
PCRenderTarget* FSEFFECT_ColourLookup(PCFullscreenEffectSet* set, PCRenderTarget* source, const uint8_t (*tables)[256]);
// The same lookup over the whole current frame, in place.
void FSEFFECT_GradeFrame(PCFullscreenEffectSet* set, const uint8_t (*tables)[256]);
// A copy of the current render target in a target of the size.
PCRenderTarget* FSEFFECT_CopyFrame(PCFullscreenEffectSet* set, uint32_t width, uint32_t height);
