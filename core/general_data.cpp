#include "core/general_data.h"

#include <cstring>

#include "core/memory/ptr32.h"

uint8_t* g_generalGameData;
int16_t* g_playerObjectList;
int16_t* g_playerSubstitutionTable;

namespace {

template <class T>
T Read(uint32_t offset) {
    T value;
    memcpy(&value, g_generalGameData + offset, sizeof value);
    return value;
}

}  // namespace

const uint8_t* GENERAL_GetChapterRow(int32_t chapter) {
    if (!g_generalGameData) return nullptr;
    const int32_t count = Read<int32_t>(kGeneralChapterCountOffset);
    const Ptr32<const uint8_t> table = Read<Ptr32<const uint8_t>>(kGeneralChapterTableOffset);
    if (!table || chapter < 0 || chapter >= count) return nullptr;
    return table.Get() + uint32_t(chapter) * kChapterRowSize;
}

const void* GENERAL_GetRewardList() {
    return g_generalGameData ? Read<Ptr32<const uint8_t>>(kGeneralRewardListOffset).Get() : nullptr;
}

bool GENERAL_GetKillHeight(float* height) {
    if (!g_generalGameData) return false;
    *height = Read<float>(kGeneralKillHeightOffset);
    return true;
}

int32_t GENERAL_GetSecondPlayerObjectId() {
    return g_generalGameData ? Read<int32_t>(kGeneralSecondPlayerOffset) : 0;
}
