#pragma once
#include <cstddef>
#include <cstdint>

// The general bank's data record, read by byte offset; null until start-up
// takes it from the "generalbank" object.
extern uint8_t* g_generalGameData;

// Fields of the record.
constexpr uint32_t kGeneralIntegrityOffset = 0;           // 32-bit address of the integrity block
constexpr uint32_t kGeneralTextNumbersOffset = 12;        // 32-bit address of the control-name text numbers
constexpr uint32_t kGeneralChapterCountOffset = 24;       // int32
constexpr uint32_t kGeneralChapterTableOffset = 28;       // 32-bit address of the chapter rows
constexpr uint32_t kGeneralLevelCountOffset = 32;         // int32
constexpr uint32_t kGeneralLevelTableOffset = 36;         // 32-bit address of the level rows
constexpr uint32_t kGeneralChapterEndCountOffset = 40;    // int32
constexpr uint32_t kGeneralChapterEndTableOffset = 44;    // 32-bit address of 32-bit addresses of int16 entries
constexpr uint32_t kGeneralRewardListOffset = 76;         // 32-bit address of the reward list
constexpr uint32_t kGeneralCompletionWeightOffset = 140;  // float: the weight of progress against pickups
constexpr uint32_t kGeneralSpecialValuesOffset = 972;     // 50 x 32-bit address of an int16: a special's value
constexpr uint32_t kGeneralSpecialIdsOffset = 1216;       // 50 x 32-bit address of an int16: a special's id
constexpr int32_t kGeneralSpecialCount = 50;
constexpr uint32_t kGeneralPlayerObjectListOffset = 1176;  // 32-bit address of the player-object list
constexpr uint32_t kGeneralSubstitutionOffset = 1180;      // 32-bit address of the substitution table
constexpr uint32_t kGeneralKillHeightOffset = 1184;        // float: instances below it die
constexpr uint32_t kGeneralSecondPlayerOffset = 1188;      // int32: the second player object id
constexpr uint32_t kGeneralLightSetsOffset = 1192;         // 2 x 32-bit address of a GlobalLightSet
constexpr uint32_t kGeneralPlayerBlurOffset = 1200;  // 32 bits: the object blur strength of the player's screen effect
constexpr int32_t kGeneralLightSetCount = 2;
constexpr uint32_t kGeneralDripTuningOffset = 1204;        // 32-bit address of a GeneralDripTuning, or null
constexpr uint32_t kGeneralAlternateOverlayOffset = 1208;  // 32-bit address of a GeneralAlternateOverlay, or null
// 32-bit address of the three difficulty rows (GeneralDifficultyRow), or null.
constexpr uint32_t kGeneralDifficultyRowsOffset = 1212;
// The units where saving is not allowed: a count and the address of that many 32-byte names.
constexpr uint32_t kGeneralNoSaveCountOffset = 1712;      // int32
constexpr uint32_t kGeneralNoSaveNamesOffset = 1716;      // 32-bit address of the names
constexpr uint32_t kGeneralNoSaveNameSize = 32;
constexpr uint32_t kGeneralCharacterSwitchCounterOffset = 1720;  // u16: a counter-table index, 0 none
constexpr uint32_t kGeneralTitleBackdropCountOffset = 1732;  // int32, then the 32-bit address of the title backdrops
constexpr uint32_t kGeneralTitleBackdropsOffset = 1736;
// The heads-up fade groups: int32 count, 32-bit address of an array of addresses of 32-byte records.
constexpr uint32_t kGeneralFadeGroupCountOffset = 1724;
constexpr uint32_t kGeneralFadeGroupsOffset = 1728;
constexpr uint32_t kChapterRowSize = 400;
// Fields within a chapter row.
constexpr uint32_t kChapterNameOffset = 0;  // 32 characters
constexpr uint32_t kChapterNameSize = 32;
constexpr uint32_t kChapterStartUnitOffset = 32;  // 16 characters
constexpr uint32_t kChapterStartUnitSize = 16;
constexpr uint32_t kChapterStartPointOffset = 48;     // int16; 0 keeps the header's
constexpr uint32_t kChapterCharacterIdOffset = 50;    // int16
constexpr uint32_t kChapterNextOffset = 52;           // int16; 0 = the next index
constexpr uint32_t kChapterTotalsOffset = 64;         // 3 x int16: collectables of kinds 0, 1, 2
constexpr uint32_t kChapterFlagsOffset = 70;          // uint8
constexpr uint8_t kChapterCountsForGame = 0x02;       // the chapter counts in the whole-game sums
constexpr uint32_t kChapterProgressValueOffset = 72;  // int32, for game variable 125
constexpr uint32_t kChapterValueAOffset = 84;         // int32
constexpr uint32_t kChapterValueBOffset = 88;         // int32
constexpr uint32_t kChapterItemsOffset = 92;          // the carried-item block
constexpr uint32_t kChapterObjectivesOffset = 144;    // 64 x 32-bit address of an ObjectiveRecord
constexpr int32_t kChapterObjectiveCount = 64;

