#pragma once
#include <cstdint>

// Inside the sound kit: the mixer that the outputs drive.

// Mixes `frames` stereo frames into out (interleaved 16-bit), in blocks of
// at most kSoundKitBlockFrames. With fillInline the user streams are topped
// up before each block (outputs without a stream thread). On the output's
// thread; blocks are mixed one at a time.
void SNDKIT_MixFrames(int16_t* out, int32_t frames, bool fillInline);
// Tops up every open user stream's FIFO through its fill.
void SNDKIT_FillStreams();
// Opens the mixer's channels and units (the output is open) and closes them
// again (the output has stopped).
void SNDKIT_OpenMixer(int32_t rate);
void SNDKIT_CloseMixer();
