/*
 * Runs the fade channels kept in the game tracker and draws them as full-screen quads, bars or a
 * picture. Setting a channel only stores its target and rate, or jumps at once; the update, once
 * per drawn frame, moves the values first and then draws each channel that is not at 0. The
 * letterbox channels also leave marks in the tracker's flags and the saved header, which the
 * update clears from the header before drawing.
 */
#include "core/fade_channels.h"

#include "core/trace/call_record.h"
#include "render/port/picture.h"
#include "render/port/port_2d.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

constexpr uint32_t kLetterboxFlag2 = 0x4;  // gameFlags2: cinematic bars are up
// The saved header's first flag byte: bars at least half up, and bars fully up.
constexpr uint8_t kHeaderBarsShown = 0x01;
constexpr uint8_t kHeaderBarsFull = 0x10;

// Greater depths lie further back. The small fraction keeps these overlays just behind the quads
// at kPlainDepth, and the menu variant moves them 30 further back.
constexpr float kOverlayDepth = 16.0001f;
constexpr float kOverlayDepthUnderMenu = 46.0001f;
constexpr float kFlashBackOffset = 2.0f;
constexpr float kPlainDepth = 16.0f;
constexpr float kEdge = 1.01f;  // a hair past the screen so no edge line shows
constexpr float kBarInnerEdge = 0.75f;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

const Picture* s_fadePicture;

// Does no range check: callers test IsChannel first or pass a fixed channel.
FadeChannel& Channel(int32_t channel) {
    return g_gameTracker.fadeChannels[channel];
}

// Level code hands channel numbers through its services: anything outside
// the twelve channels is ignored rather than written into the tracker.
bool IsChannel(int32_t channel) {
    return channel >= 0 && channel < kFadeChannelCount;
}

// The rate carries its own sign, so both directions add it. Stopping exactly on the target
// matters, because GAMELOOP_IsFadeChannelDone compares the two floats for equality. At rate 5 and
// timeMult 1.5, a value of 95 would reach 102.5 and is held at 100.
void Move(FadeChannel& channel, float timeMult) {
    if (channel.current < channel.target) {
        channel.current += channel.rate * timeMult;
        if (channel.current > channel.target) channel.current = channel.target;
    } else if (channel.current > channel.target) {
        channel.current += channel.rate * timeMult;
        if (channel.current < channel.target) channel.current = channel.target;
    }
}

// Maps percent to an alpha where 128 is full, rounding to nearest: 50 gives 64 and 100 gives 128.
// Targets above 100 are capped here, not in the channel.
int32_t Alpha(float percent) {
    const int32_t alpha = int32_t(percent * 128.0f * 0.01f + 0.5f);
    return alpha > 128 ? 128 : alpha;
}

void DrawQuad(float left, float top, float right, float bottom, float depth, int32_t alpha, uint32_t rgb) {
    const uint32_t colour = uint32_t(alpha) << 24 | rgb;
    const QuadVertex quad[kQuadVertexCount] = {
        {left, top, depth, colour, 0.0f, 0.0f, {0, 0}},
        {right, top, depth, colour, 1.0f, 0.0f, {0, 0}},
        {left, bottom, depth, colour, 0.0f, 1.0f, {0, 0}},
        {right, bottom, depth, colour, 1.0f, 1.0f, {0, 0}},
    };
    GFX_DrawQuadListSorted(2, 0, quad, 1);
}

void DrawLetterbox(int32_t alpha) {
    // Raised before the screen test, so the bars count as up even while a menu keeps them from
    // being drawn.
    g_gameTracker.gameFlags2 |= kLetterboxFlag2;
    if (UI_TopScreenFlag20Clear()) {
        DrawQuad(-kEdge, -kEdge, kEdge, -kBarInnerEdge, kOverlayDepth, alpha, kBlack);
        DrawQuad(-kEdge, kBarInnerEdge, kEdge, kEdge, kOverlayDepth, alpha, kBlack);
    }
    // The saved game learns of the bars even while a menu hides them.
    if (!g_savedMemoryLive) return;
    // After rounding, alpha 127 is reached at about 98.8 percent, and the lower mark, from alpha
    // 33, at about 25.4 percent.
    if (alpha >= 127) g_savedMemoryLive[0] |= kHeaderBarsFull;
    if (alpha > 32) g_savedMemoryLive[0] |= kHeaderBarsShown;
}

