#include "audio/music/music.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_warning.h"
#include "audio/music/music_sequencer.h"
#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/sound_kit.h"
#include "platform/pc/fatal_error.h"

namespace {

constexpr int32_t kPlayers = 8;
constexpr int32_t kMixerPriority = 500;

struct MusicPlayer {
    char name[256];
    char pending[256];
    int32_t pendingFadeIn;
    bool pendingPlay;
    bool loaded, playing;
    MusicBank bank;
    MusicState state;
};

MusicPlayer s_players[kPlayers];
bool s_halted;
bool s_running;  // between MUSIC_Init and MUSIC_Shutdown
float s_musicVolume = 1.0f;
float s_sfxVolume = 1.0f;
float s_globalFade = 1.0f, s_globalTarget = 1.0f, s_globalTime = 0.0f;
SoundKitUnit* s_unit;

std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}
using Hold = std::lock_guard<std::recursive_mutex>;

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    FileSystem* fs = FILE_GetFileSystem();
    if (!fs || !fs->Exists(path)) return false;
    char* data = FILE_ReadWholeFile(path, nullptr, fs);
    if (!data) return fs->Size(path) == 0;
    const uint32_t size = fs->Size(path);
    out->assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
    MEM_GetAllocator()->Free(data);
    return true;
}

void Unload(MusicPlayer& p) {
    {
        Hold hold(Lock());
        MUSIC_CloseState(&p.state);
        p.state = MusicState{};
        p.loaded = p.playing = false;
    }
    MUSIC_FreeBank(&p.bank);
    p.name[0] = 0;
}

void Start(MusicPlayer& p, int32_t fadeIn) {
    Hold hold(Lock());
    const MusicBankHeader& h = p.bank.Header();
    p.state.active = true;
    p.state.ended = false;
    p.state.volume = 0.0f;
    p.state.fadeTarget = 1.0f;
    p.state.fadeTime = float(fadeIn) / 30.0f;
    if (p.state.fadeTime <= 0.0f) p.state.volume = 1.0f;
    p.state.endWhenFaded = false;
    if (h.sequenceCount > 0) {
        const uint32_t firstId = *reinterpret_cast<const uint32_t*>(p.bank.At(sizeof(MusicBankHeader), 4));
        if (MusicSequence* s = MUSIC_OpenSequence(&p.state, int32_t(firstId), 0)) MUSIC_StartSequence(s);
    }
    p.playing = true;
}

// Loads the named music into the player; fatal when its files are missing.
void Load(MusicPlayer& p, int32_t index, const char* name, bool play, int32_t fadeIn) {
    char base[256], mus[272], sam[272];
    snprintf(base, sizeof base, "%smusic\\%s", FILE_GetDataPrefix(), name);
    snprintf(mus, sizeof mus, "%s.mus", base);
    snprintf(sam, sizeof sam, "%s.sam", base);
    std::vector<uint8_t> bank, samples;
    if (!ReadFile(mus, &bank) || !ReadFile(sam, &samples))
        PC_FatalError("Cannot load music files for the '%s' music!\nPlease rebuild music.", name);
    snprintf(p.name, sizeof p.name, "%s", name);
    p.state = MusicState{};
    p.state.value = index >= 4 ? 1.0f : 0.0f;
    if (!MUSIC_LoadBank(&p.bank, std::move(bank), std::move(samples))) return;  // silent, with a warning
    p.state.bank = &p.bank;
    p.loaded = true;
    if (play) Start(p, fadeIn);
}

bool Valid(int32_t player) {
    return player >= 0 && player < kPlayers;
}

void* MixerCallback(void*, void* buffer, int32_t frames, void*) {
    if (!s_halted) MUSIC_Advance(float(frames) / float(kSoundKitRate));
    return buffer;
}

void SelectMusic(int32_t player, const char* name, int32_t fadeOut, int32_t fadeIn, bool play) {
    if (!Valid(player) || s_halted || !s_running) return;
    MusicPlayer& p = s_players[player];
    const bool none = !name || !name[0];
    if (!none && UTIL_CompareNoCase(name, p.name) == 0 && p.loaded) {
        Hold hold(Lock());
        if (p.state.endWhenFaded && play) {
            p.state.endWhenFaded = false;
            p.state.fadeTarget = 1.0f;
            p.state.fadeTime = float(fadeIn) / 30.0f;
            if (p.state.fadeTime <= 0.0f) p.state.volume = 1.0f;
        } else if (!p.playing && play) {
            p.pending[0] = 0;
            Start(p, fadeIn);
        }
        return;
    }
    snprintf(p.pending, sizeof p.pending, "%s", none ? "" : name);
    p.pendingFadeIn = fadeIn;
    p.pendingPlay = play;
    if (p.loaded && p.playing && fadeOut > 0) {
        Hold hold(Lock());
        p.state.fadeTarget = 0.0f;
        p.state.fadeTime = float(fadeOut) / 30.0f;
        p.state.endWhenFaded = true;
        return;
    }
    if (p.loaded) Unload(p);
    if (!none) {
        p.pending[0] = 0;
        Load(p, player, name, play, fadeIn);
    }
}

}  // namespace