// The carried-item block of chapter and level rows (52 bytes): flags, the
// values of game variables 61 and 62 (255: no weapon), one byte, six
// ammunition counts, then the counts of item slots 5 to 39.
constexpr uint32_t kItemsFlags = 0;
constexpr uint32_t kItemsVariable61 = 1;
constexpr uint32_t kItemsWeapon = 2;
constexpr uint32_t kItemsWeaponHeld = 3;
constexpr uint32_t kItemsAmmo = 4;  // 6 x int16
constexpr int32_t kItemsAmmoCount = 6;
constexpr uint32_t kItemsCounts = 16;  // 35 x uint8
constexpr int32_t kItemsCountCount = 35;
constexpr uint32_t kItemsSize = 52;

// A level row (212 bytes). The level's chapter, its value for game variable
// 126 and its unit names (up to 16 addresses of zero-terminated names, null
// for none) lie where this build keeps them.
constexpr uint32_t kLevelRowSize = 212;
constexpr uint32_t kLevelNameOffset = 32;     // the unit a restart at the level loads, zero-terminated
constexpr uint32_t kLevelNameSize = 20;
constexpr uint32_t kLevelIdOffset = 52;       // int16
constexpr uint32_t kLevelChapterOffset = 64;  // int16
constexpr uint32_t kLevelTotalsOffset = 66;   // 3 x int16: collectables of kinds 0, 1, 2
constexpr uint32_t kLevelValueOffset = 80;    // int32, for game variable 126
constexpr uint32_t kLevelItemsOffset = 96;    // the carried-item block of the separate mode
constexpr uint32_t kLevelUnitNamesOffset = 148;
constexpr int32_t kLevelUnitNameCount = 16;
static_assert(kLevelUnitNamesOffset + 4 * kLevelUnitNameCount == kLevelRowSize);
static_assert(kChapterItemsOffset + kItemsSize == kChapterObjectivesOffset);
static_assert(kLevelItemsOffset + kItemsSize == kLevelUnitNamesOffset);

// An objective of a chapter row: its text value, a second word, and the flag
// byte that marks it shown.
struct ObjectiveRecord {
    int16_t text;
    int16_t second;
    uint8_t spare4[4];
    uint8_t shown;
    uint8_t spare9[3];
};
static_assert(sizeof(ObjectiveRecord) == 12);

// The reward list: a text number per category, the reward count, then the
// addresses of the rewards.
constexpr int32_t kRewardCategoryCount = 12;
constexpr uint32_t kRewardListCountOffset = 24;  // int32
constexpr uint32_t kRewardListRewardsOffset = 28;
struct RewardRecord {
    int16_t id;
    uint8_t type;
    uint8_t category;     // index of the list's text numbers
    int16_t chapter;      // 0 the whole game, n chapter n - 1
    int16_t required[3];  // percentages of kinds 0, 1, 2 (0 none); for category 3 the third is a special
    uint32_t flags;       // conditions in bits 0 to 8, REWARD_UNLOCKED
};
static_assert(sizeof(RewardRecord) == 16);
constexpr uint32_t REWARD_UNLOCKED = 0x80000000u;
// The camera's tuning, a block of the record at kGeneralCameraOffset. Angles
// in degrees, distances in world units.
struct GeneralCameraMovedEffect {
    float distance;     // the eye moved farther than this in a frame
    int32_t effect[3];  // FX_StartScreenEffect's three parameters
};
struct GeneralCameraBlock {
    uint32_t defaultSettingsId;   // 0 the general default CameraSettings
    float heightScale;            // 4: the target's height query times this is the focus height
    float eyeHeightFactor;        // 8: raises the eye of a very close camera
    int32_t nearRadius;           // 12: thousandths
    float pitchLimits[4][2];      // 16
    float collisionDistances[2];  // 48
    float defaultLeadFactor;      // 56: thousandths
    // 60: the follow gain's angles a1 < a2 (moving away) and a4 < a5 < a6
    // (moving toward the camera), its boost, and the distances over which
    // it grows from nothing to full.
    float followAngles[5];
    float followBoost;                  // 80
    float followNear;                   // 84
    float followFar;                    // 88
    float followDelay;                  // 92: frames
    float pitchStep[6];                 // 96: the stick's pitch step by curve point
    float climbHeight;                  // 120
    float climbTilt;                    // 124: thousandths
    float curveDistance[4];             // 128: the curve distances of unset points
    float aimPitchLimit;                // 144
    float aimDistance;                  // 148
    float aimAngle;                     // 152
    float turnSpeed;                    // 156: degrees per frame
    float turnDivisor;                  // 160
    GeneralCameraMovedEffect moved[3];  // 164: largest distance first
    // 212: the settings ids of the player's states.
    uint32_t heldObjectId, targetableGrabId, state59Id, waterId, state47Id, state55Id, state58Id, state62Id, state57Id,
        state43Id, state60Id, state17Id, state18Id, state49UnderWaterId, state49Id, state16Id;
    // 276: the stick's view offsets of mode 3: the largest yaw and pitch
    // offsets (pi/4096 units) and their largest change a frame (pi/8192).
    float stickYawSpeed, stickPitchSpeed, stickOffsetSpeed;
};
static_assert(offsetof(GeneralCameraBlock, followAngles) == 60);
static_assert(offsetof(GeneralCameraBlock, curveDistance) == 128);
static_assert(offsetof(GeneralCameraBlock, moved) == 164);
static_assert(offsetof(GeneralCameraBlock, heldObjectId) == 212);
static_assert(offsetof(GeneralCameraBlock, stickYawSpeed) == 276);
static_assert(sizeof(GeneralCameraBlock) == 288);
constexpr uint32_t kGeneralCameraOffset = 1416;

