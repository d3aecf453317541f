/*
 * Runs single effect commands and checks which engine calls come out and what the instance ends up
 * holding. The command tests swap the global call table for recorders that write each call as a
 * line of text, so one run can be compared with a list of expected lines. Around them, smaller
 * tests cover choosing a target, rumble by distance, the splash level over time and turning script
 * commands into the four-byte form. The last group leaves the table alone: it calls the instance
 * functions directly and reads the fields and flags they change.
 */
#include "fx/effect_commands.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "fx/instance_commands.h"
#include "fx/kinds/emitter.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "world/instance/instance.h"

namespace {

// Every call the commands make, as one line each.
std::vector<std::string> s_calls;
// The one primitive the recorders hand out. Only startObjectEffect returns it, so a command that
// writes to the effect it has just started leaves its mark here for a test to read.
EffectEmitter s_emitter;

// The attribute makes the compiler check every format string against its arguments, which a plain
// variadic function would not get.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    // vsnprintf cuts a longer line at 199 characters plus the terminator instead of writing past
    // the buffer, so an expected line must stay shorter than that.
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s_calls.push_back(line);
}

// Instances by name in the lines.
Instance* s_host;
// SetUp points both names at the fixture's own instances before each test, so the pointers mean
// nothing outside a running test.
Instance* s_other;
// Null is tested first, so an unset name can't match it. An instance that is neither of the two
// prints as "?", which makes a wrong pointer fail the comparison instead of passing unnoticed.
const char* Who(const Instance* i) {
    return i == nullptr ? "none" : i == s_host ? "host" : i == s_other ? "other" : "?";
}

