// HALCYRA_SCREENSHOT on OpenGL: the last frame shown is written as a PNG,
// headless and in a window. SDL's offscreen driver stands in for the
// display a window needs (the environment names the driver, which SDL takes
// over the game's choice of the display's own).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/window.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "tests/render/port/gl_kit.h"
#include "tests/tools/test_files.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

// The PNG's texels, 0xAARRGGBB, the top row first; empty when it cannot be
// read or has another size.
std::vector<uint32_t> ReadPicture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> texels(size_t(image.width) * image.height);
    const bool read = image.width == kWidth && image.height == kHeight &&
                      png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr);
    png_image_free(&image);
    return read ? texels : std::vector<uint32_t>{};
}

// One frame shown: the top-left quarter white over a clear colour of
// red 255, green 0, blue 128; the port then shut down, which writes the
// screenshot. Exits 0 when the picture holds that frame the right way up.
[[noreturn]] void ShowAFrameAndExit(bool inWindow, const std::string& path) {
    setenv("HALCYRA_SCREENSHOT", path.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // Tests run headless unless told otherwise.
    setenv("HALCYRA_HEADLESS", inWindow ? "0" : "1", 1);
    if (inWindow) {
        setenv("DISPLAY", ":99", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    } else {
        unsetenv("DISPLAY");
    }
    HostGfxSystem* system = HOST_CreateGlSystem();
    if (!system) _exit(2);
    HOST_InstallGfxSystem(system);
    if (!RENDER_CreateDeviceManager()) _exit(3);
    void* window =
        inWindow ? HOST_CreateWindow("shot", "SHOT", HostRect{0, 0, int32_t(kWidth), int32_t(kHeight)}) : nullptr;
    if (inWindow && !window) _exit(4);
    if (!GFX_StartDevice(window, GLKIT_PortSettings(kWidth, kHeight))) _exit(5);
    // The headless system offers an adapter of its own; a window's are the
    // display's.
    const bool headlessAdapter =
        strcmp(g_pcDeviceManager->GetAdapter(0).identifier.description, "Offscreen display") == 0;
    if (headlessAdapter == inWindow) _exit(10);
    GFX_SetFog(0, 0, 0, 131070, 131071);
    GFX_StartFade(0, 0, 0);
    GFX_SetClearColor(255, 0, 128);
    GFX_BeginFrame(0);
    const QuadVertex quad[4] = {{-1, -1, 17, 0x80808080u, 0, 0, {}},
                                {0, -1, 17, 0x80808080u, 1, 0, {}},
                                {-1, 0, 17, 0x80808080u, 0, 1, {}},
                                {0, 0, 17, 0x80808080u, 1, 1, {}}};
    GFX_DrawQuadList(0, 0, quad, 1);
    GFX_EndFrame(0);
    PORTKIT_ShutdownPort();
    const std::vector<uint32_t> shot = ReadPicture(path);
    if (shot.empty()) _exit(6);
    const uint32_t topLeft = shot[size_t(kHeight / 4) * kWidth + kWidth / 4] & 0xFFFFFF;
    const uint32_t bottomRight = shot[size_t(3 * kHeight / 4) * kWidth + 3 * kWidth / 4] & 0xFFFFFF;
    fprintf(stderr, "picture: top left %06X, bottom right %06X\n", topLeft, bottomRight);
    _exit(topLeft == 0xFFFFFF && bottomRight == 0xFF0080 ? 0 : 7);
}

TEST(GlScreenshotTest, TheLastFrameShownIsWrittenHeadlessAndInAWindow) {
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow ? "in a window" : "headless");
        TempFolder folder;
        const std::string path = folder / "shot.png";
        EXPECT_EXIT(ShowAFrameAndExit(inWindow, path), testing::ExitedWithCode(0),
                    "Screenshot: 64x48 written to .*shot.png");
    }
}

}  // namespace
