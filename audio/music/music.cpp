/*
 * Loads, starts, fades and unloads music for a fixed set of players. A selection either begins a
 * load or leaves a pending name, which MUSIC_Update loads once the old music has gone. Each load
 * runs from StartRead through FinishBank and FinishSamples, and on to Start if play was asked for.
 * The mixer's callback moves fades, sequences and voices on through MUSIC_Advance, so the state it
 * shares with the game thread is changed under the music lock once a player is loaded.
 */
#include "audio/music/music.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_warning.h"
#include "audio/driver/sound_driver.h"
#include "audio/effects/reverb.h"
#include "audio/music/music_sequencer.h"
#include "audio/music/music_stream_tracks.h"
#include "audio/stream/multiplex_stream.h"
#include "core/files/file_system.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/sound_kit.h"
#include "platform/pc/fatal_error.h"

namespace {

constexpr int32_t kPlayers = 8;
constexpr int32_t kMixerPriority = 500;

struct MusicPlayer;

// Reads a player's bank, then its samples, through the file system; the
// pieces and the ends arrive on the game thread from the pump.
class MusicFileReader final : public FileReceiver {
public:
    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override;
    void Cancelled(FileRequest* request) override;
    void Done(FileRequest* request) override;

    MusicPlayer* player = nullptr;
};

// An empty pending name means that nothing is waiting. An empty name during a load means that the
// music is no longer wanted and is unloaded once in. The flag loaded is set only after both reads
// have ended, and MUSIC_Advance passes over a player without it.
struct MusicPlayer {
    char name[256];
    char pending[256];
    int32_t pendingFadeIn;
    bool pendingPlay;
    bool loadingBank, loadingSamples, loaded, playing;
    bool playRequested, streamStartPending;
    int32_t fadeIn;  // of the play request and of a stream start
    FileRequest* request;
    MusicFileReader reader;
    std::vector<uint8_t> bytes;  // the file being read
    uint32_t received;           // its bytes in so far
    char samplePath[272];
    MusicBank bank;
    MusicState state;

    bool Loading() const { return loadingBank || loadingSamples; }
};

MusicPlayer s_players[kPlayers];
std::atomic<bool> s_halted;  // also read by the mixer thread
bool s_running;  // between MUSIC_Init and MUSIC_Shutdown
float s_musicVolume = 1.0f;
float s_sfxVolume = 1.0f;
// The fade in force, the fade it moves to and the seconds left; the fade scales both the music and
// the effects volume.
float s_globalFade = 1.0f, s_globalTarget = 1.0f, s_globalTime = 0.0f;
SoundKitUnit* s_unit;

// Recursive, so a thread that holds it through MUSIC_Lock can still call functions that take it
// themselves, such as MUSIC_FadeAll.
std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}
using Hold = std::lock_guard<std::recursive_mutex>;

// Forgets a read still under way; its receiver hears nothing more.
void DropRequest(MusicPlayer& p) {
    if (!p.request) return;
    FileRequest* r = p.request;
    // Cleared before the cancel: should that call back into Cancelled, the request no longer
    // matches there and is released just once, here.
    p.request = nullptr;
    r->Cancel();
    r->Release();
}

// The stream pointer is copied out because resetting the state clears it. The pending name is left
// alone, so MUSIC_Update can load it afterwards.
void Unload(MusicPlayer& p) {
    MultiplexStream* stream;
    {
        Hold hold(Lock());
        MUSIC_CloseState(&p.state);
        stream = p.state.stream;
        p.state = MusicState{};
        p.loaded = p.playing = false;
        p.streamStartPending = false;
    }
    // Outside the music lock: the kit's mixer takes it inside its own.
    if (stream) stream->Release();
    // Freed only now that loaded is false and the state no longer points to the bank, so
    // MUSIC_Advance cannot reach it through this player.
    MUSIC_FreeBank(&p.bank);
    p.name[0] = 0;
}

