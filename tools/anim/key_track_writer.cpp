/*
 * Turns keyed tracks into the records the runtime reads: a header followed by keys that already
 * carry their segment's times and inverse length. A spline set joins up to three such tracks, with
 * cursors placed for the set's time. The same track bytes serve two targets: a section, where
 * offsets and pointers go through the builder, and plain memory, where the set's slots take real
 * addresses.
 */
#include "tools/anim/key_track_writer.h"

#include <cstring>

#include "tools/units/section_builder.h"

namespace {

// Each key's segment runs to the next key's time; the last one is empty.
template <class Key>
void Segment(const std::vector<Key>& keys, size_t k, float* start, float* end, float* length, float* inverse) {
    *start = keys[k].time;
    *end = k + 1 < keys.size() ? keys[k + 1].time : keys[k].time;
    *length = *end - *start;
    *inverse = *length != 0.0f ? 1.0f / *length : 0.0f;
}

// A length given by the track wins over the last key's time, so a track can run on past its last
// key or stop before it. A track with no keys and no given length has length 0.
template <class Track>
KeyTrackHeader Header(const Track& track) {
    KeyTrackHeader h{};
    h.count = uint16_t(track.keys.size());
    h.flags = track.flags;
    h.length = track.length ? *track.length : track.keys.empty() ? 0.0f : track.keys.back().time;
    return h;
}

// The key whose segment holds the time, as the cursor of a fresh set has it.
template <class Track>
uint16_t CursorKey(const Track& track, float time) {
    // With keys at 0, 10 and 20, time 10 still belongs to key 0, time 11 to key 1 and time 25 to
    // the last key. A time before the first key gives key 0, as does an empty track.
    const size_t n = track.keys.size();
    for (size_t k = 0; k + 1 < n; ++k)
        if (track.keys[k + 1].time >= time) return uint16_t(k);
    return uint16_t(n == 0 ? 0 : n - 1);
}

// Copies the value's raw bytes, so it suits only plain records without owned memory.
template <class T>
void Append(std::vector<uint8_t>* out, const T& value) {
    const size_t at = out->size();
    out->resize(at + sizeof(T));
    memcpy(out->data() + at, &value, sizeof(T));
}

// The offset is in bytes, although the storage is counted in vectors, and the storage must already
// be large enough. An absent track has no bytes and is skipped.
void CopyInto(std::vector<Vector>* storage, size_t at, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    memcpy(reinterpret_cast<uint8_t*>(storage->data()) + at, bytes.data(), bytes.size());
}

// Rounds up to whole vectors, so that whatever follows starts on a vector boundary.
size_t Vectors(size_t bytes) {
    return (bytes + sizeof(Vector) - 1) / sizeof(Vector);
}

}  // namespace

std::vector<uint8_t> KIT_VectorTrackBytes(const KitVectorTrack& track) {
    std::vector<uint8_t> out;
    Append(&out, Header(track));
    for (size_t k = 0; k < track.keys.size(); ++k) {
        VectorKey key{};
        key.value = track.keys[k].value;
        key.handle1 = track.keys[k].handle1;
        key.handle2 = track.keys[k].handle2;
        Segment(track.keys, k, &key.start, &key.end, &key.length, &key.inverseLength);
        Append(&out, key);
    }
    return out;
}

std::vector<uint8_t> KIT_RotationTrackBytes(const KitRotationTrack& track) {
    std::vector<uint8_t> out;
    Append(&out, Header(track));
    for (size_t k = 0; k < track.keys.size(); ++k) {
        RotationKey key{};
        key.value = track.keys[k].value;
        // A rotation key stores only the inverse length, so the length itself is dropped.
        float length;
        Segment(track.keys, k, &key.start, &key.end, &length, &key.inverseLength);
        Append(&out, key);
    }
    return out;
}

