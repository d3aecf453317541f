/*
 * Gives an enemy the places it walks between, either its own list of up to eight stations or the
 * route of its attack wave. The free functions turn an instance into its wave and unit ids through
 * the enemy record and answer with a neutral value when there is no wave. StationList asks InUse
 * which source applies and keeps a cursor, current, that is -1 when no station is chosen. Stations
 * come in through Add, directly or from markers; SetCurrent places the cursor and Advance moves it
 * by the mode of the source in use.
 */
#include "ai/enemy/stations.h"

#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "core/util/random.h"
#include "world/markers/attack_wave_update.h"
#include "world/markers/attack_waves.h"
#include "world/markers/unit_markers.h"

namespace {

int32_t WaveOf(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // An instance without an enemy record is treated like one without a wave, so the callers test
    // only for a negative id.
    return r ? r->markerList : -1;
}

}  // namespace

int32_t ENEMY_GetWavePointCount(Instance* instance) {
    const int32_t wave = WaveOf(instance);
    return wave < 0 ? 0 : MARKER_GetWaveValue(wave, instance->unitId);
}

bool ENEMY_GetWavePoint(StationEntry* out, Instance* instance, int32_t index) {
    const int32_t wave = WaveOf(instance);
    if (wave < 0) return false;
    Vector a, b;
    int32_t hasSecond = 0, duration = 0, animation = 0, mode = 0;
    if (!ATTACKWAVE_GetRoute(wave, instance->unitId, index, &a, &b, &hasSecond, &duration, &animation, &mode))
        return false;
    if (out) *out = StationEntry{a, b, uint8_t(hasSecond != 0), int16_t(duration), int16_t(animation), int16_t(mode)};
    return true;
}

int32_t ENEMY_GetWavePointMode(Instance* instance) {
    const int32_t wave = WaveOf(instance);
    return wave < 0 ? kStationLoop : ATTACKWAVE_GetRouteValue(wave, instance->unitId);
}

void ENEMY_LeaveWave(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // The release needs the wave id, so it comes before the id is forgotten. A repeated call finds
    // -1 and releases nothing.
    if (r->markerList != -1) ATTACKWAVE_ReleaseMember(instance, r->markerList);
    r->markerList = -1;
    r->markerListContext = uint32_t(-1);
}

bool ENEMY_TestWaveArea(Instance* instance, const Vector& a, const Vector& b) {
    const int32_t wave = WaveOf(instance);
    return wave < 0 || ATTACKWAVE_ZoneTest(wave, instance->unitId, a, b, instance->position);
}

int32_t ENEMY_GetWaveMemberCount(Instance* instance) {
    const int32_t wave = WaveOf(instance);
    return wave < 0 ? 0 : ATTACKWAVE_GetPostCount(wave, instance->unitId);
}

namespace {

// A member of the wave by index, or false.
bool HasMember(Instance* instance, int32_t index, int32_t* wave) {
    *wave = WaveOf(instance);
    // The wave id is written even when the test fails; callers use it only after true.
    return *wave >= 0 && index >= 0 && index < ATTACKWAVE_GetPostCount(*wave, instance->unitId);
}

}  // namespace

// Unlike the position getter below, this one writes through out unchecked, so out must not be
// null.
bool ENEMY_GetWaveMemberId(int32_t* out, Instance* instance, int32_t index) {
    int32_t wave;
    if (!HasMember(instance, index, &wave)) return false;
    *out = MARKER_GetWaveMember(wave, instance->unitId, index);
    return true;
}

bool ENEMY_GetWaveMemberPosition(Vector* out, int32_t* unitId, Instance* instance, int32_t index) {
    int32_t wave;
    Vector p;
    if (!HasMember(instance, index, &wave) || !ATTACKWAVE_GetPostPosition(&p, wave, instance->unitId, index))
        return false;
    if (out) *out = p;
    // The unit handed out is the enemy's own, the one the position was looked up with.
    if (unitId) *unitId = instance->unitId;
    return true;
}

bool ENEMY_GetWaveMemberValueA(int32_t* out, Instance* instance, int32_t index) {
    int32_t wave;
    if (!HasMember(instance, index, &wave)) return false;
    *out = ATTACKWAVE_GetPostA(wave, instance->unitId, index);
    return true;
}

bool ENEMY_GetWaveMemberValueB(int32_t* out, Instance* instance, int32_t index) {
    int32_t wave;
    if (!HasMember(instance, index, &wave)) return false;
    *out = ATTACKWAVE_GetPostB(wave, instance->unitId, index);
    return true;
}

StationList::StationList(Instance* owner) : owner(owner) {}

int32_t StationList::InUse() const {
    // The two sources are not mixed: a single own station hides the whole wave route.
    return count > 0 ? count : ENEMY_GetWavePointCount(owner);
}

