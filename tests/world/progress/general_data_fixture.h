/*
 * Builds byte-exact game data by writing little-endian fields and 32-bit addresses into arrays
 * that the fixture itself owns. Install clears the whole fixture and publishes the record, so it
 * has to run before the setters, which then fill rows and hook their tables into the record. Text
 * and small records stay in typed arrays, and the byte tables hold only their addresses. Indices
 * and counts are not checked against the array sizes.
 */
#pragma once
// A general game data record in static memory (below 4 GB, as its 32-bit
// address slots need) with chapters, levels, rewards, specials, objectives
// and text numbers that a test fills in; Install makes it the game's.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/general_data.h"
#include "core/util/little_endian.h"

struct GeneralDataFixture {
    static constexpr int32_t kMaxChapters = 8;
    static constexpr int32_t kMaxLevels = 16;
    static constexpr int32_t kMaxRewards = 16;

    alignas(16) uint8_t record[kGeneralGameDataSize];
    alignas(16) uint8_t chapters[kMaxChapters * kChapterRowSize];
    alignas(16) uint8_t levels[kMaxLevels * kLevelRowSize];
    // 16-bit text numbers by category stand at the front, and the reward addresses start at
    // kRewardListRewardsOffset, four bytes each.
    alignas(16) uint8_t rewardList[kRewardListRewardsOffset + 4 * kMaxRewards];
    RewardRecord rewards[kMaxRewards];
    int16_t textNumbers[kGeneralTextNumbersSize / 2];
    char unitNames[kMaxLevels][kLevelUnitNameCount][20];
    int16_t specialIds[kGeneralSpecialCount];
    int16_t specialValues[kGeneralSpecialCount];
    ObjectiveRecord objectives[kMaxChapters][kChapterObjectiveCount];
    int32_t rewardCount;

    // An empty record: no chapters, levels, rewards or specials; text number
    // k is 1000 + k.
    void Install() {
        // This wipes the backing arrays and rewardCount too, so nothing set by an earlier test
        // survives. Calling it after a setter would undo that setter.
        memset(this, 0, sizeof *this);
        for (int32_t k = 0; k < int32_t(kGeneralTextNumbersSize / 2); ++k) textNumbers[k] = int16_t(1000 + k);
        PutPointer(kGeneralTextNumbersOffset, textNumbers);
        PutPointer(kGeneralRewardListOffset, rewardList);
        g_generalGameData = record;
    }
    // The address is cut to its low 32 bits, so p must point below 4 GB. An object on a high stack
    // or heap would leave a wrong address here.
    void PutPointer(uint32_t at, const void* p) { LE_Put32(record, at, uint32_t(reinterpret_cast<uintptr_t>(p))); }

    uint8_t* Chapter(int32_t i) { return chapters + uint32_t(i) * kChapterRowSize; }
    uint8_t* Level(int32_t i) { return levels + uint32_t(i) * kLevelRowSize; }

    // Chapters 0 to count - 1, named "chapter<i>" with start unit "unit<i>".
    void SetChapterCount(int32_t count) {
        // The count must not exceed kMaxChapters, as the loop below writes a row for each chapter.
        LE_Put32(record, kGeneralChapterCountOffset, uint32_t(count));
        PutPointer(kGeneralChapterTableOffset, chapters);
        for (int32_t i = 0; i < count; ++i) {
            snprintf(reinterpret_cast<char*>(Chapter(i) + kChapterNameOffset), kChapterNameSize, "chapter%d", i);
            snprintf(reinterpret_cast<char*>(Chapter(i) + kChapterStartUnitOffset), kChapterStartUnitSize, "unit%d", i);
        }
    }
    // The three totals are adjacent 16-bit values at + 0, + 2 and + 4. The flags byte is replaced
    // as a whole, so other flags in it are lost.
    void SetChapterTotals(int32_t i, int16_t a, int16_t b, int16_t c, bool counts) {
        LE_Put16(Chapter(i), kChapterTotalsOffset, uint16_t(a));
        LE_Put16(Chapter(i), kChapterTotalsOffset + 2, uint16_t(b));
        LE_Put16(Chapter(i), kChapterTotalsOffset + 4, uint16_t(c));
        Chapter(i)[kChapterFlagsOffset] = counts ? kChapterCountsForGame : 0;
    }

