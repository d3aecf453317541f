#pragma once
#include <cstdint>

#include "anim/anim_natives.h"
#include "core/math/vector.h"

struct AnimSection;

// The launch the evaluation settles on: where from, how fast (world frame),
// under which gravity and for how many frames.
struct JumpLaunch {
    Vector start;
    Vector velocity;
    float gravity;
    float time;
};

// The record a jump or fall toward a grab target hands her base section:
// the planned flight, for the section's graph to fit the jump's animations
// to. The graph records the jump's request list into it first (one request,
// or rise, apex and fall) and then plays it: the requests are fitted to the
// flight, her hands are placed where the grab will happen, she is launched
// to bring them there and the requests start at rates that end on time.
class JumpAlignRecord : public AnimRequestListStack {
public:
    JumpAlignRecord(const Vector& start, const Vector& velocity, float gravity, float flightTime, int32_t segment)
        : startPoint(start), launchVelocity(velocity), gravity(gravity), flightTime(flightTime), segment(segment) {}

    // The evaluation.
    void Play(AnimSection* section) override;

    // The jump's requests fitted to the flight, into out (emptied first).
    void BuildRequests(AnimRequestList* out, AnimSection* section) const;
    // The request playing when the flight ends and its time then (frames);
    // past the last request, the last one at its end.
    float TimeAtFlightEnd(AnimRequest* out, const AnimRequestList& list, AnimSection* section) const;
    // Where her origin must be for the alignment segment, at the time (in
    // frames) of the request, to meet the grab point of the grab markup's
    // kind.
    void HandTarget(Vector* out, const AnimRequest& request, float time, AnimSection* section) const;
    // The launch from the start point to the target.
    void SolveLaunch(const Vector& target, JumpLaunch* out) const;
    // Starts every request of the list; with a planned flight each rate is
    // scaled from the plan to the result time. Answers how many started.
    int32_t StartRequests(AnimSection* section, const AnimRequestList& list, const JumpLaunch& launch,
                          float resultTime) const;
    // The rate at which the request plays its length between frames a and b
    // (at least 0.01); b not beyond a keeps the request's rate.
    void FitRequest(AnimRequest* request, float a, float b, AnimSection* section) const;

    Vector startPoint;
    Vector launchVelocity;  // world frame
    float gravity;
    float flightTime;        // frames; 0 without a target
    float resultTime = 0.0f;  // written by the evaluation: the flight it launched her for
    int32_t segment;          // the segment that meets the grab point
};

