#pragma once
#include <cstdint>

class DrawItem;
class PCDeviceTexture;
class TransientHeap;
class TransientList;

// The full-screen effect set as the renderer sees it so far: it is told of
// every drawable the renderer routes, and keeps them for the frame.
class PCFullscreenEffectSet {
public:
    explicit PCFullscreenEffectSet(TransientHeap* heap);
    ~PCFullscreenEffectSet();
    PCFullscreenEffectSet(const PCFullscreenEffectSet&) = delete;
    PCFullscreenEffectSet& operator=(const PCFullscreenEffectSet&) = delete;

    // The drawables told of this frame, newest first.
    TransientList& GetNoted() { return *m_noted; }
    // Forgets them (their heap is emptied at the frame's end).
    void EndFrame();
    // How much of each frame stays as drawn: 1 all of it, 0 the picture
    // holds.
    void SetPersistence(float level) { m_persistence = level; }
    float GetPersistence() const { return m_persistence; }

    // What the port hands the set in a frame, answered by counting until
    // the effects exist: views begun, depth pre-passes with their lists'
    // depth ranges, finished frames and settings blocks with weights.
    struct PortCalls {
        uint32_t viewsBegun = 0;
        uint32_t prePasses = 0;
        uint32_t prePassLists = 0;
        float prePassRanges[2][2] = {};
        uint32_t framesFinished = 0;
        uint32_t settingsApplied = 0;
        const void* lastSettings = nullptr;
        float lastWeight = 0.0f;
    };
    PortCalls& GetPortCalls() { return m_portCalls; }

private:
    PortCalls m_portCalls;
    TransientList* m_noted;
    float m_persistence = 1.0f;
};

// The port's calls on the set; nothing without one.
void FSEFFECT_BeginView(PCFullscreenEffectSet* set);
// Draws the lists' depth into the effects' masks, each with its range
// (min, max); the set keeps nothing of the lists.
void FSEFFECT_DepthPrePass(PCFullscreenEffectSet* set, TransientList* const* lists, const float (*ranges)[2],
                           uint32_t count);
// Finishes the frame onto the back buffer.
void FSEFFECT_FinishFrame(PCFullscreenEffectSet* set);
// Adds a settings block with a weight to the frame's effects.
void FSEFFECT_Accumulate(PCFullscreenEffectSet* set, const void* settings, float weight);

// Tells the set of a drawable.
void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item);

// A quad over the part (x, y, w, h: fractions 0 to 1) of the current render
// target, in one colour (0xAARRGGBB) on its four corners, textured with tex0
// on stage 0 and tex1 on stage 1 (clamped; null: none) from (uMin, vMin) to
// (uMax, vMax): mode flags (with depth test and fog off), blend mode and
// combiner mode through the state cache, no shaders. Nothing while the
// device is lost.
void FSEFFECT_DrawQuad(const PCDeviceTexture* tex0, const PCDeviceTexture* tex1, float x, float y, float w, float h,
                       float uMin, float vMin, float uMax, float vMax, uint32_t colour, uint32_t modeFlags,
                       uint32_t blendMode, uint32_t combinerMode);
