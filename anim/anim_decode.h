#pragma once
#include <cstdint>

#include "anim/anim_format.h"

struct ObjectModel;

// Reads three-bit channel masks from an animation's mask bit stream. An
// empty reader (a kind the block does not carry) yields 0.
struct AnimMaskReader {
    const uint8_t* words;  // the first 32-bit word of the stream
    uint32_t bit;          // the next bit to read
    bool empty;
};

// The slice of an animation one layer decodes.
struct AnimDecodeSlice {
    const AnimData* anim;
    int32_t firstSegment;
    int32_t segmentCount;
    int32_t dataSection;
    bool looping;
};

// Positions the three readers at a segment (bit 8 + 3 × segment within each
// present array).
void ANIM_OpenMaskStreams(const AnimData* anim, int32_t segment, AnimMaskReader* rotation, AnimMaskReader* scale,
                          AnimMaskReader* translation);
uint32_t ANIM_ReadMask3(AnimMaskReader* reader);

// Where a data section's channel blocks begin.
const uint8_t* ANIM_DataSectionStart(const AnimData* anim, int32_t section);
// The value of a channel block at a frame; kinds other than 0, 1 and 2 give 0.
float ANIM_ChannelValue(const uint8_t* block, int32_t frame);
// The bytes of a channel block in an animation of F frames; 0 for a kind
// other than 0, 1 and 2 (the walk does not advance over it).
uint32_t ANIM_ChannelSize(const uint8_t* block, uint32_t frameCount);
// A keyed block (kind 2) at a frame: the spans are walked from the start
// value; past the last key the last key holds, and a span of 0 lands on its
// next key.
float ANIM_KeyValue(const uint8_t* block, int32_t frame);

// The default pose of a segment: no rotation, scale 1, its bind position.
void ANIM_ResetPoseRecord(PoseRecord* record, const ObjectModel* model, int32_t segment);

// Decodes one layer's slice of an animation at a frame into the pose
// records, weighted by the bone mask's ranges (null: weight 1 everywhere).
// With keep = 1 - V(1 - d) and gain = V·c for a range of weight V, a record
// becomes record·keep + value·gain (initialise: from the default record;
// neither initialise nor blend: record + value·gain). skipMasked steps over
// the blocks of ranges of weight 0 without evaluating them.
void ANIM_DecodeKeylist(const AnimDecodeSlice& slice, const ObjectModel* model, PoseRecord* pose, int32_t frame,
                        float fraction, float c, float d, bool initialise, bool blend, bool relative,
                        const BoneMask* boneMask, bool skipMasked);

// Whether segment 0 moves: an axis animated by a block that is not a
// constant 0.
bool ANIM_HasRootMotion(const AnimData* anim);
// Segment 0's translation at a time in ticks, interpolated between the
// frame before and the frame; zero at or before 0.
Vector ANIM_SampleRootTranslation(const AnimData* anim, float time);
// Segment 0's rotation and translation at a time; identity and zero at or
// before 0.
void ANIM_SampleRoot(const AnimData* anim, float time, Quaternion* rotation, Vector* translation);
// The header's rotation over the whole animation as (x, y, z, 0).
Vector ANIM_GetTotalRotationVector(const AnimData* anim);
Vector ANIM_GetTotalDisplacementVector(const AnimData* anim);

// A rotation vector brought within half a turn of another, so that
// interpolating between them takes the short way.
void ANIM_NearestRotation(Vector* rotation, const Vector& toward);

// The four masks animation-table rows select, and the default mask.
const BoneMask* ANIM_GetBoneMask(int32_t index);
extern const BoneMask g_animDefaultBoneMask[2];
