#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class SectionBounds;
struct ObjectData;

// The records of the player object's data that drive her target categories
// and her heads-up markers, as they lie in the file (little-endian, 32-bit
// address slots). The category code keeps pointers into the loaded data.

// Measure types of a test and of a ranking.
enum TargetMeasure : uint16_t {
    TARGETMEASURE_DISTANCE = 1,     // squared distance in three dimensions
    TARGETMEASURE_FLAT_DISTANCE,    // squared distance in x and y
    TARGETMEASURE_HEIGHT,           // |eye z - point z|
    TARGETMEASURE_ANGLE,            // angle from a direction turned by the eye's rotation
    TARGETMEASURE_FLAT_ANGLE,       // the same in the ground plane
    TARGETMEASURE_CAMERA_ANGLE,     // angle from the camera's forward direction, or on screen
};

// One test of a set: the measure against a limit. Sense 0 wants the value at
// least the limit, any other sense at most; equality passes both. Types
// outside 1 to 6 measure 0 against a limit of 0.
struct TargetTest {
    uint16_t type;       // 0: TargetMeasure
    int16_t sense;       // 2
    float limit;         // 4: distances in units, angles in degrees
    float direction[3];  // 8: types 4 and 5
};
static_assert(sizeof(TargetTest) == 20);
static_assert(offsetof(TargetTest, limit) == 4);
static_assert(offsetof(TargetTest, direction) == 8);

// How a set orders its list: sense 0 puts the smaller value first.
struct TargetRanking {
    uint16_t type;    // 0: TargetMeasure
    int16_t sense;    // 2
    uint8_t spare4[4];
    float direction[3];  // 8
};
static_assert(sizeof(TargetRanking) == 20);
static_assert(offsetof(TargetRanking, direction) == 8);

// A set of tests: a candidate that passes every one goes into the set's
// list, which the ranking orders.
struct TargetTestSet {
    Ptr32<TargetRanking> ranking;  // 0
    uint32_t testCount;            // 4
    uint8_t useStick;              // 8: the eye looks along the stick while it is deflected
    uint8_t spare9[3];
    // testCount slots of Ptr32<TargetTest> follow.
    Ptr32<TargetTest>* Tests() { return reinterpret_cast<Ptr32<TargetTest>*>(this + 1); }
    const Ptr32<TargetTest>* Tests() const { return reinterpret_cast<const Ptr32<TargetTest>*>(this + 1); }
};
static_assert(sizeof(TargetTestSet) == 12);

// Configuration flags.
constexpr uint32_t TARGETCONFIG_CAMERA_EYE = 1u << 26;        // selectors: line of sight from the camera
constexpr uint32_t TARGETCONFIG_NOT_STOOD_ON = 1u << 27;      // never the object she stands on or hangs from
constexpr uint32_t TARGETCONFIG_DROP_OUT_OF_SETS = 1u << 28;  // a held target that fits no set is dropped
constexpr uint32_t TARGETCONFIG_SIGHT_TO_PICK = 1u << 29;     // every pick needs line of sight
constexpr uint32_t TARGETCONFIG_DROP_UNSEEN = 1u << 30;       // a held target out of sight is dropped
constexpr uint32_t TARGETCONFIG_PLAYER_VIEWER = 1u << 31;     // line of sight from her, not the view's viewer

// A category's configuration (or a selector, which has the same layout): its
// flags and its test sets, tried in order.
struct TargetCategoryConfig {
    uint32_t flags;     // 0: TARGETCONFIG_*
    uint32_t setCount;  // 4
    // setCount slots of Ptr32<TargetTestSet> follow.
    Ptr32<TargetTestSet>* Sets() { return reinterpret_cast<Ptr32<TargetTestSet>*>(this + 1); }
    const Ptr32<TargetTestSet>* Sets() const { return reinterpret_cast<const Ptr32<TargetTestSet>*>(this + 1); }
};
static_assert(sizeof(TargetCategoryConfig) == 8);

constexpr int32_t kPlayerTargetCategoryCount = 10;

// The configurations of categories 0 to 9 (null: none).
struct TargetConfigTable {
    Ptr32<TargetCategoryConfig> configs[kPlayerTargetCategoryCount];
};
static_assert(sizeof(TargetConfigTable) == 40);

// The icon table of the heads-up markers: a header, then 53 icons.
constexpr int32_t kPlayerIconCount = 53;
struct PlayerIcon {
    int32_t texture;  // 0: a texture id; 0 or below, no icon
    float width, height;
    float x, y;       // 12: offsets
    uint32_t colour;  // 20: alpha in the top byte
};
static_assert(sizeof(PlayerIcon) == 24);
struct PlayerIconTable {
    int16_t depthBase;          // 0: edge markers lie at (1000 - base) x 0.01 x the depth scale
    int16_t marginX, marginY;   // 2: kept clear at the screen's edges (0 to 255)
    uint8_t spare6[2];
    uint32_t indicatorValue;    // 8: handed to the sprite drawer with the damage indicators
    uint16_t markerSize;        // 12: with icon 18
    uint8_t spare14[2];
    float cornerX, cornerY;     // 16: the reticle corners' base offset
    uint8_t spare24[4];
    float innerX, innerY;       // 28: inner corner offset per unit of spread excess
    uint8_t spare36[4];
    float outerScale;           // 40: the outer corners' base scale
    uint8_t spare44[4];
    PlayerIcon icons[kPlayerIconCount];  // 48
};
static_assert(sizeof(PlayerIconTable) == 48 + 53 * 24);
static_assert(offsetof(PlayerIconTable, indicatorValue) == 8);
static_assert(offsetof(PlayerIconTable, markerSize) == 12);
static_assert(offsetof(PlayerIconTable, cornerX) == 16);
static_assert(offsetof(PlayerIconTable, innerX) == 28);
static_assert(offsetof(PlayerIconTable, outerScale) == 40);
static_assert(offsetof(PlayerIconTable, icons) == 48);

// A weapon's aim block of the tuning: value 0 the countdowns' rate while
// control flag 29 is set, 1 the shot delay's length, 3 the longest aim held
// in slow motion, 2 and 4 to 9 the reticle's.
struct PlayerAimBlock {
    float values[10];
};
static_assert(sizeof(PlayerAimBlock) == 40);

// The nine ammunition types' reserve values.
constexpr int32_t kPlayerAmmoTypes = 9;
struct PlayerAmmoTable {
    uint16_t counts[kPlayerAmmoTypes];
};
static_assert(sizeof(PlayerAmmoTable) == 18);

// The check of these records as the player object loads: every
// configuration the tuning names (the ten of the categories, the selector,
// the three alternatives), each of its test sets, tests and rankings, and
// the icon table lie inside the file; a direction that types 4 and 5 would
// normalise is not zero; the icon margins lie in 0 to 255. A fault ends with
// the loader's message naming the object and the field.
void PLAYER_CheckTargetData(const SectionBounds& bounds, const ObjectData* object);
// One configuration (null passes), named `field` in the message.
void PLAYER_CheckTargetConfig(const SectionBounds& bounds, const TargetCategoryConfig* config, const char* field);
