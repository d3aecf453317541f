#include "ui/screens/title_backdrop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/general_data.h"
#include "core/util/little_endian.h"

namespace {

// A general data record in static memory holding the backdrop records the
// test names; nothing else.
struct BackdropData {
    alignas(16) uint8_t record[kGeneralGameDataSize];
    TitleBackdrop backdrops[8];
    uint8_t* saved;

    void Install(const std::vector<const char*>& units) {
        memset(record, 0, sizeof record);
        memset(backdrops, 0, sizeof backdrops);
        for (size_t i = 0; i < units.size(); ++i)
            snprintf(backdrops[i].unitName, sizeof backdrops[i].unitName, "%s", units[i]);
        LE_Put32(record, kGeneralTitleBackdropCountOffset, uint32_t(units.size()));
        LE_Put32(record, kGeneralTitleBackdropsOffset, uint32_t(reinterpret_cast<uintptr_t>(backdrops)));
        saved = g_generalGameData;
        g_generalGameData = record;
    }
    void Remove() { g_generalGameData = saved; }
};
BackdropData s_data;

// A loader that records what the switch asks of it; the unit answers
// "loading" for a number of checks, the character is loaded after a number
// of requests.
class FakeLoader : public TitleBackdropLoader {
public:
    std::vector<std::string> calls;
    int32_t unitLoadingChecks = 0;
    int32_t characterRequestsUntilLoaded = 0;
    UnitState finalUnit = UNIT_LOADED;

    void Unload() override { calls.push_back("unload"); }
    void LoadUnit(const TitleBackdrop& r) override { calls.push_back(std::string("load ") + r.unitName); }
    bool RequestCharacter(const TitleBackdrop& r) override {
        if (!r.characterName[0]) return true;
        calls.push_back("character");
        return --characterRequestsUntilLoaded < 0;
    }
    void Wait() override { calls.push_back("wait"); }
    UnitState FindUnit(const TitleBackdrop&) override {
        calls.push_back("find");
        return unitLoadingChecks-- > 0 ? UNIT_LOADING : finalUnit;
    }
    void Apply(const TitleBackdrop& r) override { calls.push_back(std::string("apply ") + r.unitName); }
};

class TitleBackdropTest : public testing::Test {
protected:
    void SetUp() override {
        TITLE_Reset();
        MENU_SetBackdropLoader(&m_loader);
    }
    void TearDown() override {
        MENU_SetBackdropLoader(nullptr);
        TITLE_Reset();
        s_data.Remove();
    }
    // Steps of one frame each until the switch is idle; their number.
    int32_t RunSwitch(int32_t limit = 1000) {
        int32_t frames = 0;
        while (!MENU_IsBackdropSwitchIdle() && frames < limit) {
            MENU_StepBackdropSwitch(1.0f);
            ++frames;
        }
        return frames;
    }

