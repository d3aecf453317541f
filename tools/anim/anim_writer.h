#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anim/anim_format.h"

// Writes animation blocks, frame-event lists, animation-table rows and bone
// masks in the formats the animation system reads.

// One channel of a segment: a value per frame (written as kind 1 when they
// are all equal, else kind 0), or given keys (kind 2).
struct AnimKey {
    int32_t frame;
    float value;
};
struct AnimChannelDesc {
    std::vector<float> perFrame;  // F values
    std::vector<AnimKey> keys;    // ascending frames from 0; spans over 255 frames get keys in between
    static AnimChannelDesc Constant(float value) { return AnimChannelDesc{{value}, {}}; }
    static AnimChannelDesc Keys(std::vector<AnimKey> k) { return AnimChannelDesc{{}, std::move(k)}; }
};

// Channel order within a segment: rotation x, y, z, scale x, y, z,
// translation x, y, z.
enum AnimChannelIndex { ANIMCH_ROT_X, ANIMCH_ROT_Y, ANIMCH_ROT_Z, ANIMCH_SCALE_X, ANIMCH_SCALE_Y, ANIMCH_SCALE_Z,
                        ANIMCH_MOVE_X, ANIMCH_MOVE_Y, ANIMCH_MOVE_Z };

struct AnimSegmentDesc {
    std::array<std::optional<AnimChannelDesc>, 9> channels;  // absent: unanimated
};

struct AnimBlockDesc {
    uint16_t frameCount = 1;
    int16_t ticksPerFrame = 100;
    float displacement[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    std::vector<AnimSegmentDesc> segments;  // S
    // The first segment of each data section; section n holds the blocks of
    // its segments up to the next section's first (or the last segment).
    std::vector<int32_t> sectionFirstSegments = {0};
    // Mask arrays written even when no segment animates that kind.
    bool forceAllMasks = false;
};

// The block's bytes. A desc it cannot write (a per-frame channel of the
// wrong length, keys that do not start at frame 0 or go backwards) gives an
// empty vector and the reason.
std::vector<uint8_t> ANIMKIT_BuildBlock(const AnimBlockDesc& desc, std::string* error = nullptr);

// Frame events.
struct AnimEventDesc {
    uint8_t kind = 0;  // 0..3
    int16_t frame = 0;
    uint8_t value = 0;
    bool disabled = false;
    bool skipOnWrap = false;
    uint16_t when = 0;  // 0 at a frame, kAnimEventAtStart, kAnimEventAtReplace
    uint8_t dataSection = 0;
    std::vector<uint32_t> payload;
};
std::vector<uint8_t> ANIMKIT_BuildEvents(const std::vector<AnimEventDesc>& events);

// A row of an animation table; anims beyond nine are cut.
struct AnimEntryDesc {
    std::vector<int16_t> anims;
    uint8_t playMode = ANIM_PLAY_LOOP;
    uint8_t entryKind = 0;
    uint8_t rootMode = 0;
    uint8_t blendFrames = 0;
    uint8_t startFrame = 0;
    uint8_t blendCurve = 0;
    int8_t boneMask = -1;
    uint8_t flags = 0;
};
AnimEntry ANIMKIT_Entry(const AnimEntryDesc& desc);

// A bone mask: {weight, last segment} ranges, ended for the reader.
struct AnimMaskRange {
    float weight;
    int16_t first;
    int16_t last;
};
std::vector<BoneMask> ANIMKIT_BoneMask(const std::vector<AnimMaskRange>& ranges);
