#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The three tables a unit's data carries for its markers (named points with
// an orientation and a box), its virtual markers (points switched on and
// off) and its attack waves (enemies spawned at markers), as they lie in the
// unit's file and are relocated with it. Ids are 16-bit; 0 is never an id.

struct StreamSignal;

// Marker flags.
constexpr uint8_t kMarkerOccupied = 0x20;  // something stands in the box this frame
// Enemy flags: an enemy holds the marker (another does not take it).
constexpr uint8_t kMarkerEnemyHeld = 0x10;
constexpr uint8_t kMarkerEnemyPosed = 0x8;  // an enemy appeared at it
// Flags: no enemy picks the marker.
constexpr uint8_t kMarkerEnemyExcluded = 0x18;
// Both bits: attack waves spawn here only while the point is off screen or
// hidden from the camera.
constexpr uint8_t kMarkerSpawnUnseen = 0xC0;

struct UnitMarker {  // 48 bytes
    float position[3];  // relative to the unit's world offset
    float rotation[3];  // Euler x, y, z in radians
    int16_t boxMin[3];  // local to the marker
    int16_t boxMax[3];
    uint8_t enemyFlags;   // 36: kMarkerEnemyHeld
    uint8_t flags;        // 37
    int16_t minDistance;  // 38: from the player, for spawns
    int16_t maxDistance;  // 40
    uint8_t spare42[4];
    uint8_t kindIndex;    // 46: what enemies do here (their marker tuning), 255 none
    uint8_t spare47;
};
static_assert(sizeof(UnitMarker) == 48);
static_assert(offsetof(UnitMarker, boxMin) == 24);
static_assert(offsetof(UnitMarker, flags) == 37);
static_assert(offsetof(UnitMarker, minDistance) == 38);

// Both marker tables begin with a count and the ids, padded to an even
// number of ids so that what follows lies on 4 bytes.
struct MarkerTableHead {
    uint32_t count;
    // uint16_t ids[(count + 1) & ~1] follow.
};
static_assert(sizeof(MarkerTableHead) == 4);

inline uint32_t MARKER_PaddedIdCount(uint32_t count) {
    return (count + 1) & ~1u;
}

inline const uint16_t* MARKER_TableIds(const MarkerTableHead* table) {
    return reinterpret_cast<const uint16_t*>(table + 1);
}

// What follows the padded ids.
inline uint8_t* MARKER_TableBody(const MarkerTableHead* table) {
    return reinterpret_cast<uint8_t*>(const_cast<MarkerTableHead*>(table) + 1) +
           2 * MARKER_PaddedIdCount(table->count);
}

// The marker table (unit data word 228): the head, then count UnitMarkers.
inline UnitMarker* MARKER_TableRecords(const MarkerTableHead* table) {
    return reinterpret_cast<UnitMarker*>(MARKER_TableBody(table));
}

// Virtual-marker flags.
constexpr uint16_t kVirtualMarkerNotSaved = 0x4000;  // back to its start state at every checkpoint
constexpr uint16_t kVirtualMarkerStartsOn = 0x8000;

// A point the enemies may go to.
// Point flags of a virtual marker.
constexpr uint8_t kVirtualMarkerPointOff = 0x40;  // no enemy picks it as a goal

struct VirtualMarker {  // 36 bytes
    float position[3];  // relative to the unit's world offset
    uint8_t pointFlags;  // 12
    uint8_t spare13[3];
    int32_t navRegion;  // 16
    // One bit per 1/32 of a turn: the directions the point gives cover from.
    uint32_t coverMasks[2];  // 20
    uint8_t spare28[4];
    uint16_t flags;  // 32
    uint8_t spare34[2];
};
static_assert(sizeof(VirtualMarker) == 36);
static_assert(offsetof(VirtualMarker, navRegion) == 16);
static_assert(offsetof(VirtualMarker, coverMasks) == 20);
static_assert(offsetof(VirtualMarker, flags) == 32);

// The virtual-marker table (unit data word 224): the head, (count + 31) / 32
// bit words (a set bit disables its marker), then count VirtualMarkers.
inline uint32_t VMARKER_WordCount(uint32_t count) {
    return (count + 31) / 32;
}

inline uint32_t* VMARKER_TableBits(const MarkerTableHead* table) {
    return reinterpret_cast<uint32_t*>(MARKER_TableBody(table));
}

inline VirtualMarker* VMARKER_TableRecords(const MarkerTableHead* table) {
    return reinterpret_cast<VirtualMarker*>(VMARKER_TableBits(table) + VMARKER_WordCount(table->count));
}

