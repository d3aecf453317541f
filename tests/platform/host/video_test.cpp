// SDL's video where a display is named: its own drivers only.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <string>

#include "platform/host/host.h"
#include "platform/host/window.h"

namespace {

// A display named but not there: no window is made, rather than one on
// SDL's offscreen stand-in, whose made-up display the game would take for
// the named one.
TEST(VideoTest, ANamedDisplayThatIsNotThereGivesNoWindow) {
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "no window of an earlier test is open";
    const char* headless = getenv("HALCYRA_HEADLESS");
    const std::string savedHeadless = headless ? headless : "";
    setenv("HALCYRA_HEADLESS", "0", 1);
    setenv("DISPLAY", ":97", 1);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(HOST_HasDisplay());
    testing::internal::CaptureStderr();
    void* window = HOST_CreateWindow("nowhere", "ORVANTA", HostRect{0, 0, 640, 480});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(said.find("Unable to start the video subsystem"), std::string::npos) << said;
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    HOST_DestroyWindow(window);
    unsetenv("DISPLAY");
    if (headless)
        setenv("HALCYRA_HEADLESS", savedHeadless.c_str(), 1);
    else
        unsetenv("HALCYRA_HEADLESS");
}

}  // namespace
