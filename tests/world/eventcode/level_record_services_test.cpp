// Level code's changes to records of the level data: a geometry group's fade
// and free flags, an intro's scale, refusals of records outside the game's
// memory, and the same calls through the services table.
#include "world/eventcode/level_record_services.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/world/eventcode/slot_caller.h"
#include "world/units/unit_format.h"

namespace {

using slotcall::Path;
using slotcall::SlotCaller;
using slotcall::Word;

// A speed of zero jumps to the end level, 4096 for in and 0 for out. A negative speed stores its
// magnitude as the level, so -300 gives 300. Both leave the step alone. A positive speed keeps the
// level and sets a whole-number step of 4096 divided by the speed: 30 gives 136, negated when
// fading out, and 5000 truncates to 0.
TEST(LevelRecordServicesTest, FadeRecordsFadeGroupsInAndOut) {
    const struct {
        const char* what;
        int32_t on, speed;
        bool fadingUp;
        float level, step;
    } cases[] = {
        {"in at once", 1, 0, true, 4096.0f, 9.0f},
        {"out at once", 0, 0, false, 0.0f, 9.0f},
        {"a negative speed sets the level", 1, -300, true, 300.0f, 9.0f},
        {"in over 30 frames", 1, 30, true, 7.0f, 136.0f},
        {"out over 30 frames", 0, 30, false, 7.0f, -136.0f},
        {"in over 5000 frames", 1, 5000, true, 7.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryGroup& group = *slotcall::InGameMemory(GeometryGroup{});
        // Bit 0x80 starts opposite to the expected result, so a call that leaves it alone fails;
        // the low two bits must survive.
        group.flags = c.on ? 0x3u : 0x83u;
        // 7 and 9 are markers: finding them afterwards shows that the call did not touch that
        // field.
        group.fadeLevel = 7.0f;
        group.fadeSpeed = 9.0f;
        EVENT_SetFadeRecord(&group, c.on, c.speed);
        EXPECT_EQ(group.flags, c.fadingUp ? 0x83u : 0x3u);
        EXPECT_EQ(group.fadeLevel, c.level);
        EXPECT_EQ(group.fadeSpeed, c.step);
    }
}

// Each service changes only its own bits, 0x3, 0x2 or 0x1, and keeps the rest: clearing 0x1 in
// 0x83 leaves 0x82. Any nonzero argument means on, hence the 7.
TEST(LevelRecordServicesTest, TheFreeFlagsOfAGroup) {
    const struct {
        void (*service)(GeometryGroup*, int32_t);
        int32_t on;
        uint32_t before, after;
    } cases[] = {
        {EVENT_SetRecordFlags3, 1, 0x80, 0x83}, {EVENT_SetRecordFlags3, 0, 0x83, 0x80},
        {EVENT_SetRecordFlag2, 7, 0x1, 0x3},    {EVENT_SetRecordFlag2, 0, 0x3, 0x1},
        {EVENT_SetRecordFlag1, 1, 0x2, 0x3},    {EVENT_SetRecordFlag1, 0, 0x83, 0x82},
    };
    for (const auto& c : cases) {
        GeometryGroup& group = *slotcall::InGameMemory(GeometryGroup{});
        group.flags = c.before;
        c.service(&group, c.on);
        EXPECT_EQ(group.flags, c.after) << c.before << " " << c.on;
    }
}

TEST(LevelRecordServicesTest, AnIntroTakesItsScaleInPercent) {
    Intro& intro = *slotcall::InGameMemory(Intro{});
    // The w of 9 has no matching argument and must come through unchanged.
    intro.scale = Vector(1.0f, 1.0f, 1.0f, 9.0f);
    EVENT_SetRecordScale(&intro, 50, 100, 250);
    EXPECT_EQ(intro.scale.x, 0.5f);
    EXPECT_EQ(intro.scale.y, 1.0f);
    EXPECT_EQ(intro.scale.z, 2.5f);
    EXPECT_EQ(intro.scale.w, 9.0f);
}

TEST(LevelRecordServicesTest, RecordsOutsideTheGamesMemoryAreRefused) {
    // This address needs more than 32 bits, and nothing is mapped there for the test, so a service
    // has to refuse it before reading through it.
    auto* group = reinterpret_cast<GeometryGroup*>(uintptr_t(0x7FFFFFFF00ull));
    testing::internal::CaptureStderr();
    EVENT_SetFadeRecord(group, 1, 0);
    EVENT_SetRecordFlags3(nullptr, 1);
    EVENT_SetRecordFlag1(group, 1);
    EVENT_SetRecordScale(reinterpret_cast<Intro*>(uintptr_t(0x10)), 1, 1, 1);
    const std::string warnings = testing::internal::GetCapturedStderr();
    for (const char* service : {"EVENT_SetFadeRecord", "EVENT_SetRecordFlag1", "EVENT_SetRecordScale"})
        EXPECT_NE(warnings.find(std::string("WARNING: ") + service + " was handed"), std::string::npos) << warnings;
    // Null is no record: refused without a word.
    EXPECT_EQ(warnings.find("EVENT_SetRecordFlags3"), std::string::npos) << warnings;
}

// One record of each pair is changed by direct calls, its twin by slot number with equal
// arguments; comparing whole records also catches stray writes to other fields.
TEST(LevelRecordServicesTest, LevelCodeChangesTheSameRecordsThroughTheTable) {
    SlotCaller call(Path::Module);
    GeometryGroup& native = *slotcall::InGameMemory(GeometryGroup{});
    GeometryGroup& table = *slotcall::InGameMemory(GeometryGroup{});
    Intro& nativeIntro = *slotcall::InGameMemory(Intro{});
    Intro& tableIntro = *slotcall::InGameMemory(Intro{});
    EVENT_SetFadeRecord(&native, 1, 12);
    EVENT_SetRecordFlag2(&native, 1);
    EVENT_SetRecordScale(&nativeIntro, 10, 20, 30);
    call(86, EVENT_SetFadeRecord, &table, 1, 12);
    call(88, EVENT_SetRecordFlag2, &table, 1);
    call(118, EVENT_SetRecordScale, &tableIntro, 10, 20, 30);
    EXPECT_EQ(memcmp(&native, &table, sizeof native), 0);
    EXPECT_EQ(memcmp(&nativeIntro, &tableIntro, sizeof nativeIntro), 0);
    // These calls touch only the table's record, so they must follow the comparison. Its flags go
    // from 0x82 to 0x83, then back to 0x82 as bit 0x1 is cleared.
    call(87, EVENT_SetRecordFlags3, &table, 1);
    call(89, EVENT_SetRecordFlag1, &table, 0);
    EXPECT_EQ(table.flags, 0x82u);
}

}  // namespace
