/*
 * Plays a cinematic from a stream image that is already in memory. The image is compacted in place
 * so that its cinematic data lies in one run, a channel is given that run, and the channel is then
 * updated once per service call until it reports its end. Two globals are shared: the current
 * source, which may be another kind of source, and the current playback. A playback deletes itself
 * when it stops, and servicing or starting it can lead to that, so callers must not use their
 * pointer after such a call.
 */
#include "cine/playback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cine/cine_channel.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "core/resources/section_file.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"

namespace {

CineSource* s_currentSource;
CinePlayback* s_currentPlayback;

// Copying through memcpy lets a word be read at any byte offset, whatever its alignment.
uint32_t Word(const uint8_t* image, uint32_t offset) {
    uint32_t v;
    memcpy(&v, image + offset, 4);
    return v;
}

void PutWord(uint8_t* image, uint32_t offset, uint32_t v) {
    memcpy(image + offset, &v, 4);
}

constexpr uint32_t kChunkHeader = sizeof(MulChunkHeader);

// Rounds up to the chunk alignment, which has to be a power of two for the mask to work. The sum
// is 64-bit because a length near 2^32 would wrap to a small number in 32 bits and pass the size
// check.
uint64_t AlignChunk(uint32_t n) {
    return (uint64_t(n) + kMulChunkAlign - 1) & ~uint64_t(kMulChunkAlign - 1);
}

}  // namespace

CineSource* CINE_GetCurrentSource() {
    return s_currentSource;
}

// The tracker holds a second copy of the pointer; changing the source through here keeps the two
// equal.
void CINE_SetCurrentSource(CineSource* source) {
    s_currentSource = source;
    g_gameTracker.cinePlayback = source;
}

bool CINE_CompactStreamImage(uint8_t* image, size_t size) {
    if (!image || size < kStreamImageFirstChunk) return false;
    // A compacted image has lost its chunk headers, so walking it again would read data as
    // headers.
    if (Word(image, kStreamImageCompacted)) return true;
    // The chunks are checked whole before anything moves.
    uint64_t at = kStreamImageFirstChunk;
    while (at + kChunkHeader <= size) {
        const uint32_t type = Word(image, uint32_t(at));
        const uint32_t length = Word(image, uint32_t(at) + 4);
        const uint64_t next = at + kChunkHeader + AlignChunk(length);
        if (next > size) return false;
        // The walk ends at the closing chunk, so whatever lies behind it is not checked.
        if (type == MULCHUNK_CINE && length >= 8 && Word(image, uint32_t(at) + kChunkHeader + 4) == 0xFFFFFFFFu) break;
        at = next;
    }
    uint32_t write = kStreamImageFirstChunk;
    uint32_t largest = 0;
    bool first = true;
    at = kStreamImageFirstChunk;
    while (at + kChunkHeader <= size) {
        const uint32_t type = Word(image, uint32_t(at));
        const uint32_t length = Word(image, uint32_t(at) + 4);
        const uint64_t next = at + kChunkHeader + AlignChunk(length);
        if (next > size) break;
        bool last = false;
        if (type == MULCHUNK_CINE) {
            const uint32_t second = length >= 8 ? Word(image, uint32_t(at) + kChunkHeader + 4) : 0;
            last = second == 0xFFFFFFFFu;
            // The first and the closing chunk are left out of the maximum, which is taken over the
            // second data word of the cinematic chunks between them.
            if (!first && !last) largest = std::max(largest, second);
            first = false;
            const uint32_t padded = uint32_t(AlignChunk(length));
            // The write position never passes the chunk being read, because each move drops at
            // least a header. Source and target can overlap, hence memmove. The padding that is
            // zeroed ends before the next chunk's header, which is still to be read.
            memmove(image + write, image + at + kChunkHeader, length);
            memset(image + write + length, 0, padded - length);
            write += padded;
        }
        at = next;
        if (last) break;
    }
    PutWord(image, kStreamImageCompacted, 1);
    PutWord(image, kStreamImageCompactedSize, write - kStreamImageFirstChunk);
    PutWord(image, kStreamImageLargestFrame, largest);
    return true;
}

// --- CinePlayback -----------------------------------------------------------------------------

CinePlayback::CinePlayback(const char* streamName, int32_t, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                           uint8_t* imageData, size_t size)
    : image(imageData), imageSize(size) {
    snprintf(name, sizeof name, "%s", streamName ? streamName : "");
    // The header words are read without a check, so the caller has to pass an image of at least
    // kStreamImageFirstChunk bytes, as CINE_StartPlayback does. The subtraction from imageSize
    // below depends on it too.
    usesSharedRing = Word(image, kStreamImageUsesSharedRing) != 0;
    hasCineData = Word(image, kStreamImageHasCineData) != 0;
    length = float(int32_t(Word(image, kStreamImageLength)));
    channel = CINE_CreateChannel(this, takeCamera, restoreObjects, endTrigger);
    // An image whose chunks run past its end gives the channel nothing:
    // its header words would otherwise be trusted over raw chunks.
    uint32_t bytes = 0;
    if (CINE_CompactStreamImage(image, imageSize)) {
        bytes = Word(image, kStreamImageCompactedSize);
    } else {
        char line[128];
        snprintf(line, sizeof line, "Cine playback %.51s: a chunk runs past the image's end\n", name);
        HOST_DebugOutput(line);
    }
    channel->SetDirectData(image + kStreamImageFirstChunk,
                           uint32_t(std::min<size_t>(bytes, imageSize - kStreamImageFirstChunk)));
    // The bytes already lie at the address given just before, so no buffer is passed, only their
    // count.
    channel->Write(nullptr, bytes);
    channel->MarkDataEnd();
}

