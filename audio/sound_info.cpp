/*
 * Holds on to the sound information and answers questions about it. Registering copies the header,
 * cuts its counts to what the data holds and builds the volume groups from it. The data itself is
 * not copied, and the mute lists are read from it later, so it must stay in place until
 * SOUND_ReleaseSoundInfo.
 */
#include "audio/sound_info.h"

#include <cstring>

#include "audio/sound_groups.h"
#include "core/trace/call_record.h"

namespace {

struct Info {
    const uint8_t* data;
    uint32_t size;
    SoundInfoHeader header;  // with its counts cut to the data
};
Info g_info;

// How many elements of `element` bytes from `offset` the data holds, at most
// `count`.
uint32_t Fitting(uint32_t offset, uint32_t count, uint32_t element, uint32_t size) {
    // Testing the offset first keeps the subtraction below from wrapping. With size 100, offset 40
    // and 4-byte elements there is room for 15, so a count of 20 becomes 15.
    if (offset > size || offset % 4 != 0) return 0;
    const uint32_t room = (size - offset) / element;
    return count < room ? count : room;
}

}  // namespace

void SOUND_RegisterSoundInfo(const void* data, uint32_t size) {
    TRACE_NoteCall("SOUND_RegisterSoundInfo");
    // With null or short data the counts stay 0, and SOUND_InitGroups then leaves an empty table.
    g_info = Info{};
    if (data && size >= sizeof(SoundInfoHeader)) {
        g_info.data = static_cast<const uint8_t*>(data);
        g_info.size = size;
        SoundInfoHeader& h = g_info.header;
        memcpy(&h, data, sizeof h);
        h.groupCount = Fitting(h.groupsOffset, h.groupCount, sizeof(SoundGroupData), size);
        for (int32_t list = 0; list < 2; ++list)
            h.muteCounts[list] = Fitting(h.muteOffsets[list], h.muteCounts[list], sizeof(int32_t), size);
    }
    const SoundGroupData* groups =
        g_info.header.groupCount ? reinterpret_cast<const SoundGroupData*>(g_info.data + g_info.header.groupsOffset)
                                 : nullptr;
    SOUND_InitGroups(groups, int32_t(g_info.header.groupCount));
}

void SOUND_ReleaseSoundInfo() {
    TRACE_NoteCall("SOUND_ReleaseSoundInfo");
    // Must come before g_info is cleared: keeping the option volumes needs SOUND_GetSpecialGroup,
    // which answers -1 without data.
    SOUND_FreeGroups();
    g_info = Info{};
}

const void* SOUND_GetSoundInfo() {
    return g_info.data;
}

int32_t SOUND_GetSpecialGroup(SoundSpecialGroup which) {
    if (!g_info.data || which < 0 || which >= SOUNDGROUP_SPECIAL_COUNT) return -1;
    const int32_t group = g_info.header.specialGroups[which];
    return group >= 0 && uint32_t(group) < g_info.header.groupCount ? group : -1;
}

int32_t SOUND_GetMuteList(int32_t list, int32_t* out, int32_t capacity) {
    if (!g_info.data || list < 0 || list > 1) return 0;
    const uint8_t* entries = g_info.data + g_info.header.muteOffsets[list];
    int32_t n = 0;
    for (uint32_t k = 0; k < g_info.header.muteCounts[list] && n < capacity; ++k) {
        int32_t group;
        memcpy(&group, entries + 4 * k, 4);
        // Entries that name no group are left out, so the result can be shorter than the list.
        if (group >= 0 && uint32_t(group) < g_info.header.groupCount) out[n++] = group;
    }
    return n;
}

int32_t SOUND_GetCountdownSoundId() {
    return g_info.data ? g_info.header.countdownSound : 0;
}

int32_t SOUND_GetMenuMoveSoundId() {
    return g_info.data ? g_info.header.menuMoveSound : 0;
}