// The recorders capture nothing and share the list at the top of the namespace. Arguments without
// a name, such as the object data and the camera, are left out of the lines, so these tests do not
// check them.
EffectCommandCalls Recorders() {
    EffectCommandCalls c{};
    // Only the first colour of the table passed in is noted, together with the count n, so col
    // must point to at least one entry.
    c.startGlow = [](Instance* i, int32_t s, const uint32_t* col, int32_t n, int32_t f, int32_t w,
                     int32_t h) -> EffectPrimitive* {
        Note("glow %s seg %d colour %08x n %d frames %d size %d %d", Who(i), s, col[0], n, f, w, h);
        return nullptr;
    };
    c.startGlowChain = [](Instance* i, int32_t s, int32_t k, const uint32_t* col, int32_t n, int32_t f,
                          int32_t w) -> EffectPrimitive* {
        Note("chain %s seg %d count %d colour %08x n %d frames %d width %d", Who(i), s, k, col[0], n, f, w);
        return nullptr;
    };
    // This recorder alone returns a real primitive: type 37 stores its vertex number in the
    // result. The others return null, so the commands also run through the case of a start that
    // gave nothing.
    c.startObjectEffect = [](Instance* i, ObjectData*, int32_t r, int32_t s, int32_t l, int32_t s2, Instance* a,
                             bool b) -> EffectPrimitive* {
        Note("effect %s row %d seg %d life %d second %d attach %s birth %d", Who(i), r, s, l, s2, Who(a), b);
        return &s_emitter;
    };
    c.startRibbon = [](Instance* i, ObjectData*, int32_t r, int32_t f, int32_t l, int32_t t, int32_t n,
                       bool b) -> EffectPrimitive* {
        Note("ribbon %s row %d segs %d %d life %d length %d birth %d", Who(i), r, f, l, t, n, b);
        return nullptr;
    };
    c.startObjectGlow = [](Instance* i, ObjectData*, int32_t r, int32_t s, int32_t s2, Instance* a,
                           bool b) -> EffectPrimitive* {
        Note("rowglow %s row %d segs %d %d attach %s birth %d", Who(i), r, s, s2, Who(a), b);
        return nullptr;
    };
    c.startBeam = [](Instance* i, ObjectData*, int32_t r, int32_t a, int32_t b, int32_t l,
                     bool birth) -> EffectPrimitive* {
        Note("beam %s row %d segs %d %d life %d birth %d", Who(i), r, a, b, l, birth);
        return nullptr;
    };
    c.startRing = [](Instance* i, ObjectData*, int32_t r, int32_t s, int32_t s2, bool b) -> EffectPrimitive* {
        Note("ring %s row %d segs %d %d birth %d", Who(i), r, s, s2, b);
        return nullptr;
    };
    c.startAmbienceLevel = [](Instance* i, ObjectData*, int32_t r, bool b) -> EffectPrimitive* {
        Note("ambience %s row %d birth %d", Who(i), r, b);
        return nullptr;
    };
    // The unnamed fourth argument is not recorded, so a change to it would not show in the
    // expected lines.
    c.startLight = [](Instance* i, ObjectData*, int32_t r, int32_t, bool b) -> EffectPrimitive* {
        Note("light %s row %d birth %d", Who(i), r, b);
        return nullptr;
    };
    c.startMeshBurn = [](Instance* i, const ObjectData*, int32_t r) -> EffectPrimitive* {
        Note("burn %s row %d", Who(i), r);
        return nullptr;
    };
    c.setSnow = [](int32_t p) { Note("snow %d", p); };
    c.setRain = [](int32_t p) { Note("rain %d", p); };
    c.motor1 = [](int32_t on, int32_t d) { Note("motor1 %d %d", on, d); };
    c.motor2 = [](int32_t l, int32_t d) { Note("motor2 %d %d", l, d); };
    c.shakeWithRumble = [](Camera*, int32_t f, int32_t i) { Note("shake+rumble %d %d", f, i); };
    c.startShake = [](Camera*, int32_t f, int32_t i) { Note("shake %d %d", f, i); };
    c.screenFade = [](int32_t p, int32_t f, int32_t h) { Note("fade %d %d %d", p, f, h); };
    c.endEffects = [](Instance* i, int32_t s) { Note("end %s seg %d", Who(i), s); };
    c.killEffects = [](Instance* i, int32_t s) { Note("kill %s seg %d", Who(i), s); };
    c.setSecondFilterBit = [](Instance* i, int32_t bit, int32_t clear) { Note("filter %s %d %d", Who(i), bit, clear); };
    c.resetThunder = [] { Note("thunder now"); };
    // Three decimals keep the text stable for a float: paramA 255 arrives as 1.000.
    c.setInstanceFade = [](Instance* i, float f, int32_t n, int32_t child) {
        Note("instfade %s %.3f %d %d", Who(i), f, n, child);
    };
    c.setInstanceFadeFromRow = [](Instance* i, const ObjectData*, int32_t r, int32_t child) {
        Note("rowfade %s row %d %d", Who(i), r, child);
    };
    c.spawnModelInstance = [](Instance* i, int32_t m, int32_t a) -> Instance* {
        Note("model %s %d anim %d", Who(i), m, a);
        return nullptr;
    };
    c.addSparklePoint = [](Instance* i, int32_t s, int32_t t) { Note("sparkle %s seg %d type %d", Who(i), s, t); };
    c.setBurnVertex = [](Instance* i, const ObjectModel*, uint8_t*, int32_t s, int32_t v, int32_t d) {
        Note("burnvertex %s %d %d %d", Who(i), s, v, d);
        return 0;
    };
    c.setSegmentVertexBytes = [](Instance* i, int32_t s, int32_t v) { Note("vertexbytes %s seg %d %d", Who(i), s, v); };
    c.setAmbientSounds = [](const ObjectData*, int32_t l, int32_t m, int32_t r) { Note("ambient %d %d %d", l, m, r); };
    c.killBoundEffects = [](Instance* i) { Note("killbound %s", Who(i)); };
    c.killByTag = [](uint8_t t) { Note("killtag %d", t); };
    c.stainPlayer = [](int32_t s, int32_t a, int32_t p) { Note("stain %d %d %d", s, a, p); };
    c.soakPlayer = [](int32_t f) { Note("soak %d", f); };
    c.setInstanceTexture = [](Instance* i, const ObjectData*, int32_t n) { Note("texture %s %d", Who(i), n); };
    return c;
}