// Needs a loaded bank. Without a stream the fade begins here: a fadeIn of 60 frames gives 60 / 30
// = 2 seconds, and 0 puts the volume at full at once. With a stream the volume stays 0 until
// MUSIC_Update finds the stream playing.
void Start(MusicPlayer& p, int32_t fadeIn) {
    MultiplexStream* stream;
    {
        Hold hold(Lock());
        const MusicBankHeader& h = p.bank.Header();
        // The bank's reverb requests go to a target the driver ignores.
        SNDDRV_SetReverbLevel(0, h.reverbLevel);
        if (h.reverbPreset != -1) SNDDRV_SetReverbPreset(0, h.reverbPreset);
        p.state.active = true;
        p.state.ended = false;
        p.state.volume = 0.0f;
        p.state.fadeTarget = 0.0f;
        p.state.fadeTime = 0.0f;
        p.state.endWhenFaded = false;
        if (h.sequenceCount > 0) {
            // The first sequence's id is the 32-bit word straight after the bank header, read only
            // when the bank has a sequence.
            const uint32_t firstId = *reinterpret_cast<const uint32_t*>(p.bank.At(sizeof(MusicBankHeader), 4));
            if (MusicSequence* s = MUSIC_OpenSequence(&p.state, int32_t(firstId), 0)) MUSIC_StartSequence(s);
        }
        stream = p.state.stream;
        if (stream) {
            // The fade-in waits for the stream to play.
            MUSIC_StartStreamTracks(&p.state);
            p.streamStartPending = true;
            p.fadeIn = fadeIn;
        } else {
            p.state.fadeTarget = 1.0f;
            p.state.fadeTime = float(fadeIn) / 30.0f;
            if (p.state.fadeTime <= 0.0f) p.state.volume = 1.0f;
        }
        p.playing = true;
    }
    // The stream is started with the music lock let go, for the same lock order as in Unload; the
    // lock is then taken again for the levels.
    if (stream) {
        stream->Start();
        Hold hold(Lock());
        MUSIC_ApplyStreamLevels(&p.state, s_globalFade);
    }
}

void StartRead(MusicPlayer& p, const char* path);

// Builds the samples that Receive could not build yet, now with the final byte count. A music
// loaded without a play request then stays loaded and silent until it is selected again.
void FinishSamples(MusicPlayer& p) {
    p.loadingSamples = false;
    for (uint32_t i = 0; i < p.bank.built.size(); ++i)
        if (!p.bank.built[i]) MUSIC_BuildSample(&p.bank, i, p.bytes.data(), p.received);
    p.bytes = std::vector<uint8_t>();
    {
        Hold hold(Lock());
        p.loaded = true;
    }
    if (p.pending[0] || !p.name[0]) {
        Unload(p);  // asked to stop while it loaded
    } else if (p.playRequested) {
        Start(p, p.fadeIn);
    }
}

void FinishBank(MusicPlayer& p) {
    // Must be cleared before the samples are read: StartRead picks the finishing step by this flag
    // and would otherwise come back here when that read cannot start.
    p.loadingBank = false;
    FileSystem* fs = FILE_GetFileSystem();
    const uint32_t sampleBytes = fs ? fs->Size(p.samplePath) : 0;
    // Only the bytes that arrived are passed on, so a short read gives a short bank for
    // MUSIC_AcceptBank to judge.
    std::vector<uint8_t> data(p.bytes.begin(), p.bytes.begin() + p.received);
    p.bytes = std::vector<uint8_t>();
    if (!MUSIC_AcceptBank(&p.bank, std::move(data), sampleBytes)) {
        // The music stays silent; its stream goes with it.
        Unload(p);
        return;
    }
    p.state.bank = &p.bank;
    p.loadingSamples = true;
    StartRead(p, p.samplePath);
}

