/*
 * Assembles a 32-bit PE module in memory from a ModuleDesc. The export, import and relocation
 * tables are built first, because the headers need their addresses and sizes; the headers follow,
 * and then the four section bodies are appended, each padded to the file alignment. Addresses
 * inside the image are RVAs counted from fixed section starts, so a body has to fit before the
 * next section's start. The offsets handed back in ModuleFile are positions in the file instead.
 */
#include "tools/eventcode/module_writer.h"

#include <cstring>
#include <map>

namespace {

constexpr uint32_t kNtOffset = 0x80;
constexpr uint32_t kOptionalSize = 0xE0;
constexpr uint32_t kSectionCount = 4;
constexpr uint32_t kFileAlign = 0x200;

// Rounds up to a multiple of a, which must be a power of two for the mask to work: 0x201 with
// 0x200 gives 0x400, and 0 stays 0.
uint32_t Align(uint32_t v, uint32_t a) {
    return (v + a - 1) & ~(a - 1);
}

// Little-endian whatever the host, and grows the buffer when the write passes its end, which lets
// BuildRelocations start from an empty one.
void Put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The export and import tables of section 3, with RVAs relative to its start.
std::vector<uint8_t> BuildTables(const ModuleDesc& desc, uint32_t* exportRva, uint32_t* importRva,
                                 uint32_t* iatRva) {
    std::vector<uint8_t> t(0x40, 0);
    *exportRva = *importRva = *iatRva = 0;
    const uint32_t base = kModuleTablesRva;
    if (!desc.exports.empty()) {
        const uint32_t n = uint32_t(desc.exports.size());
        const uint32_t dir = uint32_t(t.size());
        // A 0x28-byte directory, then for each export 4 bytes of function RVA, 4 of name RVA and 2
        // of ordinal. With three exports the arrays start at dir + 0x28, 0x34 and 0x40. The
        // strings are appended behind them, so these offsets stay valid as t grows.
        t.resize(dir + 0x28 + 10 * n, 0);
        const uint32_t functions = dir + 0x28, names = functions + 4 * n, ordinals = names + 4 * n;
        Put32(t, dir + 0x14, n);
        Put32(t, dir + 0x18, n);
        Put32(t, dir + 0x1C, base + functions);
        Put32(t, dir + 0x20, base + names);
        Put32(t, dir + 0x24, base + ordinals);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t name = uint32_t(t.size());
            const std::string& text = desc.exports[i].first;
            t.insert(t.end(), text.begin(), text.end());
            t.push_back(0);
            // The export's value goes in unchanged, so it must already be an RVA, unlike the name
            // offset, which gets base added. Names keep the order of desc.exports; a lookup by
            // binary search relies on that order being sorted.
            Put32(t, functions + 4 * i, desc.exports[i].second);
            Put32(t, names + 4 * i, base + name);
            Put16(t, ordinals + 2 * i, i);
        }
        *exportRva = base + dir;
    }
    if (!desc.imports.empty()) {
        const uint32_t n = uint32_t(desc.imports.size());
        t.resize(Align(uint32_t(t.size()), 4), 0);
        const uint32_t descriptors = uint32_t(t.size());
        // Two 20-byte descriptors, the second left zero to end the list, then two arrays of n + 1
        // entries, each closed by a zero. With two imports lookup is at +40, addresses at +52 and
        // the DLL name at +64.
        t.resize(descriptors + 40 + 8 * (n + 1), 0);
        const uint32_t lookup = descriptors + 40, addresses = lookup + 4 * (n + 1);
        const uint32_t dll = uint32_t(t.size());
        const char* dllName = "engine.dll";
        t.insert(t.end(), dllName, dllName + strlen(dllName) + 1);
        for (uint32_t i = 0; i < n; ++i) {
            // Each import is a two-byte hint, here 0, and a terminated name, starting on an even
            // offset.
            t.resize(Align(uint32_t(t.size()), 2), 0);
            const uint32_t hint = uint32_t(t.size());
            t.push_back(0), t.push_back(0);
            t.insert(t.end(), desc.imports[i].begin(), desc.imports[i].end());
            t.push_back(0);
            // Both arrays start out naming the same entries; a loader overwrites the address table
            // with resolved addresses and leaves the lookup table as it is.
            Put32(t, lookup + 4 * i, base + hint);
            Put32(t, addresses + 4 * i, base + hint);
        }
        Put32(t, descriptors + 0, base + lookup);
        Put32(t, descriptors + 12, base + dll);
        Put32(t, descriptors + 16, base + addresses);
        *importRva = base + descriptors;
        *iatRva = base + addresses;
    }
    return t;
}

