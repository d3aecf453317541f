#pragma once
// The event-code module image: a 32-bit DLL stored in a unit's data exactly
// as it lies in its file. Offsets are bytes from the start of the structure
// named; the loader reads every field through these constants.
#include <cstdint>

constexpr uint16_t kModuleDosMagic = 0x5A4D;           // "MZ"
constexpr uint32_t kModuleDosNtOffset = 0x3C;
constexpr uint32_t kModuleDosHeaderSize = 0x40;

constexpr uint32_t kModuleSignatureFresh = 0x00004550;      // "PE\0\0": not yet relocated
constexpr uint32_t kModuleSignatureRelocated = 0x00004551;  // "QE\0\0"
constexpr uint16_t kModuleMachineI386 = 0x014C;
constexpr uint16_t kModuleExecutable = 0x0002;
constexpr uint16_t kModuleDll = 0x2000;

// NT headers.
constexpr uint32_t kNtMachine = 0x04;
constexpr uint32_t kNtSectionCount = 0x06;
constexpr uint32_t kNtOptionalSize = 0x14;
constexpr uint32_t kNtCharacteristics = 0x16;
constexpr uint32_t kNtImageBase = 0x34;
constexpr uint32_t kNtExportDirectory = 0x78;
constexpr uint32_t kNtImportDirectory = 0x80;
constexpr uint32_t kNtRelocDirectory = 0xA0;
constexpr uint32_t kNtRelocSize = 0xA4;
constexpr uint32_t kNtSectionTable = 0x18;  // plus the optional header's size
// The NT headers up to the last field the loader reads.
constexpr uint32_t kNtHeadersRead = kNtRelocSize + 4;

// Section table entries.
constexpr uint32_t kSectionEntrySize = 40;
constexpr uint32_t kSectionVirtualSize = 8;
constexpr uint32_t kSectionVirtualAddress = 12;
constexpr uint32_t kSectionRawSize = 16;
constexpr uint32_t kSectionRawOffset = 20;
constexpr uint32_t kSectionCharacteristics = 36;
// A section holds code, or may be executed: level code runs only there.
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionWrite = 0x80000000;

// Import descriptors.
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kImportLookupTable = 0;
constexpr uint32_t kImportName = 12;
constexpr uint32_t kImportAddressTable = 16;

// Export directory.
constexpr uint32_t kExportNameCount = 0x18;
constexpr uint32_t kExportFunctions = 0x1C;
constexpr uint32_t kExportNames = 0x20;
constexpr uint32_t kExportOrdinals = 0x24;
constexpr uint32_t kExportDirectorySize = 0x28;

// Base-relocation blocks: page address, block size (head included), then
// 16-bit entries with the type in the top four bits.
constexpr uint32_t kRelocBlockHead = 8;
enum ModuleRelocType : uint8_t {
    RELOC_PADDING = 0,
    RELOC_HIGH = 1,
    RELOC_LOW = 2,
    RELOC_HIGHLOW = 3,
    RELOC_HIGHADJ = 4,
    RELOC_JUMP = 5,
};

// Results of the header parse and the relocation.
constexpr int32_t kModuleOk = 0;
constexpr int32_t kModuleBadData = 3;
constexpr int32_t kModuleUninitialisedTail = -1;
