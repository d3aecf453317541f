/*
 * Gives the player object what it needs to push and roll things, plus a crate and an input script
 * to try it on. The animations are appended first, because the row they return fills the tuning's
 * animation fields. The tuning is written later, when the object's data block is laid out, over
 * what that block already holds. The script walks her to the crate's handle, takes hold, pulls and
 * lets go.
 */
#include "tools/player/push_kit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/input/input_script_writer.h"
#include "player/player_probes.h"
#include "player/states/push_roll_states.h"
#include "tools/anim/anim_writer.h"
#include "tools/player/player_kit.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/model_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

// The push script's steps, in frames from its first. It is over before the
// hall's level code deals her its blow (six seconds in), which would end
// the hold.
constexpr int32_t kScriptWalkEnd = 20;
constexpr int32_t kScriptTakeHold = 25;
constexpr int32_t kScriptPush = 40;
constexpr int32_t kScriptPushEnd = 85;
constexpr int32_t kScriptLetGo = 95;
constexpr int32_t kScriptTap = 3;
// The last key event falls at 95 + 3 = 98, which leaves 32 frames without input.
constexpr int32_t kScriptEnd = 130;

// Her arms held forward at `reach` radians; over the frames they go from
// `from` to `to` of it, and her chest leans in by a tenth of it.
AnimBlockDesc Arms(int32_t segments, uint16_t frames, float from, float to, float sway) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    constexpr float kReach = 1.3f;
    std::vector<float> arm, chest;
    for (uint16_t f = 0; f < frames; ++f) {
        // Runs from 0 on the first frame to 1 on the last; a one-frame block would divide by zero,
        // so it holds the `to` pose.
        const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
        // The sway is one full sine wave, zero at both ends, so a loop with equal `from` and `to`
        // closes without a jump. A sway of 0.05 at full reach moves the arms between about 1.25
        // and 1.35 radians.
        const float a = kReach * (from + (to - from) * s) + sway * sinf(6.2831853f * s);
        arm.push_back(a);
        chest.push_back(0.1f * a);
    }
    // A model with too few segments goes without these channels, since the index would run past
    // the list.
    for (int32_t segment : {PLAYERKIT_LEFT_UPPER_ARM, PLAYERKIT_RIGHT_UPPER_ARM})
        if (segment < segments) d.segments[size_t(segment)].channels[ANIMCH_ROT_X] = AnimChannelDesc{arm, {}};
    if (PLAYERKIT_CHEST < segments) d.segments[PLAYERKIT_CHEST].channels[ANIMCH_ROT_X] = AnimChannelDesc{chest, {}};
    return d;
}

// T is deduced from both field and value, so a value of another type fails to compile instead of
// writing the wrong number of bytes.
template <typename T>
void Put(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

}  // namespace

// Blocks, modes and PushKitAnim must keep one order, since the tuning finds a row as firstRow plus
// the enum value. The take-hold ends at the full reach the three loops stand at, and the let-go
// starts from there.
int16_t PLAYERKIT_AddPushAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const AnimBlockDesc blocks[PUSHKIT_ANIMS] = {
        Arms(segments, kPushKitTakeHoldFrames, 0.0f, 1.0f, 0.0f), Arms(segments, 20, 1.0f, 1.0f, 0.05f),
        Arms(segments, kPushKitLetGoFrames, 1.0f, 0.0f, 0.0f), Arms(segments, 30, 1.0f, 1.0f, 0.0f),
        Arms(segments, 20, 1.0f, 1.0f, 0.1f)};
    const uint8_t modes[PUSHKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_ONCE, ANIM_PLAY_LOOP,
                                          ANIM_PLAY_LOOP};
    return PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, PUSHKIT_ANIMS, 4);
}

