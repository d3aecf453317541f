#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/units/object_writer.h"

class SectionBuilder;

// Writes enemy objects: the enemy data block with its tuning records (each
// a set id, flags, a range, condition bits, a parent and sub-records by
// slot offset).

struct EnemyKitTuning {
    int32_t setId = 0;
    uint32_t flags = 0;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
    uint32_t conditions = 0;
    int32_t parent = -1;  // index among the records, -1 none
    std::map<int32_t, std::vector<uint8_t>> subs;  // slot offset: bytes
    // Records a sub-record points at (attack records and the like): {slot
    // offset, offset of the pointer in the sub-record}: the record's bytes.
    std::map<std::pair<int32_t, uint32_t>, std::vector<uint8_t>> links;
    // The links that are move data: their gaits are the data's walk.
    std::set<std::pair<int32_t, uint32_t>> walkLinks;
    // Words of sub-records that point at a row of the object's animation
    // table: {slot offset, offset of the word in the sub-record}: the row.
    std::map<std::pair<int32_t, uint32_t>, int16_t> animRows;
};

// The walk of the move data records: rows of the object's animation table
// (which the object writer lays out before the data block) for the forward
// gait and the stand.
struct EnemyKitWalk {
    int16_t forwardRow = 0;
    int16_t standRow = 0;
};

// The station animations of the base record (its sub-record +60): a default
// animation and duration, and one pair of turn animations by list index.
struct EnemyKitStations {
    // A word as stored; with defaultInAnimTable, a row of the object's
    // animation table (which the object writer lays out before the data
    // block), written as that row's address.
    int32_t defaultAnimation = 0;
    int16_t defaultDuration = 0;
    int16_t turnRows[2] = {0, 1};
    float walkArrival = 100000.0f;
    // Set, the turn set names rows turnRows of the object's animation table
    // (which the object writer lays out before the data block); else it
    // points at two plain animation numbers.
    bool turnsInAnimTable = false;
    float turnRate = 0.0f;          // degrees per tick
    float turnAcceleration = 0.0f;  // degrees per tick per tick
    bool defaultInAnimTable = false;
};

struct EnemyKitData {
    uint32_t tag = 0xDAF00002;
    int32_t objectType = 5;
    int32_t treeRoot = 0;
    // The default priority tables' DTPData ids, for every difficulty.
    int32_t startTable = 0;
    int32_t continueTable = 0;
    std::optional<EnemyKitStations> stations;
    std::optional<EnemyKitWalk> walk;
    int16_t holdSeconds = 0;
    int16_t ragdollSelector = 0;
    int16_t variantObjectId = 0;  // its vocal object, 0 none
    // The ground probe looks this far above the enemy and, while its
    // ground module is active, the side radius below it.
    int16_t probeDepth = 400;
    int16_t sideRadius = 205;
    std::vector<EnemyKitTuning> records;
    // The list names these records in this order (-1 a null entry); the
    // default is one of the records.
    std::vector<int32_t> list;
    int32_t defaultRecord = 0;
};

// Lays the data block out and answers its offset.
uint32_t ENEMYKIT_PutData(SectionBuilder& b, const EnemyKitData& data);

