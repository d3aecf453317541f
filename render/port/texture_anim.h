#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory/ptr32.h"

class SectionBounds;

// Texture animation of loaded geometry and models: coordinates that scroll
// (a float of the data rewritten every frame) and texture frames that flip
// (the slot bits of a mode word replaced by the current frame's slot).

// One scroll entry; the first lies inline after the list's count.
struct TextureScrollEntry {
    Ptr32<TextureScrollEntry> next;  // 0
    float rate;                      // 4: turns a unit of scroll time
    int32_t steps;                   // 8: 0 none
    int32_t offset;                  // 12: offset / steps is added
    Ptr32<float> target;             // 16
};
static_assert(sizeof(TextureScrollEntry) == 20);

struct TextureScrollList {
    int32_t count;  // 0 or less: nothing to do
    TextureScrollEntry first;
};
static_assert(offsetof(TextureScrollList, first) == 4);

// The frames of a flip: a count n, then n texture words (low 11 bits a slot).
struct TextureFrames {
    int32_t count;  // then count words
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
};
static_assert(sizeof(TextureFrames) == 4);

// One flip entry: its m target pointers follow it, then the next entry.
struct TextureFrameEntry {
    Ptr32<TextureFrames> frames;  // 0
    float rate;                   // 4: frames a second; 0 skips the entry
    float phase;                  // 8: a fraction of a cycle
    int32_t targetCount;          // 12
    Ptr32<uint32_t>* Targets() { return reinterpret_cast<Ptr32<uint32_t>*>(this + 1); }
};
static_assert(sizeof(TextureFrameEntry) == 16);

struct TextureFrameList {
    int32_t count;
    TextureFrameEntry* First() { return reinterpret_cast<TextureFrameEntry*>(this + 1); }
};

// The animation clock runs 122880 units a second (4096 a 1/30 s frame).
constexpr double kTextureClockRate = 122880.0;
constexpr uint32_t kTextureSlotBits = 0x7FF;

// Scrolls, then flips when a frame list is given; either may be null.
void GFX_AnimateTextures(TextureScrollList* scroll, TextureFrameList* frames);
// Each target = fmod(time × rate, 1), plus offset / steps when steps is set.
void GFX_ScrollTextures(TextureScrollList* scroll, float time);
// Each target's slot bits take the slot of the entry's frame at the clock;
// its other bits stay. An entry without frames, or whose cycle is shorter
// than one clock unit, is left alone.
void GFX_FlipTextureFrames(TextureFrameList* frames, uint32_t clock);
// The clocks the animation runs on: the game tracker's animation clock, and
// the scroll time in seconds of it.
uint32_t GFX_TextureClock();
float GFX_TextureScrollTime();

// The frame words of a checked frame list, for the remapping of texture ids.
void TEXANIM_CollectFrameWords(TextureFrameList* frames, std::vector<uint32_t*>* words);

// What the animation of a unit or a model may write: the values and the
// mode words of its own materials. Any other word may belong to another
// record (a pointer, a count) that would be rewritten every frame.
class TextureAnimTargets {
public:
    void AddMaterial(float* value, uint32_t* modeWord);
    // Before the first question.
    void Sort();
    bool IsValue(const void* p) const;
    bool IsModeWord(const void* p) const;

private:
    std::vector<const void*> m_values;
    std::vector<const void*> m_modeWords;
};

// Checks of the lists as they load: entries and frame words inside the
// file's sections, scroll chains ending there, every scroll target one of
// the materials' values and every flip target one of their mode words.
void TEXANIM_CheckLists(const SectionBounds& bounds, TextureScrollList* scroll, TextureFrameList* frames,
                        const TextureAnimTargets& targets);
