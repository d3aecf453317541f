// SDL's video with a display named in the environment.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/host/host.h"
#include "platform/host/video.h"
#include "platform/host/window.h"

namespace {

// Sets a variable for the test's span and puts the old value back.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentValue() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// A display no server answers is no display: SDL would fall back to a
// driver with nothing to show on, and the game would wait on windows nobody
// sees. Video does not start, a line names the display, and no window is
// made.
TEST(VideoTest, ADisplayThatDoesNotAnswerIsNoDisplay) {
    int number = 4747;
    struct stat info;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0) ++number;
    const std::string display = ":" + std::to_string(number);
    EnvironmentValue headless("HALCYRA_HEADLESS", nullptr);
    EnvironmentValue x11("DISPLAY", display.c_str());
    EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    EnvironmentValue driver("SDL_VIDEODRIVER", nullptr);
    ASSERT_TRUE(HOST_HasDisplay());
    testing::internal::CaptureStderr();
    const bool started = HOST_StartVideo();
    void* window = HOST_CreateWindow("test", "TEST", HostRect{0, 0, 64, 64});
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started);
    if (started) HOST_StopVideo();
    // Not SDL's offscreen stand-in either, whose made-up display the game
    // would take for the named one.
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_EQ(window, nullptr);
    HOST_DestroyWindow(window);
    EXPECT_NE(output.find("Unable to reach the display DISPLAY=" + display), std::string::npos) << output;
}

}  // namespace