void DrawChannel(int32_t channel, int32_t alpha) {
    const float overlayDepth = UI_IsMenuOpen() ? kOverlayDepthUnderMenu : kOverlayDepth;
    switch (channel) {
        case FADE_FLASH:
        case FADE_FLASH_BACK:
        case FADE_BLACK: {
            if (!UI_TopScreenFlag20Clear()) return;
            const float depth = channel == FADE_FLASH_BACK ? overlayDepth + kFlashBackOffset : overlayDepth;
            DrawQuad(-kEdge, -kEdge, kEdge, kEdge, depth, alpha, channel == FADE_BLACK ? kBlack : kWhite);
            return;
        }
        case FADE_LETTERBOX:
        case FADE_CINE_LETTERBOX:
            DrawLetterbox(alpha);
            return;
        case FADE_PICTURE:
            // The picture takes its opacity as 0 to 1, hence the division by 128; the black quad
            // takes the alpha as it is.
            if (s_fadePicture)
                SKUTEX_DrawTexture(s_fadePicture, 0.0f, 0.0f, 1.0f, 1.0f, kPlainDepth, 1.0f, 1.0f, 1.0f,
                                   float(alpha) / 128.0f, false);
            else
                DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, kPlainDepth, alpha, kBlack);
            return;
        case FADE_LEVEL:
            // Unlike the flashes and FADE_BLACK, the level fade does not ask the top screen, so it
            // covers menus' screens too.
            DrawQuad(-kEdge, -kEdge, kEdge, kEdge, kPlainDepth, alpha, kBlack);
            return;
        default:
            return;
    }
}

}  // namespace

// Leaving the rates is harmless: Move does not touch a channel that rests on its target.
void GAMELOOP_ClearFadeChannels() {
    for (FadeChannel& channel : g_gameTracker.fadeChannels) {
        channel.current = 0.0f;
        channel.target = 0.0f;
    }
}

int32_t GAMELOOP_IsFadeChannelDone(int32_t channel) {
    // An unknown channel counts as done, so code waiting for it does not wait forever.
    if (!IsChannel(channel)) return 1;
    return Channel(channel).current == Channel(channel).target ? 1 : 0;
}

int32_t GAMELOOP_IsFadeChannelRising(int32_t channel) {
    if (!IsChannel(channel)) return 0;
    const FadeChannel& c = Channel(channel);
    // Resting at 100 still counts as rising, while resting at 0 or falling from 100 does not.
    return c.target > c.current || (c.target == c.current && c.current != 0.0f) ? 1 : 0;
}

int32_t GAMELOOP_SetFadeChannel(int32_t channel, int32_t targetPercent, int32_t frames) {
    if (frames <= 1) frames = 0;
    if (channel == FADE_SCREEN) {
        // Jumps to full black first, then fades to clear; the reverse order would leave the screen
        // black. The target percent plays no part for this channel.
        FX_StartScreenFade(100, 0);
        FX_StartScreenFade(0, frames);
        return channel;
    }
    if (!IsChannel(channel)) return channel;
    FadeChannel& c = Channel(channel);
    c.target = float(targetPercent);
    if (frames > 0)
        c.rate = (c.target - c.current) / float(frames);
    else
        c.current = c.target;
    return channel;
}

int32_t GAMELOOP_IsCineFadeRising() {
    return GAMELOOP_IsFadeChannelRising(FADE_CINE_LETTERBOX) || GAMELOOP_IsFadeChannelRising(FADE_BLACK) ? 1 : 0;
}

void GAMELOOP_UpdateFades() {
    TRACE_NoteCall("GAMELOOP_UpdateFades");
    const float timeMult = g_gameTracker.timeMult;
    if (g_gameTracker.playState == PLAYSTATE_PAUSED) {
        // The other channels hold their values during a pause but are still drawn below.
        Move(Channel(FADE_LEVEL), timeMult);
    } else {
        for (FadeChannel& channel : g_gameTracker.fadeChannels) Move(channel, timeMult);
    }

    // Must come before the drawing loop, which sets the bits again while bars are up; otherwise
    // they would stay set after the bars have gone.
    if (g_savedMemoryLive) g_savedMemoryLive[0] &= uint8_t(~(kHeaderBarsShown | kHeaderBarsFull));
    for (int32_t channel = 0; channel < kFadeChannelCount; ++channel) {
        const float current = Channel(channel).current;
        if (current != 0.0f) DrawChannel(channel, Alpha(current));
    }
}

void GAMELOOP_SetFadePicture(const Picture* picture) {
    // Keeps only the pointer, so the picture must outlive its use by FADE_PICTURE.
    s_fadePicture = picture;
}

const Picture* GAMELOOP_GetFadePicture() {
    return s_fadePicture;
}
