/*
 * Vets the key-track sets of a loaded unit in place, so that playback finds readable tracks with
 * usable numbers. SPLINE_CheckUnitSets walks the owners and stores back what SetCheck::Check
 * returns: the same pointer, or null for a dropped set. Inside, each track's header is tested
 * before its count is used, and its size before its keys are read. A set reaches the bounds
 * records only after all its tracks have passed.
 */
#include "anim/key_track_check.h"

#include <cmath>
#include <cstdio>

#include "anim/key_tracks.h"
#include "core/resources/section_bounds.h"
#include "core/resources/section_file.h"
#include "platform/host/host.h"
#include "world/units/unit_format.h"

namespace {

// Whole-frame sampling stops advancing a float time here.
constexpr float kTimeLimit = 16777216.0f;

// Zero passes and 16777216 does not: from there a float plus 1 can give the same float back.
bool GoodTime(float t) {
    return std::isfinite(t) && t >= 0.0f && t < kTimeLimit;
}

// What a key places its owner by: a value that is no number would reach the
// owner's matrix and from there the drawing.
bool GoodValues(const VectorKey& k) {
    return k.value.IsFinite() && k.handle1.IsFinite() && k.handle2.IsFinite();
}

bool GoodValues(const RotationKey& k) {
    return k.value.IsFinite();
}

// Holds the bounds by reference and the file and unit name by pointer, so all three must outlive
// it.
class SetCheck {
public:
    SetCheck(const SectionBounds& b, const SectionFile* file, const char* unit) : m_b(b), m_file(file), m_unit(unit) {}

    // The set to keep in the owner's slot: the same one, or null when it is
    // dropped.
    SplineSet* Check(SplineSet* set, const char* owner) {
        if (!set) return nullptr;
        m_owner = owner;
        // Tests the 100 bytes the data holds, not sizeof, which alignment rounds up to 112.
        if (!Lies(set, kSplineSetBytes)) return Drop("the set lies outside the unit's data");
        const char* problem = nullptr;
        uint64_t sizes[3] = {};
        // The first failing track ends the test, so the warning names that problem only.
        if (!Track(&set->position, &set->positionCursor, sizeof(VectorKey), "position", &problem, &sizes[0]) ||
            !Track(&set->rotation, &set->rotationCursor, sizeof(RotationKey), "rotation", &problem, &sizes[1]) ||
            !Track(&set->scale, &set->scaleCursor, sizeof(VectorKey), "scale", &problem, &sizes[2]))
            return Drop(problem);
        m_b.Bytes(set, kSplineSetBytes, 16, "key-track set");
        // Read again after Track, which may have nulled a slot; such a track's size is still 0 and
        // it is not recorded.
        const void* tracks[3] = {set->position.Get(), set->rotation.Get(), set->scale.Get()};
        for (int i = 0; i < 3; ++i)
            if (tracks[i]) m_b.Bytes(tracks[i], sizes[i], 16, "key track");
        return set;
    }

private:
    bool Lies(const void* p, uint64_t size) const {
        // Sets and track headers are 16-byte aligned types, so a misaligned address is refused
        // like one outside the data.
        return reinterpret_cast<uintptr_t>(p) % 16 == 0 && SECTION_BytesFrom(p, m_file) >= size;
    }

    SplineSet* Drop(const char* problem) {
        char line[256];
        snprintf(line, sizeof line, "WARNING: unit %s: the key-track set of %s is dropped: %s\n", m_unit, m_owner,
                 problem);
        HOST_DebugOutput(line);
        return nullptr;
    }

    // False (with the problem) when the set must go; a track without keys
    // goes alone.
    template <class T>
    bool Track(Ptr32<T>* slot, TrackCursor* cursor, uint32_t keySize, const char* name, const char** problem,
               uint64_t* size) {
        T* track = slot->Get();
        if (!track) return true;
        // The header must be readable before the count in it is looked at.
        if (!Lies(track, sizeof(KeyTrackHeader))) return Fail(problem, "a track lies outside the unit's data");
        if (track->count == 0) {
            char line[256];
            snprintf(line, sizeof line,
                     "WARNING: unit %s: the %s track of %s's key-track set has no keys and is refused\n", m_unit, name,
                     m_owner);
            HOST_DebugOutput(line);
            *slot = nullptr;
            // Success, so the set stays and its other tracks still play, even if this was the only
            // one.
            return true;
        }
        *size = sizeof(KeyTrackHeader) + uint64_t(track->count) * keySize;
        // Computed in 64 bits from the count: three vector keys need 16 + 3 * 64 = 208 bytes.
        if (!Lies(track, *size)) return Fail(problem, "a track's keys lie outside the unit's data");
        if (!GoodTime(track->length)) return Fail(problem, "a track's length is not a frame count");
        const auto* keys = track->Keys();
        for (uint16_t k = 0; k < track->count; ++k) {
            if (!GoodTime(keys[k].start) || !GoodTime(keys[k].end)) return Fail(problem, "a key's time is not a frame");
            if (!GoodValues(keys[k])) return Fail(problem, "a key's values are not all numbers");
        }
        // A key equal to the count is already past the end: with 3 keys, 3 becomes 0. The cursor's
        // time is left as it is.
        if (cursor->key >= track->count) cursor->key = 0;
        return true;
    }

    static bool Fail(const char** problem, const char* text) {
        *problem = text;
        return false;
    }

    const SectionBounds& m_b;
    const SectionFile* m_file;
    const char* m_unit;
    const char* m_owner = "";
};

}  // namespace

// Owners that share a set have it checked once each; a later pass finds its empty tracks already
// removed. A unit without geometry has just its intros checked.
void SPLINE_CheckUnitSets(const SectionBounds& b, const SectionFile* file, StreamUnitData* data, const char* unitName) {
    SetCheck check(b, file, unitName);
    for (int32_t i = 0; i < data->introCount; ++i) {
        Intro& intro = data->intros[i];
        intro.splineSet = check.Check(intro.splineSet, "an intro");
    }
    UnitGeometry* geometry = data->geometry;
    if (!geometry) return;
    for (int32_t i = 0; i < geometry->placedCount; ++i) {
        UnitPlacedRecord& placed = geometry->placed[i];
        placed.splineSet = check.Check(placed.splineSet, "a placed record");
    }
    for (int32_t i = 0; i < geometry->objectCount; ++i) {
        TerrainObject& object = geometry->objects[i];
        object.splineSet = check.Check(object.splineSet, "a terrain object");
        object.attached = nullptr;
        object.attachment = 0;
    }
}
