#pragma once
#include <cstdint>

#include "ui/screens/ui_data.h"

struct DrawStateStack;
struct DrawLevel;

// Keyframe sets of screens, pages and elements, chosen by kind and played by
// a track player that each animated owner keeps in the UI arena.

// Evaluates the colour, position, scale and fourth tracks of the set at
// time t into a level (which starts empty); a missing track or one without
// a key pair around t leaves its entry unset.
void KEYFRAMES_Evaluate(const KeyframeSet* set, float t, DrawLevel* level);

// A track player: 12 bytes followed by one sound handle per sound key of the
// longest sound track among the owner's sets.
struct TrackPlayer {
    float time;  // seconds; -1: not started
    Ptr32<const KeyframeSet> set;
    int32_t handleCount;

    static uint32_t SizeFor(int32_t soundKeys) { return sizeof(TrackPlayer) + 4 * uint32_t(soundKeys); }
    uint32_t* Handles() { return reinterpret_cast<uint32_t*>(this + 1); }

    // Sets the handle count; then as Reset.
    void Init(int32_t soundKeys);
    void Reset();
    // Time -1, handles 0, then the set (null allowed).
    void Start(const KeyframeSet* set);
    bool IsPlaying(int32_t kind) const;
    bool HasTracks() const;
    // True when the playing set is of another kind, or every track it has
    // reached its last key time.
    bool IsFinished(int32_t kind) const;
    // Advances the time (with advance) by the frame time, pushes the
    // evaluated level while the stack has room and plays at most one due
    // sound cue; each cue plays once per start.
    void Apply(DrawStateStack* state, bool advance);
    // Pops the level Apply pushed, when the player has tracks.
    void Leave(DrawStateStack* state) const;
};
static_assert(sizeof(TrackPlayer) == 12);
