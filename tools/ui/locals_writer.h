#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes the localization table "locals.bin" (format in ui/localization.h):
// text i at entry i; an absent text gets offset 0.
std::vector<uint8_t> LOCALSKIT_Build(const std::vector<std::optional<std::string>>& texts);
// The same from plain texts, every entry present.
std::vector<uint8_t> LOCALSKIT_Build(const std::vector<std::string>& texts);
// The table's name in the archive below the edition folder.
std::string LOCALSKIT_ArchiveName(const std::string& edition);
// Overwrites the offset of entry i (for damaged tables).
void LOCALSKIT_SetOffset(std::vector<uint8_t>* file, int32_t index, uint32_t offset);
