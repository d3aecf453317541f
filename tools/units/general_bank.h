#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/general_data.h"
#include "platform/pc/action_map.h"
#include "tools/render/font_writer.h"
#include "tools/units/object_writer.h"
#include "ui/screens/title_backdrop.h"
#include "world/units/light_format.h"

// The object start-up takes for the whole run: "generalbank", whose data
// block is the general game data (the sound information is written by
// tools/audio).

// A row of the chapter table: its name and start unit.
struct GeneralChapterDesc {
    std::string name;
    std::string startUnit;
};

// A row of the level table: its id, its chapter and its units' names.
struct GeneralLevelDesc {
    int16_t id = 0;
    int16_t chapter = 0;
    std::vector<std::string> units;
    // The unit a restart at the level loads; a name that fills the field
    // is written without its zero.
    std::string restartUnit;
};

// An action table of a control scheme.
struct GeneralActionTableDesc {
    std::vector<ActionRow> rows;
    std::vector<ActionDefinition> definitions;
    int32_t rowCount = -1;  // the count the table claims; -1: its size
};

// The units where saving is not allowed, written as 32-byte names (a longer
// name fills all 32 bytes, unterminated).
struct GeneralNoSaveDesc {
    std::vector<std::string> units;
    int32_t count = -1;  // the count the list claims; -1: its size
};

// A heads-up fade group: its id, fade-in end, hold end and total length in
// seconds, and the sounds played when it is triggered and when it fades out.
struct GeneralFadeGroupDesc {
    uint8_t id = 0;
    float fadeIn = 0.0f, hold = 0.0f, total = 0.0f;
    int32_t triggerSound = 0, fadeOutSound = 0;
};

// A markup kind's margins in the general data: how far below and above a
// link's lowest point she may be, and how far off it around. A kind not
// given keeps zeros, which put its links out of every reach.
struct GeneralMarkupMarginsDesc {
    uint32_t kind = 0;
    float below = 0.0f, above = 0.0f, around = 0.0f;
};

struct GeneralBankDesc {
    // The integrity block's three texts; its digits are their hash unless
    // damaged is set.
    std::string texts[3] = {"Orvanta", "Halcyra", "general data"};
    bool damagedDigits = false;
    uint32_t recordSize = 0;             // 0: the size the engine reads
    bool persistent = true;              // the objects' own "never released" flag
    std::vector<int16_t> playerObjects;  // the player-object list; empty: none
    int32_t playerListCount = -1;        // the count the list claims; -1: its size
    float killHeight = -1000000.0f;      // instances below it die
    int32_t secondPlayerObject = 0;
    int32_t doubleWeaponObject = 0;  // the weapon the mirror double holds; 0: none
    uint16_t characterSwitchCounter = 0;  // the counter-table index of the character switches; 0: none
    std::vector<GeneralChapterDesc> chapters;
    std::vector<GeneralLevelDesc> levels;
    int32_t levelCount = -1;                           // the count the table claims; -1: its size
    int32_t rewardCount = -1;                          // a reward list claiming rewards it does not hold; -1: none
    std::vector<GeneralActionTableDesc> actionTables;  // by control scheme; empty: none
    std::vector<int16_t> chapterEnds;  // the end screens' counter values by chapter-end index; empty: none
    int32_t chapterEndCount = -1;      // the count the table claims; -1: its size
    // The two light sets (for effect-lit models, for mode-3 models) with
    // their two values; a set without lights is left out.
    std::vector<GlobalLight> lightSets[kGeneralLightSetCount];
    float lightSetValues[kGeneralLightSetCount][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    // The font's data record (its pictures go into the archive beside);
    // none when it has no glyphs.
    FontDesc font;
    GeneralCameraBlock camera{};  // the camera's tuning
    // More sections of the bank's file (the camera's default settings).
    std::vector<ResourceSection> sections;
    GeneralNoSaveDesc noSave;  // empty: no list
    // The title backdrops (their camera-data addresses are not written);
    // a claimed count of -1 is their number.
    std::vector<TitleBackdrop> titleBackdrops;
    int32_t titleBackdropCount = -1;
    // The 16-bit text-number block by entry (the general texts of the menus,
    // the heads-up display, the save manager and the control names), padded
    // with 0 to the block's size; empty: no block.
    std::vector<int16_t> textNumbers;
    std::vector<GeneralFadeGroupDesc> fadeGroups;  // the heads-up fade groups; empty: none
    int32_t fadeGroupCount = -1;                   // the count the list claims; -1: its size
    int32_t fadeGroupOnList = -1;                  // a damaged bank: this group's address is the list's own
    // The wet overlay's drip tuning and the alternate overlay's tuning; none
    // when unset.
    std::optional<GeneralDripTuning> drip;
    std::optional<GeneralAlternateOverlay> alternateOverlay;
    std::vector<GeneralMarkupMarginsDesc> markupMargins;
    // The three difficulty rows; none when empty.
    std::vector<GeneralDifficultyRow> difficultyRows;
};

ObjectDesc GENERALBANK_Object(int32_t id, const GeneralBankDesc& desc = {});
