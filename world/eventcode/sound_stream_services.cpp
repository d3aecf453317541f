/*
 * Keeps a fixed table of open sound and cinematic streams and hands out ids for them. A stream is
 * created held, then started, perhaps placed, and polled by id; an id that matches no record is
 * ignored or gets a default answer. EVENT_ServiceSoundStreams drives the table once per frame: it
 * ages held streams, frees finished or orphaned ones and sets the levels of the rest. s_currentId
 * marks the stream that took the place of the level music, which resumes when the service pass
 * drops that stream.
 */
#include "world/eventcode/sound_stream_services.h"

#include <cstdio>

#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/cine_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/eventcode/sound_services.h"
#include "world/eventcode/wave_stream.h"
#include "world/game_tracker.h"
#include "world/instance/sound_stream_slots.h"
#include "world/units/stream_units.h"

namespace {

// Sound streams not found under their own name are looked for in these
// folders, in this order.
const char* const kStreamFolders[] = {"", "event_triggered\\", "stingers\\", "montages\\", "animation\\"};
// A name leaves room for the longest folder in the stream player's 127
// characters.
constexpr size_t kStreamNameSize = 112;
// Equal to 128 * 256, so a volume of -1 is slightly louder than 127, which gives 32512.
constexpr int32_t kFullLevel = 0x8000;
constexpr int32_t kPlacedFullVolume = 127;

SoundStreamRecord s_records[kSoundStreamRecords];
// Starts odd and grows by 2, so it stays odd even when it wraps from 65535 to 1 and never yields
// 0. Records hold it as a signed 16-bit value: after 32767 comes -32767, so a valid id can be
// negative and callers should test against 0, not for a positive number.
uint16_t s_idCounter = uint16_t(kFirstSoundStreamId);
int32_t s_currentId;

void Free(SoundStreamRecord& record) {
    record.stream->Release();
    // Clearing the whole record makes it free, as a null stream is the mark for that. The id is 0
    // afterwards, so whoever still needs it must read it first.
    record = SoundStreamRecord{};
}

MultiplexStream* OpenSoundStream(const char* name) {
    char path[128] = {};
    for (const char* folder : kStreamFolders) {
        // The longest folder has 16 characters and a bounded name at most 111, which makes 127 and
        // leaves one byte for the terminator. A longer folder needs a smaller kStreamNameSize.
        snprintf(path, sizeof path, "%s%s", folder, name);
        if (MultiplexStream* stream = MultiplexStream::CreateSoundStream(path)) return stream;
    }
    // Shows the path of the last folder tried. The caller uses the result without a null test, so
    // it relies on this call not returning.
    PC_FatalError("Unable to create soundstream: %s", path);
}

// The current stream has gone: the level's music comes back.
void ForgetIfCurrent(int32_t id) {
    if (id != s_currentId) return;
    s_currentId = 0;
    EVENT_ResumeLevelMusic();
}

void SetLevels(const SoundStreamRecord& record) {
    MultiplexStream* stream = record.stream;
    // -1 is tested first, but a placed record never gets stuck here, because
    // EVENT_PlaceSoundStream turns -1 into 127.
    if (record.volume == -1)
        stream->SetLevels(kFullLevel, kFullLevel);
    else if (record.placed)
        stream->SetPositionLevels(record.position, record.volume, record.range);
    else
        stream->SetLevels(record.volume * 256, record.volume * 256);
}

}  // namespace

int32_t EVENT_CreateStream(const char* name, int32_t owner, SoundStreamKind kind) {
    const char* service = kind == SOUNDSTREAM_CINE ? "EVENT_CreateCineStream" : "EVENT_CreateSoundStream";
    name = EVENT_FileName(name, service);
    // The name is checked even while the sound is off, so a bad one is reported either way.
    if (!name || g_mainLoop.soundOff) return 0;
    SoundStreamRecord* record = nullptr;
    for (SoundStreamRecord& r : s_records) {
        if (!r.stream) {
            record = &r;
            break;
        }
    }
    // A full table is refused before a stream is opened, so there is nothing to release.
    if (!record) return 0;
    char bounded[kStreamNameSize];
    EVENT_CopyName(bounded, sizeof bounded, name, service);
    MultiplexStream* stream;
    if (kind == SOUNDSTREAM_CINE) {
        stream = MultiplexStream::CreateCinStream(bounded);
        if (!stream) PC_FatalError("Unable to create cinstream: %s", bounded);
        stream->SetVolumeGroup(SOUND_GetSpecialGroup(SOUNDGROUP_CINE_STREAM));
    } else {
        stream = OpenSoundStream(bounded);
        stream->SetVolumeGroup(SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT));
    }
    *record = SoundStreamRecord{};
    record->stream = stream;
    record->owner = owner;
    record->id = int16_t(s_idCounter);
    s_idCounter = uint16_t(s_idCounter + 2);
    // Full level until the stream is placed; the service pass applies it.
    record->volume = -1;
    record->range = -1;
    record->keepAlive = kSoundStreamKeepAlive;
    return record->id;
}

int32_t EVENT_CreateSoundStream(const char* name, int32_t owner, int32_t, int32_t) {
    return EVENT_CreateStream(name, owner, SOUNDSTREAM_SOUND);
}

int32_t EVENT_CreateSoundStreamDefault(const char* name, int32_t owner) {
    return EVENT_CreateStream(name, owner, SOUNDSTREAM_SOUND);
}

SoundStreamRecord* EVENT_FindSoundStream(int32_t id) {
    for (SoundStreamRecord& r : s_records)
        if (r.stream && r.id == id) return &r;
    return nullptr;
}