std::vector<uint8_t> BuildRelocations(const ModuleDesc& desc) {
    // Raw blocks go out as they are, and desc.relocations is then ignored.
    if (!desc.rawRelocationBlocks.empty()) return desc.rawRelocationBlocks;
    // One block per 4 KB page, in ascending order through the map. An entry holds the type in its
    // top four bits and the offset within the page below: type 3 at RVA 0x1234 becomes 0x3234
    // under page 0x1000.
    std::map<uint32_t, std::vector<uint16_t>> pages;
    for (const ModuleRelocation& r : desc.relocations)
        pages[r.rva & ~0xFFFu].push_back(uint16_t(r.type << 12 | (r.rva & 0xFFF)));
    std::vector<uint8_t> b;
    for (auto& [page, entries] : pages) {
        // A zero entry evens out an odd count so that the next block starts on a multiple of 4;
        // three entries become four, a block of 16 bytes with its header.
        if (entries.size() & 1) entries.push_back(0);
        const uint32_t at = uint32_t(b.size());
        Put32(b, at, page);
        Put32(b, at + 4, uint32_t(8 + 2 * entries.size()));
        for (size_t e = 0; e < entries.size(); ++e) Put16(b, at + 8 + uint32_t(2 * e), entries[e]);
    }
    return b;
}

}  // namespace

ModuleFile MODULE_Build(const ModuleDesc& desc) {
    ModuleFile file;
    uint32_t exportRva, importRva, iatRva;
    const std::vector<uint8_t> tables = BuildTables(desc, &exportRva, &importRva, &iatRva);
    const std::vector<uint8_t> relocs = BuildRelocations(desc);
    const std::vector<uint8_t>* bodies[kSectionCount] = {&desc.code, &desc.data, &tables, &relocs};
    const char* names[kSectionCount] = {".text", ".data", ".rdata", ".reloc"};
    const uint32_t rvas[kSectionCount] = {kModuleCodeRva, kModuleDataRva, kModuleTablesRva, kModuleRelocRva};
    // Code (executable, readable); initialised data (readable, writable);
    // initialised data (readable); the same, discardable.
    const uint32_t characteristics[kSectionCount] = {0x60000020, 0xC0000040, 0x40000040, 0x42000040};

    std::vector<uint8_t>& b = file.bytes;
    // The section table ends at 0x218, past one file alignment unit, so the headers take two.
    b.assign(0x400, 0);
    Put16(b, 0, 0x5A4D);
    Put32(b, 0x3C, kNtOffset);
    const uint32_t nt = kNtOffset;
    file.ntOffset = nt;
    Put32(b, nt, desc.signature);
    Put16(b, nt + 4, desc.machine);
    Put16(b, nt + 6, kSectionCount);
    Put16(b, nt + 0x14, kOptionalSize);
    Put16(b, nt + 0x16, desc.characteristics);
    Put16(b, nt + 0x18, 0x10B);
    Put32(b, nt + 0x34, desc.imageBase);
    Put32(b, nt + 0x38, 0x1000);
    Put32(b, nt + 0x3C, kFileAlign);
    Put32(b, nt + 0x50, 0x5000);
    Put32(b, nt + 0x54, 0x400);
    Put32(b, nt + 0x74, 16);
    Put32(b, nt + 0x78, exportRva);
    Put32(b, nt + 0x80, importRva);
    Put32(b, nt + 0xA0, relocs.empty() ? 0 : kModuleRelocRva);
    Put32(b, nt + 0xA4, uint32_t(relocs.size()));

    uint32_t offset = 0x400;
    uint32_t offsets[kSectionCount];
    for (uint32_t s = 0; s < kSectionCount; ++s) {
        const uint32_t entry = nt + 0x18 + kOptionalSize + 40 * s;
        const std::vector<uint8_t>& body = *bodies[s];
        const uint32_t raw = Align(uint32_t(body.size()), kFileAlign);
        memcpy(&b[entry], names[s], strlen(names[s]));
        // The extra size exists only in memory: .data then spans more than its file bytes, and a
        // loader fills the rest with zeros.
        uint32_t virtualSize = raw;
        if (s == 1) virtualSize += desc.dataExtraVirtual;
        Put32(b, entry + 8, virtualSize);
        Put32(b, entry + 12, rvas[s]);
        Put32(b, entry + 16, raw);
        // An empty body gets no file pointer, yet offsets[s] still records the current position,
        // which is also where the next section begins.
        Put32(b, entry + 20, raw ? offset : 0);
        Put32(b, entry + 36, characteristics[s]);
        offsets[s] = offset;
        b.resize(offset + raw, 0);
        if (!body.empty()) memcpy(&b[offset], body.data(), body.size());
        offset += raw;
    }
    file.codeOffset = offsets[0];
    file.dataOffset = offsets[1];
    file.tablesOffset = offsets[2];
    file.relocOffset = offsets[3];
    // Turns the table's RVA into a file offset through the start of .rdata. Without imports iatRva
    // is 0 and the field keeps its initial value.
    if (iatRva) file.importAddressTable = offsets[2] + (iatRva - kModuleTablesRva);
    return file;
}
