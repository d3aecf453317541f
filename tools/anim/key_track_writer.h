#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "anim/key_tracks.h"

class SectionBuilder;

// Key tracks and spline sets as the engine reads them from a unit. A track
// is written from its keys' times: each key's segment runs to the next key's
// time (the last key's segment is empty), and the length is the last key's
// time unless one is given.
struct KitVectorKey {
    float time = 0.0f;
    Vector value{0.0f, 0.0f, 0.0f, 0.0f};
    // Hermite: outgoing tangent; Bezier: incoming control point.
    Vector handle1{0.0f, 0.0f, 0.0f, 0.0f};
    // Hermite: incoming tangent; Bezier: outgoing control point.
    Vector handle2{0.0f, 0.0f, 0.0f, 0.0f};
};

struct KitVectorTrack {
    uint8_t flags = 0;  // play mode bits and kTrackBezier
    std::vector<KitVectorKey> keys;
    std::optional<float> length{};
};

struct KitRotationKey {
    float time = 0.0f;
    Quaternion value{0.0f, 0.0f, 0.0f, 1.0f};
};

struct KitRotationTrack {
    uint8_t flags = 0;
    std::vector<KitRotationKey> keys;
    std::optional<float> length{};
};

struct KitSplineSet {
    std::optional<KitVectorTrack> position{};
    std::optional<KitRotationTrack> rotation{};
    std::optional<KitVectorTrack> scale{};
    float time = 0.0f;  // where every cursor starts
};

// The track's bytes: the 16-byte header, then the keys.
std::vector<uint8_t> KIT_VectorTrackBytes(const KitVectorTrack& track);
std::vector<uint8_t> KIT_RotationTrackBytes(const KitRotationTrack& track);

// Offsets of what KIT_PutSplineSet wrote (0: that track is absent).
struct KitSplineSetPlace {
    uint32_t set = 0;
    uint32_t position = 0;
    uint32_t rotation = 0;
    uint32_t scale = 0;
};
// Lays the tracks and the set (cursors at the set's time) into the section.
KitSplineSetPlace KIT_PutSplineSet(SectionBuilder& b, const KitSplineSet& set);

// A set and its tracks in memory, for code that plays tracks outside a
// unit's data.
class KitSplineMemory {
public:
    explicit KitSplineMemory(const KitSplineSet& set);
    KitSplineMemory(const KitSplineMemory&) = delete;
    KitSplineMemory& operator=(const KitSplineMemory&) = delete;

    SplineSet* Set() { return reinterpret_cast<SplineSet*>(m_storage.data()); }
    VectorTrack* Position() { return Set()->position; }
    RotationTrack* Rotation() { return Set()->rotation; }
    VectorTrack* Scale() { return Set()->scale; }

private:
    std::vector<Vector> m_storage;
};

// A lone vector track in memory.
class KitTrackMemory {
public:
    explicit KitTrackMemory(const KitVectorTrack& track);
    VectorTrack* Track() { return reinterpret_cast<VectorTrack*>(m_storage.data()); }

private:
    std::vector<Vector> m_storage;
};