namespace {

// The set's bytes with null tracks and its cursors at the set's time.
SplineSet SetRecord(const KitSplineSet& desc) {
    SplineSet set{};
    set.matrix = MATH_IdentityMatrix;
    // All three cursors get the time, even for an absent track, whose key stays 0.
    set.positionCursor.time = set.rotationCursor.time = set.scaleCursor.time = desc.time;
    if (desc.position) set.positionCursor.key = CursorKey(*desc.position, desc.time);
    if (desc.rotation) set.rotationCursor.key = CursorKey(*desc.rotation, desc.time);
    if (desc.scale) set.scaleCursor.key = CursorKey(*desc.scale, desc.time);
    return set;
}

// Takes the byte count from the vector, which is never empty here because a track has at least its
// header.
uint32_t PutBytes(SectionBuilder& b, const std::vector<uint8_t>& bytes) {
    const uint32_t at = b.Reserve(uint32_t(bytes.size()), 16);
    memcpy(b.At(at), bytes.data(), bytes.size());
    return at;
}

}  // namespace

KitSplineSetPlace KIT_PutSplineSet(SectionBuilder& b, const KitSplineSet& desc) {
    KitSplineSetPlace place;
    const SplineSet record = SetRecord(desc);
    place.set = b.Reserve(sizeof(SplineSet), 16);
    // The record covers the track slots too, so it goes in before they are pointed at the tracks.
    // An absent track keeps its null slot.
    memcpy(b.At(place.set), &record, kSplineSetBytes);
    if (desc.position) {
        place.position = PutBytes(b, KIT_VectorTrackBytes(*desc.position));
        b.Point(place.set + offsetof(SplineSet, position), place.position);
    }
    if (desc.rotation) {
        place.rotation = PutBytes(b, KIT_RotationTrackBytes(*desc.rotation));
        b.Point(place.set + offsetof(SplineSet, rotation), place.rotation);
    }
    if (desc.scale) {
        place.scale = PutBytes(b, KIT_VectorTrackBytes(*desc.scale));
        b.Point(place.set + offsetof(SplineSet, scale), place.scale);
    }
    return place;
}

KitSplineMemory::KitSplineMemory(const KitSplineSet& desc) {
    // The tracks are built first because their sizes decide the layout: the storage is then
    // allocated once, and the addresses taken below stay good.
    std::vector<uint8_t> tracks[3];
    if (desc.position) tracks[0] = KIT_VectorTrackBytes(*desc.position);
    if (desc.rotation) tracks[1] = KIT_RotationTrackBytes(*desc.rotation);
    if (desc.scale) tracks[2] = KIT_VectorTrackBytes(*desc.scale);
    size_t at[3];
    size_t total = Vectors(sizeof(SplineSet));
    for (int i = 0; i < 3; ++i) {
        // Positions count in vectors and begin behind the set. An absent track takes no room, so
        // its position is also that of the next one.
        at[i] = total;
        total += Vectors(tracks[i].size());
    }
    m_storage.assign(total, Vector(0.0f, 0.0f, 0.0f, 0.0f));
    SplineSet* set = Set();
    *set = SetRecord(desc);
    for (int i = 0; i < 3; ++i) CopyInto(&m_storage, at[i] * sizeof(Vector), tracks[i]);
    // The kit links no game code: the slots take the addresses unchecked
    // (the game's memory, where these live, is low).
    auto address = [&](int i) { return uint32_t(reinterpret_cast<uintptr_t>(&m_storage[at[i]])); };
    // Only given tracks are addressed, since the position of an absent one may lie at the very end
    // of the storage. The slots point into m_storage, so it must not be resized afterwards.
    if (desc.position) set->position.SetRaw(address(0));
    if (desc.rotation) set->rotation.SetRaw(address(1));
    if (desc.scale) set->scale.SetRaw(address(2));
}

// A lone track holds no pointers, so its bytes are copied to the start of the storage and need no
// further work.
KitTrackMemory::KitTrackMemory(const KitVectorTrack& track) {
    const std::vector<uint8_t> bytes = KIT_VectorTrackBytes(track);
    m_storage.assign(Vectors(bytes.size()), Vector(0.0f, 0.0f, 0.0f, 0.0f));
    CopyInto(&m_storage, 0, bytes);
}
