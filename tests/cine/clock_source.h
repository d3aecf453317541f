#pragma once
// A cinematic source whose clock its owner sets, for feeding channels by
// hand (tests and the channel fuzz target).
#include "cine/playback.h"

class ClockSource final : public CineSource {
public:
    float Time() const override { return clock; }
    bool UsesSharedRing() const override { return false; }
    bool HasCineData() const override { return true; }
    void Stop() override {}
    void Start() override {}
    bool Started() const override { return true; }
    void MarkObjects() override {}
    bool ApplyToInstance(Instance*) override { return false; }
    bool ApplyToCamera(Camera*) override { return false; }
    int32_t UnitId() const override { return 0; }
    bool IsPlaying() const override { return true; }
    uint8_t SubtitleMode() const override { return mode; }

    float clock = 0.0f;
    uint8_t mode = 0;
};
