#include "player/motion/align_records.h"

#include <cmath>

#include "anim/anim_pose.h"
#include "anim/anim_section.h"
#include "player/player_alignment.h"

namespace {

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

void AlignRecord::GetBlendPair(float* vertical, float* side) const {
    const float vz = velocity.z;
    float b = baseBlend;
    if (vz > 0.0f) {
        if (riseSpeed != 0.0f) b = baseBlend + vz / riseSpeed * (1.0f - baseBlend);
    } else if (fallSpeed != 0.0f) {
        b = baseBlend + vz / fallSpeed * baseBlend;
    }
    *vertical = Clamp01(b);
    // The speed across the axis in the horizontal plane: |(axis × up) · v|.
    const float across = fabsf(axis.y * velocity.x - axis.x * velocity.y);
    *side = sideSpeed != 0.0f ? Clamp01(across / sideSpeed) : 0.0f;
}

const AnimRequestList* AlignRecord::FirstList() const {
    const AnimRequestList* list = Count() > 0 ? At(0) : nullptr;
    return list && list->GetCount() > 0 ? list : nullptr;
}

void AlignRecord::SetBlends(AnimSection* section) const {
    GetBlendPair(&section->weightParams[0], &section->weightParams[1]);
}

int32_t HangAlignRecord::Apply(AnimSection* section) {
    const AnimRequestList* list = FirstList();
    if (!list || !section) return 0;
    SetBlends(section);
    PLAYER_AlignSectionToTarget(this, section, target, facing);
    return section->QueueRequestList(*list);
}

int32_t AnimAlignRecord::Apply(AnimSection* section) {
    const AnimRequestList* list = FirstList();
    if (!list || !section) return 0;
    SetBlends(section);
    // Where the hands stand, in her own frame, as the first request starts;
    // her origin goes that far back from the frame's origin along its axes.
    Vector hands(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion unused;
    ANIM_PredictSegmentPosition(section, list->Get(0), kAnimAlignSegment, 0.0f, true, &hands, &unused);
    const Vector back(-hands.x, -hands.y, -hands.z, 0.0f);
    Vector at;
    MATH_TransformPoint(&at, frame, back);
    at.w = 0.0f;
    PLAYER_AlignSectionToTarget(this, section, at, facing);
    return section->QueueRequestList(*list);
}
