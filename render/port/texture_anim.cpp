/*
 * Computes scroll offsets and flip-frame slots from the game tracker's tick count and writes them
 * straight into the loaded data through the targets stored in each list. GFX_AnimateTextures
 * drives both kinds from that one clock, and neither keeps state between calls, so a result
 * depends only on the clock and the data. The list walks trust the counts and links they read.
 * TEXANIM_CheckLists tests these at load against a TextureAnimTargets that must already be filled
 * and sorted.
 */
#include "render/port/texture_anim.h"

#include <algorithm>
#include <cmath>

#include "core/resources/section_bounds.h"
#include "world/game_tracker.h"

namespace {

// A scroll chain longer than this has looped back on itself.
constexpr int32_t kMaxScrollEntries = 65536;

}  // namespace

void GFX_ScrollTextures(TextureScrollList* scroll, float time) {
    if (!scroll || scroll->count <= 0) return;
    int32_t left = scroll->count;
    // The walk ends at the count or at a null link, whichever comes first.
    for (TextureScrollEntry* e = &scroll->first; e && left > 0; e = e->next.Get(), --left) {
        // Only the product is wrapped; the fraction comes on top, so the sum may pass 1. Time 2.5
        // at rate 0.5 gives 1.25, wrapped to 0.25; offset 1 of 4 steps makes it 0.5. fmodf keeps
        // the sign, so a negative rate yields values from 0 down towards -1.
        float value = fmodf(time * e->rate, 1.0f);
        if (e->steps != 0) value += float(e->offset) / float(e->steps);
        if (float* target = e->target.Get()) *target = value;
    }
}

void GFX_FlipTextureFrames(TextureFrameList* list, uint32_t clock) {
    if (!list) return;
    TextureFrameEntry* e = list->First();
    for (int32_t i = 0; i < list->count; ++i) {
        // Entries vary in size with their target count, so the next one is found only by stepping
        // over this one's targets.
        TextureFrameEntry* next = reinterpret_cast<TextureFrameEntry*>(e->Targets() + e->targetCount);
        TextureFrames* frames = e->frames.Get();
        const int32_t n = frames ? frames->count : 0;
        if (e->rate != 0.0f && n > 0) {
            // Length of a full cycle in clock units: 4 frames at rate 8 last half a second, 61440
            // units.
            const double d = double(n) / double(e->rate) * kTextureClockRate;
            // A cycle under one clock unit has no whole length to wrap by.
            if (std::isfinite(d) && fabs(d) >= 1.0 && fabs(d) < 2147483648.0) {
                // Wrapping in integers keeps the remainder exact however large the clock grows.
                // With a cycle of 61440, clock 100000 leaves 38560, about 0.628 of it; phase 0.25
                // brings that to 0.878, and times 4 frames gives 3.51, frame 3.
                const int64_t whole = int64_t(d);
                const double t = double(int64_t(clock) % whole);
                const double at = double(n) * (t / d + double(e->phase));
                // A phase from data that is no number, or past any cycle, flips nothing.
                if (!(fabs(at) < 9.0e18)) {
                    e = next;
                    continue;
                }
                // The phase or a negative rate can carry the position outside the cycle: with 4
                // frames, 5.2 becomes frame 1, while -1.5 truncates to -1 and is lifted to 3.
                int64_t frame = int64_t(at) % n;
                if (frame < 0) frame += n;
                const uint32_t slot = frames->Words()[frame] & kTextureSlotBits;
                for (int32_t k = 0; k < e->targetCount; ++k)
                    if (uint32_t* target = e->Targets()[k].Get()) *target = (*target & ~kTextureSlotBits) | slot;
            }
        }
        e = next;
    }
}

void GFX_AnimateTextures(TextureScrollList* scroll, TextureFrameList* frames) {
    GFX_ScrollTextures(scroll, GFX_TextureScrollTime());
    if (frames) GFX_FlipTextureFrames(frames, GFX_TextureClock());
}