bool StationList::Add(const StationEntry& e) {
    if (count >= kStationCapacity) return false;
    first[count] = e.first;
    second[count] = e.second;
    if (e.usable)
        usableBits |= 1u << count;
    else
        usableBits &= ~(1u << count);
    durations[count] = e.duration;
    animations[count] = e.animation;
    animationModes[count] = e.animationMode;
    ++count;
    return true;
}

bool StationList::GetEntry(StationEntry* out, int32_t index) const {
    const int32_t n = InUse();
    if (n <= 0 || index < 0 || index >= n) return false;
    // The index fits the wave's count here, yet the route lookup can still fail and its result is
    // passed on.
    if (count <= 0) return ENEMY_GetWavePoint(out, owner, index);
    if (out)
        *out = StationEntry{first[index], second[index], uint8_t((usableBits >> index) & 1), durations[index],
                            animations[index], animationModes[index]};
    return true;
}

bool StationList::HasCurrent() const {
    // The count is taken afresh, so a cursor left beyond a source that has shrunk no longer counts
    // as current.
    return current >= 0 && current < InUse();
}

int32_t StationList::SetCurrent(int32_t index) {
    const int32_t n = InUse();
    // An index out of range clears the cursor instead of being clamped.
    current = index >= 0 && index < n ? index : -1;
    return n;
}

void StationList::Advance() {
    const int32_t n = InUse();
    if (n <= 0) {
        current = -1;
        return;
    }
    // The list's own mode counts only while it has own stations; otherwise the wave decides.
    switch (count > 0 ? mode : ENEMY_GetWavePointMode(owner)) {
        case kStationLoop:
            // From -1 this starts at 0, and from the last index it wraps to 0.
            current = (current + 1) % n;
            break;
        // With three stations the cursor goes 0, 1, 2, -1. It does not leave -1 by itself, so
        // SetCurrent has to start the walk.
        case kStationOnce:
            // Once past the last station the walk is over for good.
            current = current >= 0 && current < n - 1 ? current + 1 : -1;
            break;
        // With three stations the cursor goes 0, 1, 2, 1, 0, 1. Between the ends it follows
        // direction, which is kept from call to call.
        case kStationBackAndForth:
            if (current >= n - 1) {
                direction = -1;
                current -= 1;
            } else {
                if (current <= 0) direction = 1;
                current += direction;
            }
            break;
        case kStationRandom: {
            const int32_t old = current;
            int32_t next = RAND_Next() % n;
            // The redraws avoid staying in place but are limited to five, so the loop also ends
            // with a single station, where each draw repeats.
            for (int32_t redraw = 0; redraw < 5 && next == old; ++redraw) next = RAND_Next() % n;
            current = next;
            break;
        }
        default:
            break;
    }
}

void StationList::LoadFromIntro(const StationIntroData* data) {
    // The limit applies to the markers read, not to the stations added: a marker skipped below is
    // not replaced by a ninth.
    const int32_t markers = data->markerCount < kStationCapacity ? data->markerCount : kStationCapacity;
    for (int32_t i = 0; i < markers; ++i) {
        const int32_t id = STATION_IntroMarkers(data)[i];
        StreamUnitData* unit = nullptr;
        const UnitMarker* marker = MARKER_FindById(id, owner->unitId, &unit);
        Vector position;
        // A marker that cannot be found or placed is left out, and the later ones move up a slot.
        if (!marker || !MARKER_GetWorldPosition(&position, id, owner->unitId)) continue;
        int16_t duration;
        std::memcpy(&duration, reinterpret_cast<const uint8_t*>(marker) + 44, sizeof duration);
        Add(StationEntry{position, Vector(), 0, duration, -1, 0});
    }
    mode = data->mode;
}

bool StationList::AddFromMarkers(const StationMarkerSpec& markers) {
    Vector a;
    if (!MARKER_GetWorldPosition(&a, markers.firstMarker, markers.firstUnit)) return false;
    Vector b;
    // The second point is optional. If it is missing or cannot be placed, the station is still
    // added, marked as not usable.
    const bool usable = markers.secondMarker != -1 && markers.secondUnit != 0 &&
                        MARKER_GetWorldPosition(&b, markers.secondMarker, markers.secondUnit);
    if (!usable) b = Vector();
    return Add(StationEntry{a, b, uint8_t(usable), int16_t(markers.duration), int16_t(markers.animation),
                            int16_t(markers.animationMode)});
}

void StationList::Relocate(const Vector& offset) {
    // Only own stations are moved; wave points are not stored here but fetched at each request.
    for (int32_t i = 0; i < count; ++i) {
        first[i].Add(offset);
        second[i].Add(offset);
    }
}
