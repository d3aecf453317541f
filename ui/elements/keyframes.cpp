/*
 * Samples keyframe tracks and plays a set of them on an element. A TrackPlayer keeps the current
 * set, its clock and one handle per sound key. Start selects a set; Apply moves the clock,
 * evaluates the set into the next draw level and starts a due sound; Leave takes the level off
 * again. The evaluators ask Locate for the key pair around the time and leave their entry
 * untouched when there is none.
 */
#include "ui/elements/keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/playing_sounds.h"
#include "ui/elements/draw_state.h"
#include "world/game_tracker.h"

namespace {

// Keys lie directly behind the track header, and their stride depends on the track kind, so a
// wrong kind reads the wrong bytes.
const uint8_t* KeyAt(const KeyTrack* track, int kind, uint32_t i) {
    return reinterpret_cast<const uint8_t*>(track + 1) + i * UI_KeySize(kind);
}

template <class Key>
const Key& KeyOf(const KeyTrack* track, int kind, uint32_t i) {
    return *reinterpret_cast<const Key*>(KeyAt(track, kind, i));
}

// The time sits at byte 4 of a key whatever the track kind, so it can be read without knowing the
// key's type.
float TimeOf(const KeyTrack* track, int kind, uint32_t i) {
    float time;
    memcpy(&time, KeyAt(track, kind, i) + 4, sizeof time);
    return time;
}

// Needs at least one key: with a count of 0 the index would wrap round. Callers test the count
// first.
float LastTime(const KeyTrack* track, int kind) {
    return TimeOf(track, kind, track->keyCount - 1u);
}

bool Loops(const KeyTrack* track) {
    return track->loop < 0;
}

// Where a track stands at t: the key pair (i, i + 1) and the fraction
// between them, or past the end (the last key), or nowhere.
struct TrackPoint {
    enum { NONE, PAST_END, BETWEEN } where = NONE;
    uint32_t i = 0;
    float c = 0.0f;
};

// For keys at 0, 1 and 3 seconds, t = 2 gives pair 1 with fraction 0.5. At t = 5 a looping track
// wraps to 2 and gives the same point, while any other track holds key 2.
TrackPoint Locate(const KeyTrack* track, int kind, float t) {
    TrackPoint p;
    const uint32_t n = track->keyCount;
    if (n == 0) return p;
    const float last = LastTime(track, kind);
    if (t >= last) {
        // A single key has no pair to interpolate, so it is held even when the track loops.
        if (!Loops(track) || n < 2) {
            p.where = TrackPoint::PAST_END;
            p.i = n - 1;
            return p;
        }
        t = std::fmod(t, last);
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const float a = TimeOf(track, kind, i), b = TimeOf(track, kind, i + 1);
        // The half-open range gives a time that falls on a key to the pair starting there, and
        // skips pairs with equal times, which would divide by zero.
        if (a <= t && t < b) {
            p.where = TrackPoint::BETWEEN;
            p.i = i;
            p.c = (t - a) / (b - a);
            return p;
        }
    }
    // Reached when the time lies before the first key: a track that starts late has no effect
    // until then.
    return p;
}

float Lerp(float a, float b, float c) {
    return a + c * (b - a);
}

// Position and fourth tracks.
void EvaluateVector(const KeyTrack* track, int kind, float t, DrawVectorEntry* out) {
    const TrackPoint p = Locate(track, kind, t);
    if (p.where == TrackPoint::NONE) return;
    const UIVectorKey& a = KeyOf<UIVectorKey>(track, kind, p.i);
    // The byte is not interpolated; it steps when the next key is reached.
    if (kind == TRACK_FOURTH) out->byte = a.byte;
    if (p.where == TrackPoint::PAST_END) {
        out->mode = a.mode;
        memcpy(out->values, a.values, sizeof out->values);
        return;
    }
    const UIVectorKey& b = KeyOf<UIVectorKey>(track, kind, p.i + 1);
    out->mode = a.mode;
    // An added offset cannot blend directly into an absolute value, so the whole stretch is
    // treated as absolute. Offset 10 followed by value 100 runs from 110 to 100.
    const bool addThenReplace = a.mode == kKeyAdd && b.mode == kKeyReplace;
    if (addThenReplace) out->mode = kKeyReplace;
    for (int v = 0; v < 3; ++v) {
        const float start = addThenReplace ? a.values[v] + b.values[v] : a.values[v];
        out->values[v] = Lerp(start, b.values[v], p.c);
    }
}

void EvaluateScale(const KeyTrack* track, float t, DrawVectorEntry* out) {
    const TrackPoint p = Locate(track, TRACK_SCALE, t);
    if (p.where == TrackPoint::NONE) return;
    const UIVectorKey& a = KeyOf<UIVectorKey>(track, TRACK_SCALE, p.i);
    if (p.where == TrackPoint::PAST_END) {
        out->mode = a.mode;
        memcpy(out->values, a.values, sizeof out->values);
        return;
    }
    const UIVectorKey& b = KeyOf<UIVectorKey>(track, TRACK_SCALE, p.i + 1);
    out->mode = b.mode;
    // Between keys the factors multiply what the entry already holds, so the level needs a valid
    // scale beforehand. Past the end the last key's values overwrite it.
    for (int v = 0; v < 3; ++v) out->values[v] *= Lerp(a.values[v], b.values[v], p.c);
}

void EvaluateColour(const KeyTrack* track, float t, DrawColourEntry* out) {
    const TrackPoint p = Locate(track, TRACK_COLOUR, t);
    if (p.where == TrackPoint::NONE) return;
    const ColourKey& a = KeyOf<ColourKey>(track, TRACK_COLOUR, p.i);
    float values[4];
    auto store = [out, &values](int16_t mode) {
        out->mode = mode;
        out->alpha = values[0], out->red = values[1], out->green = values[2], out->blue = values[3];
    };
    if (p.where == TrackPoint::PAST_END) {
        memcpy(values, a.values, sizeof values);
        store(a.mode);
        return;
    }
    const ColourKey& b = KeyOf<ColourKey>(track, TRACK_COLOUR, p.i + 1);
    // The pair of modes decides the result's mode and what is interpolated:
    // from (start) to (end), or one side held.
    int16_t mode = a.mode;
    // When the modes differ, a 2 on either side makes the result mode 2, with the other key's
    // value first combined with it: multiplied for mode 0, added for mode 1. Value 0.5 in mode 0
    // before 200 in mode 2 runs from 100 to 200. Modes 0 and 1 together do not blend; the mode 0
    // key's value is held.
    for (int v = 0; v < 4; ++v) {
        const float va = a.values[v], vb = b.values[v];
        float from = va, to = vb;
        if (a.mode != b.mode && a.mode >= 0 && a.mode <= 2) {
            if (a.mode == 0 && b.mode == 1) {
                from = to = va;
            } else if (a.mode == 0 && b.mode == 2) {
                from = va * vb;
                mode = 2;
            } else if (a.mode == 1 && b.mode == 0) {
                from = to = vb;
                mode = 0;
            } else if (a.mode == 1 && b.mode == 2) {
                from = va + vb;
                mode = 2;
            } else if (a.mode == 2 && b.mode == 0) {
                to = va * vb;
            } else if (a.mode == 2 && b.mode == 1) {
                to = va + vb;
            }
        }
        values[v] = Lerp(from, to, p.c);
    }
    store(mode);
}

// The sound track's time: wrapped when it loops.
float SoundTime(const KeyTrack* track, float time) {
    const float last = LastTime(track, TRACK_SOUND);
    // The test for a positive last time keeps fmod from dividing by zero, which would give NaN.
    return Loops(track) && time >= last && last > 0.0f ? std::fmod(time, last) : time;
}

}  // namespace

