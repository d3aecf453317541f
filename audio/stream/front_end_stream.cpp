/*
 * Keeps at most one menu stream and the name it was asked for, so a repeated request leaves it
 * playing and another name releases it before the next is created.
 */
#include "audio/stream/front_end_stream.h"

#include <cstdio>

#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "core/util/text.h"

namespace {

MultiplexStream* s_stream;
char s_name[32];

}  // namespace

void GAMELOOP_PlayFrontEndStream(const char* name) {
    if (s_stream) {
        if (name && UTIL_CompareNoCase(name, s_name) == 0) return;
        s_stream->Release();
        s_stream = nullptr;
        s_name[0] = 0;
    }
    if (!name || !name[0]) return;
    s_stream = MultiplexStream::CreateSoundStream(name);
    if (!s_stream) return;
    s_stream->SetVolumeGroup(SOUND_GetSpecialGroup(SOUNDGROUP_MUSIC_STREAM));
    s_stream->Start();
    // Copied only after creation has succeeded, so a failed request leaves the name empty.
    snprintf(s_name, sizeof s_name, "%s", name);
}

MultiplexStream* GAMELOOP_GetFrontEndStream() {
    return s_stream;
}

const char* GAMELOOP_GetFrontEndStreamName() {
    return s_stream ? s_name : "";
}
