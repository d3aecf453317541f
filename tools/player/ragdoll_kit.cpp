#include "tools/player/ragdoll_kit.h"

#include <cstring>

#include "tools/input/input_script_writer.h"
#include "tools/player/player_kit.h"

const std::vector<RagdollKitSegment>& PLAYERKIT_RagdollSegments() {
    // Her hands hang down (-z) from the wrist and her toes point -y.
    static const std::vector<RagdollKitSegment> kSegments = {
        {59, PLAYERKIT_LEFT_UPPER_ARM, {0, 0, 0}},   {60, PLAYERKIT_LEFT_FOREARM, {0, 0, 0}},
        {61, PLAYERKIT_LEFT_HAND, {0, 0, 0}},        {65, PLAYERKIT_LEFT_HAND, {0, 0, -15}},
        {80, PLAYERKIT_RIGHT_UPPER_ARM, {0, 0, 0}},  {81, PLAYERKIT_RIGHT_FOREARM, {0, 0, 0}},
        {82, PLAYERKIT_RIGHT_HAND, {0, 0, 0}},       {86, PLAYERKIT_RIGHT_HAND, {0, 0, -15}},
        {101, PLAYERKIT_LEFT_THIGH, {0, 0, 0}},      {102, PLAYERKIT_LEFT_SHIN, {0, 0, 0}},
        {103, PLAYERKIT_LEFT_FOOT, {0, 0, 0}},       {104, PLAYERKIT_LEFT_FOOT, {0, -20, -5}},
        {105, PLAYERKIT_RIGHT_THIGH, {0, 0, 0}},     {106, PLAYERKIT_RIGHT_SHIN, {0, 0, 0}},
        {107, PLAYERKIT_RIGHT_FOOT, {0, 0, 0}},      {108, PLAYERKIT_RIGHT_FOOT, {0, -20, -5}},
    };
    return kSegments;
}

void PLAYERKIT_AddRagdollSegments(ObjectDesc* player) {
    const size_t own = player->segmentRecords.size();
    // Records she already has keep their place and content; only numbers from `own` up are reset
    // below. With seventeen of her own, that is 17 to 108. A model must not come in with more than
    // 109, as the resize would cut it.
    player->segmentRecords.resize(kRagdollKitSegments);
    for (size_t s = own; s < size_t(kRagdollKitSegments); ++s) {
        player->segmentRecords[s] = ObjectDesc::Segment{};
        player->segmentRecords[s].parent = PLAYERKIT_ROOT;
    }
    // Runs after the resize because the table's numbers go up to 108 and index the records
    // directly.
    for (const RagdollKitSegment& r : PLAYERKIT_RagdollSegments()) {
        ObjectDesc::Segment& record = player->segmentRecords[size_t(r.segment)];
        record.parent = r.rides;
        memcpy(record.offset, r.offset, sizeof record.offset);
    }
    // Kept equal to the record count. PLAYERKIT_AddRope sizes its poses by it, so rope animations
    // added after this call span 109 segments.
    player->segments = kRagdollKitSegments;
}

namespace {

// Frames from the script's start.
constexpr int32_t kWalkEnd = 180;

}  // namespace

int32_t PLAYERKIT_DeathScriptEnd(int32_t first) {
    return first + kWalkEnd;
}

std::string PLAYERKIT_DeathScript(int32_t first) {
    std::string s = "# From her start in the hall she runs north-east (Up and Right) up the ramp onto the platform\n";
    s += "# and into the corner, where she stays.\n";
    const auto at = [&s, first](int32_t frame, const char* what) {
        s += std::to_string(first + frame) + " " + what + "\n";
    };
    // Both keys go down and come up on the same frames, so she runs one straight diagonal: from a
    // first frame of 100, down at 100 and up at 280.
    at(0, "key-down Up");
    at(0, "key-down Right");
    at(kWalkEnd, "key-up Right");
    at(kWalkEnd, "key-up Up");
    return s;
}

bool PLAYERKIT_WriteDeathScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "death.input", PLAYERKIT_DeathScript(first), error);
}
