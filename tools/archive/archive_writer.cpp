/*
 * Packs named inputs into the part files of an archive. Add calls just queue inputs, and
 * ArchiveWriter::Write does the work: it checks names, gives each input a part and a
 * sector-aligned offset in the order added, builds the index sorted by hash, then writes the parts
 * one after another. Sizes are taken during planning and contents are read during writing, so the
 * copy step holds each file to its planned size. The free functions around it name the part files,
 * read a text list into inputs and make names with a chosen hash.
 */
#include "tools/archive/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One input with its planned place. The pointer goes into the writer's own list, which stays
// unchanged while Write runs.
struct Placed {
    const ArchiveInput* input;
    uint32_t hash;
    uint32_t size;
    uint32_t part;
    uint32_t offset;
};

// Folds ASCII capitals by hand, so the locale has no say and bytes above 127 stay as they are.
std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return folded;
}

// Zero stays 0, 2048 stays 2048 and 2049 becomes 4096. An empty input therefore takes no sectors.
uint64_t RoundUpToSector(uint64_t n) {
    return (n + kBigFileSectorSize - 1) / kBigFileSectorSize * kBigFileSectorSize;
}

// An empty path selects the bytes in memory. The 4 GB limit comes from the index, which stores
// each size in 32 bits.
bool SizeOfInput(const ArchiveInput& input, uint32_t* size, std::string* error) {
    if (input.path.empty()) {
        if (input.data.size() > 0xFFFFFFFFu) {
            *error = input.name + ": more than 4 GB";
            return false;
        }
        *size = uint32_t(input.data.size());
        return true;
    }
    std::error_code code;
    if (!fs::is_regular_file(input.path, code)) {
        *error = input.name + ": no such file " + input.path;
        return false;
    }
    const uintmax_t bytes = fs::file_size(input.path, code);
    if (code || bytes > 0xFFFFFFFFu) {
        *error = input.name + ": cannot take the size of " + input.path;
        return false;
    }
    *size = uint32_t(bytes);
    return true;
}

// Remembers the first folded name seen for each hash. The same name under another mask meets its
// own hash again, which is allowed, while a different name with that hash is refused.
bool CheckNames(const std::vector<ArchiveInput>& inputs, std::string* error) {
    std::map<uint32_t, std::string> nameOfHash;
    std::map<std::pair<std::string, uint32_t>, bool> seen;
    for (const ArchiveInput& input : inputs) {
        if (input.name.empty()) {
            *error = "an entry has no name";
            return false;
        }
        if (input.languageMask == 0) {
            *error = input.name + ": language mask 0 serves no language";
            return false;
        }
        const std::string folded = FoldName(input.name);
        // Case is ignored here: "A.DRM" and "a.drm" clash under one mask. Masks are compared for
        // equality, so one name may be added under mask 1 and again under mask 2.
        if (!seen.emplace(std::make_pair(folded, input.languageMask), true).second) {
            *error = input.name + ": added twice for the same language mask";
            return false;
        }
        const uint32_t hash = BIGFILE_HashName(input.name.c_str());
        auto [it, added] = nameOfHash.emplace(hash, folded);
        if (!added && it->second != folded) {
            *error = input.name + " and " + it->second + " have the same name hash";
            return false;
        }
    }
    return true;
}

// Writes zeros a sector at a time: 5000 to 8192 takes 2048 and then 1144 bytes. Nothing is written
// when from has reached to. A stream's error state sticks, so the result also reports earlier
// failed writes, such as that of the index.
bool PadTo(std::ofstream& out, uint64_t from, uint64_t to) {
    static const char zeros[kBigFileSectorSize] = {};
    while (from < to) {
        const uint64_t n = std::min<uint64_t>(to - from, sizeof zeros);
        out.write(zeros, std::streamsize(n));
        from += n;
    }
    return bool(out);
}

// Copies no more than the planned size, because the offsets of the files behind this one are
// already in the index.
bool CopyInput(std::ofstream& out, const ArchiveInput& input, uint32_t size, std::string* error) {
    if (input.path.empty()) {
        out.write(reinterpret_cast<const char*>(input.data.data()), std::streamsize(input.data.size()));
        if (!out) *error = input.name + ": cannot write it";
        return bool(out);
    }
    std::ifstream in(input.path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    uint64_t left = size;
    // A short read puts the stream into a failed state and ends the loop. gcount then gives the
    // bytes that did arrive, and whatever is left over shows that the file came up short.
    while (left > 0 && in) {
        const uint64_t n = std::min<uint64_t>(left, buffer.size());
        in.read(buffer.data(), std::streamsize(n));
        out.write(buffer.data(), in.gcount());
        left -= uint64_t(in.gcount());
    }
    if (left != 0) {
        *error = input.name + ": " + input.path + " changed or could not be read while packing";
        return false;
    }
    if (!out) *error = input.name + ": cannot write it";
    return bool(out);
}

// Low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutWord(std::string* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string ARCHIVE_PartStem(const std::string& archivePath) {
    const size_t slash = archivePath.find_last_of("/\\");
    const size_t component = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = archivePath.find_last_of('.');
    // A dot in a folder name or at the start of the last component is no extension: "out.d/BIG"
    // and "out/.big" both stay whole.
    if (dot == std::string::npos || dot < component + 1) return archivePath;
    return archivePath.substr(0, dot);
}

