#pragma once
#include <cstdint>

struct Instance;

// An instance's animation object: its sections, each with its layers. The
// animation system fills in the layers and controllers; until it exists a
// section only keeps its counts and the calls made on it.
struct AnimSection {
    uint8_t layerCount;
    uint8_t currentLayer;
    uint8_t activity;  // 0x1, 0x2 animating; 0x80 root rotation changed
    uint8_t request;
    int32_t model;  // the model it is bound to
    Instance* eventTarget;

    // Ends the blend of the current layer.
    void CancelBlend();
    // Clears the motion flags (once per frame before the dead are removed).
    void ClearMotionFlags();
    // End-of-frame work: deferred controllers, blends and restarts.
    void FinishFrame();
    void SetModel(int32_t modelIndex);
    void SetEventTarget(Instance* target);
};

struct AnimComponent {
    AnimSection* sections;
    int32_t sectionCount;

    // Builds the component with that many sections for the instance; false
    // when the sections cannot be allocated.
    bool Init(Instance* instance, int32_t count);
    // Destroys all sections.
    void Destroy();
};

// Empties the animation pools (every level start).
void ANIM_ResetPools();
