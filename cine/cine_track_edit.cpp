// Editing a track's keys: counts, times and values by channel, adding and
// removing keys, and moving time in and out across every channel.
#include <algorithm>

#include "cine/cine_data.h"
#include "cine/cine_events.h"

namespace {

constexpr float kScalarRangeLow = 5.0f;
constexpr float kScalarRangeHigh = 170.0f;

template <class Key>
bool InRange(const std::vector<Key>& keys, int32_t n) {
    // The lookups and RemoveKey test n here before indexing, so a bad index yields 0, false or
    // null instead of a read outside the list. An empty list fails for any n.
    return n >= 0 && size_t(n) < keys.size();
}

std::vector<CineEvent*>* EventsOf(CineEventKey& k) {
    return &k.events;
}
std::vector<CineEvent*>* EventsOf(CineVectorKey& k) {
    return &k.events;
}
// Scalar keys carry no events. The null makes KeyEvents report none and RemoveKey skip the freeing
// step.
std::vector<CineEvent*>* EventsOf(CineScalarKey&) {
    return nullptr;
}

bool ValueOf(const CineVectorKey& k, Vector* v) {
    *v = k.value;
    return true;
}
// A scalar travels in x with the other components zero, and SetValueOf reads back x alone.
bool ValueOf(const CineScalarKey& k, Vector* v) {
    *v = Vector(k.value, 0, 0, 0);
    return true;
}
// Event keys have no value, so *v is left untouched and KeyValue returns false.
bool ValueOf(const CineEventKey&, Vector*) {
    return false;
}

bool SetValueOf(CineVectorKey& k, const Vector& v) {
    // w is forced to 0 whatever the caller passes, and the key's handle keeps its old position.
    k.value = Vector(v.x, v.y, v.z, 0);
    return true;
}
bool SetValueOf(CineScalarKey& k, const Vector& v) {
    k.value = v.x;
    return true;
}
bool SetValueOf(CineEventKey&, const Vector&) {
    return false;
}

// A new key of each list, at a time and (for vector keys) a magnitude.
void Fresh(CineVectorKey* k, float time, float magnitude) {
    k->value = k->handle = Vector(magnitude, magnitude, magnitude, 0);
    k->time = time;
}
void Fresh(CineScalarKey* k, float time, float) {
    *k = CineScalarKey{kCineDefaultFov, 0.0f, time};
}
void Fresh(CineEventKey* k, float time, float) {
    k->time = time;
}

}  // namespace

// Hands f the key list the channel stands for. The channel matters just for entity tracks; the
// other kinds ignore it. The return type is deduced from several returns, so f must give the same
// type for each list.
template <class F>
decltype(auto) CineTrack::WithChannel(int32_t channel, F f) {
    if (kind == CINETRACK_ENTITY) {
        switch (channel) {
            case CINECHANNEL_POSITION: return f(positionKeys);
            case CINECHANNEL_ROLL: return f(scalarKeys);
            case CINECHANNEL_SCALE: return f(scaleKeys);
            default: return f(eventKeys);
        }
    }
    if (kind == CINETRACK_SCALAR) return f(scalarKeys);
    return f(eventKeys);
}

// Casts constness away to reuse the choice above, so f receives a mutable list and must do no more
// than read it.
template <class F>
decltype(auto) CineTrack::WithChannel(int32_t channel, F f) const {
    return const_cast<CineTrack*>(this)->WithChannel(channel, f);
}

template <class F>
void CineTrack::ForEachList(F f) {
    f(positionKeys);
    f(scalarKeys);
    f(scaleKeys);
    f(eventKeys);
}

int32_t CineTrack::KeyCount(int32_t channel) const {
    return WithChannel(channel, [](auto& keys) { return int32_t(keys.size()); });
}

// Returns 0 for an index out of range, which looks the same as a key at time 0; KeyCount tells
// them apart.
float CineTrack::KeyTime(int32_t channel, int32_t n) const {
    return WithChannel(channel, [n](auto& keys) { return InRange(keys, n) ? keys[size_t(n)].time : 0.0f; });
}

bool CineTrack::KeyValue(int32_t channel, int32_t n, Vector* value) const {
    return WithChannel(channel, [n, value](auto& keys) { return InRange(keys, n) && ValueOf(keys[size_t(n)], value); });
}