// Each test gets a fresh host and a second instance, the recorders in place of the real calls, and
// no player.
class EffectCommandsTest : public FxTest {
protected:
    // The base set-up comes first and the recorders go in after it. The emitter is reset as well,
    // because it is shared by all tests and would otherwise keep the vertex number of an earlier
    // one.
    void SetUp() override {
        FxTest::SetUp();
        g_effectCommandCalls = Recorders();
        s_calls.clear();
        s_emitter = EffectEmitter{};
        s_emitter.kind = FXK_EMITTER;
        rows.GiveSegments({Vector(0.0f, 0.0f, 0.0f)});
        s_host = &rows.host;
        s_other = &other;
        // With the camera at the origin, a host placed at x = d is exactly d away, which the
        // distance rumble test relies on.
        g_camera.position = Vector(0.0f, 0.0f, 0.0f);
        g_gameTracker.playerInstance = nullptr;
    }
    // The table and the player pointer are globals. Left as they are, later tests would record
    // calls instead of making them, and the player could point to an instance that died with this
    // fixture.
    void TearDown() override {
        g_effectCommandCalls = kEffectCommandCalls;
        g_gameTracker.playerInstance = nullptr;
        FxTest::TearDown();
    }
    // Clears the list first, so the result holds the calls of this one command only. The command
    // is taken by value, which lets a test write its four bytes in place.
    std::vector<std::string> Run(EffectCommand c, int32_t birth = 0, int32_t override = kNoSegmentOverride,
                                 Instance* attachTo = nullptr) {
        s_calls.clear();
        FX_RunEffectCommand(&rows.host, &rows.object, &c, attachTo, birth, override);
        return s_calls;
    }
    // No block has rows here. The row numbers go straight to the recorders, so even row 258 can be
    // asked for without any data behind it.
    FxRowObject rows{{}};
    Instance other{};
};

using Lines = std::vector<std::string>;

