// The sound information ("globalsoundinfo"): its groups, lists and special
// groups taken over, the groups resolved and ramped, the options set, the
// mute lists applied and a sound played in every group.
#include <cstring>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/sound_groups.h"
#include "audio/sound_info.h"
#include "core/memory/allocator.h"
#include "core/resources/dtp_data.h"
#include "core/resources/section_resolver.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/audio/audio_kit.h"

namespace {

// Takes one sound information block through registration, volume changes, muting, ramping, updates
// and a reset. Run allocates g_block and Finish frees it, so the two must alternate: a second Run
// without a Finish would lose the first block.
uint8_t* g_block;

}  // namespace

void FUZZ_Start() {
    SECTION_InitResolvers();
    SOUND_Init();
}

// The extra byte keeps the allocation above zero when the input is empty.
void FUZZ_Run(const uint8_t* data, size_t size) {
    // The object's data block lies in the game's heap, aligned.
    g_block = static_cast<uint8_t*>(MEM_Alloc(uint32_t(size) + 1));
    memcpy(g_block, data, size);
    SOUND_RegisterSoundInfo(g_block, uint32_t(size));
    for (int32_t which = 0; which < SOUNDGROUP_SPECIAL_COUNT; ++which) SOUND_GetSpecialGroup(SoundSpecialGroup(which));
    SOUND_SetMusicVolume(64);
    SOUND_SetSfxVolume(100);
    SOUND_SetVoiceVolume(0);
    SOUND_GetMusicVolume();
    SOUND_MuteListedGroups(1);
    SOUND_MuteListedGroups2(1);
    // Steps one past both ends on purpose: with 3 groups the indices run from -1 to 3, so each
    // call also meets an index below and one above the valid range.
    for (int32_t group = -1; group <= g_soundGroups.count; ++group) {
        g_soundGroups.RampScale(group, 0.5f, 0.1f);
        g_soundGroups.RampOffsetBy(group, 2.0f, 0.0f);
        g_soundGroups.IsWithin(group, 0);
    }
    for (int tick = 0; tick < 4; ++tick) SNDDRV_Update(2.0f);
    // Unlike the ramps above, Get receives only valid indices, and at most 64 groups are visited
    // however many the input yields.
    for (int32_t group = 0; group < g_soundGroups.count && group < 64; ++group) {
        SoundGroupValues v{1.0f, 0.0f, 0};
        g_soundGroups.Get(group)->Apply(&v);
    }
    SOUND_GetCountdownSoundId();
    SOUND_MuteListedGroups(0);
    SOUND_ResetGroups();
    SOUND_StopAll();
}

void FUZZ_Finish(const char*) {
    // The information is released while its block is still allocated. Clearing the pointer
    // afterwards lets a repeated Finish skip the free.
    SOUND_ReleaseSoundInfo();
    if (g_block) MEM_Free(g_block);
    g_block = nullptr;
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("default", AUDIOKIT_SoundInfoBytes({}));
    SoundInfoDesc solo;
    solo.groups.push_back({0.5f, 3.0f, 0x4 | 0x8 | 0x10 | 0x20, 2});
    solo.mutes[1] = {1, 2, 3, 7};
    solo.countdownSound = 99;
    FUZZ_WriteSeed("solo", AUDIOKIT_SoundInfoBytes(solo));
    // Setting groups[3] without adding a group relies on the default description holding at least
    // four.
    SoundInfoDesc damaged;
    damaged.extraGroupCount = 40;
    damaged.groups[3].parent = 5;
    damaged.specialGroups[SOUNDGROUP_MUSIC] = 90;
    FUZZ_WriteSeed("damaged", AUDIOKIT_SoundInfoBytes(damaged));
}