    FakeLoader m_loader;
};

// Chapters 0 to 4 choose the first record with their prefix in any case;
// a prefix no record has keeps the choice; other chapters choose record 0.
TEST_F(TitleBackdropTest, ChapterChoosesTheBackdrop) {
    s_data.Install({"demo", "GR01", "pu2", "eg5", "pu9"});
    struct Case {
        int32_t before;
        int32_t chapter;
        int32_t after;
    };
    const Case cases[] = {
        {3, 0, 2},  // "pu": the first of two
        {3, 1, 2},  {0, 2, 1},  // "gr" matches "GR01"
        {0, 3, 3},  {2, 4, 2},  // no "lc": kept
        {4, 4, 4},  {3, 5, 0},  {3, 77, 0}, {2, -1, 0},
    };
    for (const Case& c : cases) {
        TITLE_GetState().selected = c.before;
        MENU_SelectTitleBackdrop(c.chapter);
        EXPECT_EQ(MENU_GetTitleBackdrop(), c.after) << "from " << c.before << ", chapter " << c.chapter;
    }
}

// Without records nothing is chosen that could be shown, and no switch
// starts.
TEST_F(TitleBackdropTest, NoRecordsStartNoSwitch) {
    s_data.Install({});
    MENU_SelectTitleBackdrop(2);
    EXPECT_EQ(TITLE_GetBackdrop(0), nullptr);
    EXPECT_FALSE(MENU_RequestBackdropSwitch());
    EXPECT_TRUE(MENU_IsBackdropSwitchIdle());
    EXPECT_TRUE(m_loader.calls.empty());
}

// The backdrop already shown starts no switch; another one fades out over
// 30 frames, is loaded, and fades in over 30 more.
TEST_F(TitleBackdropTest, SwitchFadesOutLoadsAndFadesIn) {
    s_data.Install({"pu1", "gr2"});
    TitleState& t = TITLE_GetState();
    t.current = TITLE_GetBackdrop(0);
    MENU_SelectTitleBackdrop(0);
    EXPECT_FALSE(MENU_RequestBackdropSwitch());
    EXPECT_TRUE(MENU_IsBackdropSwitchIdle());

    MENU_SelectTitleBackdrop(2);
    ASSERT_TRUE(MENU_RequestBackdropSwitch());
    EXPECT_EQ(t.switchState, TITLESWITCH_FADING_OUT);
    // Steps of 7.5 frames take a quarter each (30 frames in all); at
    // exactly 0 the old backdrop is still there.
    const float fadeSteps[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (float expected : fadeSteps) {
        MENU_StepBackdropSwitch(7.5f);
        EXPECT_EQ(t.fade, expected);
        EXPECT_EQ(t.current, TITLE_GetBackdrop(0));
    }
    EXPECT_TRUE(m_loader.calls.empty());
    MENU_StepBackdropSwitch(7.5f);
    EXPECT_EQ(t.fade, 0.0f);
    EXPECT_EQ(t.current, TITLE_GetBackdrop(1));
    EXPECT_EQ(t.switchState, TITLESWITCH_LOADING);
    EXPECT_EQ(m_loader.calls, (std::vector<std::string>{"unload", "load gr2"}));
    // The unit is there at the first check: applied, then faded in.
    MENU_StepBackdropSwitch(7.5f);
    EXPECT_EQ(t.switchState, TITLESWITCH_FADING_IN);
    const float inSteps[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float expected : inSteps) {
        MENU_StepBackdropSwitch(7.5f);
        EXPECT_EQ(t.fade, expected);
        EXPECT_EQ(t.switchState, TITLESWITCH_FADING_IN);
    }
    MENU_StepBackdropSwitch(7.5f);
    EXPECT_TRUE(MENU_IsBackdropSwitchIdle());
    EXPECT_EQ(t.fade, 1.0f);
    EXPECT_EQ(m_loader.calls, (std::vector<std::string>{"unload", "load gr2", "find", "apply gr2"}));
    // Now shown, the same choice starts nothing.
    EXPECT_FALSE(MENU_RequestBackdropSwitch());
}

// While the unit or the character is still loading the switch goes back to
// loading; a unit the data lacks does not hold the switch for ever.
TEST_F(TitleBackdropTest, SwitchWaitsForUnitAndCharacter) {
    struct Case {
        const char* name;
        int32_t loadingChecks;
        int32_t characterRequests;
        TitleBackdropLoader::UnitState unit;
        int32_t finds;
    };
    const Case cases[] = {
        {"unit loads after three checks", 3, 0, TitleBackdropLoader::UNIT_LOADED, 4},
        {"character loads after four requests", 0, 4, TitleBackdropLoader::UNIT_LOADED, 3},
        {"unit missing", 2, 0, TitleBackdropLoader::UNIT_MISSING, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        s_data.Install({"pu1", "gr2"});
        snprintf(s_data.backdrops[1].characterName, 16, "heroine");
        m_loader = FakeLoader{};
        m_loader.unitLoadingChecks = c.loadingChecks;
        m_loader.characterRequestsUntilLoaded = c.characterRequests;
        m_loader.finalUnit = c.unit;
        TITLE_GetState().current = TITLE_GetBackdrop(0);
        MENU_SelectTitleBackdrop(2);
        ASSERT_TRUE(MENU_RequestBackdropSwitch());
        EXPECT_LT(RunSwitch(), 1000) << c.name;
        int32_t finds = 0;
        for (const std::string& call : m_loader.calls) finds += call == "find";
        EXPECT_EQ(finds, c.finds) << c.name;
        EXPECT_EQ(m_loader.calls.back(), "apply gr2") << c.name;
        EXPECT_EQ(TITLE_GetState().fade, 1.0f) << c.name;
        s_data.Remove();
    }
}

// Leaving the front end fades the screen and the stream out together over
// 32 frames of 1/30 s; the music level follows the music volume.
TEST(TitleFaderTest, LeavingFadesScreenAndStreamOver32Frames) {
    TitleFader fader;
    // Coming in: from 1 to 128 in 32 frames, the music up in 10.
    int32_t frames = 0;
    float stream = 0.0f;
    while (fader.screenLevel < 128.0f && frames < 100) {
        stream = fader.Step(true, 1.0f, 1.0f, false);
        ++frames;
    }
    EXPECT_EQ(frames, 32);
    EXPECT_FLOAT_EQ(fader.musicLevel, 1.0f);
    EXPECT_FLOAT_EQ(stream, 32768.0f);

    struct Sample {
        int32_t frame;
        float screen;
        float stream;
    };
    // Screen 128 - 4k; stream 32768 x (128 - 4k) / 128.
    const Sample samples[] = {{1, 124.0f, 31744.0f}, {16, 64.0f, 16384.0f}, {31, 4.0f, 1024.0f}, {32, 0.0f, 0.0f}};
    frames = 0;
    size_t next = 0;
    while (!fader.Left() && frames < 100) {
        stream = fader.Step(false, 1.0f, 1.0f, false);
        ++frames;
        if (next < std::size(samples) && samples[next].frame == frames) {
            EXPECT_FLOAT_EQ(fader.screenLevel, samples[next].screen) << "frame " << frames;
            EXPECT_FLOAT_EQ(stream, samples[next].stream) << "frame " << frames;
            ++next;
        }
    }
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(next, std::size(samples));
}

TEST(TitleFaderTest, MusicFollowsVolumeAndLostDeviceIsSilent) {
    TitleFader fader;
    fader.screenLevel = 128.0f;
    fader.musicLevel = 1.0f;
    // A volume of 0.01 counts as off: the music falls 0.1 a frame.
    EXPECT_FLOAT_EQ(fader.Step(true, 1.0f, 0.01f, false), 0.9f * 32768.0f);
    EXPECT_FLOAT_EQ(fader.Step(true, 2.0f, 0.0f, false), 0.7f * 32768.0f);
    EXPECT_EQ(fader.Step(true, 1.0f, 0.5f, true), 0.0f);
    EXPECT_FLOAT_EQ(fader.musicLevel, 0.8f);
}

}  // namespace