TEST_F(EffectCommandsTest, EveryTypeCallsItsStarterWithTheCommandsBytes) {
    struct Case {
        // Four bytes: the type, then paramA, paramB and paramC. Some types read a byte as signed:
        // 0xF6 becomes a life of -10 and 0xFF becomes segment -1, while the vertex number 200 of
        // type 44 stays 200.
        EffectCommand command;
        // An override of 255 leaves the command's own segment in place; another value replaces the
        // first segment only, as in the ribbon that goes from 2 3 to 8 3. Birth is 1 when the
        // command runs as the instance is born, and the shakes and the thunder then do nothing.
        int32_t birth, override;
        // Lines in the order of the calls. An empty list is a check too: the command must make no
        // call at all.
        Lines expected;
    };
    // Numbers worked out: row bytes 0x02, 0x01 give 2 + 1 x 256 = 258; a motor time of 3 gives 3 x
    // 4096 = 12288; a shake strength of 2 gives 2 x 16 = 32. Filter bits count from 1, so 3
    // becomes bit 2, 32 becomes bit 31, and 0 and 33 are refused. A chain count of 0 still draws
    // one. The stain repeats paramC times: twice for 2, not at all for 0.
    const Case cases[] = {
        // Glows: colour numbers 1 to 5 pick the table, others entry 0.
        {{2, 4, 3, 0}, 0, 255, {"glow host seg 4 colour 801800a0 n 1 frames 1024 size 50 100"}},
        {{2, 4, 9, 0}, 0, 255, {"glow host seg 4 colour 801010c8 n 1 frames 1024 size 50 100"}},
        {{2, 4, 1, 0}, 0, 7, {"glow host seg 7 colour 8010c810 n 1 frames 1024 size 50 100"}},
        {{3, 2, 0, 5}, 0, 255, {"chain host seg 2 count 1 colour 80a01010 n 1 frames 1024 width 65"}},
        {{3, 2, 6, 2}, 0, 255, {"chain host seg 2 count 6 colour 80c81010 n 1 frames 1024 width 65"}},
        // Object effects read bytes 2 and 3 as one row.
        {{5, 3, 0x02, 0x01}, 1, 255, {"effect host row 258 seg 3 life 0 second 0 attach none birth 1"}},
        {{5, 3, 0x02, 0x01}, 0, 9, {"effect host row 258 seg 9 life 0 second 0 attach none birth 0"}},
        {{34, 40, 7, 0}, 0, 255, {"effect host row 7 seg 0 life 40 second 0 attach none birth 0"}},
        {{34, 40, 7, 0}, 0, 5, {"effect host row 7 seg 5 life 40 second 0 attach none birth 0"}},
        {{37, 12, 1, 0}, 0, 255, {"effect host row 1 seg 0 life 0 second 0 attach none birth 0"}},
        {{6, 1, 2, 3}, 1, 255, {"ribbon host row 1 segs 2 3 life 0 length 0 birth 1"}},
        {{6, 1, 2, 3}, 0, 8, {"ribbon host row 1 segs 8 3 life 0 length 0 birth 0"}},
        {{27, 1, 0xF6, 4}, 0, 255, {"ribbon host row 1 segs 0 0 life -10 length 4 birth 0"}},
        {{7, 2, 5, 6}, 0, 255, {"rowglow host row 2 segs 5 6 attach none birth 0"}},
        {{10, 50, 0, 0}, 0, 255, {"snow 50"}},
        {{11, 60, 0, 0}, 0, 255, {"rain 60"}},
        {{14, 3, 1, 2}, 0, 255, {"beam host row 3 segs 1 2 life 0 birth 0"}},
        {{14, 3, 1, 2}, 0, 4, {"beam host row 3 segs 4 2 life 0 birth 0"}},
        {{30, 3, 90, 0}, 0, 255, {"beam host row 3 segs 0 0 life 90 birth 0"}},
        {{15, 1, 2, 3}, 0, 255, {"ring host row 1 segs 2 3 birth 0"}},
        {{18, 1, 2, 3}, 1, 255, {"ring host row 1 segs 2 3 birth 1"}},
        {{16, 4, 0, 0}, 0, 255, {"ambience host row 4 birth 0"}},
        {{22, 2, 0, 0}, 1, 255, {"light host row 2 birth 1"}},
        {{19, 1, 3, 0}, 0, 255, {"motor1 1 12288"}},
        {{20, 200, 2, 0}, 0, 255, {"motor2 200 8192"}},
        // The rumble asked only from the player: the host is not.
        {{19, 1, 3, 1}, 0, 255, {}},
        {{20, 200, 2, 1}, 0, 255, {}},
        {{23, 10, 2, 0}, 0, 255, {"shake+rumble 10 32"}},
        {{23, 10, 2, 0}, 1, 255, {}},
        {{36, 10, 3, 0}, 0, 255, {"shake 10 48"}},
        {{36, 10, 3, 0}, 1, 255, {}},
        {{35, 0, 0, 0}, 0, 255, {"thunder now"}},
        {{35, 0, 0, 0}, 1, 255, {}},
        {{24, 100, 30, 5}, 0, 255, {"fade 100 30 5"}},
        // Selectors 0 and out of range name the instance; 1 to 3 need
        // attached instances, which the host has none of.
        {{26, 0xFF, 0, 0}, 0, 255, {"end host seg -1"}},
        {{31, 3, 7, 0}, 0, 255, {"end host seg 3"}},
        {{26, 3, 1, 0}, 0, 255, {}},
        {{29, 3, 1, 0}, 0, 255, {}},
        {{32, 3, 3, 0}, 0, 255, {}},
        {{29, 0xFE, 0, 0}, 0, 255, {"kill host seg -2"}},
        {{28, 0, 1, 0}, 0, 255, {}},
        {{28, 3, 1, 0}, 0, 255, {"filter host 2 1"}},
        {{28, 32, 0, 0}, 0, 255, {"filter host 31 0"}},
        {{28, 33, 0, 0}, 0, 255, {}},
        {{38, 255, 4, 1}, 0, 255, {"instfade host 1.000 4 1"}},
        {{39, 2, 1, 0}, 0, 255, {"rowfade host row 2 1"}},
        {{40, 1, 3, 0}, 0, 255, {"model host 1 anim 3"}},
        {{42, 5, 0, 0}, 0, 255, {"burn host row 5"}},
        {{43, 0xFF, 2, 0}, 0, 255, {"sparkle host seg -1 type 2"}},
        {{44, 1, 200, 0}, 0, 255, {"burnvertex host 1 200 0"}},
        {{45, 2, 77, 0}, 0, 255, {"vertexbytes host seg 2 77"}},
        {{46, 1, 20, 10}, 0, 255, {"ambient 1 20 10"}},
        {{47, 0, 0, 0}, 0, 255, {"killbound host"}},
        {{48, 9, 0, 0}, 0, 255, {"killtag 9"}},
        {{49, 0xFE, 5, 2}, 0, 255, {"stain -2 5 0", "stain -2 5 0"}},
        {{49, 1, 5, 0}, 0, 255, {}},
        {{50, 0, 0, 0}, 0, 255, {"soak 1"}},
        {{51, 2, 0, 0}, 0, 255, {"texture host 2"}},
        // Types that do nothing.
        {{0, 1, 1, 1}, 0, 255, {}},
        {{4, 1, 1, 1}, 0, 255, {}},
        {{8, 1, 1, 1}, 0, 255, {}},
        {{9, 1, 1, 1}, 0, 255, {}},
        {{12, 1, 1, 1}, 0, 255, {}},
        {{13, 1, 1, 1}, 0, 255, {}},
        {{17, 1, 1, 1}, 0, 255, {}},
        {{25, 1, 1, 1}, 0, 255, {}},
        {{41, 1, 1, 1}, 0, 255, {}},
        {{52, 1, 1, 1}, 0, 255, {}},
        {{255, 1, 1, 1}, 0, 255, {}},
    };
    for (const Case& c : cases) {
        // All types share this loop, so the trace is what tells which type a failure belongs to.
        SCOPED_TRACE("type " + std::to_string(c.command.type));
        EXPECT_EQ(Run(c.command, c.birth, c.override), c.expected);
    }
}

