#pragma once
#include "physics/ragdoll.h"

// A humanoid of 15 bones for ragdoll tests and benchmarks, lying on its
// back along +x (head first, left side toward +y), its pelvis centre at
// `at`: pelvis, spine, chest, neck and head; upper arms and forearms;
// thighs, shins and feet. Knees, elbows and the head are hinged, the hips,
// shoulders, spine and neck swing and twist, the ankles are universal
// joints. Lengths in world units, masses summing to 87. Bones are listed
// parent first, ready for RAGDOLL_AddBone.
constexpr int32_t kHumanoidBones = 15;
void RAGDOLLKIT_Humanoid(const Vector& at, RagdollBone out[kHumanoidBones]);