void MUSIC_Lock() {
    Lock().lock();
}

void MUSIC_Unlock() {
    Lock().unlock();
}

void MUSIC_Play(int32_t player, const char* name, int32_t fadeOut, int32_t fadeIn) {
    TRACE_NoteCallf("MUSIC_Play %d %s %d %d", player, name, fadeOut, fadeIn);
    SelectMusic(player, name, fadeOut, fadeIn, true);
}

void MUSIC_Load(int32_t player, const char* name, int32_t fadeOut) {
    TRACE_NoteCallf("MUSIC_Load %d %s %d", player, name, fadeOut);
    SelectMusic(player, name, fadeOut, 0, false);
}

void MUSIC_Select(int32_t player, const char* name, int32_t frames) {
    TRACE_NoteCallf("MUSIC_Select %d %s %d", player, name, frames);
    SelectMusic(player, name, frames, frames, true);
}

void MUSIC_FadeAll(int32_t percent, int32_t frames) {
    Hold hold(Lock());
    s_globalTarget = float(percent) / 100.0f;
    s_globalTime = float(frames) / 30.0f;
    if (s_globalTime <= 0.0f) s_globalFade = s_globalTarget;
}

void MUSIC_SetVolume(int32_t percent, int32_t frames) {
    TRACE_NoteCallf("MUSIC_SetVolume %d %d", percent, frames);
    MUSIC_FadeAll(percent, frames);
}

void MUSIC_Init() {
    MUSIC_InitSequencer();
    for (MusicPlayer& p : s_players) {
        p.name[0] = p.pending[0] = 0;
        p.loaded = p.playing = false;
        p.state = MusicState{};
    }
    s_globalFade = s_globalTarget = 1.0f;
    s_globalTime = 0.0f;
    s_running = true;
    s_unit = SNDKIT_CreateUnit(MixerCallback, kMixerPriority, nullptr);
    if (s_unit) SNDKIT_SetUnitActive(s_unit, true);
}

void MUSIC_Shutdown() {
    MUSIC_StopAll();
    s_running = false;
    if (s_unit) SNDKIT_FreeUnit(s_unit);
    s_unit = nullptr;
}

void MUSIC_StopAll() {
    for (MusicPlayer& p : s_players) {
        if (p.loaded) Unload(p);
        p.pending[0] = 0;
        p.name[0] = 0;
    }
}

void MUSIC_PauseAll() {
    s_halted = true;
}

void MUSIC_ResumeAll() {
    s_halted = false;
}

bool MUSIC_IsHalted() {
    return s_halted;
}

void MUSIC_Advance(float seconds) {
    Hold hold(Lock());
    if (s_halted) return;
    if (s_globalTime > 0.0f) {
        s_globalFade += (s_globalTarget - s_globalFade) * std::min(1.0f, seconds / s_globalTime);
        s_globalTime -= seconds;
    }
    MUSIC_SetGroupVolumes(s_musicVolume * s_globalFade, s_sfxVolume * s_globalFade);
    for (MusicPlayer& p : s_players)
        if (p.loaded) MUSIC_AdvanceState(&p.state, seconds);
    MUSIC_AdvanceVoices(seconds);
}

void MUSIC_Update() {
    if (s_halted) return;
    for (int32_t i = 0; i < kPlayers; ++i) {
        MusicPlayer& p = s_players[i];
        bool ended;
        {
            Hold hold(Lock());
            ended = p.loaded && p.state.ended;
        }
        if (ended) Unload(p);
        if (!p.loaded && p.pending[0]) {
            char name[256];
            snprintf(name, sizeof name, "%s", p.pending);
            p.pending[0] = 0;
            Load(p, i, name, p.pendingPlay, p.pendingFadeIn);
        }
    }
}

void MUSIC_UpdateGroups() {
}

void MUSIC_SetMusicVolume(float volume) {
    s_musicVolume = volume;
}

void MUSIC_SetSfxVolume(float volume) {
    s_sfxVolume = volume;
}

float MUSIC_GetMusicVolume() {
    return s_musicVolume;
}

float MUSIC_GetSfxVolume() {
    return s_sfxVolume;
}

MusicState* MUSIC_GetPlayerState(int32_t player) {
    return Valid(player) && s_players[player].loaded ? &s_players[player].state : nullptr;
}