TEST_F(EffectCommandsTest, AttachToOwnsObjectEffectsAndRowGlows) {
    // The host stays the instance the effect starts on; the other one is only handed along as the
    // attach argument.
    EXPECT_EQ(Run({5, 0, 1, 0}, 0, 255, &other), Lines{"effect host row 1 seg 0 life 0 second 0 attach other birth 0"});
    EXPECT_EQ(Run({7, 1, 0, 0}, 0, 255, &other), Lines{"rowglow host row 1 segs 0 0 attach other birth 0"});
}

TEST_F(EffectCommandsTest, AnEffectOnAVertexTakesTheVertex) {
    // The returned lines do not matter here. The vertex, paramA = 12, is not an argument of the
    // start call but is written to the emitter afterwards, so it has to be read there.
    Run({37, 12, 1, 0});
    EXPECT_EQ(s_emitter.vertexIndex, 12);
}

TEST_F(EffectCommandsTest, SelectorsFindAttachedInstances) {
    Instance second{};
    // Attached instances form a list: the host's first child, then its siblings. Selector 1 takes
    // the first of them and 3 the second, so both must be linked.
    rows.host.firstChild = &other;
    other.nextSibling = &second;
    EXPECT_EQ(Run({26, 2, 1, 0}), Lines{"end other seg 2"});
    EXPECT_EQ(Run({29, 2, 1, 0}), Lines{"kill other seg 2"});
    EXPECT_EQ(FX_SelectCommandTarget(&rows.host, 3), &second);
    EXPECT_EQ(FX_SelectCommandTarget(&rows.host, 0), &rows.host);
    EXPECT_EQ(FX_SelectCommandTarget(&rows.host, 200), &rows.host);
    // Query 84 of an instance without a query handler names none.
    EXPECT_EQ(Run({26, 2, 2, 0}), Lines{});
    // The list runs through a local of this test, so the host lets go of it before that local is
    // gone.
    rows.host.firstChild = nullptr;
}