std::string ARCHIVE_PartPath(const std::string& archivePath, uint32_t part) {
    char number[16];
    // Three digits are a minimum, so part 7 gives ".007" and part 1000 gives ".1000".
    snprintf(number, sizeof number, ".%03u", part);
    return ARCHIVE_PartStem(archivePath) + number;
}

// Just records the path. The file is looked up and read in Write, so a missing one is reported
// there.
void ArchiveWriter::AddFile(const std::string& name, uint32_t languageMask, const std::string& path,
                            uint32_t extra) {
    ArchiveInput input;
    input.name = name;
    input.languageMask = languageMask;
    input.extra = extra;
    input.path = path;
    m_inputs.push_back(std::move(input));
}

void ArchiveWriter::AddData(const std::string& name, uint32_t languageMask, std::vector<uint8_t> data,
                            uint32_t extra) {
    ArchiveInput input;
    input.name = name;
    input.languageMask = languageMask;
    input.extra = extra;
    input.data = std::move(data);
    m_inputs.push_back(std::move(input));
}

// Inputs are added after the whole listing has succeeded, so these error returns leave the
// writer's list as it was.
bool ArchiveWriter::AddFolder(const std::string& folder, const std::string& namePrefix, uint32_t languageMask,
                              std::string* error) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        *error = "no such folder " + folder;
        return false;
    }
    std::vector<fs::path> files;
    // An error from opening or stepping ends the loop through code, which is tested right after it
    // to tell a failure from the normal end.
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (it->is_regular_file()) files.push_back(it->path());
    if (code) {
        *error = "cannot list " + folder + ": " + code.message();
        return false;
    }
    std::sort(files.begin(), files.end());  // the same archive from the same folder
    for (const fs::path& file : files) {
        // generic_string gives '/' on every platform, which makes the replacement below enough.
        // With the prefix "PC-W\", the file a/b.drm is named "PC-W\a\b.drm".
        std::string name = fs::relative(file, folder).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        AddFile(namePrefix + name, languageMask, file.string());
    }
    return true;
}

// Planning errors return before a part file is touched. A failure while writing leaves the parts
// made so far on disk, with placements not filled in.
bool ArchiveWriter::Write(const std::string& archivePath, std::string* error,
                          std::vector<ArchivePlacement>* placements, std::vector<std::string>* partPaths) const {
    // A capacity of whole sectors means that a file which fits still fits after its end is rounded
    // up.
    if (m_partCapacity == 0 || m_partCapacity % kBigFileSectorSize != 0 || m_partCapacity > kBigFilePartStride) {
        *error = "the part size must be a multiple of 2048 up to 157286400";
        return false;
    }
    // Each entry takes 20 index bytes: 4 for its hash and 16 for its record.
    if (m_inputs.size() > 0xFFFFFFFFu / 20) {
        *error = "too many entries";
        return false;
    }
    if (!CheckNames(m_inputs, error)) return false;

    // Files in the order they were added, each on its own sectors and within
    // one part; the index opens part 0.
    const uint64_t indexSize = BIGFILE_IndexSize(m_inputs.size());
    if (indexSize > m_partCapacity) {
        *error = "the index of " + std::to_string(m_inputs.size()) + " entries does not fit a part";
        return false;
    }
    std::vector<Placed> placed;
    uint32_t part = 0;
    // The index is a count word plus 20 bytes an entry, so three entries take 64 bytes and the
    // first file starts at 2048. The space kept here must cover the index built below, or the two
    // would overlap.
    uint64_t cursor = RoundUpToSector(indexSize);
    for (const ArchiveInput& input : m_inputs) {
        uint32_t size = 0;
        if (!SizeOfInput(input, &size, error)) return false;
        if (size > m_partCapacity) {
            *error = input.name + ": " + std::to_string(size) + " bytes do not fit a part";
            return false;
        }
        // An empty file at the end of a part a whole stride long would start
        // at the next part's position: it begins the next part instead.
        if (cursor + size > m_partCapacity || cursor >= kBigFilePartStride) {
            // With a capacity of 4096 and the cursor at 2048, a file of 3000 bytes would end at
            // 5048, so it opens the next part at offset 0. The space left behind is not filled by
            // later files, which keeps the parts in ascending order.
            ++part;
            cursor = 0;
        }
        placed.push_back({&input, BIGFILE_HashName(input.name.c_str()), size, part, uint32_t(cursor)});
        cursor += RoundUpToSector(size);
    }

    // These point into placed, which must not grow from here on.
    std::vector<const Placed*> byHash;
    for (const Placed& p : placed) byHash.push_back(&p);
    // The stable sort keeps entries of equal hash, one name under several masks, in the order they
    // were added.
    std::stable_sort(byHash.begin(), byHash.end(), [](const Placed* a, const Placed* b) { return a->hash < b->hash; });
    std::string index;
    PutWord(&index, uint32_t(byHash.size()));
    for (const Placed* p : byHash) PutWord(&index, p->hash);
    // The records follow the hashes in the same order, so record k belongs to hash k.
    for (const Placed* p : byHash) {
        // Counts whole strides even when parts are smaller: part 1, offset 2048 is byte 157288448,
        // which is sector 76801. The division leaves no remainder because offsets and the stride
        // are whole sectors.
        const uint64_t position = p->part * kBigFilePartStride + p->offset;
        PutWord(&index, p->size);
        PutWord(&index, uint32_t(position / kBigFileSectorSize));
        PutWord(&index, p->input->languageMask);
        PutWord(&index, p->input->extra);
    }

    // The last placed file has the highest part number. With no inputs, part 0 is still written
    // and holds the index.
    const uint32_t partCount = placed.empty() ? 1 : placed.back().part + 1;
    // Carries on from part to part. One walk is enough because placed ascends by part and, within
    // a part, by offset.
    size_t next = 0;
    for (uint32_t k = 0; k < partCount; ++k) {
        const std::string path = ARCHIVE_PartPath(archivePath, k);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            *error = "cannot create " + path;
            return false;
        }
        uint64_t written = 0;
        if (k == 0) {
            out.write(index.data(), std::streamsize(index.size()));
            written = index.size();
        }
        for (; next < placed.size() && placed[next].part == k; ++next) {
            const Placed& p = placed[next];
            if (!PadTo(out, written, p.offset)) {
                *error = "cannot write " + path;
                return false;
            }
            if (!CopyInput(out, *p.input, p.size, error)) return false;
            written = uint64_t(p.offset) + p.size;
        }
        // Whole sectors, so that every entry's sector lies inside its part.
        if (!PadTo(out, written, RoundUpToSector(written)) || !out.flush()) {
            *error = "cannot write " + path;
            return false;
        }
        // A path is listed once its part has been flushed.
        if (partPaths) partPaths->push_back(path);
    }
    // Reported in the order added, not in the index's hash order.
    if (placements) {
        for (const Placed& p : placed)
            placements->push_back({p.input->name, p.input->languageMask, p.hash, p.part, p.offset, p.size});
    }
    return true;
}

