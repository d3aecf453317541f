#pragma once
#include <cstdint>

struct Picture;

// Twelve full-screen overlays in the game tracker's fade channels, each a
// percentage (0 invisible, 100 full) moving toward its target by its rate per
// frame unit. What a channel draws:
//   0 to 3   nothing (values only)
//   4, 5     a white flash (5 further back), while the top screen allows it
//   6, 11    letterbox bars, while the top screen allows them; they also
//            mark the cinematic bars in the tracker and the saved game
//   7        the fade picture, or black without one
//   8        nothing: setting it starts the port's screen fade
//   9        black: the level fade
//   10       black, while the top screen allows it
enum FadeChannelId : int32_t {
    FADE_FLASH = 4,
    FADE_FLASH_BACK = 5,
    FADE_LETTERBOX = 6,
    FADE_PICTURE = 7,
    FADE_SCREEN = 8,
    FADE_LEVEL = 9,
    FADE_BLACK = 10,
    FADE_CINE_LETTERBOX = 11,
};

// Current and target of every channel := 0; the rates stay.
void GAMELOOP_ClearFadeChannels();
// 1 when the channel has reached its target.
int32_t GAMELOOP_IsFadeChannelDone(int32_t channel);
// 1 while the channel rises, or rests at a value other than 0.
int32_t GAMELOOP_IsFadeChannelRising(int32_t channel);
// Sends the channel toward targetPercent over frames frame units; 1 frame or
// fewer jumps at once. Channel 8 instead fades the screen in from black over
// frames. Returns the channel.
int32_t GAMELOOP_SetFadeChannel(int32_t channel, int32_t targetPercent, int32_t frames);
// Whether the cinematic letterbox (11), or else the black overlay (10), rises.
int32_t GAMELOOP_IsCineFadeRising();
// Once per drawn frame: moves the channels (only the level fade while the
// game is paused) and queues their quads.
void GAMELOOP_UpdateFades();

// The picture channel 7 shows; null shows black.
void GAMELOOP_SetFadePicture(const Picture* picture);
const Picture* GAMELOOP_GetFadePicture();
