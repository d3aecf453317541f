#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Where an enemy stands, guards or plays an animation, as copied out of
// its station list.
struct StationEntry {
    Vector first;
    Vector second;
    uint8_t usable;
    int16_t duration;   // seconds, 0 or less: the default
    int16_t animation;  // negative: the default animation
    int16_t animationMode;
};

constexpr int32_t kStationCapacity = 8;

enum StationMode : int32_t { kStationLoop = 0, kStationOnce = 1, kStationBackAndForth = 2, kStationRandom = 3 };

// An intro's station data, as loaded: the markers the enemy walks.
struct StationIntroData {
    int16_t flag;     // negative: the enemy keeps no stations
    int16_t first;    // the first current index
    int32_t mode;
    int32_t markerCount;  // only the first eight are read
    // int16_t markerIds[markerCount] follow.
};
static_assert(sizeof(StationIntroData) == 12);
inline const int16_t* STATION_IntroMarkers(const StationIntroData* d) {
    return reinterpret_cast<const int16_t*>(d + 1);
}

// A station given by markers: ids with their units, -1 for no second.
struct StationMarkerSpec {
    int32_t firstMarker, firstUnit;
    int32_t secondMarker, secondUnit;
    int32_t duration, animation, animationMode;
};

// The enemy's stations; with none of its own it walks the points of its
// attack wave.
struct StationList {
    explicit StationList(Instance* owner);

    bool Add(const StationEntry& entry);
    // Null out only asks.
    bool GetEntry(StationEntry* out, int32_t index) const;
    bool HasCurrent() const;
    // Returns the number in use.
    int32_t SetCurrent(int32_t index);
    void Advance();
    void LoadFromIntro(const StationIntroData* data);
    bool AddFromMarkers(const StationMarkerSpec& markers);
    void Relocate(const Vector& offset);
    void Clear() { count = 0, current = -1; }
    // Own stations, else the wave's points.
    int32_t InUse() const;

    Instance* owner;
    int32_t mode = kStationLoop;
    int32_t current = -1;
    int32_t direction = 1;
    Vector first[kStationCapacity];
    Vector second[kStationCapacity];
    uint32_t usableBits = 0;
    int16_t durations[kStationCapacity] = {};
    int16_t animations[kStationCapacity] = {};
    int16_t animationModes[kStationCapacity] = {};
    int32_t count = 0;

private:
    int32_t WaveId() const;
};

// The attack wave the enemy belongs to, through its unit.
int32_t ENEMY_GetWavePointCount(Instance* instance);
bool ENEMY_GetWavePoint(StationEntry* out, Instance* instance, int32_t index);
int32_t ENEMY_GetWavePointMode(Instance* instance);

// The enemy's membership of its attack wave. Leaving releases its member
// slot and forgets the wave.
void ENEMY_LeaveWave(Instance* instance);
// True with no wave; else whether the point a (with the second point b)
// lies where the wave's zones let its members go.
bool ENEMY_TestWaveArea(Instance* instance, const Vector& a, const Vector& b);
int32_t ENEMY_GetWaveMemberCount(Instance* instance);
bool ENEMY_GetWaveMemberId(int32_t* out, Instance* instance, int32_t index);
bool ENEMY_GetWaveMemberPosition(Vector* out, int32_t* unitId, Instance* instance, int32_t index);
bool ENEMY_GetWaveMemberValueA(int32_t* out, Instance* instance, int32_t index);
bool ENEMY_GetWaveMemberValueB(int32_t* out, Instance* instance, int32_t index);
