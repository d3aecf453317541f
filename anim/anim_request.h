#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct AnimSection;
struct Instance;

// Request flags.
constexpr uint16_t kRequestModeMask = 0x03;  // 1, 2: the running queue is stopped first; 0, 3: appended
constexpr uint16_t kRequestPause = 0x04;
constexpr uint16_t kRequestResume = 0x08;
constexpr uint16_t kRequestWrapStart = 0x10;  // wrap the start frame into the animation
constexpr uint16_t kRequestMirror = 0x20;
constexpr uint16_t kRequestMotion = 0x40;     // carries a motion vector
constexpr uint16_t kRequestRemap = 0x80;      // the entry names one of the player's blend records

// One animation-table row to play from a section's queue.
struct AnimRequest {
    Vector motionVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t motionValue = 0;
    float rate = 1.0f;
    int16_t entry = -1;  // negative: skip this request
    uint16_t flags = 0;
    int16_t repeat = 1;
    int16_t startFrame = -1;   // >= 0 replaces the row's start frame
    int16_t blendFrames = -1;  // >= 0 replaces the row's blend frames
};

constexpr int32_t kAnimRequestRing = 16;
constexpr int32_t kAnimRequestListSize = 4;

// Up to four requests that the built-in states and the natives fill and
// submit together.
struct AnimRequestList {
    AnimRequest requests[kAnimRequestListSize];
    int32_t count = 0;
    Vector vector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Matrix matrix = MATH_IdentityMatrix;

    // A fifth request is refused with a warning.
    bool Add(const AnimRequest& request);
    AnimRequest Get(int32_t i) const { return requests[i]; }
    int32_t GetCount() const { return count; }
};

// The built-in anim-graph states: state ids 0x10000 to 0x10002.
constexpr int32_t kAnimBuiltInStates = 3;
constexpr int32_t kAnimBuiltInStateBase = 0x10000;
struct AnimBuiltInState {
    void (*enter)(AnimSection* section);
    void (*update)(AnimSection* section);
    void (*exit)(AnimSection* section);
};
const AnimBuiltInState* ANIM_GetBuiltInState(int32_t index);

// Plans a request list from the owner's placement toward a target: the first
// request with mode bit 0 set is stretched (its repeat count) to cover the
// distance along its animation's displacement. Always true.
bool ANIM_PlanRequestList(AnimRequestList* list, Instance* instance, const Vector& target);

// Set by native 51: the next remapped request plays mirrored.
extern bool g_animMirrorNext;
