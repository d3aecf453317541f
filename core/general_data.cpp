/*
 * Reads the general game data, one loaded block, by byte offset and hands out its tables, records
 * and single values. Each accessor first checks that the block is there and otherwise answers with
 * null, zero, false or another stated default, so it can be called before anything is loaded. Row
 * and record pointers lead into the data itself, not to copies, and must not be used after it is
 * gone. GENERAL_SetSourceFile names the file that GENERAL_Holds measures pointers against, and
 * GENERAL_GetChapterEndValue relies on that check.
 */
#include "core/general_data.h"

#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/memory/ptr32.h"
#include "core/resources/section_file.h"
#include "platform/host/host.h"

uint8_t* g_generalGameData;
// Element 0 is the number of ids that follow, so the first id is at index 1.
int16_t* g_playerObjectList;
int16_t* g_playerSubstitutionTable;

namespace {

// While this is null, GENERAL_Holds accepts every pointer.
const SectionFile* s_sourceFile;

// Copies the bytes, so the offset need not be aligned for T. The block must exist: callers test
// g_generalGameData first.
template <class T>
T Read(uint32_t offset) {
    T value;
    memcpy(&value, g_generalGameData + offset, sizeof value);
    return value;
}

// Values the data points at may lie at any byte.
template <class T>
T Load(const void* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

uint8_t* GENERAL_GetChapterRow(int32_t chapter) {
    if (!g_generalGameData) return nullptr;
    const int32_t count = Read<int32_t>(kGeneralChapterCountOffset);
    const Ptr32<uint8_t> table = Read<Ptr32<uint8_t>>(kGeneralChapterTableOffset);
    // A negative count in the data refuses every chapter, because chapter is already known to be 0
    // or more.
    if (!table || chapter < 0 || chapter >= count) return nullptr;
    return table.Get() + uint32_t(chapter) * kChapterRowSize;
}

int32_t GENERAL_GetLevelCount() {
    // A missing table counts as no levels, so GENERAL_GetLevelRow needs no null test of its own
    // for the block or the table.
    if (!g_generalGameData || !Read<Ptr32<const uint8_t>>(kGeneralLevelTableOffset)) return 0;
    const int32_t count = Read<int32_t>(kGeneralLevelCountOffset);
    return count > 0 ? count : 0;
}

const uint8_t* GENERAL_GetLevelRow(int32_t level) {
    if (level < 0 || level >= GENERAL_GetLevelCount()) return nullptr;
    return Read<Ptr32<const uint8_t>>(kGeneralLevelTableOffset).Get() + uint32_t(level) * kLevelRowSize;
}

// A missing row gives an empty string that can be printed directly, whereas
// GENERAL_GetLevelUnitName gives null and its result must be tested.
const char* GENERAL_GetLevelName(const uint8_t* row) {
    return row ? reinterpret_cast<const char*>(row + kLevelNameOffset) : "";
}

const char* GENERAL_GetLevelUnitName(const uint8_t* row, int32_t n) {
    if (!row || n < 0 || n >= kLevelUnitNameCount) return nullptr;
    // The row holds 4-byte pointers, so name 2 is read 8 bytes into the list. The pointer stored
    // there may itself be null.
    Ptr32<const char> name;
    memcpy(&name, row + kLevelUnitNamesOffset + 4 * uint32_t(n), sizeof name);
    return name.Get();
}

ObjectiveRecord* GENERAL_GetObjective(const uint8_t* chapterRow, int32_t n) {
    if (!chapterRow || n < 0 || n >= kChapterObjectiveCount) return nullptr;
    Ptr32<ObjectiveRecord> record;
    memcpy(&record, chapterRow + kChapterObjectivesOffset + 4 * uint32_t(n), sizeof record);
    return record.Get();
}

// Stores the address and not a copy, so the record must live as long as the row refers to it. A
// bad row or number is ignored without notice.
void GENERAL_SetObjective(uint8_t* chapterRow, int32_t n, ObjectiveRecord* record) {
    if (!chapterRow || n < 0 || n >= kChapterObjectiveCount) return;
    const Ptr32<ObjectiveRecord> slot = record;
    memcpy(chapterRow + kChapterObjectivesOffset + 4 * uint32_t(n), &slot, sizeof slot);
}

int32_t GENERAL_GetTextNumber(int32_t index) {
    // The whole entry must fit: index 5 covers bytes 10 and 11 and needs a block of at least 12
    // bytes. Stored numbers are signed, so -1 can also come from the data.
    if (!g_generalGameData || index < 0 || uint32_t(index) * 2 + 2 > kGeneralTextNumbersSize) return -1;
    const Ptr32<const uint8_t> block = Read<Ptr32<const uint8_t>>(kGeneralTextNumbersOffset);
    if (!block) return -1;
    int16_t number;
    memcpy(&number, block.Get() + 2 * uint32_t(index), sizeof number);
    return number;
}

float GENERAL_GetCompletionWeight() {
    return g_generalGameData ? Read<float>(kGeneralCompletionWeightOffset) : 0.0f;
}

bool GENERAL_GetSpecial(int32_t n, int16_t* id, int16_t* value) {
    if (!g_generalGameData || n < 0 || n >= kGeneralSpecialCount) return false;
    const Ptr32<const int16_t> idSlot = Read<Ptr32<const int16_t>>(kGeneralSpecialIdsOffset + 4 * uint32_t(n));
    const Ptr32<const int16_t> valueSlot = Read<Ptr32<const int16_t>>(kGeneralSpecialValuesOffset + 4 * uint32_t(n));
    // The id is required but the value is optional: a null value slot gives 0 and still succeeds.
    // On failure neither output is written.
    if (!idSlot) return false;
    *id = Load<int16_t>(idSlot.Get());
    *value = valueSlot ? Load<int16_t>(valueSlot.Get()) : 0;
    return true;
}

// Follows two levels of pointers, from the table to a slot and from the slot to the number. Each
// address is checked against the source file before it is read, and value is written only on
// success.
bool GENERAL_GetChapterEndValue(int32_t n, int16_t* value) {
    if (!g_generalGameData || n < 0 || n >= Read<int32_t>(kGeneralChapterEndCountOffset)) return false;
    const Ptr32<const Ptr32<const int16_t>> table =
        Read<Ptr32<const Ptr32<const int16_t>>>(kGeneralChapterEndTableOffset);
    if (!table) return false;
    const Ptr32<const int16_t>* at = table.Get() + n;
    if (!GENERAL_Holds(at, sizeof *at)) return false;
    const Ptr32<const int16_t> slot = Load<Ptr32<const int16_t>>(at);
    if (!slot || !GENERAL_Holds(slot.Get(), sizeof(int16_t))) return false;
    *value = Load<int16_t>(slot.Get());
    return true;
}

const void* GENERAL_GetRewardList() {
    return g_generalGameData ? Read<Ptr32<const uint8_t>>(kGeneralRewardListOffset).Get() : nullptr;
}

// A whole name must match, case included: the terminating zero is compared too, so "abc" does not
// match "abcd". A unit name of 32 characters or more matches nothing.
bool GENERAL_IsNoSaveUnit(const char* unitName) {
    if (!g_generalGameData || !unitName) return false;
    const int32_t count = Read<int32_t>(kGeneralNoSaveCountOffset);
    const char* names = Read<Ptr32<const char>>(kGeneralNoSaveNamesOffset).Get();
    if (!names) return false;
    // The load check ends every name inside its 32 bytes.
    for (int32_t n = 0; n < count; ++n)
        if (strncmp(names + uint32_t(n) * kGeneralNoSaveNameSize, unitName, kGeneralNoSaveNameSize) == 0) return true;
    return false;
}

// The result tells a missing block from a stored height of 0; on false, height is left untouched.
bool GENERAL_GetKillHeight(float* height) {
    if (!g_generalGameData) return false;
    *height = Read<float>(kGeneralKillHeightOffset);
    return true;
}

int32_t GENERAL_GetSecondPlayerObjectId() {
    return g_generalGameData ? Read<int32_t>(kGeneralSecondPlayerOffset) : 0;
}

int32_t GENERAL_GetDoubleWeaponObjectId() {
    return g_generalGameData ? Read<int32_t>(kGeneralDoubleWeaponOffset) : 0;
}

int32_t GENERAL_GetCharacterSwitchCounter() {
    if (!g_generalGameData) return 0;
    // Read as unsigned, so only the upper bound needs a test: 15 is the last counter, and 16 is
    // reported and replaced by 0.
    const int32_t index = Read<uint16_t>(kGeneralCharacterSwitchCounterOffset);
    if (index < kGameCounterCount) return index;
    char line[96];
    snprintf(line, sizeof line, "WARNING: the character-switch counter %d of the general data is no counter\n", index);
    HOST_DebugOutput(line);
    return 0;
}

const GeneralDripTuning* GENERAL_GetDripTuning() {
    return g_generalGameData ? Read<Ptr32<const GeneralDripTuning>>(kGeneralDripTuningOffset).Get() : nullptr;
}

const GeneralDifficultyRow* GENERAL_GetDifficultyRow(int32_t n) {
    if (!g_generalGameData || n < 0 || n >= kGeneralDifficultyRowCount) return nullptr;
    const GeneralDifficultyRow* rows = Read<Ptr32<const GeneralDifficultyRow>>(kGeneralDifficultyRowsOffset).Get();
    return rows ? rows + n : nullptr;
}

GeneralAlternateOverlay* GENERAL_GetAlternateOverlay() {
    return g_generalGameData ? Read<Ptr32<GeneralAlternateOverlay>>(kGeneralAlternateOverlayOffset).Get() : nullptr;
}

uint32_t GENERAL_GetPlayerBlurWord() {
    return g_generalGameData ? Read<uint32_t>(kGeneralPlayerBlurOffset) : 0;
}

const GeneralCameraBlock& GENERAL_GetCameraBlock() {
    // The function returns a reference, so without data it needs a zeroed block to refer to;
    // callers then read zeros instead of testing for null.
    static const GeneralCameraBlock s_none{};
    if (!g_generalGameData) return s_none;
    // Unlike Read, this refers to the data in place, so the block must be suitably aligned at this
    // offset.
    return *reinterpret_cast<const GeneralCameraBlock*>(g_generalGameData + kGeneralCameraOffset);
}

const GlobalLightSet* GENERAL_GetLightSet(int32_t n) {
    if (!g_generalGameData || n < 0 || n >= kGeneralLightSetCount) return nullptr;
    return Read<Ptr32<const GlobalLightSet>>(kGeneralLightSetsOffset + 4 * uint32_t(n)).Get();
}

void GENERAL_SetSourceFile(const SectionFile* file) {
    s_sourceFile = file;
}

bool GENERAL_Holds(const void* p, uint64_t size) {
    // Without a source file even a null pointer passes, which is why GENERAL_GetChapterEndValue
    // tests for null separately.
    if (!s_sourceFile) return true;
    return p && SECTION_BytesFrom(p, s_sourceFile) >= size;
}
