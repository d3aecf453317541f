#pragma once
#include <cstdint>

// Full-screen movies in a loop of their own: each frame decoded into a
// texture slot and drawn as one quad fitted to the display's aspect, timed
// subtitles in the player's language, skipped on a button, paused while the
// device is lost.

// Plays a movie by name to its end; whether the player skipped it (false
// when it ended or cannot be opened).
bool MOVIE_Play(const char* name);
bool MOVIE_Open(const char* name);
// Waits for the next frame and decodes it into the texture; 1. 0 once the
// decoder has no more frames or fails.
int32_t MOVIE_DecodeFrame();
void MOVIE_DrawFrame(float brightness, float depth);
void MOVIE_Close();

// The subtitle script of one language: the file, and the script inside it.
struct MovieSubtitles {
    char* file;
    uint32_t size;
    const char* cursor;
    const char* end;
    int32_t nextCueFrame;
};
// Finds the script of the language (0 to 8) in a subtitle file's text; the
// record takes the text, a block of the global allocator as the file reader
// hands it out. False, the text freed, when there is none.
bool MOVIE_ParseSubtitles(MovieSubtitles* subtitles, char* file, uint32_t size, int32_t language);
void MOVIE_LoadSubtitles(MovieSubtitles* subtitles, const char* name);
void MOVIE_StepSubtitles(MovieSubtitles* subtitles, int32_t frame);
void MOVIE_FreeSubtitles(MovieSubtitles* subtitles);

// The decoder the loop calls: the host's, or a test's.
struct MovieDecoder {
    // A handle and the movie's size and frame count; null when it cannot be
    // opened.
    void* (*open)(const char* path, int32_t* width, int32_t* height, int32_t* frameCount);
    // Seconds until the next frame is due (0 or less: due now).
    double (*wait)(void* movie);
    // Decodes the next frame; false at the end or on an error.
    bool (*decode)(void* movie);
    // Copies the frame into texels of A8R8G8B8.
    void (*copy)(void* movie, void* bits, uint32_t pitch, uint32_t height);
    int32_t (*currentFrame)(void* movie);
    void (*pause)(void* movie, bool paused);
    void (*volume)(void* movie, float volume);
    void (*close)(void* movie);
};
// Null puts the host's decoder back.
void MOVIE_SetDecoder(const MovieDecoder* decoder);

// The quad of the last drawn frame (four corners: x, y, u, v), for tests.
struct MovieQuad {
    float x[4], y[4], u[4], v[4];
};
const MovieQuad& MOVIE_GetLastQuad();
// The aspects fitted: the movie's and the display's.
void MOVIE_GetAspects(float* movie, float* display);
