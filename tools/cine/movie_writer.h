#pragma once
#include <cstdint>
#include <string>

// The data kit's test movie: generated frames (colour bands across the top,
// a square moving across the middle, the frame number as a bar code of 8
// black or white blocks along the bottom) in MPEG-4 Part 2 video with 16-bit
// stereo PCM sound (a tone) in Matroska. False, with the reason, when the
// media libraries cannot write it.
struct MovieKitDesc {
    int32_t width = 320;
    int32_t height = 240;
    int32_t frames = 90;
    int32_t rate = 30;
};
bool MOVIEKIT_Write(const std::string& path, const MovieKitDesc& desc, std::string* error);
// The colour (B, G, R) the frame generator puts at a point of frame n.
void MOVIEKIT_Pixel(const MovieKitDesc& desc, int32_t frame, int32_t x, int32_t y, uint8_t bgr[3]);
