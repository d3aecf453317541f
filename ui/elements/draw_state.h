#pragma once
#include <cstdint>

// While a screen draws, the evaluated keyframe values of each animated owner
// are pushed onto this stack of at most four levels; element drawing passes
// its colour, position, scale and angles through every level, so that a
// parent's animation applies to its children.

struct DrawColourEntry {
    int16_t mode;  // -1: not set; 0 multiply, 1 add, others replace
    uint16_t reserved;
    float alpha, red, green, blue;
};
static_assert(sizeof(DrawColourEntry) == 20);

struct DrawVectorEntry {
    int16_t mode;
    uint8_t byte;  // the fourth entry's key byte
    uint8_t reserved;
    float values[3];
};
static_assert(sizeof(DrawVectorEntry) == 16);

struct DrawLevel {
    DrawColourEntry colour;
    DrawVectorEntry position;
    DrawVectorEntry scale;
    DrawVectorEntry fourth;  // three angles in turns
};
static_assert(sizeof(DrawLevel) == 68);

constexpr int32_t kDrawLevels = 4;

struct DrawStateStack {
    // Base values: the current position, the bottom line the vertical flow
    // reached, the base offset and the base turn.
    float x, y;
    float bottom;
    float baseOffset[3];
    float baseTurn;
    int32_t depth;  // 0 to 4
    DrawLevel levels[kDrawLevels];

    // Zero record, depth 0, four empty levels.
    void Init();
    // Depth - 1 and that level emptied; nothing at depth 0.
    void Pop();

    // A packed ARGB colour (0x80 full alpha) through the levels (with
    // useLevels), its alpha then scaled by alphaFactor.
    uint32_t ApplyColour(uint32_t colour, float alphaFactor, bool useLevels) const;
    uint32_t ApplyColour(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, float alphaFactor,
                         bool useLevels) const;
    void ApplyPosition(float* x, float* y, float* z) const;
    void ApplyScale(float* x, float* y, float* z) const;
    // The angles through every level's fourth entry (only those whose byte is
    // set when filtered): 0 multiplies by value x 2 pi, 1 adds it, others set.
    void ApplyRotation(float* x, float* y, float* z, bool filtered) const;
    void AddBaseOffset(float* x, float* y, float* z) const;
    void AddBaseTurn(float* angle) const;
};
static_assert(sizeof(DrawStateStack) == 304);

// A level with every mode unset, colour 1, position 0, scale 1, fourth 0.
void DRAWSTATE_EmptyLevel(DrawLevel* level);