void PLAYERKIT_PutPushTuning(SectionBuilder& b, uint32_t block, const PlayerKitPushTuning& t, int16_t firstRow,
                             float height) {
    // Her push and roll stance keeps the shape of her walking proxy.
    const PlayerProxyShape shape{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, height - 264.0f, 100.0f};
    const uint32_t at = b.Reserve(sizeof shape, 4);
    memcpy(b.At(at), &shape, sizeof shape);
    // Both stances point at the one record, so changing it changes both. A height of 300 makes it
    // 36 long.
    b.Point(block + kTuningPushShape.offset, at);
    b.Point(block + kTuningRollShape.offset, at);
    Put(b, block, kTuningPushForce, t.force);
    Put(b, block, kTuningPushForceLimit, t.forceLimit);
    Put(b, block, kTuningPushSectorFront, t.sectors[0]);
    Put(b, block, kTuningPushSectorBack, t.sectors[1]);
    Put(b, block, kTuningPushAngularDamping, t.damping[0]);
    Put(b, block, kTuningPushLinearDamping, t.damping[1]);
    Put(b, block, kTuningPushOverrides, t.overrides);
    Put(b, block, kTuningPushGeomValue, t.heldFriction);
    Put(b, block, kTuningPushBlendStep, t.blendStep);
    Put(b, block, kTuningPushReachHorizontal, t.reach[0]);
    Put(b, block, kTuningPushReachVertical, t.reach[1]);
    Put(b, block, kTuningPushProxyRadius, t.proxyRadius);
    Put(b, block, kTuningPushProxyMass, t.proxyMass);
    Put(b, block, kTuningPushIterations, t.iterations);
    Put(b, block, kTuningPushTiltForward, t.tilt[0]);
    Put(b, block, kTuningPushTiltBack, t.tilt[1]);
    Put(b, block, kTuningPushTiltSide, t.tilt[2]);
    Put(b, block, kTuningPushSpeedLimit, t.speedLimit);
    Put(b, block, kTuningPushRiseLimit, t.riseLimit);
    Put(b, block, kTuningPushSpinLimit, t.spinLimit);
    Put(b, block, kTuningPushProxySpeedLimit, t.proxySpeedLimit);
    Put(b, block, kTuningPushProxySpinLimit, t.proxySpinLimit);
    Put(b, block, kTuningGrabMarkerReach, t.grabMarkerReach);
    // Indexed like contactBox, corner then axis: contactBox[1][2] lands in the field for the
    // greatest z.
    const TuningField<float> box[2][3] = {{kTuningContactBoxMinX, kTuningContactBoxMinY, kTuningContactBoxMinZ},
                                          {kTuningContactBoxMaxX, kTuningContactBoxMaxY, kTuningContactBoxMaxZ}};
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 3; ++axis) Put(b, block, box[corner][axis], t.contactBox[corner][axis]);
    Put(b, block, kTuningContactRaise, t.contactRaise);
    // The roll shares the push's animations and reach.
    Put(b, block, kTuningRollProxyRadius, t.proxyRadius);
    // The roll has fields of its own, filled from the push's values, so a change in `t` reaches
    // both.
    Put(b, block, kTuningRollBodyMass, t.proxyMass);
    Put(b, block, kTuningRollForce, t.force);
    Put(b, block, kTuningRollSectorFront, t.sectors[0]);
    Put(b, block, kTuningRollSectorBack, t.sectors[1]);
    Put(b, block, kTuningRollSpeedLimit, t.speedLimit);
    Put(b, block, kTuningRollRiseLimit, t.riseLimit);
    // The sum is an int, and the cast gives Put the 16-bit type it must match. With firstRow 40,
    // an enum value of 2 names row 42.
    const auto row = [firstRow](PushKitAnim a) { return int16_t(firstRow + a); };
    Put(b, block, kTuningPushTakeHoldAnim, row(PUSHKIT_ANIM_TAKE_HOLD));
    Put(b, block, kTuningPushAnim, row(PUSHKIT_ANIM_PUSH));
    Put(b, block, kTuningPushLetGoAnim, row(PUSHKIT_ANIM_LET_GO));
    Put(b, block, kTuningPushIdleAnim, row(PUSHKIT_ANIM_STILL));
    Put(b, block, kTuningPushMoveAnim, row(PUSHKIT_ANIM_STEP));
    Put(b, block, kTuningRollWalkAnim, row(PUSHKIT_ANIM_TAKE_HOLD));
    Put(b, block, kTuningRollAnim, row(PUSHKIT_ANIM_PUSH));
    Put(b, block, kTuningRollLetGoAnim, row(PUSHKIT_ANIM_LET_GO));
    Put(b, block, kTuningRollIdleAnim, row(PUSHKIT_ANIM_STILL));
    Put(b, block, kTuningRollMoveAnim, row(PUSHKIT_ANIM_STEP));
}