TEST_F(EffectCommandsTest, DistanceRumbleFallsWithTheCameraDistance) {
    struct Case {
        float distance;
        // At 4000: 4000 x 200 / 8000 = 100, plus 50 is 150. At 0: 200 + 50 is held to paramA, 200.
        // At 7990 the first part is 0.25, less than one, and nothing is sent, not even the added
        // 50.
        Lines expected;
    };
    // (8000 - d) x 200 / 8000, then 50 more, never past paramA.
    const Case cases[] = {
        {4000.0f, {"motor2 150 8192"}},
        {7000.0f, {"motor2 75 8192"}},
        {0.0f, {"motor2 200 8192"}},
        {7990.0f, {}},
        {8000.0f, {}},
        {12000.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        rows.host.position = Vector(c.distance, 0.0f, 0.0f);
        EXPECT_EQ(Run({21, 200, 2, 0}), c.expected);
    }
}

TEST_F(EffectCommandsTest, PlayerRumblesReachThePadFromThePlayerAndWhatHangsOnIt) {
    // The last byte, 1, limits the rumble to the player. It passes when the host is the player
    // itself, and below when the host's parent is.
    g_gameTracker.playerInstance = &rows.host;
    EXPECT_EQ(Run({19, 1, 1, 1}), Lines{"motor1 1 4096"});
    g_gameTracker.playerInstance = &other;
    rows.host.parent = &other;
    EXPECT_EQ(Run({20, 9, 1, 1}), Lines{"motor2 9 4096"});
    rows.host.parent = nullptr;
}

TEST_F(EffectCommandsTest, LightWeightInstancesTakeNoFadesModelsOrTextures) {
    // The same three types do make calls in the table test, where this flag is clear, so the empty
    // lists here come from the flag alone.
    rows.host.flags |= INSTANCE_FLAG_LITE;
    for (uint8_t type : {38, 39, 40}) EXPECT_EQ(Run({type, 1, 1, 0}), Lines{}) << int(type);
    rows.host.flags &= ~INSTANCE_FLAG_LITE;
}

TEST_F(EffectCommandsTest, ScreenSplashLevelDropsByWholePeriods) {
    // Static, so that the clock function below can read it without a capture.
    static uint32_t now;
    FX_SetEffectCommandClock([] { return now; });
    struct Case {
        uint32_t at;
        int32_t paramA, levelBefore, mode, level;
    };
    // Each case follows the one before; the stamp starts at 0.
    const Case cases[] = {
        {1000, 1, 10, 6, 9},         // 1000 ms: one 928-ms period
        {1900, 0, 10, 1, 10},        // 900 ms: none
        {1900 + 2800, 0, 10, 1, 7},  // 2800 ms: three
        {20000, 0, 3, 1, 0},         // sixteen, but never below 0
    };
    g_screenSplash = ScreenSplashState{0, 10, 0};
    // The order of the cases matters: the level is set afresh each time, but the stamp carries
    // over. It moves to the present time even when no period has passed, and the remainder is
    // dropped. The first case leaves 1000 - 928 = 72 ms; if they were kept, the second would count
    // 972 ms and lose a level, but it stays at 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        g_screenSplash.level = c.levelBefore;
        now = c.at;
        Run({33, uint8_t(c.paramA), 0, 0});
        // The mode follows paramA: 1 gives mode 6 and 0 gives mode 1.
        EXPECT_EQ(g_screenSplash.mode, c.mode);
        EXPECT_EQ(g_screenSplash.level, c.level);
        EXPECT_EQ(g_screenSplash.stampMs, c.at);
    }
    FX_SetEffectCommandClock(nullptr);
}

TEST(EffectScriptCommands, RowTypesTakeTheirRowFromTheWordAtTwo) {
    struct Case {
        ScriptEffectCommand script;
        EffectCommand expected;
    };
    // For types 34, 5, 37 and 12 the word is split low byte first, 0x0203 into 0x03 and 0x02,
    // which is the order the commands read a row in, and the third value becomes paramA. For the
    // others the word's low byte is paramA, and the third and fifth values follow. The type is cut
    // to a byte as well: 0x0111 becomes 0x11. The 0xAA, 0xBB and 0xCC fillers must not show up in
    // the result.
    const Case cases[] = {
        {{34, 0x0203, 7, 0xAA, 0xBB, 0xCC}, {34, 7, 0x03, 0x02}},
        {{5, 0x0110, 2, 0, 9, 0}, {5, 2, 0x10, 0x01}},
        {{37, 0x0001, 4, 0, 9, 0}, {37, 4, 0x01, 0x00}},
        {{12, 0x1234, 1, 0, 0, 0}, {12, 1, 0x34, 0x12}},
        {{26, 0x01FF, 3, 0xAA, 5, 0xCC}, {26, 0xFF, 3, 5}},
        {{0x0111, 0x0040, 1, 0, 2, 0}, {0x11, 0x40, 1, 2}},
    };
    for (const Case& c : cases) {
        EffectCommand out{};
        FX_ConvertScriptCommand(&c.script, &out);
        SCOPED_TRACE(int(c.script.type));
        EXPECT_EQ(out.type, c.expected.type);
        EXPECT_EQ(out.paramA, c.expected.paramA);
        EXPECT_EQ(out.paramB, c.expected.paramB);
        EXPECT_EQ(out.paramC, c.expected.paramC);
    }
}