uint32_t GFX_TextureClock() {
    return g_gameTracker.timeTicks;
}

float GFX_TextureScrollTime() {
    // Divides in double before narrowing, since a float cannot hold every tick count above 2^24.
    return float(double(g_gameTracker.timeTicks) / kTextureClockRate);
}

void TEXANIM_CollectFrameWords(TextureFrameList* list, std::vector<uint32_t*>* words) {
    if (!list) return;
    TextureFrameEntry* e = list->First();
    for (int32_t i = 0; i < list->count; ++i) {
        if (TextureFrames* frames = e->frames.Get())
            for (int32_t k = 0; k < frames->count; ++k) words->push_back(&frames->Words()[k]);
        e = reinterpret_cast<TextureFrameEntry*>(e->Targets() + e->targetCount);
    }
}

void TextureAnimTargets::AddMaterial(float* value, uint32_t* modeWord) {
    m_values.push_back(value);
    m_modeWords.push_back(modeWord);
}

// The two arrays are sorted apart, so a value and its mode word no longer share an index. Adding a
// material afterwards breaks the order the binary searches rely on.
void TextureAnimTargets::Sort() {
    std::sort(m_values.begin(), m_values.end());
    std::sort(m_modeWords.begin(), m_modeWords.end());
}

bool TextureAnimTargets::IsValue(const void* p) const {
    return std::binary_search(m_values.begin(), m_values.end(), p);
}

bool TextureAnimTargets::IsModeWord(const void* p) const {
    return std::binary_search(m_modeWords.begin(), m_modeWords.end(), p);
}

void TEXANIM_CheckLists(const SectionBounds& bounds, TextureScrollList* scroll, TextureFrameList* frames,
                        const TextureAnimTargets& allowed) {
    // Targets are fields of other records: they are not records of their own.
    const SectionBounds targets = bounds.Unrecorded();
    if (bounds.Record(scroll, "texture scroll list", true) && scroll->count > 0) {
        int32_t left = scroll->count;
        int32_t walked = 0;
        for (TextureScrollEntry* e = &scroll->first; e && left > 0; e = e->next.Get(), --left) {
            if (++walked > kMaxScrollEntries) bounds.Fail("texture scroll list", "does not end");
            // The first entry lies inside the list's own record, so only later ones are checked as
            // records.
            if (e != &scroll->first) bounds.Record(e, "texture scroll entry", false);
            float* target = targets.Record(e->target.Get(), "texture scroll target", true);
            if (target && !allowed.IsValue(target))
                bounds.Fail("texture scroll target", "is not the value of one of the materials");
        }
    }
    if (!bounds.Record(frames, "texture frame list", true)) return;
    if (frames->count < 0) bounds.Fail("texture frame list", "has a negative count");
    TextureFrameEntry* e = frames->First();
    for (int32_t i = 0; i < frames->count; ++i) {
        bounds.Record(e, "texture frame entry", false);
        if (e->targetCount < 0) bounds.Fail("texture frame entry", "has a negative target count");
        bounds.Array(e->Targets(), e->targetCount, "texture frame targets");
        if (int32_t* head = reinterpret_cast<int32_t*>(e->frames.Get())) {
            // The count word itself is checked before it is read; only then can it size the check
            // of the whole table.
            bounds.Array(head, 1, "texture frames");
            if (*head < 0) bounds.Fail("texture frames", "have a negative count");
            // Widened to 64 bits so that adding the count word cannot overflow at the largest
            // count.
            bounds.Array(head, 1 + int64_t(*head), "texture frames");
        }
        for (int32_t k = 0; k < e->targetCount; ++k) {
            uint32_t* target = targets.Record(e->Targets()[k].Get(), "texture frame target", true);
            if (target && !allowed.IsModeWord(target))
                bounds.Fail("texture frame target", "is not the mode word of one of the materials");
        }
        e = reinterpret_cast<TextureFrameEntry*>(e->Targets() + e->targetCount);
    }
}
