#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes event-code module images by hand: a 32-bit DLL in file layout with
// code, data, exports, imports and base relocations placed where the tests
// want them. Sections lie at RVAs 0x1000 (code), 0x2000 (data), 0x3000
// (export and import tables) and 0x4000 (relocations), their raw bytes at
// 0x200-aligned file offsets, so file offsets differ from RVAs.

struct ModuleRelocation {
    uint32_t rva;  // the address it changes
    uint8_t type;
};

struct ModuleDesc {
    uint32_t imageBase = 0x10000000;
    uint16_t machine = 0x014C;
    uint16_t characteristics = 0x2102;  // executable image, 32-bit, DLL
    uint32_t signature = 0x00004550;
    std::vector<uint8_t> code;
    std::vector<uint8_t> data;
    uint32_t dataExtraVirtual = 0;  // virtual size beyond the data's bytes
    std::vector<std::pair<std::string, uint32_t>> exports;  // name, RVA
    std::vector<std::string> imports;                       // functions of "engine.dll"
    std::vector<ModuleRelocation> relocations;              // grouped into one block per page
    // Blocks as stored, used instead of the relocations when not empty.
    std::vector<uint8_t> rawRelocationBlocks;
};

constexpr uint32_t kModuleCodeRva = 0x1000;
constexpr uint32_t kModuleDataRva = 0x2000;
constexpr uint32_t kModuleTablesRva = 0x3000;
constexpr uint32_t kModuleRelocRva = 0x4000;

struct ModuleFile {
    std::vector<uint8_t> bytes;
    uint32_t codeOffset = 0;  // file offsets of the sections' bytes
    uint32_t dataOffset = 0;
    uint32_t tablesOffset = 0;
    uint32_t relocOffset = 0;
    uint32_t ntOffset = 0;
    uint32_t importAddressTable = 0;  // file offset of the first import's address entry
};

ModuleFile MODULE_Build(const ModuleDesc& desc);