// A sub-record's bytes from a plain value.
template <class T>
std::vector<uint8_t> ENEMYKIT_Bytes(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// The guard: type 5, a base record of health 100 and a "wounded" record for
// health up to 50 (the range condition), inheriting the base.
EnemyKitData ENEMYKIT_GuardData();
// A guard object: a humanoid of boxes carrying the guard data. Segments 0
// to 2 are its legs, body and head, 3 to 7 its left arm and 8 to 12 its
// right, from the collarbone to the hand; model point 12 is its right hand.
constexpr int32_t kGuardSegments = 13;
constexpr int32_t kGuardFirstArmSegment = 3;
constexpr int32_t kGuardRightHand = 12;
// A non-zero rightHandObject is an object type it carries in its right hand
// from its birth (killed with it: it never drops it).
ObjectDesc ENEMYKIT_GuardObject(const std::string& name, int32_t id, int16_t rightHandObject = 0);

// The guards' voice: a vocal object of one variant that says nothing but its
// death cry (both sounds of the pair); every other pair names the sound the
// voice never says.
constexpr int16_t kGuardVoiceObjectId = 63;
ObjectDesc ENEMYKIT_GuardVoice(int32_t deathSound);

// A behaviour-tree node record: {type, child count, 0, 0, child ids}.
struct EnemyKitNode {
    int32_t id;
    uint8_t type;
    std::vector<int32_t> children;
};
// The DTPData sections of tree records and of a priority table.
ResourceSection ENEMYKIT_NodeSection(const EnemyKitNode& node);
ResourceSection ENEMYKIT_PrioritySection(int32_t id, const std::vector<int16_t>& priorities);

// The guard's tree: {1: {0: [7, 11]}, 15, {34: [35, 36, 37]}, {38: [39, 40,
// 41, 42]}, {28: [32, 30, 31, 33, 29]}, 35}: engaged with a seen target it
// attacks (7) or aims (11), else approaches it (15); a target it senses but
// does not see it watches for (34), one out of reach it searches for (38);
// otherwise it keeps its station routine (turn to the station, walk there,
// look, play its animation, move on), with a plain guard wait when that
// cannot run. The approach is the root's own child: the approach point keeps
// its orbit in the root's type-15 node.
constexpr int32_t kGuardTreeRoot = 4100;
constexpr int32_t kGuardStartTable = 4120;
constexpr int32_t kGuardContinueTable = 4121;
constexpr int16_t kGuardTurnAnimIds[2] = {1610, 1611};
// Its walk (a loop of kGuardWalkFrames frames, kGuardWalkStride units a
// frame) and its stand, rows 2 and 3 of its animation table.
constexpr int16_t kGuardWalkAnimId = 1612;
constexpr int16_t kGuardStandAnimId = 1613;
// Its strike, row 4: kGuardStrikeFrames frames in place, longer than the
// melee's window.
constexpr int16_t kGuardStrikeAnimId = 1614;
constexpr int32_t kGuardStrikeFrames = 24;
// Its hit reaction, row 5: kGuardReactFrames frames in place, played for a
// plain hit from the front or from behind.
constexpr int16_t kGuardReactAnimId = 1615;
constexpr int32_t kGuardReactFrames = 12;
constexpr int32_t kGuardWalkFrames = 20;
constexpr int32_t kGuardStandFrames = 300;
constexpr float kGuardWalkStride = 6.0f;
// What it plays while it waits at a station and in its plain wait: its
// stand, row 3 (the waits name animation entries by their rows' addresses).
constexpr int16_t kGuardStandRow = 3;
std::vector<EnemyKitNode> ENEMYKIT_GuardTree();
// The default start and continue priorities of the guard's node types (0 to
// 61): the engaged branch first, then the approach, the search, the watch,
// the station routine and last the plain wait.
std::vector<int16_t> ENEMYKIT_GuardPriorities();
// What the guard fights with: the heroine as its hostile kind, the
// approach's and the search's walks, and one melee attack (kind 7, its only
// weighted one, always rolled).
void ENEMYKIT_AddGuardCombat(EnemyKitData* data);
// The guard's melee attack record (the kind-7 sub-record).
std::vector<uint8_t> ENEMYKIT_GuardMelee();
// Reach of the guard's melee and the distance within which it stops
// approaching.
constexpr int16_t kGuardMeleeReach = 120;
constexpr int16_t kGuardApproachNear = 100;

// An enemy intro's data block (type 15) whose station data lists the markers
// (looping from the first); links gets the block's one address.
std::vector<uint8_t> ENEMYKIT_StationIntro(const std::vector<uint16_t>& markers,
                                           std::vector<std::pair<uint32_t, uint32_t>>* links);
// An enemy intro's data block naming the intro id of its group's leader;
// links gets the block's one address.
std::vector<uint8_t> ENEMYKIT_LeaderIntro(int16_t leaderIntroId, std::vector<std::pair<uint32_t, uint32_t>>* links);
constexpr uint16_t kGuardStationMarker = 50;
// The hall markers of the station its level code adds (the level code
// names the same ids).
constexpr uint16_t kGuardFourthStationMarker = 53;
constexpr uint16_t kGuardFourthStationLook = 54;

// The demo's guards: guard_01 stands in the hall, guard_02 in the yard,
// guard_03 is loaded by whoever asks for it.
constexpr int16_t kGuardObjectIds[3] = {60, 61, 62};
// guard_01's intro in the demo hall.
constexpr int32_t kGuardHallIntro = 50;
// guard_03, who follows guard_01 in the hall.
constexpr int32_t kGuardFollowerIntro = 52;
// guard_01 carries the object type guard01Carries in its right hand.
std::vector<ObjectDesc> ENEMYKIT_DemoGuards(int16_t guard01Carries);

struct EnemyData;
// The data block laid out in `memory` with its pointers resolved as the
// loader resolves them, for tests and benchmarks that load no file; the
// memory must lie below 4 GB (the game's heap).
EnemyData* ENEMYKIT_Place(const EnemyKitData& data, std::vector<uint8_t>* memory);

// A vocal object: its data block holds `variants` entries of the three sound
// pairs (entry i's pairs are 100 i + 1 to 100 i + 6), the three players'
// chances and a default entry (pairs 9001 to 9006).
struct EnemyKitVocals {
    int32_t variants = 2;
    int16_t chances[3] = {10000, 10000, 10000};
    int16_t hitChances[3] = {10000, 10000, 10000};
};
uint32_t ENEMYKIT_PutVocalData(SectionBuilder& b, const EnemyKitVocals& vocals);
ObjectDesc ENEMYKIT_VocalObject(const std::string& name, int32_t id, const EnemyKitVocals& vocals);

// The fight script: she steps toward guard_01 (Right with Down), so that it
// is the nearest target in front of her, holds the aim key (X), fires three
// shots (F) at it and lets the aim key go. Frames count from `first`;
// the end is the frame of its last event.
std::string ENEMYKIT_GuardFightScript(int32_t first);
int32_t ENEMYKIT_GuardFightScriptEnd(int32_t first);
bool ENEMYKIT_WriteGuardFightScript(const std::string& folder, int32_t first, std::string* error);

// A ragdoll object: its data block's word +68 points to a death ragdoll
// description of these bones (parent: an index among them, -1 none) and
// this segment list (the writer ends it).
struct EnemyKitRagdollBone {
    int8_t segment = 0;
    int32_t jointKind = 0;
    int32_t massPercent = 100;
    int8_t fromSegment = 0;
    int8_t toSegment = 0;
    float startOffset[3] = {0.0f, 0.0f, 0.0f};
    float endOffset[3] = {0.0f, 0.0f, 0.0f};
    int32_t parent = -1;
    uint32_t word = 0;
    float radius = 10.0f;
    float axis[3] = {0.0f, 0.0f, 1.0f};
    float secondAxis[3] = {0.0f, 0.0f, 0.0f};
    float limits[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // degrees
    float jointParameter = 0.0f;
    float twistLimit = 0.0f;  // degrees
};
struct EnemyKitRagdoll {
    int32_t autoSleep = 1;
    float sleepSpeed = 0.5f;
    float sleepSpin = 0.01f;
    float spare16 = 0.0f;
    float linearDamping = 0.02f;
    float angularDamping = 0.1f;
    int32_t jointIterations = 5;
    float inertiaScale = 1.0f;
    float radiusScale = 1.0f;
    float massScale = 1.0f;
    std::vector<EnemyKitRagdollBone> bones;
    std::vector<int8_t> segments;
};
uint32_t ENEMYKIT_PutRagdoll(SectionBuilder& b, const EnemyKitRagdoll& ragdoll);
ObjectDesc ENEMYKIT_RagdollObject(const std::string& name, int32_t id, const EnemyKitRagdoll& ragdoll);
