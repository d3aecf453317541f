#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/units/object_writer.h"

// Her death ragdoll reads its fifteen bones off the segments of a full
// skeleton (numbers up to 108); the kit's humanoid has seventeen. These give
// her model the segments the ragdoll reads, each riding on the kit limb it
// stands for at that limb's joint (the finger and toe tips a little beyond
// the hand and foot), so that the bones lie on her limbs however she moves.
// Every other added segment rides on her root.

constexpr int32_t kRagdollKitSegments = 109;

struct RagdollKitSegment {
    int32_t segment;  // as the ragdoll names it
    int32_t rides;    // the kit segment it rides on (PlayerKitSegment)
    float offset[3];  // from that segment
};

// The segments the ragdoll reads beyond the kit's own (hips, chest and head
// are the kit's 1, 3 and 4 already).
const std::vector<RagdollKitSegment>& PLAYERKIT_RagdollSegments();

// Extends her model to the ragdoll's 109 segments; her animations, which
// move the kit's seventeen, stay as they are.
void PLAYERKIT_AddRagdollSegments(ObjectDesc* player);

// The script that walks her from her start in the hall into its north-east
// corner, beginning at `firstFrame`.
std::string PLAYERKIT_DeathScript(int32_t firstFrame);
// The frame of its last key.
int32_t PLAYERKIT_DeathScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteDeathScript(const std::string& folder, int32_t firstFrame, std::string* error);
