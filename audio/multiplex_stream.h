#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Streamed sound and cinematic audio, several streams multiplexed in one
// file.

// Sets up the stream player (start-up).
void MUL_Init();

// One open stream. The stream player comes with the audio layer: until then
// a stream plays nothing, every operation on it is noted, and its state
// (the fields below) moves only when a test moves it. A new stream is active,
// neither held nor started, at time 0 with two channels.
struct MultiplexStream {
    // Opens the name as a sound or a cinematic stream; null when it cannot be
    // opened or every stream is taken.
    static MultiplexStream* CreateSoundStream(const char* name);
    static MultiplexStream* CreateCineStream(const char* name);
    // Per-tick service of every open stream.
    static void Service();
    // Stops every stream that plays.
    static void StopAll();

    void Start();
    void Stop();
    // The stream is gone after it.
    void Release();
    bool IsActive() const { return active; }
    // Open and not yet playing.
    bool IsHeld() const { return held; }
    bool IsCineReady() const { return cine && cineReady; }
    // Frames.
    float GetTime() const { return time; }
    float GetLength() const { return length; }
    float GetStartTime() const { return startTime; }
    void SetOption(uint8_t value);
    // Every channel of the stream into the volume group.
    void SetVolumeGroup(int32_t group);
    // 32767 is full.
    void SetLevels(int32_t left, int32_t right);
    void SetPositionLevels(const Vector& position, int32_t volume, int32_t range);
    // 0, 1 or 2, set before the stream starts.
    void SetPlayMode(int32_t mode);
    // A factor of the sample rate.
    void SetPitch(float factor);
    // The effects route of every channel.
    void SetRoute(int32_t route);
    // The driver channel a playing stream's channel plays on; -1 none.
    int32_t GetDriverChannel(int32_t channel) const;

    char name[128];
    bool inUse;
    bool cine;
    bool started;
    bool active;
    bool held;
    bool cineReady;
    float time, length, startTime;
    uint8_t option;
    int32_t group;
    int32_t channels;
    int32_t left, right;
    int32_t playMode;
    float pitch;
    int32_t route;
};

// The channels of open streams whose volume group lies in the group's
// subtree.
int32_t STREAMPLAYER_CountChannelsInGroup(int32_t group);

// Tests: which names open (null: every name does), and the streams open now.
using MultiplexOpenFilter = bool (*)(const char* name);
void MUL_SetOpenFilter(MultiplexOpenFilter filter);
int32_t MUL_CountOpenStreams();
