#pragma once
#include <cstdint>
#include <string>

class SectionBuilder;
struct ObjectDesc;

// The heroine's push and roll for the data kit: her animations for taking
// hold, pushing and letting go, and the push and roll tuning of her data
// block that names them.

// Her push animations, by place after her other rows.
enum PushKitAnim : int16_t {
    PUSHKIT_ANIM_TAKE_HOLD = 0,  // once: she leans in and sets her hands
    PUSHKIT_ANIM_PUSH = 1,       // loop: her arms braced, upper body
    PUSHKIT_ANIM_LET_GO = 2,     // once: she straightens
    PUSHKIT_ANIM_STILL = 3,      // loop: braced, standing
    PUSHKIT_ANIM_STEP = 4,       // loop: braced, stepping
    PUSHKIT_ANIMS
};
// Frames of the two that end (frames of 1/30 s).
constexpr uint16_t kPushKitTakeHoldFrames = 12;
constexpr uint16_t kPushKitLetGoFrames = 10;

// The push tuning the kit writes. Forces in the physics' units a frame,
// angles in degrees, lengths in world units.
struct PlayerKitPushTuning {
    float force = 12.0f;           // the push's pull on the crate
    float forceLimit = 1.5f;       // times the crate's mass
    float sectors[2] = {90.0f, 90.0f};  // the front and back widths of the stick
    float damping[2] = {0.5f, 0.5f};    // angular, linear, while held
    // While held the body takes the angular damping and its geometries this
    // friction, so that a tall crate held high slides rather than tips.
    uint8_t overrides = 0x2 | 0x4;  // the geometries' friction, the angular damping
    float heldFriction = 0.02f;
    float blendStep = 0.2f;
    float reach[2] = {150.0f, 100.0f};  // from her stand point: across, up
    float proxyRadius = 20.0f;
    float proxyMass = 0.5f;
    uint8_t iterations = 4;
    float tilt[3] = {30.0f, 30.0f, 30.0f};  // forward, back, sideways
    float speedLimit = 1000.0f, riseLimit = 1000.0f, spinLimit = 1000.0f;
    float proxySpeedLimit = 1000.0f, proxySpinLimit = 1000.0f;
    // A crate's handle nearer than this: a handle lies at her hands' hold,
    // 290 above her feet.
    float grabMarkerReach = 400.0f;
    // The box about her, in her frame, in which she finds what she can take
    // hold of, and the height above her feet she measures from: her proxy
    // keeps her 100 from a crate's face, so the box reaches past that.
    float contactBox[2][3] = {{-160.0f, -160.0f, 0.0f}, {160.0f, 160.0f, 150.0f}};
    float contactRaise = 50.0f;
};

// Appends her push animations over `segments` segments (ids from
// firstAnimId on) and one row each, in PushKitAnim order; returns the first
// row.
int16_t PLAYERKIT_AddPushAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId);
// The push and roll tuning in her data block, naming the rows from
// firstRow on; the push shapes are her proxy of `height`.
void PLAYERKIT_PutPushTuning(SectionBuilder& builder, uint32_t block, const PlayerKitPushTuning& tuning,
                             int16_t firstRow, float height);
// Both on her object, after whatever its data block lays out.
void PLAYERKIT_AddPush(ObjectDesc* object, int16_t firstAnimId, const PlayerKitPushTuning& tuning, float height);

// A crate she pushes: a free prop (family 32), a box of 190 by 190 by 300
// and mass 50 on a slippery base, offered for a hold (object flag 0x4),
// with a handle along its -y face where she holds it (290 above the
// floor), so that she takes hold from the south. Held that high, it slides
// before it tips: its friction (0.1 of its weight) is below the push's
// limit (1.5 times its mass, about a quarter of its weight), which is below
// the pull that would tip it (95 / 290 of its weight).
constexpr float kPushKitCrateHalf[3] = {95.0f, 95.0f, 150.0f};
constexpr float kPushKitHandleHeight = 290.0f;
ObjectDesc PLAYERKIT_PushCrate(const char* name, int16_t id);

// The script that has her push the crate, in frames of 1/30 s from
// firstFrame: she walks to its handle (Up), takes hold (E), pushes it
// (Up), stands, and lets go (E let up, then pressed again). Written as
// `push.input` into a folder.
std::string PLAYERKIT_PushScript(int32_t firstFrame);
int32_t PLAYERKIT_PushScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WritePushScript(const std::string& folder, int32_t firstFrame, std::string* error);