CinePlayback::~CinePlayback() {
    CINE_DestroyChannel(channel);
}

// The cinematic's time is in seconds and the source clock in frames: 2.5 s gives 75. Without a
// current cinematic the clock reads 0.
float CinePlayback::Time() const {
    const CinePlayer* player = CINE_GetPlayer();
    return player && player->current ? player->current->time * 30.0f : 0.0f;
}

void CinePlayback::Start() {
    started = true;
    CINE_SetCurrentSource(this);
    if (channel) channel->Start();
    // Does the first frame's work at once. If the channel has already ended, this deletes the
    // playback before Start returns.
    Service();
}

void CinePlayback::Service() {
    if (!channel) return;
    channel->MarkObjects();
    channel->Update();
    if (channel->HasEnded()) {
        EVENT_SetSkipFadeFlag(false);
        Stop();
    }
}

// Ends with delete this, so the object must come from new, and nothing may touch it afterwards.
void CinePlayback::Stop() {
    started = false;
    // Another source may have taken over in the meantime; it must not be cleared.
    if (s_currentSource == this) CINE_SetCurrentSource(nullptr);
    if (channel) {
        channel->End();
        CINE_DestroyChannel(channel);
        // The destructor also destroys the channel, so the pointer is cleared to keep that from
        // happening twice.
        channel = nullptr;
    }
    if (s_currentPlayback == this) s_currentPlayback = nullptr;
    delete this;
}

void CinePlayback::MarkObjects() {
    if (channel) channel->MarkObjects();
}

bool CinePlayback::ApplyToInstance(Instance* instance) {
    return channel && channel->ApplyToInstance(instance);
}

bool CinePlayback::ApplyToCamera(Camera* camera) {
    return channel && channel->ApplyToCamera(camera);
}

// The unit comes from the channel, not from the number given to the constructor.
// CINE_StopPlaybackOfUnit compares against this value.
int32_t CinePlayback::UnitId() const {
    return channel ? channel->FloorUnit() : 0;
}

bool CinePlayback::IsPlaying() const {
    return channel && channel->HasStarted() && !channel->HasEnded();
}

// --- The current playback ---------------------------------------------------------------------

void CINE_StartPlayback(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                        uint8_t* image, size_t imageSize) {
    // Runs before the image is checked, so a call without a usable image still stops the running
    // playback.
    CINE_StopCurrentPlayback();
    if (!image || imageSize < kStreamImageFirstChunk) {
        HOST_DebugOutput("Cine playback: no stream image to play\n");
        return;
    }
    auto* playback = new CinePlayback(name, unitId, takeCamera, restoreObjects, endTrigger, image, imageSize);
    // Set before Start, because Start can stop and delete the playback. Stop then clears this
    // pointer; set afterwards, it would be left dangling.
    s_currentPlayback = playback;
    playback->Start();
}

void CINE_StartPlaybackFromUnit(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects,
                                int32_t endTrigger, uint32_t image) {
    uint8_t* address = reinterpret_cast<uint8_t*>(uintptr_t(image));
    uint32_t bytes = 0;
    if (const StreamUnit* slot = STREAM_FindUnit(unitId); slot && slot->file && address)
        bytes = SECTION_BytesFrom(address, slot->file);
    // Zero bytes covers a unit that is not found, one without a file and a null address. This
    // return comes before CINE_StartPlayback, so a refused image leaves the running playback
    // alone.
    if (!bytes) {
        char line[128];
        snprintf(line, sizeof line, "Cine playback %.51s: its image lies in no loaded data\n", name);
        HOST_DebugOutput(line);
        return;
    }
    CINE_StartPlayback(name, unitId, takeCamera, restoreObjects, endTrigger, address, bytes);
}

CinePlayback* CINE_GetCurrentPlayback() {
    return s_currentPlayback;
}

bool CINE_IsCurrentPlaybackPlaying() {
    return s_currentPlayback && s_currentPlayback->IsPlaying();
}

int32_t CINE_IsCurrentPlaybackPlayingFlag() {
    return CINE_IsCurrentPlaybackPlaying() ? 1 : 0;
}

void CINE_StopCurrentPlayback() {
    if (s_currentPlayback) s_currentPlayback->Stop();
}

void CINE_StopPlaybackOfUnit(int32_t unitId) {
    if (s_currentPlayback && s_currentPlayback->UnitId() == unitId) s_currentPlayback->Stop();
}

// Without a playback the time is 2^31 and the length -2^31, so the time compares as past the
// length.
float CINE_GetPlaybackTime() {
    return s_currentPlayback ? s_currentPlayback->Time() : 2147483648.0f;
}

float CINE_GetPlaybackLength() {
    return s_currentPlayback ? s_currentPlayback->length : -2147483648.0f;
}

// Depends on playing, not on mere existence: a playback whose channel has not started also gives
// -2^31.
float CINE_GetPlaybackStart() {
    return CINE_IsCurrentPlaybackPlaying() ? 0.0f : -2147483648.0f;
}

void CINE_ServiceCurrentPlayback() {
    if (s_currentPlayback) s_currentPlayback->Service();
}
