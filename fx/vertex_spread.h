#pragma once
#include <cstdint>
#include <vector>

struct ObjectModel;

// The stain rule the mesh burn and the player overlay share: per-vertex
// bytes (bits 0..6 intensity, 127 untouched, 0 fully covered; bit 7 the
// mark of the pass that last touched the vertex) spread across a model's
// triangles from a seed, pass after pass.

// A triangle of the spread: three vertex numbers and a word of the lengths
// of each corner's run of consecutive vertices at the same place (bits
// 0..4, 5..9 and 10..15), so the duplicates of a position along a seam
// change together.
struct SpreadTriangle {
    uint16_t corner[3];
    uint16_t runs;
};

constexpr uint8_t kSpreadUntouched = 127;
constexpr uint8_t kSpreadIntensity = 0x7F;
constexpr uint8_t kSpreadPassMark = 0x80;

// How many bytes a corner's write covers: its run, at least one.
int32_t FX_SpreadRun(const SpreadTriangle& t, int32_t k);
// The byte written over the run at `index`; the write stops at `count`.
void FX_WriteVertexRun(uint8_t* bytes, int32_t count, int32_t index, int32_t run, uint8_t value);

struct SpreadStep {
    int32_t amount;     // intensity a touched corner loses
    int32_t threshold;  // a triangle spreads once a corner is at or below it
    uint8_t phase;      // the pass mark, 0x80 or 0
};
struct SpreadResult {
    bool active;      // a corner was at or below the threshold
    uint8_t written;  // bit k: corner k was lowered
};
// One triangle of a pass: skipped when all three corners are at 0; when one
// is at or below the threshold, every corner not yet marked by this pass and
// not at 0 becomes its intensity less the amount (kept in 0..127) with the
// mark. A triangle with a corner past `count` is left alone.
SpreadResult FX_SpreadTriangle(uint8_t* bytes, int32_t count, const SpreadTriangle& t, const SpreadStep& step);

// The spread triangles of a model: those of its material groups, each
// corner's run the consecutive vertices sharing its position.
std::vector<SpreadTriangle> FX_SpreadTriangles(const ObjectModel* model);