// On failure, the entries parsed before the bad line remain in inputs.
bool ARCHIVE_ParseList(const std::string& text, const std::string& baseFolder, std::vector<ArchiveInput>* inputs,
                       std::string* error) {
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the text file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (words.size() < 3 || words.size() > 4) {
            *error = where + "expected NAME MASK FILE [EXTRA]";
            return false;
        }
        uint32_t values[2] = {0, 0};
        // Visits words 1 and 3, the mask and the extra value, and skips the file name between
        // them. i / 2 maps them to slots 0 and 1.
        for (size_t i = 1; i < words.size(); i += 2) {
            const char* begin = words[i].c_str();
            char* end = nullptr;
            errno = 0;
            const unsigned long long value = strtoull(begin, &end, 0);
            // strtoull accepts a minus sign and wraps the value, so the sign is refused by hand.
            // errno, cleared above, reveals overflow.
            if (*begin == '-' || *end != 0 || errno != 0 || value > 0xFFFFFFFFull) {
                *error = where + "not a 32-bit number: " + words[i];
                return false;
            }
            values[i / 2] = uint32_t(value);
        }
        ArchiveInput input;
        input.name = words[0];
        input.languageMask = values[0];
        input.extra = values[1];
        const fs::path file(words[2]);
        input.path = (file.is_absolute() || baseFolder.empty() ? file : fs::path(baseFolder) / file).string();
        inputs->push_back(std::move(input));
    }
    return true;
}

std::string ARCHIVE_NameWithHash(const std::string& prefix, uint32_t hash) {
    // Four bytes D taken after a CRC register R leave the register M(R ^ D),
    // where M is 32 steps of the shift register; M can be run backwards.
    uint32_t wanted = ~hash;
    // Undoes one shift step a turn. The polynomial is odd, so a set low bit shows that the forward
    // step applied it after shifting out a 1. Then the XOR is undone and the top bit put back;
    // otherwise a plain right shift is enough.
    for (int step = 0; step < 32; ++step)
        wanted = (wanted & 1u) ? ((wanted ^ 0x04C11DB7u) >> 1) | 0x80000000u : wanted >> 1;
    for (uint32_t attempt = 0;; ++attempt) {
        const std::string base = attempt == 0 ? prefix : prefix + std::to_string(attempt);
        // The inverted hash of the base is its register R. The four bytes must satisfy R ^ D =
        // wanted, which gives D = R ^ wanted.
        const uint32_t steer = ~BIGFILE_HashName(base.c_str()) ^ wanted;
        std::string name = base;
        bool usable = true;
        // The highest byte goes first, since the register shifts its top bits out first.
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = char((steer >> shift) & 0xFF);
            usable = usable && c != 0 && !(c >= 'A' && c <= 'Z');
            name.push_back(c);
        }
        if (usable) return name;
    }
}