// --- What the commands change on the instance ----------------------------------------

class InstanceCommandsTest : public testing::Test {
protected:
    // The list gives the number of rows by block: two in block 7, the fades, and two in block 10,
    // the textures. Row 2 is therefore the first one past the end in both.
    FxRowObject rows{{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2}};
    // Must stay below rows: members are initialised in the order they are declared, and this one
    // refers into it.
    Instance& host = rows.host;
};

TEST_F(InstanceCommandsTest, FadesWithAndWithoutFrames) {
    host.fade = 0.25f;
    // With frames, only the target, the speed and the flag are set; the fade itself stays at 0.25
    // until something steps it.
    FX_SetInstanceFade(&host, 0.75f, 4, 0);
    EXPECT_FLOAT_EQ(host.fadeTarget, 0.75f);
    EXPECT_FLOAT_EQ(host.fadeSpeed, 0.125f);  // 0.5 over four frames
    EXPECT_FLOAT_EQ(host.fade, 0.25f);
    EXPECT_TRUE(host.flags & INSTANCE_FLAG_FADING);
    // With no frames the value is taken at once and a running fade is dropped. A fade of 1 means
    // fully faded out, so the instance is also hidden, and any lower value shows it again.
    FX_SetInstanceFade(&host, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(host.fade, 1.0f);
    EXPECT_FALSE(host.flags & INSTANCE_FLAG_FADING);
    EXPECT_TRUE(host.flags & INSTANCE_FLAG_HIDDEN);
    FX_SetInstanceFade(&host, 0.5f, 0, 0);
    EXPECT_FALSE(host.flags & INSTANCE_FLAG_HIDDEN);
    // The first attached instance, and nothing without one.
    Instance child{};
    // The last argument asks for the child. Without one the host must not be faded in its place,
    // so it keeps its 0.5.
    FX_SetInstanceFade(&host, 0.0f, 0, 1);
    EXPECT_FLOAT_EQ(host.fade, 0.5f);
    host.firstChild = &child;
    FX_SetInstanceFade(&host, 1.0f, 0, 1);
    EXPECT_FLOAT_EQ(child.fade, 1.0f);
}

TEST_F(InstanceCommandsTest, FadeRowsWithFramesStartFromTheirStartFade) {
    // Row 0: 0 to 1 over 8 frames into the second fade, filter bit 3, tinted.
    rows.Put<int16_t>(7, 0, 0, 0);
    // Fades in a row are in 4096ths: 4096 is 1.0, and the 2048 of the next row is 0.5.
    rows.Put<int16_t>(7, 0, 2, 4096);
    rows.Put<uint16_t>(7, 0, 4, 8);
    rows.Put<uint16_t>(7, 0, 6, 3);
    rows.Row(7, 0)[8] = 10;
    rows.Row(7, 0)[9] = 20;
    rows.Row(7, 0)[10] = 30;
    rows.Row(7, 0)[11] = 0x81;
    // Row 1: at once to a half in the main fade, mode 0 (no tint).
    rows.Put<int16_t>(7, 1, 0, 1024);
    rows.Put<int16_t>(7, 1, 2, 2048);
    // Old state on purpose: the row has to clear the hidden flag and replace 0.9 with its own
    // start value, or the checks below would fail.
    host.flags |= INSTANCE_FLAG_HIDDEN;
    host.secondFade = 0.9f;
    FX_SetInstanceFadeFromRow(&host, &rows.object, 0, 0);
    // The row's mode byte 0x81 comes back with bit 1 set as well, giving 0x83. The filter number
    // counts from 1, so 3 is stored as 1 << 2.
    EXPECT_EQ(host.fadeMode, 0x83);
    EXPECT_EQ(host.filterMask2, 1u << 2);
    EXPECT_FLOAT_EQ(host.secondFade, 0.0f);
    EXPECT_FLOAT_EQ(host.fadeTarget, 1.0f);
    EXPECT_FLOAT_EQ(host.fadeSpeed, 1.0f / 8.0f);
    EXPECT_TRUE(host.flags & INSTANCE_FLAG_FADING);
    EXPECT_FALSE(host.flags & INSTANCE_FLAG_HIDDEN);
    EXPECT_EQ(host.tint[0], 10);
    EXPECT_EQ(host.tint[2], 30);
    // Row 1 has no frames, so its start of 1024 is never seen: the main fade goes straight to the
    // target, and the fading flag left by row 0 is cleared.
    FX_SetInstanceFadeFromRow(&host, &rows.object, 1, 0);
    EXPECT_EQ(host.fadeMode, 0);
    EXPECT_FLOAT_EQ(host.fade, 0.5f);
    EXPECT_FALSE(host.flags & INSTANCE_FLAG_FADING);
    // Past the block: nothing.
    host.fade = 0.3f;
    FX_SetInstanceFadeFromRow(&host, &rows.object, 2, 0);
    EXPECT_FLOAT_EQ(host.fade, 0.3f);
}

TEST_F(InstanceCommandsTest, TextureOverrideFromBlockTen) {
    // A row is one texture number, and 0 means no override. Choosing such a row takes the flag
    // away again, while a row past the block changes nothing and leaves 77 in place.
    rows.Put<uint32_t>(10, 0, 0, 0);
    rows.Put<uint32_t>(10, 1, 0, 77);
    FX_SetInstanceTexture(&host, &rows.object, 1);
    EXPECT_EQ(host.overrideTexture, 77);
    EXPECT_TRUE(host.flags3 & INSTANCE_FLAG3_TEXTURE_OVERRIDE);
    FX_SetInstanceTexture(&host, &rows.object, 2);  // past the block
    EXPECT_EQ(host.overrideTexture, 77);
    FX_SetInstanceTexture(&host, &rows.object, 0);
    EXPECT_FALSE(host.flags3 & INSTANCE_FLAG3_TEXTURE_OVERRIDE);
}

TEST_F(InstanceCommandsTest, VertexBytesOfOneSegment) {
    rows.GiveSegments({Vector(0, 0, 0), Vector(0, 0, 0)});
    ModelVertex vertices[4]{};
    // Vertices 1 and 3 belong to segment 1, and 0 and 2 stay with segment 0. There is one byte per
    // vertex, so only the second and fourth bytes may become 9.
    vertices[1].segment = 1;
    vertices[3].segment = 1;
    rows.model.vertices = vertices;
    rows.model.vertexCount = 4;
    FX_SetSegmentVertexBytes(&host, 1, 9);  // no bytes: nothing
    uint8_t bytes[4] = {1, 2, 3, 4};
    host.ownedBuffer = bytes;
    host.vertexByteCount = 4;
    FX_SetSegmentVertexBytes(&host, 1, 9);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 9, 3, 9}));
    host.ownedBuffer = nullptr;  // the bytes are this test's own
}

TEST_F(InstanceCommandsTest, ModelInstancePastTheListSpawnsNothing) {
    // A list that holds just a zero offers no model: number 0 meets that zero, and number 5 lies
    // beyond the one-entry array, so the search has to stop before it. An object with no list at
    // all must give null too.
    uint16_t ids[] = {0};
    rows.object.dependencies = ids;
    EXPECT_EQ(FX_SpawnModelInstance(&host, 0, 0), nullptr);
    EXPECT_EQ(FX_SpawnModelInstance(&host, 5, 0), nullptr);
    rows.object.dependencies = nullptr;
    EXPECT_EQ(FX_SpawnModelInstance(&host, 0, 0), nullptr);
}

}  // namespace
