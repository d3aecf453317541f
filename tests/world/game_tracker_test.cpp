/*
 * Pins the byte layout of GameTracker, which level code reads by position, and checks that the
 * global tracker lies within reach of a 32-bit address. A table pairs the measured offset and size
 * of each member with the expected numbers; one test compares the pairs, and another walks the
 * table in order to see that the entries join end to end. The other layout tests cross between raw
 * bytes and named members on local, zeroed records, so the global tracker is never altered.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/game_tracker.h"

namespace {

struct Field {
    const char* name;
    size_t offset;
    size_t size;
};

// Name, offset and size all come from the one token, so an entry cannot measure one member and
// report another.
#define TRACKER_FIELD(member) \
    { #member, offsetof(GameTracker, member), sizeof(GameTracker::member) }

// Every named field and every spare run of the record, in order, with the
// position level code expects.
struct Expected {
    // Measured from the struct, whereas the two numbers after it are literals; deriving those as
    // well would let any layout pass.
    Field field;
    size_t offset;
    size_t size;
};

// Entries must stay in ascending order, because the tiling test expects each one to start where
// the previous one ended: unitName at 204 with 20 bytes ends at 224, where exitRequest begins.
const Expected kLayout[] = {
    {TRACKER_FIELD(menuStack), 0, 4},
    {TRACKER_FIELD(saveOpRecord), 4, 4},
    {TRACKER_FIELD(loadingUnit), 8, 4},
    {TRACKER_FIELD(playerInstance), 12, 4},
    {TRACKER_FIELD(scratchBuffer), 16, 4},
    {TRACKER_FIELD(debugFlags), 20, 4},
    {TRACKER_FIELD(debugFlags2), 24, 4},
    {TRACKER_FIELD(debugFlags3), 28, 4},
    {TRACKER_FIELD(debugFlags4), 32, 4},
    {TRACKER_FIELD(fadeChannels), 36, 144},
    {TRACKER_FIELD(drawCount), 180, 4},
    {TRACKER_FIELD(frameCount), 184, 4},
    {TRACKER_FIELD(timeTicks), 188, 4},
    {TRACKER_FIELD(gameFlags), 192, 4},
    {TRACKER_FIELD(gameFlags2), 196, 4},
    {TRACKER_FIELD(drawUnitData), 200, 4},
    {TRACKER_FIELD(unitName), 204, 20},
    {TRACKER_FIELD(exitRequest), 224, 1},
    {TRACKER_FIELD(exitPending), 225, 1},
    {TRACKER_FIELD(loadingMode), 226, 1},
    {TRACKER_FIELD(playState), 227, 1},
    {TRACKER_FIELD(debugMenuMode), 228, 1},
    {TRACKER_FIELD(pauseHold), 229, 1},
    {TRACKER_FIELD(pendingScreen), 230, 2},
    {TRACKER_FIELD(currentUnitId), 232, 4},
    {TRACKER_FIELD(spare236), 236, 1},
    {TRACKER_FIELD(playerBusy), 237, 1},
    {TRACKER_FIELD(spare238), 238, 1},
    {TRACKER_FIELD(waveActive), 239, 1},
    {TRACKER_FIELD(variableFrameTime), 240, 4},
    {TRACKER_FIELD(spare244), 244, 4},
    {TRACKER_FIELD(gameTimeMs), 248, 4},
    {TRACKER_FIELD(activeTimeMs), 252, 4},
    {TRACKER_FIELD(frameTimeMs), 256, 4},
    {TRACKER_FIELD(timeMultFixed), 260, 4},
    {TRACKER_FIELD(timeMultFixedInt), 264, 4},
    {TRACKER_FIELD(frameStartUs), 268, 4},
    {TRACKER_FIELD(frameTimeUs), 272, 4},
    {TRACKER_FIELD(spare276), 276, 8},
    {TRACKER_FIELD(drawListCount), 284, 4},
    {TRACKER_FIELD(wholeTickPassed), 288, 4},
    {TRACKER_FIELD(tickRemainder), 292, 4},
    {TRACKER_FIELD(timeMult), 296, 4},
    {TRACKER_FIELD(baseTimeMult), 300, 4},
    {TRACKER_FIELD(realTimeMult), 304, 4},
    {TRACKER_FIELD(timeMultCopy), 308, 4},
    {TRACKER_FIELD(timeFraction), 312, 4},
    {TRACKER_FIELD(easeMult), 316, 4},
    {TRACKER_FIELD(speedTicks), 320, 4},
    {TRACKER_FIELD(easeTarget), 324, 4},
    {TRACKER_FIELD(easeShape), 328, 4},
    {TRACKER_FIELD(easeDuration), 332, 4},
    {TRACKER_FIELD(easeRemaining), 336, 4},
    {TRACKER_FIELD(frameRateMode), 340, 4},
    {TRACKER_FIELD(aiBusy), 344, 1},
    {TRACKER_FIELD(spare345), 345, 2},
    {TRACKER_FIELD(levelMenuFlag), 347, 1},
    {TRACKER_FIELD(spare348), 348, 4},
    {TRACKER_FIELD(aiCounters), 352, 6},
    {TRACKER_FIELD(spare358), 358, 2},
    {TRACKER_FIELD(objectCounter), 360, 2},
    {TRACKER_FIELD(spare362), 362, 2},
    {TRACKER_FIELD(aiMinValue), 364, 4},
    {TRACKER_FIELD(instanceSounds), 368, 304},
    {TRACKER_FIELD(spare672), 672, 388},
    {TRACKER_FIELD(frontEndValue), 1060, 4},
    {TRACKER_FIELD(spare1064), 1064, 4},
    {TRACKER_FIELD(cinePlayback), 1068, 4},
    {TRACKER_FIELD(playerObjectId), 1072, 4},
    {TRACKER_FIELD(playerCharacterId), 1076, 4},
    {TRACKER_FIELD(characterSwitchId), 1080, 4},
    {TRACKER_FIELD(unitEffectValue), 1084, 4},
    {TRACKER_FIELD(gameSpeed), 1088, 4},
    {TRACKER_FIELD(timeScale), 1092, 4},
    {TRACKER_FIELD(timeScaleTarget), 1096, 4},
    {TRACKER_FIELD(timeScaleRate), 1100, 4},
    {TRACKER_FIELD(timeScaleSound), 1104, 1},
    {TRACKER_FIELD(spare1105), 1105, 7},
    {TRACKER_FIELD(debugOverlayByte), 1112, 1},
    {TRACKER_FIELD(spare1113), 1113, 3},
    {TRACKER_FIELD(resetMarker), 1116, 4},
    {TRACKER_FIELD(spare1120), 1120, 4},
    {TRACKER_FIELD(cineName), 1124, 64},
    {TRACKER_FIELD(cineJump), 1188, 1},
    {TRACKER_FIELD(spare1189), 1189, 3},
    {TRACKER_FIELD(chapterMenuValue), 1192, 4},
    {TRACKER_FIELD(cineJumpStarted), 1196, 1},
    {TRACKER_FIELD(cineJumpSound), 1197, 1},
    {TRACKER_FIELD(spare1198), 1198, 10},
    {TRACKER_FIELD(playTimeUs), 1208, 8},
    {TRACKER_FIELD(frontEndSaveByte), 1216, 1},
};

// Size is checked apart from offset because alignment can hide a change: if pendingScreen at 230
// shrank from 2 bytes to 1, currentUnitId could still sit at 232.
TEST(GameTrackerLayout, EveryFieldSitsWhereLevelCodeReadsIt) {
    for (const Expected& e : kLayout) {
        // Every pass of the loop fails on the same source line, so the trace is what names the
        // field.
        SCOPED_TRACE(e.field.name);
        EXPECT_EQ(e.field.offset, e.offset);
        EXPECT_EQ(e.field.size, e.size);
    }
}

// The fields and spare runs together cover the record byte for byte, so no
// hidden padding moves a later field.
TEST(GameTrackerLayout, FieldsTileTheRecordWithoutGaps) {
    size_t next = 0;
    for (const Expected& e : kLayout) {
        SCOPED_TRACE(e.field.name);
        EXPECT_EQ(e.field.offset, next);
        // Uses the measured numbers, so padding shows up as an offset above next and an overlap as
        // one below it.
        next = e.field.offset + e.field.size;
    }
    // The last field ends at 1216 + 1 = 1217. The struct may be larger, since its size is rounded
    // up to its alignment (with 8 that gives 1224), so the next check is only a bound.
    EXPECT_EQ(next, 1217u);
    EXPECT_LE(next, sizeof(GameTracker));
}

// A module writes little-endian words at byte offsets from the tracker's
// address; the engine must read them in the named fields.
TEST(GameTrackerLayout, WritesByPositionLandInTheNamedFields) {
    GameTracker tracker{};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&tracker);
    auto put32 = [&](size_t offset, uint32_t value) { memcpy(bytes + offset, &value, 4); };
    auto putFloat = [&](size_t offset, float value) { memcpy(bytes + offset, &value, 4); };

    putFloat(324, 2.0f);
    putFloat(328, 0.5f);
    putFloat(332, 30.0f);
    putFloat(336, 12.0f);
    put32(1080, 0x1234);
    bytes[1104] = 1;
    // The 144 bytes of fadeChannels start at 36 and hold 12 bytes per channel. Channel 9 starts at
    // 36 + 108 = 144, and its target lies 4 bytes in, at 148.
    putFloat(36 + 9 * 12 + 4, 100.0f);
    // Both 32-bit halves are non-zero and differ, so a field that kept only one half or swapped
    // them would not compare equal.
    const uint64_t playTime = 0x0000000123456789ull;
    memcpy(bytes + 1208, &playTime, 8);
    bytes[1216] = 7;

    EXPECT_EQ(tracker.easeTarget, 2.0f);
    EXPECT_EQ(tracker.easeShape, 0.5f);
    EXPECT_EQ(tracker.easeDuration, 30.0f);
    EXPECT_EQ(tracker.easeRemaining, 12.0f);
    EXPECT_EQ(tracker.characterSwitchId, 0x1234);
    EXPECT_EQ(tracker.timeScaleSound, 1);
    EXPECT_EQ(tracker.fadeChannels[9].target, 100.0f);
    EXPECT_EQ(tracker.playTimeUs, playTime);
    EXPECT_EQ(tracker.frontEndSaveByte, 7);
}

// Pointer slots hold the low 32 bits of the address, which level code follows
// as it stands.
TEST(GameTrackerLayout, PointerSlotsHoldThe32BitAddress) {
    GameTracker tracker{};
    // Static storage puts the array in the program image, like the tracker; a stack array could
    // have an address that does not fit in 32 bits.
    static int32_t scratch[4];
    tracker.scratchBuffer = reinterpret_cast<uint8_t*>(scratch);
    uint32_t stored;
    memcpy(&stored, reinterpret_cast<const uint8_t*>(&tracker) + 16, 4);
    // The cast drops the upper half, so this check alone would also pass for a high address.
    // Comparing the full pointer from Get() catches that.
    EXPECT_EQ(stored, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scratch)));
    EXPECT_EQ(tracker.scratchBuffer.Get(), reinterpret_cast<uint8_t*>(scratch));
}

TEST(GameTrackerLayout, TheTrackerLiesBelow4GB) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(&g_gameTracker);
    // Tests the end, not the start, so the last byte is reachable too. The end is one past that
    // byte and may therefore equal 4 GB exactly.
    EXPECT_LE(address + sizeof(GameTracker), 0x100000000ull);
    EXPECT_EQ(address % alignof(GameTracker), 0u);
}

}  // namespace