// The first set of the kind wins if there are duplicates; null entries are skipped.
const KeyframeSet* KeyframeSetList::Find(int32_t kind) const {
    for (int32_t i = 0; i < count; ++i)
        if (sets[i] && sets[i]->kind == kind) return sets[i];
    return nullptr;
}

namespace {
// Writes into the loaded key itself, so the change lasts and shows in every player using this set.
// The key's time and mode stay as they are. Returns false for a missing set or track, or a key out
// of range.
bool SetKey(KeyframeSetList* list, int32_t kind, int track, int32_t key, float a, float b, float c) {
    const KeyframeSet* set = list->Find(kind);
    KeyTrack* t = set ? set->tracks[track].Get() : nullptr;
    if (!t || key < 0 || key >= t->keyCount) return false;
    UIVectorKey* k = reinterpret_cast<UIVectorKey*>(t + 1) + key;
    k->values[0] = a;
    k->values[1] = b;
    k->values[2] = c;
    return true;
}
}  // namespace

bool KeyframeSetList::SetPositionKey(int32_t kind, int32_t key, float x, float y, float z) {
    return SetKey(this, kind, TRACK_POSITION, key, x, y, z);
}

bool KeyframeSetList::SetFourthKey(int32_t kind, int32_t key, float a, float b, float c) {
    return SetKey(this, kind, TRACK_FOURTH, key, a, b, c);
}

