#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct SapBox;
struct SapPair;
struct StreamUnitData;
struct SweepAndPrune;
struct UnitMarker;

// The AI's second proximity registry: the places of each loaded stream unit
// (its area boxes, its point markers, its water volumes and a few point
// slots) as boxes in a broad phase of the unit's own, and one query volume
// per enemy with a box per category placed in every unit at once. The
// overlap lists of an enemy's boxes tell it which points lie near, whether
// it stands in water and which area boxes hold it; its claim boxes let the
// others see who already stands at or heads for a point.

constexpr int32_t kVolumeUnits = 10;
constexpr int32_t kVolumeQueries = 24;
constexpr int32_t kVolumeCategories = 4;
constexpr int32_t kVolumeClaims = 6;
constexpr int32_t kUnitVolumeMembers = 8;
constexpr int32_t kUnitVolumePoints = 8;
constexpr uint8_t kVolumeClaimFree = 255;

// Record kinds.
constexpr uint8_t kVolumeArea = 1;
constexpr uint8_t kVolumeMember = 2;  // a water volume
constexpr uint8_t kVolumePoint = 3;   // one of the unit's point markers
constexpr uint8_t kVolumeSlot = 4;

// The user word of a unit's boxes. One layout serves every kind; each kind
// uses its own fields.
struct VolumeRecord {
    uint8_t kind;
    uint8_t active;
    uint16_t spare;
    uint32_t word;
    // Area: the area box. Point: the point marker (36 bytes).
    const void* place;
    // Member.
    Instance* instance;
    SapBox* box;
    // Point and slot.
    uint8_t claimCategory[kVolumeClaims];
    uint8_t claimVolume[kVolumeClaims];
    // Slot.
    Vector position;
    int32_t value;
    float extra;
};

struct UnitVolume {
    Vector worldOffset;
    const uint8_t* points;     // the unit's 36-byte point markers, or null
    UnitMarker* areaBoxes;     // the unit's 48-byte area boxes, or null
    StreamUnitData* unit;      // null: the entry is free
    int32_t unitId;
    VolumeRecord* areas;
    VolumeRecord* members;
    VolumeRecord* pointRecords;
    VolumeRecord* slots;
    int32_t areaCount;
    int32_t pointCount;
    SweepAndPrune* world;
};

struct QueryVolume {
    Instance* owner;  // null: the entry is free
    float radius[kVolumeCategories];
    Vector position[kVolumeCategories];
    SapBox* boxes[kVolumeUnits][kVolumeCategories];
    uint32_t mask;  // bit c: category c was placed
};

struct UnitVolumeRegistry {
    UnitVolumeRegistry();
    ~UnitVolumeRegistry();
    UnitVolumeRegistry(const UnitVolumeRegistry&) = delete;
    UnitVolumeRegistry& operator=(const UnitVolumeRegistry&) = delete;

    bool AddUnit(StreamUnitData* unit);
    void RemoveUnit(const StreamUnitData* unit);
    void ShiftUnit(const StreamUnitData* unit, const Vector& offset);

    bool AddMember(Instance* instance, const Vector& min, const Vector& max, uint8_t kind);
    bool MoveMember(Instance* instance, const Vector& min, const Vector& max, uint8_t kind);
    void RemoveMember(Instance* instance, uint8_t kind);

    bool AddVolume(Instance* owner);
    void RemoveVolume(Instance* owner);
    bool SetCategory(Instance* owner, const Vector& position, float radius, int32_t category, bool claims);
    bool MoveCategory(Instance* owner, const Vector& position, float radius, int32_t category, bool claims);

    void BeginPairs(Instance* owner, int32_t category, bool randomStart);
    VolumeRecord* NextPair(Instance* owner, UnitVolume** unit, int32_t category);
    int32_t GetClaimants(Instance* instances[kVolumeClaims], float distances[kVolumeClaims],
                         const VolumeRecord* record, const Vector& point) const;

    QueryVolume* VolumeOf(const Instance* owner);
    UnitVolume* EntryOf(const StreamUnitData* unit);
    UnitVolume* EntryById(int32_t unitId);

    UnitVolume units[kVolumeUnits];
    QueryVolume volumes[kVolumeQueries];

    // The one pair iteration: where it stands, where it stops, and where
    // it starts again once it wrapped.
    struct Cursor {
        QueryVolume* volume;
        int32_t unit;
        SapPair* entry;
        int32_t stopUnit;
        SapPair* stopEntry;
        QueryVolume* restartVolume;
        int32_t restartUnit;
        SapPair* restartEntry;
        int32_t nextStopUnit;
        SapPair* nextStopEntry;
    } cursor;

private:
    void ResetCursor();
    void AddClaims(int32_t unit, int32_t volume, int32_t category);
    void ReleaseClaims(int32_t unit, int32_t volume, int32_t category);
    void MoveBoxes(QueryVolume* v, int32_t category, bool claims);
};

// The global registry, made by AI_Init beside the proximity set.
extern UnitVolumeRegistry* g_unitVolumes;
void AI_CreateUnitVolumes();
void AI_DestroyUnitVolumes();

bool AI_AddUnitVolumeMember(UnitVolumeRegistry* registry, Instance* instance, const Vector& min,
                            const Vector& max, uint8_t kind);
// The water volumes' boxes: kind 2 in the global registry.
bool AI_AddWaterVolume(Instance* instance, const Vector& min, const Vector& max);
void AI_RemoveWaterVolume(Instance* instance);

// Where a record stands: a point marker in the unit's world, a slot's
// position, zero for other kinds.
void AI_GetRecordPoint(Vector* out, const UnitVolume* unit, const VolumeRecord* record);
// Strictly inside on x, y and z.
bool AI_IsPointInBox(const Vector& point, const Vector& min, const Vector& max);
// Area boxes smaller than this on any local axis are no AI places.
constexpr int32_t kVolumeAreaMinimum = 300;