// A file of size 0 or a request that cannot be opened counts as a read that ended with no bytes:
// the finishing step runs at once, inside this call. The caller must therefore have set its
// loading flag beforehand.
void StartRead(MusicPlayer& p, const char* path) {
    FileSystem* fs = FILE_GetFileSystem();
    const uint32_t size = fs ? fs->Size(path) : 0;
    p.bytes.assign(size, 0);
    p.received = 0;
    p.reader.player = &p;
    FileRequest* r = size ? fs->OpenRequest(&p.reader, path, 0) : nullptr;
    if (!r) {
        if (p.loadingBank)
            FinishBank(p);
        else
            FinishSamples(p);
        return;
    }
    // Stored before the start, since Receive drops data while no request is set and Done ignores a
    // request that is not this one.
    p.request = r;
    r->Start(kFilePriorityNormal);
}

// Starts loading the named music into the player; fatal when its files are
// missing.
void Load(MusicPlayer& p, int32_t index, const char* name, bool play, int32_t fadeIn) {
    char base[256], mus[272];
    snprintf(base, sizeof base, "%smusic\\%s", FILE_GetDataPrefix(), name);
    snprintf(mus, sizeof mus, "%s.mus", base);
    snprintf(p.samplePath, sizeof p.samplePath, "%s.sam", base);
    FileSystem* fs = FILE_GetFileSystem();
    if (!fs || !fs->Exists(mus) || !fs->Exists(p.samplePath))
        PC_FatalError("Cannot load music files for the '%s' music!\nPlease rebuild music.", name);
    snprintf(p.name, sizeof p.name, "%s", name);
    p.pending[0] = 0;
    p.state = MusicState{};
    // Players 4 to 7 begin with 1 and the others with 0; this has to follow the reset of the state
    // above.
    p.state.value = index >= 4 ? 1.0f : 0.0f;
    char mul[272];
    snprintf(mul, sizeof mul, "%s.mul", base);
    p.state.stream = fs->Exists(mul) ? MultiplexStream::CreatePlainStream(base) : nullptr;
    p.playRequested = play;
    p.fadeIn = fadeIn;
    p.loadingBank = true;
    StartRead(p, mus);
}

bool Valid(int32_t player) {
    return player >= 0 && player < kPlayers;
}

void SelectMusic(int32_t player, const char* name, int32_t fadeOut, int32_t fadeIn, bool play) {
    if (!Valid(player) || s_halted || !s_running) return;
    MusicPlayer& p = s_players[player];
    const bool none = !name || !name[0];
    // Choosing the music already held does not restart it. The comparison ignores case, and any
    // pending name is withdrawn. During a load a play request is merely recorded; after it, a
    // fade-out under way turns back into a fade-in, or a silent music starts.
    if (!none && UTIL_CompareNoCase(name, p.name) == 0 && (p.loaded || p.Loading())) {
        p.pending[0] = 0;
        if (p.Loading()) {
            if (play) {
                p.playRequested = true;
                p.fadeIn = fadeIn;
            }
            return;
        }
        bool start = false;
        {
            Hold hold(Lock());
            if (p.state.endWhenFaded && play) {
                p.state.endWhenFaded = false;
                p.state.fadeTarget = 1.0f;
                p.state.fadeTime = float(fadeIn) / 30.0f;
                if (p.state.fadeTime <= 0.0f) p.state.volume = 1.0f;
            } else {
                start = !p.playing && play;
            }
        }
        if (start) Start(p, fadeIn);
        return;
    }
    snprintf(p.pending, sizeof p.pending, "%s", none ? "" : name);
    p.pendingFadeIn = fadeIn;
    p.pendingPlay = play;
    if (p.Loading()) {
        // Unloaded once in; the pending name follows.
        p.playRequested = false;
        // With the pending name empty as well, this is what tells FinishSamples to unload.
        if (none) p.name[0] = 0;
        return;
    }
    // The old music fades first and the new name waits as pending: a fadeOut of 45 frames takes
    // 1.5 seconds. MUSIC_Update unloads the player once its state has ended, then loads the name.
    if (p.loaded && p.playing && fadeOut > 0) {
        Hold hold(Lock());
        p.state.fadeTarget = 0.0f;
        p.state.fadeTime = float(fadeOut) / 30.0f;
        p.state.endWhenFaded = true;
        return;
    }
    if (p.loaded) Unload(p);
    if (!none) Load(p, player, name, play, fadeIn);
}

}  // namespace

