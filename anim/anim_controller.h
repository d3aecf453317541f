#pragma once
#include <cstdint>

#include "anim/anim_format.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct AnimController;
struct BlendCurve;

// A type-128 controller's work: its compose mask (below).
using AnimControllerCallback = uint32_t (*)(AnimController* controller, PoseRecord* pose, const Matrix* parent,
                                            Matrix* matrix, void* data);

// Controller types.
enum AnimControllerType : uint8_t {
    ANIMCTRL_WORLD_ROTATION = 8,    // replaces the rotation in world space (root: the instance's)
    ANIMCTRL_LOCAL_ROTATION = 10,   // replaces the rotation relative to the parent
    ANIMCTRL_ADD_ROTATION = 14,     // turns after the animated rotation
    ANIMCTRL_SCALE_SEGMENT = 16,    // pose scale, not on the root
    ANIMCTRL_SCALE = 18,            // pose scale
    ANIMCTRL_ADD_SCALE = 22,        // adds to the pose scale
    ANIMCTRL_WORLD_POSITION = 32,   // places the segment in the world (root: the instance's translation)
    ANIMCTRL_TRANSLATION = 34,      // pose translation
    ANIMCTRL_MOVE = 38,             // adds a moving vector to the pose translation
    ANIMCTRL_PARENT_ROTATION = 76,  // the parent's rotation first, then the controller's
    ANIMCTRL_ROOT_SCALE = 84,       // scales the instance matrix (root only)
    ANIMCTRL_ROOT_OFFSET = 100,     // moves the instance matrix (root only)
    ANIMCTRL_CALLBACK = 128,
};

// Compose mask bits: what the usual composition of a segment still does.
constexpr uint32_t kComposeParentRotation = 0x1;
constexpr uint32_t kComposeRotateTranslation = 0x4;
constexpr uint32_t kComposeSkip = 0x8;  // clear: the usual composition runs
constexpr uint32_t kComposeAll = 0xF;

// One override of a segment, in the controller pool; a section links its
// controllers by pool index into an active and an inactive list, sorted by
// segment, then type. A record of type 0 continues the one before it.
struct AnimController {
    uint16_t next;
    uint8_t type;
    uint8_t segment;
    uint32_t userValue;
    uint16_t flags;
    // The word callers hand over with a target (the instance wrapper's last
    // argument). It is kept beside the flags, not in them: writing it into
    // the flags would stop the blend just started and replace the angle
    // order, leaving the segment unturned.
    uint16_t mode;
    float duration;
    float elapsed;
    const BlendCurve* curve;
    AnimControllerCallback callback;
    void* callbackData;
    Vector target;    // angles or vector; for a vector move its start
    Vector velocity;  // for a vector move, the change per 4096 ticks
    Quaternion fromRotation;
    Quaternion toRotation;
};

// Types whose bit 1 is clear act on the instance matrix on segment 0.
inline bool ANIM_ControllerActsOnInstance(uint8_t type) {
    return (type & 2) == 0;
}
inline bool ANIM_IsRotationController(uint8_t type) {
    return (type & 0x38) == 8;
}
// The compose mask a type gives when it is evaluated.
uint32_t ANIM_ControllerComposeMask(uint8_t type);
// The rotation of a controller now: a running blend's slerp, a finished
// one's end, else its target angles in its order.
void ANIM_ControllerRotation(const AnimController* controller, Quaternion* out);
// A local-rotation controller being released blends toward the segment's
// animated local rotation as it is this frame: its end follows the
// animation, so the segment is handed back where the animation has it.
// Other controllers are left alone.
void ANIM_FollowAnimatedRotation(AnimController* controller, const Matrix& animated);
// Its vector now: the target plus the part of a running move.
Vector ANIM_ControllerVector(const AnimController* controller);
// A scale or translation controller applied to a segment's pose record
// (per axis, leaving the axes its flags keep); on the root a move adds only
// this frame's part. Other types leave the record alone.
void ANIM_ApplyVectorController(const AnimController* controller, PoseRecord* pose, bool root, float frameTicks);
// The rotation matrix of a pose record: from its rotation vector when w is
// 0, else from its quaternion.
inline void ANIM_RotationToMatrix(const PoseRecord& record, Matrix* out) {
    if (record.rotation.w == 0.0f)
        out->FromRotationVector(record.rotation);
    else
        out->FromQuaternion(record.quaternion);
}