// A kind of member a wave spawns, and where.
struct WaveSpawnType {
    int16_t objectId;
    uint16_t laterDelay;  // frames before spawns after the first ones
    Ptr32<void> birthData;
    uint16_t firstDelay;  // 8: frames before each of the first spawns
    int8_t parameter;     // 10: handed to the member
    uint8_t markerCount;  // 11
    // uint16_t markerIds[markerCount] follow.
};
static_assert(sizeof(WaveSpawnType) == 12);
static_assert(offsetof(WaveSpawnType, firstDelay) == 8);

inline const uint16_t* WAVE_SpawnMarkers(const WaveSpawnType* type) {
    return reinterpret_cast<const uint16_t*>(type + 1);
}

// Signals of the definition.
enum WaveSignal : int32_t {
    WAVESIGNAL_RELEASE = 0,
    WAVESIGNAL_HOLD = 1,
    WAVESIGNAL_RECALL = 2,
};

// A wave's read-only definition.
struct WaveDefinition {
    uint8_t startFlags;
    uint8_t total;  // members to spawn in all
    uint8_t spare2;
    uint8_t firstSpawnCount;  // 3: spawns that wait the first delay
    uint8_t spare4[2];
    uint8_t firstType;      // 6: the wave's first entry of the pointer table
    uint8_t typeCount;      // 7
    uint8_t filterCount;    // 8
    uint8_t listSizes[2];   // 9: two further pointer lists
    uint8_t spare11[9];
    Ptr32<StreamSignal> signals[3];  // 20: release, hold, recall; or null
    // 32: Ptr32<WaveSpawnType> table[firstType + typeCount + listSizes[0] +
    // listSizes[1]], then filterCount int16 filter values.
};
static_assert(sizeof(WaveDefinition) == 32);
static_assert(offsetof(WaveDefinition, firstType) == 6);
static_assert(offsetof(WaveDefinition, signals) == 20);

inline Ptr32<WaveSpawnType>* WAVE_PointerTable(const WaveDefinition* d) {
    return reinterpret_cast<Ptr32<WaveSpawnType>*>(const_cast<WaveDefinition*>(d) + 1);
}

inline uint32_t WAVE_PointerCount(const WaveDefinition* d) {
    return uint32_t(d->firstType) + d->typeCount + d->listSizes[0] + d->listSizes[1];
}

// Spawn type c of the wave, c below typeCount.
inline WaveSpawnType* WAVE_SpawnType(const WaveDefinition* d, uint32_t c) {
    return WAVE_PointerTable(d)[d->firstType + c];
}

inline const int16_t* WAVE_FilterValues(const WaveDefinition* d) {
    return reinterpret_cast<const int16_t*>(WAVE_PointerTable(d) + WAVE_PointerCount(d));
}

// Live wave flags.
constexpr uint8_t kWaveTargetsPlayer = 0x10;
constexpr uint8_t kWaveExclusionEndsWhenComplete = 0x20;  // with kWaveExcluded
constexpr uint8_t kWaveExcluded = 0x40;                   // by the filter
constexpr uint8_t kWaveOnHold = 0x80;
// Live wave state bits; the wave is active while bits 5 to 7 are clear.
constexpr uint8_t kWaveEndedThisFrame = 0x08;
constexpr uint8_t kWaveWorkBit = 0x10;
constexpr uint8_t kWaveBlocked = 0x20;
constexpr uint8_t kWaveInactiveBits = 0xE0;
// Remaining members without a limit.
constexpr uint8_t kWaveUnlimited = 255;

constexpr int32_t kWaveCircleLimit = 6;
constexpr int32_t kWaveBoxLimit = 6;
constexpr int32_t kWavePlaneLimit = 1;
constexpr int32_t kWavePostLimit = 6;
constexpr int32_t kWaveRouteLimit = 8;
constexpr int32_t kWaveMessageLimit = 6;

struct WaveCircle {
    float centre[3];
    float innerRadius;
    float outerRadius;
};
static_assert(sizeof(WaveCircle) == 20);

struct WaveBox {
    float centre[3];
    float yaw;
    int16_t outerWidth, outerDepth, innerWidth, innerDepth;
};
static_assert(sizeof(WaveBox) == 24);

struct WavePlane {
    float point[3];
    float normal[3];
};
static_assert(sizeof(WavePlane) == 24);

struct WavePost {
    float position[3];
    int16_t a, b, c;
    uint8_t spare18[6];
};
static_assert(sizeof(WavePost) == 24);