uint32_t MusicFileReader::Receive(const void* data, uint32_t length, uint32_t position) {
    MusicPlayer& p = *player;
    if (!p.request || position > p.bytes.size()) return length;
    // Clips a piece to the buffer: with 1000 bytes expected, 200 bytes at position 900 are cut to
    // 100. The full length is still returned, as it is for dropped pieces.
    const uint32_t n = std::min<uint32_t>(length, uint32_t(p.bytes.size()) - position);
    memcpy(p.bytes.data() + position, data, n);
    p.received = std::max(p.received, position + n);
    // Samples are built as soon as their bytes are in.
    if (p.loadingSamples)
        for (uint32_t i = 0; i < p.bank.built.size(); ++i)
            if (!p.bank.built[i]) MUSIC_BuildSample(&p.bank, i, p.bytes.data(), p.received);
    return length;
}

// A cancelled read is finished like one that ended, with the bytes it brought. The request is
// released here, so Done gets null and skips its own check and release.
void MusicFileReader::Cancelled(FileRequest* r) {
    MusicPlayer& p = *player;
    if (r != p.request) return;
    p.request = nullptr;
    r->Release();
    Done(nullptr);
}

void MusicFileReader::Done(FileRequest* r) {
    MusicPlayer& p = *player;
    if (r) {
        if (r != p.request) return;
        // Let go before the finishing step, because FinishBank starts the samples read and stores
        // a new request in the same field.
        p.request = nullptr;
        r->Release();
    }
    if (p.loadingBank)
        FinishBank(p);
    else if (p.loadingSamples)
        FinishSamples(p);
}

// Each call needs its MUSIC_Unlock on the same thread.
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

// A new fade begins from wherever the last one stands: 50 percent over 90 frames moves to 0.5 in 3
// seconds.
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
    for (int32_t i = 0; i < kPlayers; ++i) {
        MusicPlayer& p = s_players[i];
        p.request = nullptr;  // the file system of an earlier start may be gone
        p.name[0] = p.pending[0] = 0;
        p.loadingBank = p.loadingSamples = false;
        p.loaded = p.playing = false;
        p.streamStartPending = false;
        p.state = MusicState{};
    }
    s_globalFade = s_globalTarget = 1.0f;
    s_globalTime = 0.0f;
    s_running = true;
    // The unit comes last, so its callback finds the players and the global fade already reset.
    s_unit = SNDKIT_CreateUnit(MUSIC_MixerCallback, kMixerPriority, nullptr);
    if (s_unit) SNDKIT_SetUnitActive(s_unit, true);
}

void MUSIC_Shutdown() {
    MUSIC_StopAll();
    // Reads still under way are forgotten with what they brought.
    for (MusicPlayer& p : s_players) {
        // MUSIC_StopAll has dealt with the loaded players, so those in the middle of a load
        // remain. Their request is dropped first, so that no late piece reaches a buffer being
        // freed.
        if (!p.Loading()) continue;
        DropRequest(p);
        MultiplexStream* stream = p.state.stream;
        p.state = MusicState{};
        if (stream) stream->Release();
        MUSIC_FreeBank(&p.bank);
        p.bytes = std::vector<uint8_t>();
        p.loadingBank = p.loadingSamples = false;
    }
    s_running = false;
    if (s_unit) SNDKIT_FreeUnit(s_unit);
    s_unit = nullptr;
}

// Cuts the music without a fade-out, and does so while halted too.
void MUSIC_StopAll() {
    for (MusicPlayer& p : s_players) {
        if (p.loaded) Unload(p);
        p.pending[0] = 0;
        p.name[0] = 0;  // a music still loading is unloaded once in
        p.playRequested = false;
    }
}