// A player with this many handles has room for the sounds of whichever set in the list it starts.
int32_t KeyframeSetList::MaxSoundKeys() const {
    int32_t most = 0;
    for (int32_t i = 0; i < count; ++i)
        if (sets[i] && sets[i]->tracks[TRACK_SOUND])
            most = std::max<int32_t>(most, sets[i]->tracks[TRACK_SOUND]->keyCount);
    return most;
}

// Entries of the level whose track is absent are not written, so they keep what the level held
// before.
void KEYFRAMES_Evaluate(const KeyframeSet* set, float t, DrawLevel* level) {
    if (const KeyTrack* track = set->tracks[TRACK_COLOUR]) EvaluateColour(track, t, &level->colour);
    if (const KeyTrack* track = set->tracks[TRACK_POSITION]) EvaluateVector(track, TRACK_POSITION, t, &level->position);
    if (const KeyTrack* track = set->tracks[TRACK_SCALE]) EvaluateScale(track, t, &level->scale);
    if (const KeyTrack* track = set->tracks[TRACK_FOURTH]) EvaluateVector(track, TRACK_FOURTH, t, &level->fourth);
}

void TrackPlayer::Init(int32_t soundKeys) {
    // The count must be stored before Reset, which uses it as the size of the handle array to
    // clear.
    handleCount = soundKeys;
    Reset();
}

void TrackPlayer::Reset() {
    time = -1.0f;
    set = nullptr;
    memset(Handles(), 0, 4 * size_t(handleCount));
}

void TrackPlayer::Start(const KeyframeSet* newSet) {
    // A negative time marks a set not yet applied: the first Apply then shows time 0 instead of
    // skipping a frame's length.
    time = -1.0f;
    memset(Handles(), 0, 4 * size_t(handleCount));
    set = newSet;
}

bool TrackPlayer::IsPlaying(int32_t kind) const {
    // Stays true after the last key, until Reset or another Start.
    return set && set->kind == kind;
}

bool TrackPlayer::HasTracks() const {
    if (!set) return false;
    for (const Ptr32<KeyTrack>& track : set->tracks)
        if (track) return true;
    return false;
}

bool TrackPlayer::IsFinished(int32_t kind) const {
    if (!set || set->kind != kind) return true;
    for (int k = 0; k < TRACK_KINDS; ++k) {
        const KeyTrack* track = set->tracks[k];
        // The clock itself never wraps, so a looping track counts as finished after its first
        // pass. Before the first Apply the time is -1, so even a lone key at 0 is still
        // unfinished.
        if (track && track->keyCount > 0 && time < LastTime(track, k)) return false;
    }
    return true;
}

void TrackPlayer::Apply(DrawStateStack* state, bool advance) {
    if (!HasTracks()) return;
    if (time < 0.0f)
        time = 0.0f;
    else if (advance)
        time += float(g_gameTracker.frameTimeUs) * 0.000001f;
    // With all levels taken the set is not drawn, but its clock and sounds go on.
    if (state->depth < kDrawLevels) {
        KEYFRAMES_Evaluate(set, time, &state->levels[state->depth]);
        ++state->depth;
    }
    const KeyTrack* sounds = set->tracks[TRACK_SOUND];
    if (!sounds || sounds->keyCount == 0) return;
    const float t = SoundTime(sounds, time);
    uint32_t* handles = Handles();
    // Searches from the latest key and starts at most one sound per call. If a frame jumps from
    // 0.05 to 0.25 past keys at 0.1 and 0.2, the second plays now and the first on the next call.
    for (int32_t k = int32_t(sounds->keyCount) - 1; k >= 0; --k) {
        const SoundKey& key = KeyOf<SoundKey>(sounds, TRACK_SOUND, uint32_t(k));
        // A nonzero handle marks a key already played; one whose play call returned 0 is tried
        // again. The count test keeps the index inside the handle array.
        if (k >= handleCount || key.time > t || handles[k] != 0) continue;
        handles[k] = uint32_t(SOUND_Play(key.soundId));
        return;
    }
}

void TrackPlayer::Leave(DrawStateStack* state) const {
    // Uses the same test as Apply, so the set must not be changed between the two calls, or pushes
    // and pops no longer match.
    if (HasTracks()) state->Pop();
}
