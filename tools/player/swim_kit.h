#pragma once
#include <cstdint>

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
