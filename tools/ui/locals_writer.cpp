/*
 * Packs texts into one byte buffer: a header with the entry count at byte 4, a table of 32-bit
 * offsets, then the zero-terminated strings. The table is sized first, so strings can be appended
 * while their slots are filled in.
 */
#include "tools/ui/locals_writer.h"

#include <cstring>

#include "ui/localization.h"

namespace {
void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    memcpy(out->data() + at, &value, sizeof value);
}
}  // namespace

std::vector<uint8_t> LOCALSKIT_Build(const std::vector<std::optional<std::string>>& texts) {
    std::vector<uint8_t> out(kLocalsHeaderSize + 4 * texts.size());
    PutWord(&out, 4, uint32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i]) continue;
        // Offsets count from the buffer's start: with header size H, "ab" and "c" land at H + 8
        // and H + 11.
        PutWord(&out, kLocalsHeaderSize + 4 * i, uint32_t(out.size()));
        out.insert(out.end(), texts[i]->begin(), texts[i]->end());
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> LOCALSKIT_Build(const std::vector<std::string>& texts) {
    return LOCALSKIT_Build(std::vector<std::optional<std::string>>(texts.begin(), texts.end()));
}

std::string LOCALSKIT_ArchiveName(const std::string& edition) {
    return edition + "\\local\\locals.bin";
}

void LOCALSKIT_SetOffset(std::vector<uint8_t>* file, int32_t index, uint32_t offset) {
    PutWord(file, kLocalsHeaderSize + 4 * size_t(index), offset);
}
