#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/bigfile_format.h"

// Builds an archive in the format the game's archive reader reads: the index
// at the start of part 0, every file on its own sectors within one part, the
// parts named after the archive (BIGFILE.DAT → BIGFILE.000, BIGFILE.001, ...).

struct ArchiveInput {
    std::string name;  // as the game asks for it, backslashes and all
    uint32_t languageMask = 0xFFFFFFFFu;
    uint32_t extra = 0;
    std::string path;           // file on disk; empty when the bytes are given
    std::vector<uint8_t> data;  // used when path is empty
};

// Where a file went.
struct ArchivePlacement {
    std::string name;
    uint32_t languageMask;
    uint32_t hash;
    uint32_t part;
    uint32_t offset;  // within the part
    uint32_t size;
};

class ArchiveWriter {
public:
    // Part files hold at most partCapacity bytes, a multiple of the sector
    // size up to the part stride; parts still begin a stride apart in the
    // archive's byte space, so small capacities make small multi-part
    // archives.
    explicit ArchiveWriter(uint64_t partCapacity = kBigFilePartStride) : m_partCapacity(partCapacity) {}

    void AddFile(const std::string& name, uint32_t languageMask, const std::string& path, uint32_t extra = 0);
    void AddData(const std::string& name, uint32_t languageMask, std::vector<uint8_t> data, uint32_t extra = 0);
    // Every regular file below the folder, named by the prefix followed by its
    // path below the folder with '\' between folders.
    bool AddFolder(const std::string& folder, const std::string& namePrefix, uint32_t languageMask,
                   std::string* error);

    // Writes the part files beside the archive path (which itself is not
    // written). Refuses duplicate names in the same mask, different names of
    // the same hash, files larger than a part and unreadable inputs.
    bool Write(const std::string& archivePath, std::string* error, std::vector<ArchivePlacement>* placements = nullptr,
               std::vector<std::string>* partPaths = nullptr) const;

    const std::vector<ArchiveInput>& GetInputs() const { return m_inputs; }

private:
    uint64_t m_partCapacity;
    std::vector<ArchiveInput> m_inputs;
};

// The archive path without its extension, as the reader cuts it: at the last
// '.' of the last path component unless that begins the component.
std::string ARCHIVE_PartStem(const std::string& archivePath);
std::string ARCHIVE_PartPath(const std::string& archivePath, uint32_t part);

// Parses a list of entries, one "NAME MASK FILE [EXTRA]" a line separated by
// blanks; MASK and EXTRA are decimal or 0x-prefixed hexadecimal, FILE is taken
// relative to baseFolder unless absolute, and '#' begins a comment line.
bool ARCHIVE_ParseList(const std::string& text, const std::string& baseFolder, std::vector<ArchiveInput>* inputs,
                       std::string* error);

// A name that begins with the prefix and has the given hash, for fixtures
// that need different names of equal hashes or a chosen hash: four bytes that
// steer the CRC are appended (never zero and never A to Z, which the hash
// folds), with a counter behind the prefix when a try gives such bytes.
std::string ARCHIVE_NameWithHash(const std::string& prefix, uint32_t hash);
