/*
 * Keeps a fixed table of stream records and hands out pointers into it. Opening claims the first
 * free record, the operations store or note what they are given, and Release clears the record so
 * that a later open can claim it. Nothing here decodes or outputs sound, so Start and Stop change
 * flags only.
 */
#include "audio/multiplex_stream.h"

#include <cstdio>

#include "audio/sound_groups.h"
#include "core/trace/call_record.h"

namespace {

constexpr int32_t kStreamLimit = 16;

MultiplexStream s_streams[kStreamLimit];
MultiplexOpenFilter s_openFilter;

MultiplexStream* Open(const char* name, bool cine) {
    TRACE_NoteCallf("MultiplexStream::Create%sStream %s", cine ? "Cine" : "Sound", name);
    // The filter is asked before the table is searched, so a refused name takes no record, though
    // the attempt is already noted.
    if (s_openFilter && !s_openFilter(name)) return nullptr;
    for (MultiplexStream& s : s_streams) {
        if (s.inUse) continue;
        // The whole record is cleared first, which gives time 0, group 0 and held false; the
        // fields that differ must be set after it.
        s = MultiplexStream{};
        snprintf(s.name, sizeof s.name, "%s", name);
        s.inUse = true;
        s.cine = cine;
        s.active = true;
        s.channels = 2;
        return &s;
    }
    return nullptr;
}

}  // namespace

MultiplexStream* MultiplexStream::CreateSoundStream(const char* name) {
    return Open(name, false);
}

MultiplexStream* MultiplexStream::CreateCineStream(const char* name) {
    return Open(name, true);
}

void MultiplexStream::Service() {}

void MultiplexStream::StopAll() {
    for (MultiplexStream& s : s_streams)
        if (s.inUse && s.started) s.Stop();
}

void MultiplexStream::Start() {
    TRACE_NoteCallf("MultiplexStream::Start %s", name);
    started = true;
}

// The record stays in use after this, so the stream still counts as open until Release.
void MultiplexStream::Stop() {
    TRACE_NoteCallf("MultiplexStream::Stop %s", name);
    active = false;
    held = false;
}

void MultiplexStream::Release() {
    // Noted before the clearing, which wipes the name along with inUse.
    TRACE_NoteCallf("MultiplexStream::Release %s", name);
    *this = MultiplexStream{};
}

void MultiplexStream::SetOption(uint8_t value) {
    option = value;
}

void MultiplexStream::SetVolumeGroup(int32_t volumeGroup) {
    TRACE_NoteCallf("MultiplexStream::SetVolumeGroup %s %d", name, volumeGroup);
    group = volumeGroup;
}

void MultiplexStream::SetLevels(int32_t leftLevel, int32_t rightLevel) {
    left = leftLevel;
    right = rightLevel;
}

void MultiplexStream::SetPositionLevels(const Vector& position, int32_t volume, int32_t range) {
    TRACE_NoteCallf("MultiplexStream::SetPositionLevels %s %g %g %g %d %d", name, double(position.x),
                    double(position.y), double(position.z), volume, range);
}

void MultiplexStream::SetPlayMode(int32_t mode) {
    TRACE_NoteCallf("MultiplexStream::SetPlayMode %s %d", name, mode);
    playMode = mode;
}

void MultiplexStream::SetPitch(float factor) {
    pitch = factor;
}

void MultiplexStream::SetRoute(int32_t value) {
    route = value;
}

// No stream plays on a channel of its own until the stream player exists.
int32_t MultiplexStream::GetDriverChannel(int32_t) const {
    return -1;
}

// Started or not, an open stream counts with its channels: two open streams within the group give
// 2 + 2 = 4.
int32_t STREAMPLAYER_CountChannelsInGroup(int32_t group) {
    int32_t n = 0;
    for (const MultiplexStream& s : s_streams)
        if (s.inUse && g_soundGroups.IsWithin(s.group, group)) n += s.channels;
    return n;
}

void MUL_SetOpenFilter(MultiplexOpenFilter filter) {
    s_openFilter = filter;
}

int32_t MUL_CountOpenStreams() {
    int32_t n = 0;
    for (const MultiplexStream& s : s_streams) n += s.inUse ? 1 : 0;
    return n;
}

void MUL_Init() {
    TRACE_NoteCall("MUL_Init");
}
