#pragma once
#include <cstdint>
#include <string>

class SectionBuilder;

// The heroine's swimming for the data kit: the collision capsules of her
// water states.

// Her hips stand this high above her feet in the kit model; her capsule
// is carried at her hips.
constexpr float kSwimKitHipsHeight = 150.0f;
// In water her capsule sits about her reference point (her feet), where
// she floats at the surface, so that a pool's wall below its rim meets it.
constexpr float kSwimKitCapsuleRadius = 60.0f;
constexpr float kSwimKitCapsuleLength = 60.0f;

// Points the stroking, resting and climbing-out shapes of her data block
// at one capsule of that size.
void PLAYERKIT_PutSwimShapes(SectionBuilder& builder, uint32_t block);

// Her stroke speeds: each stroke the factor of her speed (world units a
// frame at the animation's own rate) and the rate it is reached at (units
// a frame each frame).
struct PlayerKitSwimTuning {
    // At the surface: the slow stroke, at rest, the fast stroke, both after
    // a fast one.
    float surfaceSlow[2] = {3.0f, 0.3f};
    float surfaceRestRate = 0.3f;
    float surfaceFast[2] = {6.0f, 0.5f};
    float surfaceAfterFastRate = 0.2f;
    // Under water: the slow stroke, its rate with a turn held, at rest, the
    // fast stroke.
    float underSlow[2] = {3.0f, 0.3f};
    float underTurnRate = 0.3f;
    float underRestRate = 0.3f;
    float underFast[2] = {6.0f, 0.5f};
};
void PLAYERKIT_PutSwimTuning(SectionBuilder& builder, uint32_t block, const PlayerKitSwimTuning& tuning);

// The swim script from a first frame (frames of 1/30 s), played from her
// start in the yard: the Up arrow for 8 s walks her east off the floor
// into the pool, where she plunges, comes up and strokes on at the surface
// until the pool's east wall stops her; then every key is up and she
// floats. Written as `swim.input` into a folder.
std::string PLAYERKIT_SwimScript(int32_t firstFrame);
int32_t PLAYERKIT_SwimScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteSwimScript(const std::string& folder, int32_t firstFrame, std::string* error);
