#pragma once
#include <cstdint>

#include "anim/anim_natives.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

struct AnimSection;

// Alignment records. A hang, climb or pole state that lets an animation
// carry her onto a grab point builds one and installs it on her base
// section (PLAYER_SetAnimTargetRecord). The section's animation graph
// records request lists into it and then plays it: the two blend parameters
// come from the velocity she arrived with, the reference points carry her
// onto the target, and the first recorded list is queued.

// The fields both records share. The four reach values are the markup
// kind's reach record, copied word for word.
class AlignRecord : public AnimRequestListStack {
public:
    Vector axis = Vector(0.0f, 0.0f, 0.0f, 0.0f);      // the grab edge or pole
    Vector target = Vector(0.0f, 0.0f, 0.0f, 0.0f);    // where her origin must come
    Vector facing = Vector(0.0f, 0.0f, 0.0f, 0.0f);    // the way she faces at the end
    Vector velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);  // how she arrived, world frame
    float riseSpeed = 0.0f;  // upward speed at which the vertical blend reaches 1
    float fallSpeed = 0.0f;  // downward speed at which it reaches 0
    float sideSpeed = 0.0f;  // sideways speed at which the side blend reaches 1
    float baseBlend = 0.0f;  // the vertical blend when she arrives level

    void Play(AnimSection* section) override { Apply(section); }
    // Answers how many requests were queued: none, and the section left
    // alone, while no list (or an empty one) has been recorded.
    virtual int32_t Apply(AnimSection* section) = 0;

    // The blend pair for the record's velocity: x the vertical blend, y the
    // side blend, each in [0, 1]. A speed of 0 leaves its blend at the base
    // value (vertical) or 0 (side) rather than dividing by it.
    void GetBlendPair(float* vertical, float* side) const;

protected:
    // The first recorded list when it holds a request.
    const AnimRequestList* FirstList() const;
    void SetBlends(AnimSection* section) const;
};

// The hang and climb states' record: her origin goes to the target point.
class HangAlignRecord : public AlignRecord {
public:
    int32_t Apply(AnimSection* section) override;
};

// The pole catch's record: segment 83 of her model (the hands) goes to the
// frame's origin at the start of the first recorded request.
class AnimAlignRecord : public AlignRecord {
public:
    Matrix frame = MATH_IdentityMatrix;  // three axes and the grab point

    int32_t Apply(AnimSection* section) override;
};
constexpr int32_t kAnimAlignSegment = 83;
