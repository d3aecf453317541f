#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "player/blend/blend_graph.h"

class SectionBuilder;

// Writes the heroine's blend graph and her animation records into the data
// block of her object: records with their transitions, the costume table,
// idle variations, frame windows and obstacle records, each joined to the
// block's slot by a section relocation.

struct KitBlendTransition {
    int16_t index = -1;
    int16_t animGraphState = -1;
    uint32_t directionMask = 0;
    uint32_t conditions = 0;
    std::array<uint8_t, kBlendButtonCount> buttons{};
    int32_t variant = -1;
    int32_t rangeKind = 0;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
};

struct KitBlendRecord {
    int32_t set = 0;
    int16_t animation = -1;
    float leanLimit = 0.0f;
    uint16_t headPitchLimit = 0;
    uint16_t headYawLimit = 0;
    int32_t turnMode = 0;
    std::array<int16_t, 4> sectors{30, 100, 260, 330};
    int16_t turnRateCap = 0;
    int16_t countdownStart = -1;
    uint32_t flags = 0;
    bool shape = false;  // a zeroed shape record of its own
    int16_t keyedEvent = 0;
    std::vector<KitBlendTransition> transitions;
};

// An empty entry is written as a record nothing chooses: the array holds no
// null entry.
using KitBlendGraph = std::vector<std::optional<KitBlendRecord>>;
// Adds a kit's records to a graph before it is written.
using KitBlendExtension = std::function<void(KitBlendGraph*)>;

// Lays the graph out and points the block's +124 at its cell, with the
// count at +128. Answers where it put each record (an empty entry's
// filler too), then the record array and the cell.
struct KitBlendGraphPlaces {
    std::vector<uint32_t> records;
    std::vector<std::vector<uint32_t>> transitions;
    uint32_t array = 0;
    uint32_t cell = 0;
};
KitBlendGraphPlaces PLAYERKIT_PutBlendGraph(SectionBuilder& builder, uint32_t block, const KitBlendGraph& graph);

// One array of animation numbers per costume (an empty one stays null);
// each is padded with -1 to every tuning index she plays.
void PLAYERKIT_PutCostumeTable(SectionBuilder& builder, uint32_t block, const std::vector<std::vector<int16_t>>& costumes);

struct KitIdleVariation {
    int32_t entryRow = -1;  // a row of the object's animation table, -1 none
    float minimumIdle = 0.0f;
    float maximumIdle = 0.0f;
    float minimumGap = 0.0f;
    int32_t chance = 100;
    float playTime = 0.0f;
    int16_t idleMode = 0;
    int16_t condition = 0;
    int16_t nextBlend = -1;
    int16_t outfitMask = int16_t(0x8000);
};
// The table (+100, +104); `fallback` names the default one (+3404), -1
// none. Entry rows become addresses of the object's table, whose offset
// in the section the caller gives.
void PLAYERKIT_PutIdleVariations(SectionBuilder& builder, uint32_t block, uint32_t animTable,
                                 const std::vector<KitIdleVariation>& idles, int32_t fallback);

struct KitFrameWindow {
    uint16_t animation, first, last;
};
// A null-terminated table at one of the four window slots.
void PLAYERKIT_PutFrameWindows(SectionBuilder& builder, uint32_t block, int32_t slot,
                               const std::vector<KitFrameWindow>& windows);

// The obstacle table (+1568, +1572).
void PLAYERKIT_PutObstacleRecords(SectionBuilder& builder, uint32_t block, const std::vector<ObstacleRecord>& records);
