// The splash screen before the front end, on the recording device, where a
// frame draws in no time and a frame's time passes between its end and the
// next frame's work (in the platform tick, as a paced tick spends it): the
// splash still ends once its time is up, and a click before the time it
// must at least show is not taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/clock.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/demo_option_screens.h"
#include "tools/ui/demo_ui.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"

namespace {

constexpr uint64_t kFrameNs = 33333333;  // a frame of 1/30 s
// The frames the platform tick allows: a splash that never ends stops here.
constexpr int32_t kFrameBudget = 600;

// A frame's time passes once the frame has ended and a first look at the
// clock has seen its end: the next look sees a frame later.
struct FrameClock {
    uint64_t ns = 1000000000;
    bool ended = false;         // a frame ended and the clock was not read since
    bool moving = false;        // the next reading sees a frame later
    int32_t frames = 0;         // frames ended
    int32_t clickAtFrame = -1;  // the left button goes down as this frame ends
};
FrameClock s_clock;

uint64_t ReadClock() {
    if (s_clock.moving) s_clock.ns += kFrameNs;
    s_clock.moving = s_clock.ended;
    s_clock.ended = false;
    return s_clock.ns;
}

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    s_clock.ended = true;
    if (++s_clock.frames == s_clock.clickAtFrame) INPUT_SetMouseButtonDown(0);
}

class SplashTest : public worldtest::WorldTest {
public:
    SplashTest() {
        UI_CreateScreenSet();
        UI_Init();
        kit.pictures.emplace_back(kDemoSplashPicture, DEMOUI_SplashPicture());
        kit.objects = DEMOUI_Objects();
        Open();
        g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
        GFX_EndFrame(0);
        setenv("HALCYRA_FRAMES", std::to_string(kFrameBudget).c_str(), 1);
        PC_ResetTick();
        s_clock = FrameClock{};
        PC_SetClockSource(ReadClock);
        PC_StartClock();
        INPUT_SetMouseButtonUp(0);
        INPUT_ReadMouseButton(0);
    }
    ~SplashTest() override {
        g_callRecorder = nullptr;
        PC_SetClockSource(nullptr);
        unsetenv("HALCYRA_FRAMES");
        PC_ResetTick();
        INPUT_SetMouseButtonUp(0);
        INPUT_ReadMouseButton(0);
        UI_PopAllScreens();
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
    }
    RecordedPort port;
};

// The splash before the front end may be skipped after 300 units and ends
// by itself after 300, counting two units to every 30 ms: after 4.5 s; it
// then fades out at 16 256ths a unit, 16 units or 0.48 s, and a few frames
// go by as each step is noticed and in the empty frames around it. A click
// in its first second changes nothing. Either way it is over well before
// the tick's budget of frames.
TEST_F(SplashTest, EndsAfterItsTimeHowEverFastFramesDraw) {
    struct Case {
        const char* what;
        int32_t clickAtFrame;
    };
    const Case cases[] = {{"no input", -1}, {"a click in the first second", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_clock.frames = 0;
        s_clock.clickAtFrame = c.clickAtFrame;
        g_callRecorder = AtCall;
        const uint64_t start = PC_GetTimeMs();
        GAMELOOP_ShowSplash(kMovieChainLegal, g_movieChainTable[kMovieChainLegal].next);
        const uint64_t shown = PC_GetTimeMs() - start;
        g_callRecorder = nullptr;
        EXPECT_LT(s_clock.frames, kFrameBudget / 2);
        EXPECT_GE(shown, 4500u);
        EXPECT_LE(shown, 4500u + 480u + 5u * 34u);
        EXPECT_FALSE(UI_IsScreenOnStack(g_movieChainTable[kMovieChainLegal].screenId));
    }
}

}  // namespace