// The object id (int32) of the weapon the mirror double is born holding; 0
// none. Its place is this build's own: the eight bytes between the camera
// block and the no-save list are read by nothing else, and every record the
// data kit wrote before holds zeros there, so an older file answers "no
// weapon" and keeps its size. A field past the record's end would have read
// whatever follows the record in older files.
constexpr uint32_t kGeneralDoubleWeaponOffset = 1704;
static_assert(kGeneralCameraOffset + sizeof(GeneralCameraBlock) <= kGeneralDoubleWeaponOffset);
static_assert(kGeneralDoubleWeaponOffset + 4 <= kGeneralNoSaveCountOffset);

// The drops that fall from the player's wet overlay: a word the effects do
// not read, the drop speed factor (times the motion of the segment it falls
// from), the drop size (the camera distance / divisor + base, at most the
// limit), when the drops start to thin out and over how long (effect
// ticks), the chance of a drop per wet triangle at first (of 4096), the
// drop's lifetime in frames, its colour and the colour it fades to.
struct GeneralDripTuning {
    uint32_t unread;
    float speedFactor, sizeBase, sizeDivisor, sizeLimit;
    int32_t startTime, fadeTime, peakChance, dropLifetime;
    uint32_t dropColour, endColour;
};
static_assert(sizeof(GeneralDripTuning) == 44);
// The alternate overlay of the player: a request byte (the next effects
// update starts it), the seed and a second seed (vertex selectors and their
// values, the first value also the spread threshold), its rate and batch,
// and the object whose first model it draws.
struct GeneralAlternateOverlay {
    uint8_t request;
    uint8_t spare1;
    int16_t selector, value;
    int16_t secondSelector, secondValue;
    int16_t rate, batch;
    int16_t objectId;
};
static_assert(sizeof(GeneralAlternateOverlay) == 16);

// A row of the difficulty table, 40 bytes, chosen by GAMEVAR_GetDifficultyIndex
// (0 to 2). The factors scale the player's maximum health and the damage she
// takes; the other values belong to their readers.
struct GeneralDifficultyRow {
    float values0[2];
    float healthFactor;  // 8
    float damageFactor;  // 12
    float values16[6];
};
static_assert(sizeof(GeneralDifficultyRow) == 40);
static_assert(offsetof(GeneralDifficultyRow, healthFactor) == 8);
static_assert(offsetof(GeneralDifficultyRow, damageFactor) == 12);
constexpr int32_t kGeneralDifficultyRowCount = 3;

// The record reaches at least this far: the counts and addresses of the
// lists after the camera block end it.
constexpr uint32_t kGeneralGameDataSize = 1740;
// The control-name text numbers reach this far into their block.
constexpr uint32_t kGeneralTextNumbersSize = 726;

// The integrity block: three 16-character texts and the eight upper-case
// hexadecimal digits of their hash, the first digit holding the lowest four
// bits. Each text counts up to its first zero or its 16th byte.
struct GeneralIntegrityBlock {
    uint8_t spare0[16];
    char texts[3][16];  // 16
    char digits[8];     // 64
};
static_assert(sizeof(GeneralIntegrityBlock) == 72);