// Call it after the object's segment count and data block function are set: the count sizes the
// animations, and a function assigned afterwards would replace the wrapper and drop the push
// tuning.
void PLAYERKIT_AddPush(ObjectDesc* o, int16_t firstAnimId, const PlayerKitPushTuning& tuning, float height) {
    const int16_t firstRow = PLAYERKIT_AddPushAnimations(o, o->segments, firstAnimId);
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    // Captured by value, because the function runs after this call has returned. The object's own
    // layout goes first, since it yields the offset the push fields are written at.
    o->dataBlock = [own, tuning, firstRow, height](SectionBuilder& b) {
        const uint32_t block = own(b);
        PLAYERKIT_PutPushTuning(b, block, tuning, firstRow, height);
        return block;
    };
}

ObjectDesc PLAYERKIT_PushCrate(const char* name, int16_t id) {
    constexpr uint32_t kObjectGrabMarkers = 0x4, kGrabMarker = 0x20000;
    const float* h = kPushKitCrateHalf;
    ObjectDesc crate;
    crate.name = name;
    crate.id = id;
    crate.flags = kObjectPhysical | kObjectBodyMeetsTerrain | kObjectGrabMarkers;
    crate.flags2 = kObjectMayBuildBody;
    crate.collision = {{0, 1, 0, 0}};
    KitBox box;
    // The collision box takes full sides, the drawn one is given h itself: a half of 50 is a side
    // of 100.
    for (int axis = 0; axis < 3; ++axis) box.sides[axis] = 2.0f * h[axis];
    box.mass = 50;
    crate.boxes = {box};
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    MODELKIT_AddBox(&crate.drawing, 0, centre, h, 0, 0x80A07040);
    // The handle runs west to east, so that it faces south.
    ObjectDesc::Marker handle;
    handle.point[0] = -h[0];
    handle.point[1] = handle.second[1] = -h[1];
    // The origin is the crate's centre, so the handle's height is counted from the underside at
    // -h[2]: with a half height of 50, a handle height of 80 gives z 30.
    handle.point[2] = handle.second[2] = kPushKitHandleHeight - h[2];
    handle.second[0] = h[0];
    handle.key = kGrabMarker;
    crate.markers = {handle};
    KitBody body;
    body.bounce = 0.0f;
    body.friction = 0.1f;
    body.sleepSpeed = 0.5f;
    body.sleepSpin = 0.01f;
    body.flags = 1;  // falls asleep by itself
    KitPhysObData data;
    data.family = 32;
    data.familyBytes.assign(4, 0);  // +8: the body, pointed at below
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(data);
    // The function keeps copies of the bytes and the body; the 8 is the offset of the pointer to
    // that body.
    crate.dataBlock = [block, body](SectionBuilder& b) { return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{8, body}}); };
    return crate;
}

int32_t PLAYERKIT_PushScriptEnd(int32_t first) {
    return first + kScriptEnd;
}

std::string PLAYERKIT_PushScript(int32_t first) {
    std::string s = "# She walks to the crate's handle (Down and Left), takes hold (E), pulls the crate north (Left),\n";
    s += "# stands, and lets go (E let up, then pressed again).\n";
    // Frames count from the script's start: with first 100, the take-hold press is written as 125
    // key-down E.
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(first + frame) + " " + what + "\n"; };

    at(0, "key-down R");
    at(0, "key-down Down");
    at(0, "key-down Left");
    at(kScriptWalkEnd, "key-up Down");
    at(kScriptWalkEnd, "key-up Left");
    at(kScriptWalkEnd, "key-up R");
    at(kScriptTakeHold, "key-down E");
    // E comes up after 3 frames and the hold goes on; the second press, at 95, ends it.
    at(kScriptTakeHold + kScriptTap, "key-up E");
    // Her stick turns with the camera: Left alone draws the crate north.
    at(kScriptPush, "key-down R");
    at(kScriptPush, "key-down Left");
    at(kScriptPushEnd, "key-up Left");
    at(kScriptPushEnd, "key-up R");
    at(kScriptLetGo, "key-down E");
    at(kScriptLetGo + kScriptTap, "key-up E");
    return s;
}

bool PLAYERKIT_WritePushScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "push.input", PLAYERKIT_PushScript(first), error);
}
