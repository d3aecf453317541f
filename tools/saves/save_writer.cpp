/*
 * Builds save and profile files as byte vectors with fields at fixed offsets, then writes them to
 * disk. SAVEKIT_Image makes the game image, which SAVEKIT_SaveFile or SAVEKIT_ProfileFile copies
 * into a buffer of filler. PutChecksum comes last for each range, since a byte changed after it
 * would no longer match the stored CRC.
 */
#include "tools/saves/save_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void Put16(SaveBytes& bytes, size_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// Lowest byte first, whatever the host's byte order: 0xDEADBEEF is stored as EF BE AD DE.
void Put32(SaveBytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// 20 bytes: the CRC of the range, then filler.
void PutChecksum(SaveBytes& bytes, size_t field, size_t from, size_t to) {
    const uint32_t crc = SAVEKIT_Crc32(bytes.data() + from, to - from);
    // The filler goes in before the CRC, which it would otherwise overwrite.
    memset(bytes.data() + field, kKitFiller, 20);
    Put32(bytes, field, crc);
}

}  // namespace

uint32_t SAVEKIT_Crc32(const uint8_t* data, size_t length) {
    if (length == 0) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        // Bytes enter at the top bit, so the results differ from the reflected CRC-32 that zlib
        // computes.
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

SaveBytes SAVEKIT_Image(const SaveImageDesc& desc) {
    SaveBytes image(kKitImageSize, 0);
    Put16(image, 2, desc.version);
    image[8] = desc.completion;
    Put16(image, 10, uint16_t(desc.chapter));
    Put16(image, 12, 0xFFFF);
    // At most 19 bytes are copied, so byte 35 stays zero and ends the name before the restart
    // point at 36.
    memcpy(image.data() + 16, desc.restartUnit.data(), std::min<size_t>(desc.restartUnit.size(), 19));
    Put32(image, 36, uint32_t(desc.restartPoint));
    Put32(image, 44, desc.playSeconds);
    Put16(image, 50, 0xFFFF);
    Put16(image, 56, 0x4000);
    Put32(image, 368, 1);
    image[458] = 0xFF;
    image[568] = 0xFF;
    Put32(image, kKitImageSize - 4, 0xDEADBEEFu);
    return image;
}

SaveBytes SAVEKIT_SaveFile(const SaveBytes& image) {
    SaveBytes file(kKitSaveFileSize, kKitFiller);
    // The header repeats the image through the play seconds, which fill bytes 44 to 47.
    memcpy(file.data(), image.data(), 48);
    PutChecksum(file, 2028, 0, 2028);
    memcpy(file.data() + 2048, image.data(), kKitImageSize);
    PutChecksum(file, 100844, 2048, 100844);
    return file;
}

SaveBytes SAVEKIT_BlankSaveFile() {
    SaveBytes file(kKitSaveFileSize, kKitFiller);
    PutChecksum(file, 2028, 0, 2028);
    PutChecksum(file, 100844, 2048, 100844);
    return file;
}

SaveBytes SAVEKIT_ProfileData(uint16_t version) {
    SaveBytes data(kKitProfileDataSize, 0);
    Put16(data, 2, version);
    Put16(data, 42, 100);
    for (size_t at : {48u, 52u, 56u}) Put32(data, at, 128);
    return data;
}

SaveBytes SAVEKIT_ProfileFile(const SaveBytes& profileData, const SaveBytes& image) {
    SaveBytes file(kKitProfileFileSize, kKitFiller);
    memcpy(file.data(), profileData.data(), std::min<size_t>(profileData.size(), kKitProfileDataSize));
    // A full image ends at 65516 + 97280 = 162796, where the checksum field begins; without an
    // image the space keeps its filler.
    if (!image.empty()) memcpy(file.data() + 65516, image.data(), std::min<size_t>(image.size(), kKitImageSize));
    PutChecksum(file, 162796, 0, 162796);
    return file;
}

bool SAVEKIT_WriteFile(const std::string& path, const SaveBytes& bytes, std::string* error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    const bool closed = fclose(file) == 0;
    if (!written || !closed) *error = path + ": could not be written";
    return written && closed;
}