MultiplexStream* EVENT_GetSoundStreamObject(int32_t id) {
    SoundStreamRecord* record = EVENT_FindSoundStream(id);
    return record ? record->stream : nullptr;
}

const char* EVENT_GetSoundStreamName(int32_t id) {
    const MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    return stream ? stream->name : "";
}

int32_t EVENT_GetCurrentSoundStreamId() {
    return s_currentId;
}

bool EVENT_IsSoundStreamActive(int32_t id) {
    SoundStreamRecord* record = EVENT_FindSoundStream(id);
    if (!record) return false;
    // The query itself keeps a held stream alive: polled at least once in 450 frames, it does not
    // expire. EVENT_IsSoundStreamHeld does not renew the time.
    record->keepAlive = kSoundStreamKeepAlive;
    return record->stream->IsActive();
}

bool EVENT_IsSoundStreamHeld(int32_t id) {
    const MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    return stream && stream->IsHeld();
}

void EVENT_StartSoundStreamQuiet(int32_t id) {
    if (MultiplexStream* stream = EVENT_GetSoundStreamObject(id)) stream->Start();
}

void EVENT_PlaySoundStream(int32_t id) {
    s_currentId = id;
    EVENT_StartSoundStreamQuiet(id);
}

void EVENT_DestroySoundStream(int32_t id) {
    // Cleared directly and not through ForgetIfCurrent, so destroying the current stream does not
    // bring the level music back.
    if (id == s_currentId) s_currentId = 0;
    EVENT_ReleaseSoundStreamQuiet(id);
}

void EVENT_ReleaseSoundStreamQuiet(int32_t id) {
    if (SoundStreamRecord* record = EVENT_FindSoundStream(id)) Free(*record);
}

void EVENT_PlaceSoundStream(int32_t id, const Vector& position, int32_t volume, int32_t range) {
    SoundStreamRecord* record = EVENT_FindSoundStream(id);
    if (!record) return;
    // Only stored here; the levels follow at the next EVENT_ServiceSoundStreams.
    record->position = position;
    record->volume = volume == -1 ? kPlacedFullVolume : volume;
    record->range = range;
    record->placed = 1;
}

bool EVENT_HasSoundStreamReached(int32_t id, int32_t mark) {
    const MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    if (!stream) return true;
    if (mark > 0) return stream->GetTime() > float(mark);
    // With a length of 300 frames and a mark of -30 this is true from frame 270 on; a mark of 0
    // waits for the full length.
    return stream->GetLength() - stream->GetTime() <= -float(mark);
}

void EVENT_SetSoundStreamFlag(int32_t id, int32_t on) {
    if (MultiplexStream* stream = EVENT_GetSoundStreamObject(id)) stream->SetOption(on ? 1 : 0);
}

int32_t EVENT_CountStreamChannelsInGroup(int32_t group) {
    return MultiplexStream::CountInGroup(group);
}

void EVENT_PlayInstanceSoundStream(Instance* instance, int32_t id, int32_t volume, int32_t radius) {
    if ((instance = EVENT_AnyInstance(instance, "INSTANCE_PlaySoundStream")))
        INSTANCE_PlaySoundStream(instance, id, volume, radius);
    else
        EVENT_ReleaseSoundStreamQuiet(id);
}

bool EVENT_AnySoundStream() {
    for (const SoundStreamRecord& r : s_records)
        if (r.stream) return true;
    return false;
}

float EVENT_GetSoundStreamLength(int32_t id) {
    const MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    return stream ? stream->GetLength() * (1.0f / 30.0f) : 0.0f;
}

float EVENT_GetSoundStreamTime(int32_t id) {
    const MultiplexStream* stream = EVENT_GetSoundStreamObject(id);
    return stream ? stream->GetTime() * (1.0f / 30.0f) : 0.0f;
}

void EVENT_StopAllSoundStreams() {
    TRACE_NoteCall("EVENT_StopAllSoundStreams");
    // Reset up front and the records freed directly, so no level music starts while everything is
    // being stopped.
    s_currentId = 0;
    for (SoundStreamRecord& r : s_records)
        if (r.stream) Free(r);
    EVENT_ResetWaveStream();
}

void EVENT_ServiceSoundStreams() {
    if (EVENT_TakeCineStreamStopRequest()) {
        if (CineSource* source = g_gameTracker.cinePlayback) source->Stop();
    }
    for (SoundStreamRecord& r : s_records) {
        if (!r.stream) continue;
        if (r.stream->IsHeld()) {
            // Only held streams age; once started, a stream is judged by IsActive alone.
            r.keepAlive -= g_gameTracker.timeMult;
            if (r.keepAlive <= 0.0f) {
                r.keepAlive = 0.0f;
                r.stream->Stop();
                // The cinematic code has to drop the id while the record still carries it. The
                // test below then looks at the stopped stream in the same pass.
                if (r.id == g_cineStreamState.streamId) QENCine_ForgetStream(r.id);
            }
        }
        // Owner 0 belongs to no unit, so such a stream goes only when it is no longer active.
        if (!r.stream->IsActive() || (r.owner != 0 && !STREAM_FindUnit(r.owner))) {
            // Must come before Free, which sets r.id to 0: the current stream would then be
            // missed, and with no current stream the 0 would match and restart the level music.
            ForgetIfCurrent(r.id);
            Free(r);
            continue;
        }
        // Repeated each frame, so a new position or volume takes effect without a further call.
        SetLevels(r);
    }
}