    // Level row i with its id, chapter and unit names.
    void SetLevel(int32_t i, int16_t id, int16_t chapter, std::initializer_list<const char*> units) {
        // The count only grows: setting row 2 first gives a count of 3 with rows 0 and 1 still
        // zero, and setting row 0 afterwards leaves it at 3.
        if (i + 1 > LE_GetS32(record, kGeneralLevelCountOffset)) LE_Put32(record, kGeneralLevelCountOffset, uint32_t(i + 1));
        PutPointer(kGeneralLevelTableOffset, levels);
        LE_Put16(Level(i), kLevelIdOffset, uint16_t(id));
        LE_Put16(Level(i), kLevelChapterOffset, uint16_t(chapter));
        int32_t n = 0;
        for (const char* unit : units) {
            // The row stores an address, so the name is copied into the fixture, at most 19
            // characters of it. Name slots beyond the given units are not touched and stay null
            // after Install.
            snprintf(unitNames[i][n], sizeof unitNames[i][n], "%s", unit);
            LE_Put32(Level(i), kLevelUnitNamesOffset + 4 * uint32_t(n),
                     uint32_t(reinterpret_cast<uintptr_t>(unitNames[i][n])));
            ++n;
        }
    }

    // Appends a reward and returns the record that the list points at, so a test can still change
    // its fields afterwards.
    RewardRecord& AddReward(int16_t id, uint8_t category, int16_t chapter, std::initializer_list<int16_t> required,
                            uint32_t flags) {
        RewardRecord& reward = rewards[rewardCount];
        reward = RewardRecord{id, 0, category, chapter, {0, 0, 0}, flags};
        int32_t k = 0;
        for (int16_t r : required) reward.required[k++] = r;
        LE_Put32(rewardList, kRewardListRewardsOffset + 4 * uint32_t(rewardCount),
                 uint32_t(reinterpret_cast<uintptr_t>(&reward)));
        // The address goes in at the old count and the count is raised after it: the first reward
        // takes entry 0 and leaves a count of 1.
        LE_Put32(rewardList, kRewardListCountOffset, uint32_t(++rewardCount));
        return reward;
    }
    void SetRewardText(int32_t category, int16_t text) { LE_Put16(rewardList, 2 * uint32_t(category), uint16_t(text)); }

    // The id and the value sit in separate arrays, and the record has one address slot for each of
    // them. A slot n that was not set stays null.
    void SetSpecial(int32_t n, int16_t id, int16_t value) {
        specialIds[n] = id;
        specialValues[n] = value;
        PutPointer(kGeneralSpecialIdsOffset + 4 * uint32_t(n), &specialIds[n]);
        PutPointer(kGeneralSpecialValuesOffset + 4 * uint32_t(n), &specialValues[n]);
    }

    // Objective slot n of chapter c points at its own record.
    ObjectiveRecord& SetObjective(int32_t c, int32_t n, int16_t text, int16_t second) {
        objectives[c][n] = ObjectiveRecord{text, second, {}, 0, {}};
        GENERAL_SetObjective(Chapter(c), n, &objectives[c][n]);
        return objectives[c][n];
    }

    void SetCompletionWeight(float weight) { LE_PutFloat(record, kGeneralCompletionWeightOffset, weight); }

    // The units where saving is not allowed.
    char noSaveNames[4][kGeneralNoSaveNameSize];
    void SetNoSaveUnits(std::initializer_list<const char*> units) {
        int32_t n = 0;
        // The names lie at a fixed stride in one block, so the record needs only the block's
        // address and the count. There is room for four.
        for (const char* unit : units) snprintf(noSaveNames[n++], kGeneralNoSaveNameSize, "%s", unit);
        LE_Put32(record, kGeneralNoSaveCountOffset, uint32_t(n));
        PutPointer(kGeneralNoSaveNamesOffset, noSaveNames);
    }
};
