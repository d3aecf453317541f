/*
 * Looks up the tuning record for a jump kind and checks the table of records as a whole. SlotOf
 * reads one slot as a 32-bit address. The getter adds the fallback to the first kind, while the
 * check walks the raw slots so that empty ones can be counted and reported.
 */
#include "player/jump_kind_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/memory/ptr32.h"
#include "core/resources/section_bounds.h"
#include "platform/host/host.h"
#include "player/player_tuning.h"

namespace {

const JumpKindRecord* SlotOf(const uint8_t* tuning, int32_t kind) {
    Ptr32<const JumpKindRecord> slot;
    // Slot k sits at byte 2716 + 4k, so kind 3 is read from 2728. There is no range check here:
    // callers must pass 1 to 26.
    memcpy(&slot, tuning + kTuningJumpKindRecords + 4u * uint32_t(kind), sizeof slot);
    return slot.Get();
}

}  // namespace

const JumpKindRecord* PLAYER_GetJumpKindRecord(int32_t kind) {
    const uint8_t* tuning = g_playerTuningBlock.bytes;
    if (!tuning) return nullptr;
    // Replaced before the table is read, so an odd kind cannot index outside it.
    if (kind < kJumpKindFirst || kind > kJumpKindLast) kind = kJumpKindFirst;
    const JumpKindRecord* record = SlotOf(tuning, kind);
    return record ? record : SlotOf(tuning, kJumpKindFirst);
}

void PLAYER_CheckJumpKindRecords(const SectionBounds& bounds, const uint8_t* tuning) {
    // Kinds start at 1, so 0 can stand for "none missing".
    int32_t present = 0, firstMissing = 0;
    for (int32_t kind = kJumpKindFirst; kind <= kJumpKindLast; ++kind) {
        const JumpKindRecord* r = bounds.Record(SlotOf(tuning, kind), "player tuning's jump kind record", true);
        if (!r) {
            if (!firstMissing) firstMissing = kind;
            continue;
        }
        ++present;
        float floats[sizeof(JumpKindRecord) / 4];
        memcpy(floats, r, sizeof floats);
        // Every word but the integers at 32 (two int16), 48, 52 and 64.
        for (uint32_t i = 0; i < std::size(floats); ++i) {
            if (i == 8 || i == 12 || i == 13 || i == 16) continue;
            if (!std::isfinite(floats[i])) bounds.Fail("player tuning's jump kind record", "holds a value that is not finite");
        }
        const float angles[] = {r->sweepConeDegrees, r->riseAngleDegrees, r->fallAngleDegrees};
        for (float a : angles)
            if (std::fabs(a) > 360.0f) bounds.Fail("player tuning's jump kind record", "has an angle outside ±360 degrees");
    }
    // With every slot empty, present stays 0 and nothing is printed.
    if (present && firstMissing) {
        char text[128];
        snprintf(text, sizeof text, "WARNING: player tuning has no jump kind record for kind %d: kind 1's is used\n",
                 int(firstMissing));
        HOST_DebugOutput(text);
    }
}