bool CineTrack::SetKeyValue(int32_t channel, int32_t n, const Vector& value) {
    return WithChannel(channel,
                       [n, &value](auto& keys) { return InRange(keys, n) && SetValueOf(keys[size_t(n)], value); });
}

// The pointer leads into the key itself, so adding or removing keys on the channel can invalidate
// it.
std::vector<CineEvent*>* CineTrack::KeyEvents(int32_t channel, int32_t n) {
    return WithChannel(channel, [n](auto& keys) -> std::vector<CineEvent*>* {
        return InRange(keys, n) ? EventsOf(keys[size_t(n)]) : nullptr;
    });
}

float CineTrack::DefaultMagnitude(int32_t channel) const {
    return kind == CINETRACK_ENTITY && channel == CINECHANNEL_SCALE ? 1.0f : 0.0f;
}

int32_t CineTrack::AppendKey(int32_t channel) {
    const float magnitude = DefaultMagnitude(channel);
    return WithChannel(channel, [magnitude](auto& keys) {
        // The last key's time is read before emplace_back, after which back() would be the new
        // key. A last key at 2.5 gives 3.5, and an empty list starts at 0.
        const float time = keys.empty() ? 0.0f : keys.back().time + 1.0f;
        keys.emplace_back();
        Fresh(&keys.back(), time, magnitude);
        return int32_t(keys.size()) - 1;
    });
}

// An index equal to the key count is valid and adds at the end. The new key copies the time of the
// key before it, or of the first key at index 0, which keeps the times in order: inserting at 1
// into times 1, 3 gives 1, 1, 3.
bool CineTrack::InsertKey(int32_t channel, int32_t index) {
    return WithChannel(channel, [index](auto& keys) {
        if (index < 0 || size_t(index) > keys.size()) return false;
        const float time = index > 0 ? keys[size_t(index) - 1].time : keys.empty() ? 0.0f : keys.front().time;
        auto at = keys.emplace(keys.begin() + index);
        Fresh(&*at, time, 0.0f);
        return true;
    });
}

bool CineTrack::RemoveKey(int32_t channel, int32_t index) {
    return WithChannel(channel, [index](auto& keys) {
        if (!InRange(keys, index)) return false;
        // The events go while the key is still in place; after the erase the index would name the
        // following key or none.
        if (std::vector<CineEvent*>* events = EventsOf(keys[size_t(index)])) CINE_FreeEvents(events);
        keys.erase(keys.begin() + index);
        return true;
    });
}

void CineTrack::KeyTimes(int32_t channel, std::vector<float>* out) const {
    out->clear();
    WithChannel(channel, [out](auto& keys) {
        for (const auto& k : keys) out->push_back(k.time);
    });
}

// Opens a gap by shifting keys at or after the start. With at 2 and to 5, a key at 1 stays, 2
// becomes 5 and 4 becomes 7.
void CineTrack::InsertTime(float at, float to) {
    // Written as a negation so that NaN is refused along with a reversed range.
    if (!(to >= at)) return;
    ForEachList([at, to](auto& keys) {
        for (auto& k : keys)
            if (k.time >= at) k.time += to - at;
    });
}

// Keys inside the span collapse onto its start and are not removed, so several can end up sharing
// one time. With from 2 and to 5, 3 and 5 both become 2, and 7 becomes 4.
void CineTrack::DeleteTime(float from, float to) {
    if (!(to >= from)) return;
    ForEachList([from, to](auto& keys) {
        for (auto& k : keys) {
            if (k.time > to) k.time -= to - from;
            else if (k.time >= from) k.time = from;
        }
    });
}

void CineTrack::TransformPositions(const Matrix& m) {
    for (CineVectorKey& k : positionKeys) {
        for (Vector* v : {&k.value, &k.handle}) {
            Vector moved;
            // The w of 1 makes the matrix's translation apply; the stored result goes back to w 0.
            // The handle is moved as a point, just like the value.
            m.MulPoint(&moved, Vector(v->x, v->y, v->z, 1));
            *v = Vector(moved.x, moved.y, moved.z, 0);
        }
    }
}

bool CineTrack::ValueRange(float* low, float* high) const {
    if (kind != CINETRACK_SCALAR) return false;
    *low = kScalarRangeLow;
    *high = kScalarRangeHigh;
    return true;
}