struct WaveRoute {
    float first[3];
    float second[3];
    int16_t a, b, c;
    int16_t hasSecond;  // 1 when the second point is set
};
static_assert(sizeof(WaveRoute) == 32);

struct WaveMessage {
    uint32_t code;
    uint32_t data;
};

// A member slot: the intro id of a live member, -1 free, or a pending spawn
// (0x80000000 or'ed with the spawn type).
constexpr int32_t kWaveSlotFree = -1;
constexpr uint32_t kWaveSlotPending = 0x80000000u;

struct WaveMember {
    int32_t member;
    float delay;        // frames until a pending spawn
    uint32_t spawned;   // 1 when the wave spawned the member
};
static_assert(sizeof(WaveMember) == 12);

// A wave's live record, changed as it runs and kept in the unit record.
struct AttackWave {
    float timer;  // frames, for a timed wave
    uint8_t flags;
    uint8_t state;  // 5
    uint8_t spare6;
    uint8_t remaining;          // 7: members still to spawn, 255 without limit
    uint8_t spawnCount;         // 8: stops at 255
    uint8_t cursor;             // 9: the next spawn type
    uint8_t releaseThreshold;   // 10: killed members that release the child waves
    uint8_t slotCount;          // 11
    uint8_t childCount;         // 12
    uint8_t blockedCount;       // 13
    uint8_t dependentCount;     // 14
    uint8_t cursorModulus;      // 15: of the cursor when members are recalled
    uint8_t musicThreshold;     // 16: against music variable 54
    uint8_t spare17;
    int16_t timed;              // 18
    uint8_t spare20[4];
    Ptr32<AttackWave> chainNext[3];  // 24: release, hold and recall chains of the signals
    uint32_t circleCount;            // 36
    WaveCircle circles[kWaveCircleLimit];
    uint32_t boxCount;  // 160
    WaveBox boxes[kWaveBoxLimit];
    uint32_t planeCount;  // 308
    WavePlane plane;
    uint32_t postCount;  // 336
    WavePost posts[kWavePostLimit];
    int16_t routeCount;  // 484
    int16_t routeValue;
    WaveRoute routes[kWaveRouteLimit];  // 488
    uint32_t messageCount;              // 744
    WaveMessage messages[kWaveMessageLimit];
    uint8_t spare796[4];
    // 800: Ptr32<AttackWave> child, blocked and dependent waves, then
    // slotCount WaveMembers.
};
static_assert(sizeof(AttackWave) == 800);
static_assert(offsetof(AttackWave, timed) == 18);
static_assert(offsetof(AttackWave, chainNext) == 24);
static_assert(offsetof(AttackWave, boxCount) == 160);
static_assert(offsetof(AttackWave, planeCount) == 308);
static_assert(offsetof(AttackWave, postCount) == 336);
static_assert(offsetof(AttackWave, routeCount) == 484);
static_assert(offsetof(AttackWave, routes) == 488);
static_assert(offsetof(AttackWave, messageCount) == 744);

inline Ptr32<AttackWave>* WAVE_Related(const AttackWave* w) {
    return reinterpret_cast<Ptr32<AttackWave>*>(const_cast<AttackWave*>(w) + 1);
}
inline Ptr32<AttackWave>* WAVE_Children(const AttackWave* w) {
    return WAVE_Related(w);
}
inline Ptr32<AttackWave>* WAVE_Blocked(const AttackWave* w) {
    return WAVE_Related(w) + w->childCount;
}
inline Ptr32<AttackWave>* WAVE_Dependents(const AttackWave* w) {
    return WAVE_Blocked(w) + w->blockedCount;
}
inline WaveMember* WAVE_Members(const AttackWave* w) {
    return reinterpret_cast<WaveMember*>(WAVE_Dependents(w) + w->dependentCount);
}
// The bytes of the record with its related waves and member slots.
inline uint32_t WAVE_RecordSize(const AttackWave* w) {
    return sizeof(AttackWave) + 4u * (w->childCount + w->blockedCount + w->dependentCount) +
           sizeof(WaveMember) * w->slotCount;
}

// The attack-wave table (unit data word 200): the head, then count pointers
// to the live records and count pointers to the definitions.
inline Ptr32<AttackWave>* WAVE_TableLive(const MarkerTableHead* table) {
    return reinterpret_cast<Ptr32<AttackWave>*>(MARKER_TableBody(table));
}
inline Ptr32<WaveDefinition>* WAVE_TableDefinitions(const MarkerTableHead* table) {
    return reinterpret_cast<Ptr32<WaveDefinition>*>(WAVE_TableLive(table) + table->count);
}