// The hash the digits are made with: from a fixed seed, each byte rotates the
// hash left by 5 and is mixed in by exclusive or and a multiplication.
inline uint32_t GENERAL_IntegrityHash(const GeneralIntegrityBlock& block) {
    uint32_t hash = 0x2F6B1D3Au;
    for (const char* text : block.texts) {
        for (int i = 0; i < 16 && text[i]; ++i) {
            hash = (hash << 5 | hash >> 27) ^ uint8_t(text[i]);
            hash *= 0x01000193u;
        }
    }
    return hash;
}

// The digits of a hash, as the block stores them.
inline void GENERAL_IntegrityDigits(uint32_t hash, char digits[8]) {
    for (int i = 0; i < 8; ++i) digits[i] = "0123456789ABCDEF"[(hash >> (4 * i)) & 0xF];
}

// Row n of the chapter table; null without general data or for an index
// not below the chapter count.
uint8_t* GENERAL_GetChapterRow(int32_t chapter);
// The reward list, or null.
const void* GENERAL_GetRewardList();
// The number of level rows and row n; null without general data or for an
// index not below the count.
int32_t GENERAL_GetLevelCount();
const uint8_t* GENERAL_GetLevelRow(int32_t level);
// The restart unit of a level row ("" for a null row); the load check
// keeps it terminated inside its field.
const char* GENERAL_GetLevelName(const uint8_t* row);
// Unit name n (0 to 15) of a level row, or null.
const char* GENERAL_GetLevelUnitName(const uint8_t* row, int32_t n);
// Objective slot n (0 to 63) of a chapter row; null when empty.
ObjectiveRecord* GENERAL_GetObjective(const uint8_t* chapterRow, int32_t n);
void GENERAL_SetObjective(uint8_t* chapterRow, int32_t n, ObjectiveRecord* record);
// Entry n of the 16-bit text-number block: the message numbers of the save
// manager and the menus' general texts; -1 outside it or without data.
int32_t GENERAL_GetTextNumber(int32_t index);
// The completion weight; 0 without data.
float GENERAL_GetCompletionWeight();
// The first 16-bit value of chapter-end entry n (the end screen's counter);
// false without data, for an index not below the count, or for an entry the
// data does not hold. The table lies where this build keeps it.
bool GENERAL_GetChapterEndValue(int32_t n, int16_t* value);
// Special n (0 to 49): its id and its value; false when the data has none.
bool GENERAL_GetSpecial(int32_t n, int16_t* id, int16_t* value);

// The player-object list inside the record: a 16-bit count followed by that
// many 16-bit object ids. Null until start-up finds it.
extern int16_t* g_playerObjectList;

// The player substitution table inside the record: 16-bit values whose
// second is the player placeholder object id and whose entry i + 2 names the
// object that stands in for the placeholder when the player character is
// entry i of the player-object list. Null until start-up finds it.
extern int16_t* g_playerSubstitutionTable;

// The file the general data was loaded from. Lookups that data read at run
// time chooses (a profile's control scheme) must stay inside its sections;
// without a file (data built in memory) nothing is refused.
struct SectionFile;
void GENERAL_SetSourceFile(const SectionFile* file);
// Whether size bytes at p lie inside one section of that file.
bool GENERAL_Holds(const void* p, uint64_t size);

// Whether the unit name equals, exactly, one of the names of the list of
// units where saving is not allowed; false without general data.
bool GENERAL_IsNoSaveUnit(const char* unitName);

// The height below which instances die; none without general data.
bool GENERAL_GetKillHeight(float* height);
// The second player object id (0: none).
int32_t GENERAL_GetSecondPlayerObjectId();
// The object id of the mirror double's weapon (0: none, and without general
// data).
int32_t GENERAL_GetDoubleWeaponObjectId();
// The counter-table entry that counts the player's character switches; 0
// for none, without general data, and (with a warning) for an index past
// the table.
int32_t GENERAL_GetCharacterSwitchCounter();
// The 32-bit value the player's screen effect gives the object blur's
// strength (a float's bits); 0 without general data.
uint32_t GENERAL_GetPlayerBlurWord();
// Difficulty row n (0 to 2); null without general data, rows or for another n.
const GeneralDifficultyRow* GENERAL_GetDifficultyRow(int32_t n);
// The overlay's drip and alternate-overlay tuning; null without them.
const GeneralDripTuning* GENERAL_GetDripTuning();
GeneralAlternateOverlay* GENERAL_GetAlternateOverlay();
// The camera's block; a zeroed block without general data.
const GeneralCameraBlock& GENERAL_GetCameraBlock();
// Light set n (0: for effect-lit models, 1: for mode-3 models); null
// without general data or set.
struct GlobalLightSet;
const GlobalLightSet* GENERAL_GetLightSet(int32_t n);