// While halted, MUSIC_Advance and MUSIC_Update return early and selections are dropped rather than
// queued. Reads already under way can still finish.
void MUSIC_PauseAll() {
    s_halted = true;
}

void MUSIC_ResumeAll() {
    s_halted = false;
}

bool MUSIC_IsHalted() {
    return s_halted;
}

// At a time scale of 1, a block of kSoundKitRate frames advances the music by one second. The
// buffer is passed through unchanged.
void* MUSIC_MixerCallback(void*, void* buffer, int32_t frames, void*) {
    if (!s_halted) MUSIC_Advance(SNDDRV_GetTimeScale() * float(frames) / float(kSoundKitRate));
    return buffer;
}

void MUSIC_Advance(float seconds) {
    Hold hold(Lock());
    if (s_halted) return;
    if (s_globalTime > 0.0f) {
        // Each step covers its share of the time left, which gives a straight ramp. From 1 to 0
        // with 2 seconds left, a step of 0.5 covers a quarter and gives 0.75; the next covers a
        // third of the rest and gives 0.5. The limit of 1 stops the last step from overshooting.
        s_globalFade += (s_globalTarget - s_globalFade) * std::min(1.0f, seconds / s_globalTime);
        s_globalTime -= seconds;
    }
    MUSIC_SetGroupVolumes(s_musicVolume * s_globalFade, s_sfxVolume * s_globalFade);
    for (MusicPlayer& p : s_players) {
        if (!p.loaded) continue;
        // A music with a stream keeps the stream's time.
        const float step = p.state.stream ? MUSIC_StreamStep(&p.state) : seconds;
        MUSIC_AdvanceStreamTracks(&p.state, step);
        MUSIC_AdvanceState(&p.state, step);
        MUSIC_ApplyStreamLevels(&p.state, s_globalFade);
    }
    // Voices follow the mixer's time, even for a music whose sequences follow its stream.
    MUSIC_AdvanceVoices(seconds);
}

void MUSIC_Update() {
    if (s_halted) return;
    for (int32_t i = 0; i < kPlayers; ++i) {
        MusicPlayer& p = s_players[i];
        if (p.Loading()) continue;
        bool ended = false, startFade = false;
        {
            Hold hold(Lock());
            if (p.loaded) {
                const MultiplexStream* stream = p.state.stream;
                ended = p.state.ended || (stream && !stream->IsActive());
                startFade = !ended && p.streamStartPending && stream->state == MULSTATE_PLAYING;
                if (startFade) {
                    p.streamStartPending = false;
                    p.state.fadeTarget = 1.0f;
                    p.state.fadeTime = float(p.fadeIn) / 30.0f;
                    if (p.state.fadeTime <= 0.0f) p.state.volume = 1.0f;
                }
            }
        }
        // Done after the lock's scope has closed, since Unload must release the stream without it.
        // An ended music and its pending successor are handled in the same tick.
        if (ended) Unload(p);
        if (!p.loaded && p.pending[0]) {
            char name[256];
            // Load empties the pending name, so it is given a copy.
            snprintf(name, sizeof name, "%s", p.pending);
            Load(p, i, name, p.pendingPlay, p.pendingFadeIn);
        }
    }
}

void MUSIC_UpdateGroups() {
    Hold hold(Lock());
    for (MusicPlayer& p : s_players)
        if (p.loaded) MUSIC_ApplyStreamLevels(&p.state, s_globalFade);
}

// Heard from the next MUSIC_Advance on, which multiplies it by the global fade.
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

// Points at the player's own state, which the mixer thread advances and Unload resets; hold
// MUSIC_Lock from this call until done with it.
MusicState* MUSIC_GetPlayerState(int32_t player) {
    return Valid(player) && s_players[player].loaded ? &s_players[player].state : nullptr;
}
