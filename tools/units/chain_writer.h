#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SectionBuilder;

// The component chain of a "mastersystem" object's data block, from a short
// description.

struct ChainComponentDesc {
    std::string unitName;
    std::vector<int16_t> groups;  // keys
    std::vector<std::vector<int16_t>> groupAlternatives;
    std::vector<int16_t> intros;  // intro ids
    std::vector<std::vector<int16_t>> introAlternatives;
};

struct ChainSequenceDesc {
    std::string name;
    int16_t next = -1;  // -1: the next in the table
    std::vector<int16_t> components;
};

struct ChainDesc {
    std::string name = "chain";
    int32_t firstSequence = 0;
    std::vector<ChainSequenceDesc> sequences;
    std::vector<ChainComponentDesc> components;
};

// Lays the chain out in the object's section; answers its offset (for the
// object's data block).
uint32_t CHAIN_Build(SectionBuilder& b, const ChainDesc& desc);
