/*
 * Describes the object "generalbank" and supplies the callback that writes its data block into a
 * section. The callback reserves the record and its integrity block, then, for a record of the
 * standard size, fills the plain fields and adds the optional tables one after another. A table is
 * reserved, filled and then tied to the record by its address, with a count where the record holds
 * one. A table without entries is skipped whole, so a claimed count given for it has no effect.
 * Claimed counts change only the number written, not the entries.
 */
#include "tools/units/general_bank.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/general_data.h"
#include "tools/units/section_builder.h"
#include "world/markup/markup_format.h"

ObjectDesc GENERALBANK_Object(int32_t id, const GeneralBankDesc& desc) {
    ObjectDesc object;
    object.name = "generalbank";
    object.id = id;
    object.flags = desc.persistent ? kObjectPersistent : 0;
    object.extraSections = desc.sections;
    // The callback holds its own copy of desc, since the caller's object, or the temporary made by
    // the default argument, may be gone by the time it runs.
    object.dataBlock = [desc](SectionBuilder& b) {
        const uint32_t record = b.Reserve(desc.recordSize ? desc.recordSize : kGeneralGameDataSize, 16);
        const uint32_t integrity = b.Reserve(sizeof(GeneralIntegrityBlock), 4);
        GeneralIntegrityBlock block{};
        // The block starts zeroed, so a short text is padded: "general data" fills 12 of its 16
        // bytes. A text of 16 characters or more is cut there and has no closing zero.
        for (int i = 0; i < 3; ++i)
            memcpy(block.texts[i], desc.texts[i].data(), std::min<size_t>(desc.texts[i].size(), 16));
        // The hash is taken once the texts are in place and while the digits are still zero; the
        // digits are then made from it.
        uint32_t hash = GENERAL_IntegrityHash(block);
        // Flipping the lowest bit, say 6 to 7, yields the digits of another hash, so they no
        // longer match the texts.
        if (desc.damagedDigits) hash ^= 1;
        GENERAL_IntegrityDigits(hash, block.digits);
        memcpy(b.At(integrity), &block, sizeof block);
        // An address takes 4 bytes, so a smaller custom record goes without one, though the
        // integrity block itself is still in the section.
        if (desc.recordSize == 0 || desc.recordSize >= 4) b.Point(record + kGeneralIntegrityOffset, integrity);
        // The offsets below assume the standard record size. Any custom size, even one equal to
        // the standard, skips all of these fields and tables.
        if (desc.recordSize == 0) {
            b.PutFloat(record + kGeneralKillHeightOffset, desc.killHeight);
            b.PutWord(record + kGeneralSecondPlayerOffset, uint32_t(desc.secondPlayerObject));
            b.PutWord(record + kGeneralDoubleWeaponOffset, uint32_t(desc.doubleWeaponObject));
            b.PutHalf(record + kGeneralCharacterSwitchCounterOffset, desc.characterSwitchCounter);
            memcpy(b.At(record + kGeneralCameraOffset), &desc.camera, sizeof desc.camera);
            // Each kind has its own row of three floats. If a kind is given twice, the later entry
            // overwrites the earlier.
            for (const GeneralMarkupMarginsDesc& m : desc.markupMargins) {
                const uint32_t row = record + MARKUP_LevelParamsOffset(m.kind);
                b.PutFloat(row, m.below);
                b.PutFloat(row + 4, m.above);
                b.PutFloat(row + 8, m.around);
            }
            if (!desc.playerObjects.empty()) {
                // A 16-bit count comes first, then the ids: three objects take 8 bytes, with the
                // count at 0 and the ids at 2, 4 and 6.
                const uint32_t list = b.Reserve(uint32_t(2 * (desc.playerObjects.size() + 1)), 2);
                const size_t claimed =
                    desc.playerListCount < 0 ? desc.playerObjects.size() : size_t(desc.playerListCount);
                b.PutHalf(list, uint16_t(claimed));
                for (size_t i = 0; i < desc.playerObjects.size(); ++i)
                    b.PutHalf(list + uint32_t(2 * (i + 1)), uint16_t(desc.playerObjects[i]));
                b.Point(record + kGeneralPlayerObjectListOffset, list);
            }
            // A set's slot follows its index, not the number of sets written: with set 0 empty,
            // set 1 still goes 4 bytes into the address array.
            for (int32_t n = 0; n < kGeneralLightSetCount; ++n) {
                const std::vector<GlobalLight>& lights = desc.lightSets[n];
                if (lights.empty()) continue;
                const uint32_t set = b.Reserve(sizeof(GlobalLightSet), 4);
                const uint32_t array = b.Reserve(uint32_t(lights.size() * sizeof(GlobalLight)), 4);
                memcpy(b.At(array), lights.data(), lights.size() * sizeof(GlobalLight));
                b.PutWord(set + offsetof(GlobalLightSet, count), uint32_t(lights.size()));
                b.PutFloat(set + offsetof(GlobalLightSet, values), desc.lightSetValues[n][0]);
                b.PutFloat(set + offsetof(GlobalLightSet, values) + 4, desc.lightSetValues[n][1]);
                b.Point(set + offsetof(GlobalLightSet, lights), array);
                b.Point(record + kGeneralLightSetsOffset + 4 * uint32_t(n), set);
            }
            if (!desc.chapters.empty()) {
                const uint32_t table = b.Reserve(uint32_t(desc.chapters.size()) * kChapterRowSize, 4);
                for (size_t i = 0; i < desc.chapters.size(); ++i) {
                    uint8_t* row = b.At(table + uint32_t(i) * kChapterRowSize);
                    const GeneralChapterDesc& chapter = desc.chapters[i];
                    // At most one byte less than the field is copied, so a long name never
                    // overwrites the field's last byte. The restart unit of a level row, by
                    // contrast, may fill its whole field.
                    memcpy(row + kChapterNameOffset, chapter.name.data(),
                           std::min<size_t>(chapter.name.size(), kChapterNameSize - 1));
                    memcpy(row + kChapterStartUnitOffset, chapter.startUnit.data(),
                           std::min<size_t>(chapter.startUnit.size(), kChapterStartUnitSize - 1));
                    row[kChapterItemsOffset + kItemsWeapon] = 255;
                }
                b.PutWord(record + kGeneralChapterCountOffset, uint32_t(desc.chapters.size()));
                b.Point(record + kGeneralChapterTableOffset, table);
            }
            if (!desc.levels.empty()) {
                const uint32_t table = b.Reserve(uint32_t(desc.levels.size()) * kLevelRowSize, 4);
                for (size_t i = 0; i < desc.levels.size(); ++i) {
                    const uint32_t row = table + uint32_t(i) * kLevelRowSize;
                    const GeneralLevelDesc& level = desc.levels[i];
                    b.PutHalf(row + kLevelIdOffset, uint16_t(level.id));
                    b.PutHalf(row + kLevelChapterOffset, uint16_t(level.chapter));
                    memcpy(b.At(row + kLevelNameOffset), level.restartUnit.data(),
                           std::min<size_t>(level.restartUnit.size(), kLevelNameSize));
                    // Units past kLevelUnitNameCount are dropped. The row holds only addresses;
                    // each name is a separate string in the section, stored with its closing zero.
                    for (size_t n = 0; n < level.units.size() && n < size_t(kLevelUnitNameCount); ++n) {
                        const uint32_t name = b.Reserve(uint32_t(level.units[n].size() + 1), 1);
                        memcpy(b.At(name), level.units[n].c_str(), level.units[n].size() + 1);
                        b.Point(row + kLevelUnitNamesOffset + 4 * uint32_t(n), name);
                    }
                }
                // A negative levelCount stands for the real number of rows; any other value, 0
                // included, is written as given.
                const int32_t claimed = desc.levelCount < 0 ? int32_t(desc.levels.size()) : desc.levelCount;
                b.PutWord(record + kGeneralLevelCountOffset, uint32_t(claimed));
                b.Point(record + kGeneralLevelTableOffset, table);
            }
            if (!desc.actionTables.empty()) {
                // The record points to an array of addresses, one for each control scheme in
                // order, and each address leads to its own ActionTable.
                const uint32_t array = b.Reserve(4 * uint32_t(desc.actionTables.size()), 4);
                for (size_t i = 0; i < desc.actionTables.size(); ++i) {
                    const GeneralActionTableDesc& t = desc.actionTables[i];
                    const uint32_t table = b.Reserve(sizeof(ActionTable), 4);
                    // Only the row count can be claimed; the definition count is the real one. An
                    // empty list of rows or definitions gets no address in its table.
                    const int32_t claimed = t.rowCount < 0 ? int32_t(t.rows.size()) : t.rowCount;
                    b.PutWord(table + offsetof(ActionTable, rowCount), uint32_t(claimed));
                    b.PutWord(table + offsetof(ActionTable, definitionCount), uint32_t(t.definitions.size()));
                    if (!t.rows.empty()) {
                        const uint32_t rows = b.Reserve(uint32_t(t.rows.size() * sizeof(ActionRow)), 1);
                        memcpy(b.At(rows), t.rows.data(), t.rows.size() * sizeof(ActionRow));
                        b.Point(table + offsetof(ActionTable, rows), rows);
                    }
                    if (!t.definitions.empty()) {
                        const uint32_t definitions =
                            b.Reserve(uint32_t(t.definitions.size() * sizeof(ActionDefinition)), 4);
                        memcpy(b.At(definitions), t.definitions.data(),
                               t.definitions.size() * sizeof(ActionDefinition));
                        b.Point(table + offsetof(ActionTable, definitions), definitions);
                    }
                    b.Point(array + 4 * uint32_t(i), table);
                }
                b.Point(record + kGeneralActionTablesOffset, array);
            }
            if (!desc.chapterEnds.empty()) {
                const uint32_t table = b.Reserve(4 * uint32_t(desc.chapterEnds.size()), 4);
                for (size_t i = 0; i < desc.chapterEnds.size(); ++i) {
                    // The table holds addresses rather than values: each points to a 4-byte entry
                    // whose first two bytes are the counter value.
                    const uint32_t entry = b.Reserve(4, 2);
                    b.PutHalf(entry, uint16_t(desc.chapterEnds[i]));
                    b.Point(table + 4 * uint32_t(i), entry);
                }
                const int32_t claimed =
                    desc.chapterEndCount < 0 ? int32_t(desc.chapterEnds.size()) : desc.chapterEndCount;
                b.PutWord(record + kGeneralChapterEndCountOffset, uint32_t(claimed));
                b.Point(record + kGeneralChapterEndTableOffset, table);
            }
            if (!desc.titleBackdrops.empty()) {
                const uint32_t size = uint32_t(desc.titleBackdrops.size() * sizeof(TitleBackdrop));
                const uint32_t array = b.Reserve(size, 4);
                memcpy(b.At(array), desc.titleBackdrops.data(), size);
                // The copy above brought over whatever cameraData the caller's structs held, so
                // this clearing has to come after it.
                for (size_t i = 0; i < desc.titleBackdrops.size(); ++i)
                    b.PutWord(array + uint32_t(i * sizeof(TitleBackdrop) + offsetof(TitleBackdrop, cameraData)), 0);
                // Only -1 stands for the real number here. Other negative counts go through as
                // they are: -2 is written as 0xFFFFFFFE.
                const int32_t claimed =
                    desc.titleBackdropCount == -1 ? int32_t(desc.titleBackdrops.size()) : desc.titleBackdropCount;
                b.PutWord(record + kGeneralTitleBackdropCountOffset, uint32_t(claimed));
                b.Point(record + kGeneralTitleBackdropsOffset, array);
            }
            if (!desc.textNumbers.empty()) {
                const uint32_t block = b.Reserve(kGeneralTextNumbersSize, 4);
                // Entries are 2 bytes each, so the block holds half its size in numbers; those
                // beyond that are dropped.
                const size_t count = std::min<size_t>(desc.textNumbers.size(), kGeneralTextNumbersSize / 2);
                for (size_t i = 0; i < count; ++i) b.PutHalf(block + uint32_t(2 * i), uint16_t(desc.textNumbers[i]));
                b.Point(record + kGeneralTextNumbersOffset, block);
            }
            if (!desc.fadeGroups.empty()) {
                constexpr uint32_t kFadeGroupBytes = 32;
                const uint32_t array = b.Reserve(4 * uint32_t(desc.fadeGroups.size()), 4);
                for (size_t i = 0; i < desc.fadeGroups.size(); ++i) {
                    const GeneralFadeGroupDesc& g = desc.fadeGroups[i];
                    // The fields written lie at 0, 4, 8, 12, 20 and 24. Bytes 1 to 3, 16 to 19 and
                    // 28 to 31 are left as reserved.
                    const uint32_t group = b.Reserve(kFadeGroupBytes, 4);
                    b.At(group)[0] = g.id;
                    b.PutFloat(group + 4, g.fadeIn);
                    b.PutFloat(group + 8, g.hold);
                    b.PutFloat(group + 12, g.total);
                    b.PutWord(group + 20, uint32_t(g.triggerSound));
                    b.PutWord(group + 24, uint32_t(g.fadeOutSound));
                    // The group at index fadeGroupOnList is still written, but its slot gets the
                    // address of the array itself. The default of -1 matches no index.
                    b.Point(array + 4 * uint32_t(i), int32_t(i) == desc.fadeGroupOnList ? array : group);
                }
                const int32_t claimed =
                    desc.fadeGroupCount < 0 ? int32_t(desc.fadeGroups.size()) : desc.fadeGroupCount;
                b.PutWord(record + kGeneralFadeGroupCountOffset, uint32_t(claimed));
                b.Point(record + kGeneralFadeGroupsOffset, array);
            }
            // A count of 0 still makes a list, while a negative one makes none. Room is reserved
            // for the claimed rewards, 12 bytes for 3, but no reward is filled in.
            if (desc.rewardCount >= 0) {
                const uint32_t list = b.Reserve(kRewardListRewardsOffset + 4 * uint32_t(desc.rewardCount), 4);
                b.PutWord(list + kRewardListCountOffset, uint32_t(desc.rewardCount));
                b.Point(record + kGeneralRewardListOffset, list);
            }
            if (!desc.noSave.units.empty()) {
                // Names sit at a fixed stride of kGeneralNoSaveNameSize, so the position of one
                // follows from its index alone.
                const uint32_t names = b.Reserve(uint32_t(desc.noSave.units.size()) * kGeneralNoSaveNameSize, 4);
                for (size_t i = 0; i < desc.noSave.units.size(); ++i)
                    memcpy(b.At(names + uint32_t(i) * kGeneralNoSaveNameSize), desc.noSave.units[i].data(),
                           std::min<size_t>(desc.noSave.units[i].size(), kGeneralNoSaveNameSize));
                const int32_t claimed = desc.noSave.count < 0 ? int32_t(desc.noSave.units.size()) : desc.noSave.count;
                b.PutWord(record + kGeneralNoSaveCountOffset, uint32_t(claimed));
                b.Point(record + kGeneralNoSaveNamesOffset, names);
            }
            // Being set is what counts, not the values: a tuning that holds only zeros is still
            // written.
            if (desc.drip) {
                const uint32_t tuning = b.Reserve(sizeof(GeneralDripTuning), 4);
                memcpy(b.At(tuning), &*desc.drip, sizeof *desc.drip);
                b.Point(record + kGeneralDripTuningOffset, tuning);
            }
            if (desc.alternateOverlay) {
                const uint32_t tuning = b.Reserve(sizeof(GeneralAlternateOverlay), 4);
                memcpy(b.At(tuning), &*desc.alternateOverlay, sizeof *desc.alternateOverlay);
                b.Point(record + kGeneralAlternateOverlayOffset, tuning);
            }
            if (!desc.difficultyRows.empty()) {
                const uint32_t bytes = uint32_t(desc.difficultyRows.size() * sizeof(GeneralDifficultyRow));
                const uint32_t rows = b.Reserve(bytes, 4);
                memcpy(b.At(rows), desc.difficultyRows.data(), bytes);
                b.Point(record + kGeneralDifficultyRowsOffset, rows);
            }
        }
        // The result is the record's offset in the section, not an address in memory.
        return record;
    };
    // This runs at once, not in the callback, and puts the font's section after those copied from
    // desc.sections.
    if (!desc.font.glyphs.empty()) object.extraSections.push_back(FONTKIT_Section(desc.font));
    return object;
}
