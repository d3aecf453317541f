/*
 * Drives one stream through a state machine. EVENT_SetWaveStream only notes the wanted name and
 * chooses the state; EVENT_UpdateWaveStream then does the work frame by frame, lowering the
 * volume, releasing the stream once it is silent and creating the pending one at a later update.
 * The current name is emptied whenever the stream is released, so it can be compared with a
 * request to tell whether that file is already playing.
 */
#include "world/eventcode/wave_stream.h"

#include <cstring>

#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"

namespace {

WaveStream s_wave = {{}, {}, nullptr, kWaveStreamResetVolume, 0, WAVESTREAM_IDLE};

// Names of 2 characters or fewer start nothing.
bool Startable(const char* name) {
    return strlen(name) > 2;
}

// Copies the full 256 bytes, so name must point to a buffer of that size, not to a bare string.
void SetPending(const char* name) {
    memcpy(s_wave.pending, name, kWaveStreamNameSize);
}

void ReleaseStream() {
    if (s_wave.stream) s_wave.stream->Release();
    s_wave.stream = nullptr;
    s_wave.current[0] = 0;
}

// Expects that no stream is held, since the pointer is overwritten. The start-pending state is
// entered only without a stream or just after its release.
void StartPending() {
    MultiplexStream* stream = MultiplexStream::CreateSoundStream(s_wave.pending);
    if (!stream) PC_FatalError("Unable to create soundstream: %s", s_wave.pending);
    stream->SetVolumeGroup(SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT));
    stream->Start();
    s_wave.stream = stream;
    s_wave.volume = kWaveStreamFull;
    memcpy(s_wave.current, s_wave.pending, kWaveStreamNameSize);
    s_wave.pending[0] = 0;
    s_wave.state = WAVESTREAM_IDLE;
}

}  // namespace

void EVENT_SetWaveStream(const char* name, int32_t frames) {
    name = EVENT_FileName(name, "EVENT_SetWaveStream");
    if (!name || g_mainLoop.soundOff) return;
    char requested[kWaveStreamNameSize] = {};
    EVENT_CopyName(requested, sizeof requested, name, "EVENT_SetWaveStream");
    // This also lifts zero and negative counts, which keeps the divisions below valid. The fastest
    // fade is 32768 / 15 = 2184 units per frame.
    if (frames < kWaveStreamMinimumFrames) frames = kWaveStreamMinimumFrames;
    const bool same = UTIL_CompareNoCase(requested, s_wave.current) == 0;
    switch (s_wave.state) {
        case WAVESTREAM_IDLE:
            if (same) return;
            SetPending(requested);
            if (!s_wave.stream) {
                s_wave.state = WAVESTREAM_START_PENDING;
            } else {
                // A name too short to start anything still fades out the file playing; the update
                // then ends in idle, with silence.
                s_wave.rate = 32768 / frames;
                s_wave.state = WAVESTREAM_FADING_OUT;
            }
            return;
        case WAVESTREAM_FADING_IN:
            if (same) return;
            SetPending(requested);
            s_wave.rate = 32768 / frames;
            s_wave.state = WAVESTREAM_FADING_OUT;
            return;
        case WAVESTREAM_FADING_OUT:
            // The rate is left alone, so the volume climbs back from where it is at the pace it
            // was falling.
            if (same) {
                s_wave.pending[0] = 0;
                s_wave.state = WAVESTREAM_FADING_IN;
            } else {
                // Only the next name changes: the fade under way keeps its rate, and the new frame
                // count has no effect.
                SetPending(requested);
            }
            return;
        case WAVESTREAM_START_PENDING:
            // A name too short cancels the start that was waiting.
            if (Startable(requested))
                SetPending(requested);
            else
                s_wave.state = WAVESTREAM_IDLE;
            return;
        default:
            return;
    }
}

void EVENT_UpdateWaveStream() {
    TRACE_NoteCall("EVENT_UpdateWaveStream");
    // The levels go out before the fade step, so a volume worked out in this update reaches the
    // stream in the next one.
    if (s_wave.stream) s_wave.stream->SetLevels(int32_t(s_wave.volume), int32_t(s_wave.volume));
    // Scaling by timeMult keeps the fade's length in time steady: a frame that counts double takes
    // a double step.
    const float step = float(s_wave.rate) * g_gameTracker.timeMult;
    switch (s_wave.state) {
        case WAVESTREAM_FADING_OUT:
            s_wave.volume -= step;
            if (s_wave.volume < 0.0f) {
                s_wave.volume = 0.0f;
                ReleaseStream();
                s_wave.state = Startable(s_wave.pending) ? WAVESTREAM_START_PENDING : WAVESTREAM_IDLE;
            }
            return;
        case WAVESTREAM_FADING_IN:
            s_wave.volume += step;
            if (s_wave.volume > kWaveStreamFull) {
                s_wave.volume = kWaveStreamFull;
                s_wave.state = WAVESTREAM_IDLE;
            }
            return;
        case WAVESTREAM_START_PENDING:
            StartPending();
            return;
        default:
            return;
    }
}

// The level reset forgets the stream only after it was released, so that no
// stream plays on without an owner and no fade is left running on nothing.
void EVENT_ResetWaveStream() {
    ReleaseStream();
    s_wave.pending[0] = 0;
    s_wave.volume = kWaveStreamResetVolume;
    s_wave.state = WAVESTREAM_IDLE;
}

const WaveStream& EVENT_GetWaveStream() {
    return s_wave;
}
