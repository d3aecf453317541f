/*
 * Plays multiplexed stream files: one read at a time delivers interleaved ADPCM and cinematic
 * bytes, the parser sorts them into a ring per channel and the cinematic channel, and the sound
 * kit's callback decodes from the rings. Open reads the header, OnHeaderRead allocates the rings
 * and asks for the first data, and repeated calls of Service refill, start, loop and end the
 * streams and pass levels to the driver. One lock guards the list of streams, the channels and the
 * parser's place. Release ends a stream, but leaves the deletion to Done while a read is
 * unfinished.
 */
#include "audio/stream/multiplex_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_warning.h"
#include "audio/driver/adpcm.h"
#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound_groups.h"
#include "audio/sound_info.h"
#include "cine/cine_channel.h"
#include "core/trace/call_record.h"
#include "platform/host/sound_kit.h"

namespace {

char s_streamFolder[256];
char s_dataFolder[256];
MultiplexStream* s_streams;

// Recursive because reads are issued with it held, and one that delivered at once would take it
// again in Receive. Where the driver lock is needed too, that one comes first.
std::recursive_mutex& StreamLock() {
    static std::recursive_mutex lock;
    return lock;
}
using Hold = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kSectorMask = ~(kMulDataOffset - 1);
// Reads of sound and cinematic streams wait for this much room; plain
// (music) streams for 64 KB a channel.
constexpr uint32_t kMinimumRead = 32768;
constexpr uint32_t kPlainMinimumPerChannel = 65536;

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The running total written gives the place in the ring by its remainder. Data passing the end
// goes on at the start: with 72 bytes left, 108 split into 72 and 36. The caller keeps bytes
// within the free room, or unplayed data is lost. Null data appends zeros.
void AppendToRing(MultiplexChannel& ch, uint32_t ringBytes, const uint8_t* data, uint32_t bytes) {
    const uint32_t at = uint32_t(ch.written % ringBytes);
    const uint32_t first = std::min(bytes, ringBytes - at);
    if (data) {
        memcpy(ch.ring + at, data, first);
        memcpy(ch.ring, data + first, bytes - first);
    } else {
        memset(ch.ring + at, 0, first);
        memset(ch.ring, 0, bytes - first);
    }
    ch.written += bytes;
}

}  // namespace

void MUL_SetFolders(const char* streamFolder, const char* dataFolder) {
    snprintf(s_streamFolder, sizeof s_streamFolder, "%s", streamFolder);
    snprintf(s_dataFolder, sizeof s_dataFolder, "%s", dataFolder);
}

const char* MUL_GetStreamFolder() {
    return s_streamFolder;
}

const char* MUL_GetDataFolder() {
    return s_dataFolder;
}

// --- Life -----------------------------------------------------------------------

MultiplexStream::MultiplexStream()
    : next(nullptr),
      kind(0),
      playMode(0),
      header{},
      file(nullptr),
      request(nullptr),
      fileSize(0),
      name{},
      path{},
      state(MULSTATE_NONE),
      channelCount(0),
      ringBytes(0),
      channels{},
      pitch(1.0f),
      route(-1),
      position(),
      positioned(false),
      alive(false),
      opening(false),
      startWhenReady(false),
      createdWhilePaused(SNDDRV_IsPausedAll() != 0),
      option(0),
      cineParameters{},
      cine(nullptr),
      readOffset(0),
      parsePos(kMulDataOffset),
      parseAtIssue(0),
      parserBlocked(false),
      parseState(PARSE_CHUNK_HEADER),
      partial{},
      partialBytes(0),
      chunkStart(0),
      remaining(0),
      audioBytes(0),
      audioIndex(0),
      runBytes(0),
      lengthBytes(0),
      loopStartBytes(-1),
      loopMarked(false),
      loopChunk(0),
      loopRunOffset(0),
      runSkip(0),
      clockBytes(0),
      decodedBytes(0) {
    for (MultiplexChannel& ch : channels) {
        ch.driverChannel = -1;
        ch.gainLeft = ch.gainRight = 1.0f;
        ch.volume = 1.0f;
    }
    Hold hold(StreamLock());
    next = s_streams;
    s_streams = this;
}

MultiplexStream::~MultiplexStream() = default;

MultiplexStream* MultiplexStream::Create(int32_t streamKind, const char* streamName) {
    TRACE_NoteCallf("MultiplexStream::Create%sStream %s",
                    streamKind == MULKIND_SOUND       ? "Sound"
                    : streamKind == MULKIND_CINEMATIC ? "Cin"
                                                      : "Plain",
                    streamName);
    MultiplexStream* stream = new MultiplexStream;
    if (stream->Open(streamKind, streamName)) return stream;
    stream->Release();
    return nullptr;
}

MultiplexStream* MultiplexStream::CreateSoundStream(const char* streamName) {
    return Create(MULKIND_SOUND, streamName);
}

MultiplexStream* MultiplexStream::CreateCinStream(const char* streamName) {
    return Create(MULKIND_CINEMATIC, streamName);
}

MultiplexStream* MultiplexStream::CreatePlainStream(const char* path) {
    return Create(MULKIND_PLAIN, path);
}

// Success means that the header read was issued, not that the stream can play: a bad header shows
// only in OnHeaderRead. Until then channelCount stays 0, so loops over the channels do nothing.
bool MultiplexStream::Open(int32_t streamKind, const char* streamName) {
    kind = streamKind;
    snprintf(name, sizeof name, "%s", streamName);
    int n;
    SoundSpecialGroup group;
    if (kind == MULKIND_SOUND) {
        n = snprintf(path, sizeof path, "%s%s.mul", s_streamFolder, streamName);
        group = SOUNDGROUP_DEFAULT;
    } else if (kind == MULKIND_CINEMATIC) {
        n = snprintf(path, sizeof path, "%s%s.mul", s_dataFolder, streamName);
        group = SOUNDGROUP_CINE_STREAM;
    } else {
        n = snprintf(path, sizeof path, "%s.mul", streamName);
        group = SOUNDGROUP_MUSIC_STREAM;
    }
    ringBytes = kind == MULKIND_PLAIN ? kMulPlainRingBytes : kMulSoundRingBytes;
    // Set now on every slot, so that a SetVolumeGroup call made before the header arrives is not
    // overwritten later.
    for (MultiplexChannel& ch : channels) ch.group = SOUND_GetSpecialGroup(group);
    if (n < 0 || size_t(n) >= sizeof path) {
        AUDIO_Warn("Stream name too long: %s", streamName);
        return false;
    }
    FileSystem* fs = FILE_GetFileSystem();
    file = fs && fs->Exists(path) ? fs->OpenHandle(path) : nullptr;
    if (!file) return false;
    fileSize = file->Size();
    if (fileSize < kMulDataOffset) {
        AUDIO_Warn("%s: too short for a stream header", path);
        return false;
    }
    // The state must be set before Issue: it makes Receive take the bytes as the header and keeps
    // a failed Issue from calling EndData.
    state = MULSTATE_OPENING;
    alive = true;
    opening = true;
    Issue(0, kMulDataOffset);
    return request != nullptr;
}

// The caller gives up the stream here. While a request is still held the object has to outlive it,
// so it is marked doomed and Done destroys it; without a request it goes at once.
void MultiplexStream::Release() {
    TRACE_NoteCallf("MultiplexStream::Release %s", name);
    Halt();
    if (request)
        state = MULSTATE_DOOMED;
    else
        Destroy();
}

// The channels stop first, so that the sound kit no longer fills from the rings when they are
// freed, and the stream leaves the list before its members go. It deletes itself, so a caller must
// return without touching a member.
void MultiplexStream::Destroy() {
    StopChannels();
    if (CINE_GetCurrentSource() == this) CINE_SetCurrentSource(nullptr);
    {
        Hold hold(StreamLock());
        for (MultiplexStream** p = &s_streams; *p; p = &(*p)->next) {
            if (*p == this) {
                *p = next;
                break;
            }
        }
    }
    for (int32_t c = 0; c < channelCount; ++c) delete[] channels[c].ring;
    if (cine) cine->End();
    CINE_DestroyChannel(cine);
    delete file;
    delete this;
}

int32_t MultiplexStream::CountLive() {
    Hold hold(StreamLock());
    int32_t n = 0;
    for (MultiplexStream* s = s_streams; s; s = s->next) ++n;
    return n;
}

void MultiplexStream::Init() {
    TRACE_NoteCall("MultiplexStream::Init");
    SNDDRV_InitAdpcmTables();
}

// --- Reading ---------------------------------------------------------------------

void MultiplexStream::Issue(uint32_t offset, uint32_t bytes) {
    // Without a request, a stream past opening ends its data here and plays out what it has; one
    // still opening fails through Open, which finds request null.
    FileRequest* r = file->OpenRequest(this, path, offset);
    if (!r) {
        AUDIO_Warn("%s: no read request free", path);
        if (state != MULSTATE_OPENING) EndData(nullptr);
        return;
    }
    // Recorded before Start, because Receive works out file positions from readOffset and
    // OnDataRead measures progress against parseAtIssue.
    readOffset = offset;
    parseAtIssue = parsePos;
    request = r;
    r->SetSize(bytes);
    r->Start(kFilePriorityUrgent);
}

// Answers the full length even when the parser took less. What it left is not kept: parsePos stays
// at the first byte not taken, and ReadMore fetches from there again.
uint32_t MultiplexStream::Receive(const void* data, uint32_t length, uint32_t position) {
    if (state == MULSTATE_STOPPED_READING || state == MULSTATE_DOOMED) return length;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (state == MULSTATE_OPENING) {
        if (position < kMulHeaderBytes)
            memcpy(reinterpret_cast<uint8_t*>(&header) + position, bytes, std::min(length, kMulHeaderBytes - position));
        return length;
    }
    Hold hold(StreamLock());
    const uint64_t at = uint64_t(readOffset) + position;
    if (parserBlocked || parseState == PARSE_END || at > parsePos) return length;
    // The head of a read that starts before the parser's place was taken
    // by the read before.
    const uint32_t taken = uint32_t(std::min<uint64_t>(length, parsePos - at));
    // For a read at 4096 with parsePos 5000, a first piece of 2048 bytes gives 904 taken and 1144
    // offered.
    const uint32_t offered = length - taken;
    if (offered && ParseChunks(bytes + taken, offered) < offered) parserBlocked = true;
    return length;
}

// A cancelled read ends like a finished one, so that the request is released and a doomed stream
// is still destroyed.
void MultiplexStream::Cancelled(FileRequest* r) {
    Done(r);
}

void MultiplexStream::Done(FileRequest* r) {
    if (r == request) {
        request->Release();
        request = nullptr;
    }
    if (state == MULSTATE_DOOMED) {
        Destroy();
        return;
    }
    if (state == MULSTATE_STOPPED_READING) return;
    if (state == MULSTATE_OPENING)
        OnHeaderRead();
    else
        OnDataRead();
}

void MultiplexStream::OnHeaderRead() {
    const int32_t count = header.channelCount;
    if (count < 1 || count > kMulMaxChannels || header.sampleRate <= 0 || header.length < 0) {
        AUDIO_Warn("%s: a stream of %d channels at %d Hz does not play", path, count, header.sampleRate);
        state = MULSTATE_STOPPED;
        alive = opening = false;
        return;
    }
    {
        Hold hold(StreamLock());
        channelCount = count;
        for (int32_t c = 0; c < count; ++c) channels[c].ring = new uint8_t[ringBytes];
        // Counts are kept in whole blocks so that the rings stay in step with
        // the decoder.
        lengthBytes = (uint64_t(header.length) + kMulBlockSamples - 1) / kMulBlockSamples * kMulBlockBytes;
        // The length rounds up and the loop start down to whole blocks: 100 samples make 2 blocks
        // or 72 bytes as a length, but 1 block or 36 bytes as a loop start.
        if (header.loopStart >= 0) {
            loopStartBytes = int64_t(header.loopStart / int32_t(kMulBlockSamples)) * kMulBlockBytes;
            if (uint64_t(loopStartBytes) >= lengthBytes) {
                AUDIO_Warn("%s: the loop starts past the stream's end; it does not loop", path);
                loopStartBytes = -1;
            }
        }
    }
    if (CarriesCineData()) {
        CineChannel* channel = CINE_CreateChannel(this, (cineParameters[0] ? cineParameters[0] : option) != 0,
                                                  cineParameters[1] != 0, cineParameters[2]);
        if (IsCinematic()) {
            CineSource* current = CINE_GetCurrentSource();
            if (current && current != this) current->Stop();
            CINE_SetCurrentSource(this);
        }
        Hold hold(StreamLock());
        cine = channel;
    }
    Hold hold(StreamLock());
    // From here Receive hands bytes to the parser instead of the header, so the state must change
    // before the first data read is issued.
    state = MULSTATE_BUFFERING;
    parsePos = kMulDataOffset;
    parseState = PARSE_CHUNK_HEADER;
    const uint32_t rest = fileSize - kMulDataOffset;
    const uint32_t first = uint32_t(std::min<uint64_t>(rest, uint64_t(channelCount) * ringBytes & kSectorMask));
    if (first == 0)
        EndData(nullptr);
    else
        Issue(kMulDataOffset, first);
}

// A read that left parsePos unmoved with nothing blocking the parser would be repeated from the
// same place without end, so it ends the data. A blocked parser is tried again once there is room.
void MultiplexStream::OnDataRead() {
    Hold hold(StreamLock());
    const bool blocked = parserBlocked;
    parserBlocked = false;
    if (parseState == PARSE_END) return;
    if (parsePos >= fileSize)
        EndData(nullptr);
    else if (!blocked && parsePos == parseAtIssue)
        EndData("the file gave nothing more");
}

// Stops the parser; what the rings hold still plays. For a looping stream the cinematic channel is
// not told, because ReadMore may rewind and bring it more data.
void MultiplexStream::EndData(const char* why) {
    if (why) AUDIO_Warn("%s: %s; the stream's data ends at %u", path, why, parsePos);
    parseState = PARSE_END;
    partialBytes = 0;
    if (cine && loopStartBytes < 0) cine->MarkDataEnd();
}

// The fullest ring decides, as the interleaved data feeds every channel: rings of 1000 bytes
// holding 200 and 700 give 300.
uint32_t MultiplexStream::MinFree() const {
    uint64_t held = 0;
    for (int32_t c = 0; c < channelCount; ++c) held = std::max(held, channels[c].written - channels[c].read);
    return held >= ringBytes ? 0 : ringBytes - uint32_t(held);
}

bool MultiplexStream::ReadMore() {
    if (request || channelCount == 0) return false;
    bool allAtEnd = true;
    for (int32_t c = 0; c < channelCount; ++c) allAtEnd &= channels[c].kept >= lengthBytes;
    if (loopStartBytes >= 0 && (parseState == PARSE_END || allAtEnd)) {
        // Without a mark there is no place to go back to, so the stream carries on as one that
        // plays once.
        if (!loopMarked) {
            AUDIO_Warn("%s: the loop start was never reached; it does not loop", path);
            loopStartBytes = -1;
            if (parseState == PARSE_END && cine) cine->MarkDataEnd();
        } else {
            // Parsing returns to the chunk that holds the loop start, and runSkip drops the part
            // of each run before it. The kept counts go back to the loop start, so the next round
            // again ends at lengthBytes; written and read run on, so the loop follows straight on
            // in the rings.
            parsePos = loopChunk;
            parseState = PARSE_CHUNK_HEADER;
            partialBytes = 0;
            runSkip = loopRunOffset;
            for (int32_t c = 0; c < channelCount; ++c) channels[c].kept = uint64_t(loopStartBytes);
        }
    }
    const bool loops = loopStartBytes >= 0;
    const uint32_t free = MinFree() & kSectorMask;
    // The padding also keeps FillCallback decoding, which moves decodedBytes on to the point where
    // ServiceOne finishes the stream.
    if (parseState == PARSE_END) {
        // The end of the sound plays out over silence.
        if (free > ringBytes / 4)
            for (int32_t c = 0; c < channelCount; ++c) AppendToRing(channels[c], ringBytes, nullptr, free);
        return false;
    }
    // Audio fills the rings together, so the free room counts once per channel. A live cinematic
    // channel must have room for the whole read, as its share is not known beforehand.
    uint64_t bytes = uint64_t(free) * channelCount;
    if (cine && !cine->DataEnded() && !cine->HasEnded())
        bytes = std::min<uint64_t>(bytes, cine->FreeBytes() & kSectorMask);
    // Reads start on a 2048-byte boundary, so up to 2047 bytes come again and Receive skips them.
    const uint32_t start = parsePos & kSectorMask;
    const uint32_t rest = fileSize - start;
    const uint64_t least = kind == MULKIND_PLAIN ? uint64_t(kPlainMinimumPerChannel) * channelCount : kMinimumRead;
    bytes = std::min<uint64_t>(bytes, rest);
    // A small read is put off until more room is free, unless it reaches the file's end or the
    // stream loops.
    if (bytes == 0 || (bytes < least && bytes < rest && !loops)) return false;
    bytes = std::min<uint64_t>(bytes, uint64_t(channelCount) * ringBytes);
    Issue(start, uint32_t(bytes));
    return request != nullptr;
}

// --- Parsing ---------------------------------------------------------------------

uint32_t MultiplexStream::ParseChunks(const uint8_t* data, uint32_t length) {
    // The parser can stop at any byte and go on in the next delivery, as its place lives in
    // members. It answers how many bytes it took; fewer than length, unless the data has ended,
    // means a ring or the cinematic channel is full.
    uint32_t p = 0;
    auto advance = [&](uint32_t n) {
        p += n;
        parsePos += n;
    };
    auto gather = [&]() {
        const uint32_t take = std::min(16 - partialBytes, length - p);
        memcpy(partial + partialBytes, data + p, take);
        partialBytes += take;
        advance(take);
        return partialBytes == 16;
    };
    while (p < length && parseState != PARSE_END) {
        switch (parseState) {
            case PARSE_CHUNK_HEADER: {
                // Noted at the first header byte only, since parsePos has moved on when a split
                // header is completed.
                if (partialBytes == 0) chunkStart = parsePos;
                if (!gather()) break;
                partialBytes = 0;
                const uint32_t type = Word(partial), chunkLength = Word(partial + 4);
                const uint64_t end = uint64_t(chunkStart) + sizeof(MulChunkHeader) + chunkLength;
                // The length word is not used for audio; the count in the next 16-byte block
                // decides. Here both blocks must lie within the file.
                if (type == MULCHUNK_AUDIO) {
                    if (uint64_t(chunkStart) + 2 * sizeof(MulChunkHeader) > fileSize)
                        EndData("an audio chunk passes the file's end");
                    else
                        parseState = PARSE_AUDIO_COUNT;
                } else if (type == MULCHUNK_CINE || type == MULCHUNK_SKIP) {
                    if (end > fileSize) {
                        EndData("a chunk passes the file's end");
                        break;
                    }
                    remaining = chunkLength;
                    parseState = chunkLength == 0 ? PARSE_ALIGN : type == MULCHUNK_CINE ? PARSE_CINE : PARSE_SKIP;
                } else {
                    // An unknown type is passed over as a bare header, whatever length it gives,
                    // and the next header is expected right behind it.
                    parseState = PARSE_ALIGN;
                }
                break;
            }
            case PARSE_AUDIO_COUNT: {
                if (!gather()) break;
                partialBytes = 0;
                const uint32_t n = Word(partial);
                const uint32_t run = n / uint32_t(channelCount);
                if (uint64_t(chunkStart) + 2 * sizeof(MulChunkHeader) + n > fileSize) {
                    EndData("an audio chunk passes the file's end");
                    break;
                }
                // With 2 channels, 144 bytes make runs of 72, two blocks each, and pass; 150 make
                // runs of 75, which 36 does not divide.
                if (run * uint32_t(channelCount) != n || run % kMulBlockBytes != 0) {
                    EndData("an audio chunk's runs are not whole blocks");
                    break;
                }
                audioBytes = n;
                audioIndex = 0;
                runBytes = run;
                // An empty chunk must not reach Deinterleave, which divides by runBytes.
                parseState = n ? PARSE_AUDIO : PARSE_ALIGN;
                break;
            }
            case PARSE_AUDIO: {
                const uint32_t n = Deinterleave(data + p, std::min(length - p, audioBytes - audioIndex));
                advance(n);
                if (audioIndex == audioBytes) {
                    // Only the first audio chunk after a rewind has a lead-in to drop.
                    runSkip = 0;
                    parseState = PARSE_ALIGN;
                } else if (p < length) {
                    return p;  // a ring is full
                }
                break;
            }
            case PARSE_CINE: {
                uint32_t take = std::min(length - p, remaining);
                // Without a cinematic channel, for instance after it has ended, the bytes are
                // passed over so that the audio behind them still comes through.
                if (cine) {
                    take = std::min(take, cine->FreeBytes());
                    if (take == 0) return p;  // kept for a later delivery
                    cine->Write(data + p, take);
                }
                advance(take);
                remaining -= take;
                if (remaining == 0) parseState = PARSE_ALIGN;
                break;
            }
            case PARSE_SKIP: {
                const uint32_t take = std::min(length - p, remaining);
                advance(take);
                remaining -= take;
                if (remaining == 0) parseState = PARSE_ALIGN;
                break;
            }
            case PARSE_ALIGN: {
                // At 5000 the remainder is 8, so 8 bytes are skipped to reach 5008. Padding cut
                // off by the end of a delivery is finished in the next.
                const uint32_t pad = (kMulChunkAlign - parsePos % kMulChunkAlign) % kMulChunkAlign;
                advance(std::min(pad, length - p));
                if (parsePos % kMulChunkAlign == 0) parseState = PARSE_CHUNK_HEADER;
                break;
            }
            default:
                return p;
        }
    }
    return p;
}

// A chunk holds one run per channel, one after the other, so audioIndex alone gives the place:
// with runs of 72 bytes, index 100 is byte 28 of channel 1. The bytes answered as consumed include
// those dropped before the loop start or past the stream's length.
uint32_t MultiplexStream::Deinterleave(const uint8_t* data, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        const uint32_t c = audioIndex / runBytes, off = audioIndex % runBytes;
        MultiplexChannel& ch = channels[c];
        uint32_t take = std::min(length - done, runBytes - off);
        // The lead-in of the loop's first chunk is not part of the loop.
        const uint32_t drop = off < runSkip ? std::min(take, runSkip - off) : 0;
        // The kept count is a channel's place within the stream, whereas written also counts
        // repeated loops and silence.
        const uint64_t room = lengthBytes > ch.kept ? lengthBytes - ch.kept : 0;
        uint32_t store = uint32_t(std::min<uint64_t>(take - drop, room));
        const uint32_t free = uint32_t(ringBytes - (ch.written - ch.read));
        bool full = false;
        // Cutting take back as well stops audioIndex at the first byte without room, so that byte
        // is offered again later.
        if (store > free) {
            store = free;
            take = drop + free;
            full = true;
        }
        // Channel 0 stands for the rest, as the runs are equally long. With the loop start at 360,
        // 324 bytes kept and 72 to store from the head of a run, the chunk is remembered with
        // offset 36.
        if (c == 0 && loopStartBytes >= 0 && !loopMarked && ch.kept <= uint64_t(loopStartBytes) &&
            uint64_t(loopStartBytes) < ch.kept + store) {
            loopMarked = true;
            loopChunk = chunkStart;
            loopRunOffset = off + drop + uint32_t(uint64_t(loopStartBytes) - ch.kept);
        }
        AppendToRing(ch, ringBytes, data + done + drop, store);
        ch.kept += store;
        done += take;
        audioIndex += take;
        if (full) break;
    }
    return done;
}

// --- Playing ---------------------------------------------------------------------

void MultiplexStream::Start() {
    TRACE_NoteCallf("MultiplexStream::Start %s", name);
    // Before the rings are filled the wish is only noted, and ServiceOne starts the channels when
    // the stream is ready. A stopped stream is not started again by this call.
    if (state == MULSTATE_OPENING || state == MULSTATE_BUFFERING) {
        startWhenReady = true;
        return;
    }
    if (state != MULSTATE_READY) return;
    StartChannels();
}

// Both handles are noted under the lock before play begins, because FillCallback finds its channel
// by the kit stream. A channel that gets only one of them is left out while the others start.
void MultiplexStream::StartChannels() {
    for (int32_t c = 0; c < channelCount; ++c) {
        SoundKitStream* kitStream = SNDKIT_CreateStream(FillCallback, kMulKitBufferBytes, header.sampleRate, this);
        const int32_t dc = SNDDRV_AllocChannel(kSoundAnyChannel, 255, LostChannel);
        {
            Hold hold(StreamLock());
            channels[c].kitStream = kitStream;
            channels[c].driverChannel = dc;
        }
        if (dc < 0 || !kitStream) continue;
        SNDKIT_PlayStream(dc, kitStream, SNDDRV_GetChannelUnit(), true);
        SNDDRV_MarkStreamChannel(dc);
        SNDDRV_SetSample(dc, nullptr);
        SNDDRV_SetFrequency(dc, float(header.sampleRate) * pitch);
        ApplyLevels(c);
        SNDDRV_SetRoute(dc, route >= 0 ? route : header.route);
        // Unpaused last, once frequency, levels and route are set.
        SNDKIT_SetPaused(dc, false);
        // A stream created during a pause may sound in it; one created earlier that starts in it
        // is silenced.
        if (SNDDRV_IsPausedAll() && !createdWhilePaused) SNDDRV_SilenceChannel(dc);
    }
    if (cine) cine->Start();
    state = MULSTATE_PLAYING;
    opening = false;
    startWhenReady = false;
}

// The driver lock comes before the stream lock, so do not call this with the stream lock held. The
// handles are cleared under the stream lock, so FillCallback and LostChannel no longer find the
// channel, and closed after it is let go, as a running callback may be waiting for it.
void MultiplexStream::StopChannels() {
    for (int32_t c = 0; c < channelCount; ++c) {
        SoundKitStream* kitStream;
        int32_t dc;
        SoundDriverLock driverLock;
        {
            Hold hold(StreamLock());
            kitStream = channels[c].kitStream;
            dc = channels[c].driverChannel;
            channels[c].kitStream = nullptr;
            channels[c].driverChannel = -1;
        }
        if (kitStream) SNDKIT_CloseStream(kitStream);
        if (dc >= 0) SNDDRV_StopChannel(dc);
    }
}

void MultiplexStream::Stop() {
    TRACE_NoteCallf("MultiplexStream::Stop %s", name);
    Halt();
}

// With a read still open, the state set here makes Receive discard what arrives and Done leave the
// state alone. A second call returns before cancelling twice.
void MultiplexStream::Halt() {
    if (state == MULSTATE_PLAYING) StopChannels();
    if (CINE_GetCurrentSource() == this) CINE_SetCurrentSource(nullptr);
    if (cine) cine->End();
    alive = opening = false;
    startWhenReady = false;
    if (state == MULSTATE_DOOMED || state == MULSTATE_STOPPED_READING) return;
    if (request) {
        request->Cancel();
        state = MULSTATE_STOPPED_READING;
    } else {
        state = MULSTATE_STOPPED;
    }
}

void MultiplexStream::StopAll() {
    // The list is copied so that Halt runs without the stream lock, which StopChannels takes after
    // the driver lock.
    std::vector<MultiplexStream*> playing;
    {
        Hold hold(StreamLock());
        for (MultiplexStream* s = s_streams; s; s = s->next)
            if (s->state == MULSTATE_PLAYING) playing.push_back(s);
    }
    for (MultiplexStream* s : playing) s->Halt();
}

// A higher priority took the channel: the stream forgets it.
void MultiplexStream::LostChannel(int32_t channel) {
    // The kit stream stays noted, so StopChannels still closes it; later level, pitch and route
    // changes pass over the channel.
    Hold hold(StreamLock());
    for (MultiplexStream* s = s_streams; s; s = s->next)
        for (int32_t c = 0; c < s->channelCount; ++c)
            if (s->channels[c].driverChannel == channel) s->channels[c].driverChannel = -1;
}

// Runs for one channel at a time. The buffer takes 16-bit samples, so 4096 bytes are 32 blocks, or
// 1152 bytes of ADPCM. It is cleared first, so an early return plays silence.
void MultiplexStream::FillCallback(SoundKitStream* kitStream, void* buffer, int32_t bytes, void* user) {
    MultiplexStream* s = static_cast<MultiplexStream*>(user);
    int16_t* out = static_cast<int16_t*>(buffer);
    const uint32_t blocks = uint32_t(bytes > 0 ? bytes : 0) / (2 * kMulBlockSamples);
    const uint32_t need = blocks * kMulBlockBytes;
    memset(out, 0, size_t(bytes > 0 ? bytes : 0));
    Hold hold(StreamLock());
    int32_t c = 0;
    while (c < s->channelCount && s->channels[c].kitStream != kitStream) ++c;
    if (c == s->channelCount || blocks == 0) return;
    // Counted on channel 0 alone and also when data is short, so the play clock follows the output
    // rather than the reads.
    if (c == 0) s->clockBytes += need;
    MultiplexChannel& ch = s->channels[c];
    // A channel short of data makes the others miss one buffer too, which keeps them in step. If
    // channel 0 runs dry, channel 1 gets a skip of 1 and stays silent for a fill even if it has
    // data; if it is dry too, it uses up that skip instead of passing one back.
    if (ch.written - ch.read < need) {
        if (ch.skip > 0)
            --ch.skip;
        else
            for (int32_t o = 0; o < s->channelCount; ++o)
                if (o != c) ++s->channels[o].skip;
        return;
    }
    if (ch.skip > 0) {
        --ch.skip;
        return;
    }
    const uint32_t at = uint32_t(ch.read % s->ringBytes);
    // Blocks up to the ring's end are decoded first, the rest from its start. This needs ringBytes
    // to be a multiple of the 36-byte block.
    const uint32_t first = std::min(blocks, (s->ringBytes - at) / kMulBlockBytes);
    if (first) SNDDRV_DecodeAdpcm(ch.ring + at, out, int32_t(first));
    if (blocks > first) SNDDRV_DecodeAdpcm(ch.ring, out + first * kMulBlockSamples, int32_t(blocks - first));
    ch.read += need;
    if (c == s->channelCount - 1) s->decodedBytes += need;
}

// --- Per tick ----------------------------------------------------------------------

void MultiplexStream::ServiceOne() {
    if (cine) {
        cine->MarkObjects();
        cine->Update();
        if (cine->HasEnded()) {
            // Detached under the lock before it is destroyed, so the parser can no longer write to
            // it.
            CineChannel* ended;
            {
                Hold hold(StreamLock());
                ended = cine;
                cine = nullptr;
            }
            ended->End();
            CINE_DestroyChannel(ended);
        }
    }
    // Decided under the stream lock but carried out after it, as StopChannels needs the driver
    // lock first.
    bool start = false, finish = false;
    {
        Hold hold(StreamLock());
        if (state == MULSTATE_BUFFERING) {
            bool filled = channels[0].written - channels[0].read > ringBytes / 2 || parseState == PARSE_END ||
                          (parserBlocked && !request);
            // Rings or the cinematic channel too full for another read
            // count as filled.
            const bool cineReady = !cine || cine->IsReady();
            if (!(filled && cineReady) && !ReadMore()) filled = !request;
            if (filled && cineReady) {
                state = MULSTATE_READY;
                start = startWhenReady;
            }
        } else if (state == MULSTATE_PLAYING) {
            // Without a loop no more than lengthBytes of real data is stored per channel, so the
            // amount beyond it comes from ReadMore's silence. While a cinematic channel exists the
            // stream goes on.
            if (loopStartBytes < 0 && !cine && decodedBytes >= lengthBytes + 2 * kMulFillAdpcmBytes)
                finish = true;
            else
                ReadMore();
        }
    }
    if (start) StartChannels();
    if (finish) {
        StopChannels();
        state = MULSTATE_STOPPED;
        alive = opening = false;
    }
}

// Works on a copy of the list, so ServiceOne runs without the stream lock. Levels go out in a
// second pass because the level setters only store values; a change reaches the driver here.
void MultiplexStream::Service() {
    std::vector<MultiplexStream*> live;
    {
        Hold hold(StreamLock());
        for (MultiplexStream* s = s_streams; s; s = s->next) live.push_back(s);
    }
    for (MultiplexStream* s : live) s->ServiceOne();
    for (MultiplexStream* s : live)
        if (s->state == MULSTATE_PLAYING || s->state == MULSTATE_READY)
            for (int32_t c = 0; c < s->channelCount; ++c) s->ApplyLevels(c);
}

// --- Levels --------------------------------------------------------------------------

void MultiplexStream::ApplyLevels(int32_t c) {
    // Copies what it needs under the lock and calls the driver without it. With no position set, a
    // final scale of 0.5 becomes 16384.
    float left, right;
    int32_t dc, group;
    bool placed;
    Vector at;
    {
        Hold hold(StreamLock());
        const MultiplexChannel& ch = channels[c];
        dc = ch.driverChannel;
        left = ch.gainLeft * ch.volume;
        right = ch.gainRight * ch.volume;
        group = ch.group;
        placed = positioned;
        at = position;
    }
    if (dc < 0) return;
    SoundGroupValues l{left, 0.0f, 0}, r{right, 0.0f, 0};
    if (const SoundGroup* g = g_soundGroups.Get(group)) {
        g->Apply(&l);
        g->Apply(&r);
    }
    if (placed)
        SNDDRV_ScaleLevels(dc, at, l.scale, r.scale);
    else
        SNDDRV_SetLevels(dc, SNDDRV_Truncate(l.scale * 32768.0f), SNDDRV_Truncate(r.scale * 32768.0f));
}

// Written to every slot, so it works before the header has told the channel count. 32767 is full
// level, and an earlier position no longer counts.
void MultiplexStream::SetLevels(int32_t left, int32_t right) {
    Hold hold(StreamLock());
    positioned = false;
    for (MultiplexChannel& ch : channels) {
        ch.gainLeft = float(left) / 32767.0f;
        ch.gainRight = float(right) / 32767.0f;
    }
}

// The position is turned into listener space once, at the call, and kept until the next one, so a
// moving sound or listener needs repeated calls. A volume of 127 is full level.
void MultiplexStream::SetPositionLevels(const Vector& at, int32_t volume, int32_t range) {
    TRACE_NoteCallf("MultiplexStream::SetPositionLevels %s %g %g %g %d %d", name, double(at.x), double(at.y),
                    double(at.z), volume, range);
    const Vector listener = SOUND_ToListenerSpace(&at, float(range));
    Hold hold(StreamLock());
    positioned = true;
    position = listener;
    for (MultiplexChannel& ch : channels) ch.gainLeft = ch.gainRight = float(volume) / 127.0f;
}

void MultiplexStream::SetChannelLevels(int32_t channel, float left, float right) {
    if (channel < 0 || channel >= kMulMaxChannels) return;
    Hold hold(StreamLock());
    channels[channel].gainLeft = left;
    channels[channel].gainRight = right;
}

// Kept in either case: StartChannels applies it to a stream that starts later.
void MultiplexStream::SetPitch(float factor) {
    pitch = factor;
    if (state != MULSTATE_PLAYING) return;
    for (int32_t c = 0; c < channelCount; ++c)
        if (channels[c].driverChannel >= 0)
            SNDDRV_SetFrequency(channels[c].driverChannel, float(header.sampleRate) * factor);
}

void MultiplexStream::SetRoute(int32_t value) {
    route = value;
    if (state != MULSTATE_PLAYING) return;
    for (int32_t c = 0; c < channelCount; ++c)
        if (channels[c].driverChannel >= 0)
            SNDDRV_SetRoute(channels[c].driverChannel, value >= 0 ? value : header.route);
}

void MultiplexStream::SetVolumeGroup(int32_t group) {
    TRACE_NoteCallf("MultiplexStream::SetVolumeGroup %s %d", name, group);
    Hold hold(StreamLock());
    for (MultiplexChannel& ch : channels) ch.group = group;
}

void MultiplexStream::SetChannelGroup(int32_t channel, int32_t group) {
    if (channel < 0 || channel >= kMulMaxChannels) return;
    Hold hold(StreamLock());
    channels[channel].group = group;
}

int32_t MultiplexStream::GetDriverChannel(int32_t channel) const {
    if (channel < 0 || channel >= channelCount) return -1;
    Hold hold(StreamLock());
    return channels[channel].driverChannel;
}

// Counts channels, not streams: a playing stereo stream with both channels in the group adds 2.
int32_t MultiplexStream::CountInGroup(int32_t group) {
    Hold hold(StreamLock());
    int32_t n = 0;
    for (const MultiplexStream* s = s_streams; s; s = s->next)
        if (s->state == MULSTATE_PLAYING)
            for (int32_t c = 0; c < s->channelCount; ++c) n += g_soundGroups.IsWithin(s->channels[c].group, group);
    return n;
}

// --- Queries -------------------------------------------------------------------------

uint64_t MultiplexStream::PositionSamples() const {
    Hold hold(StreamLock());
    // 36 bytes stand for 64 samples, so 1152 bytes give 2048. A loop does not set the clock back.
    return clockBytes * kMulBlockSamples / kMulBlockBytes;
}

// In frames of 1/30 s: 44100 samples at 44100 Hz give 30. The channelCount test also guards the
// division, as it stays 0 until a header with a positive rate is accepted.
float MultiplexStream::GetTime() const {
    if (channelCount == 0) return 0.0f;
    const float frames = float(double(PositionSamples()) * 30.0 / header.sampleRate);
    return header.duration > 0.0f ? std::min(frames, header.duration) : frames;
}

float MultiplexStream::GetLength() const {
    if (channelCount == 0) return 0.0f;
    if (header.duration > 0.0f) return header.duration;
    return float(double(header.length) * 30.0 / header.sampleRate);
}

float MultiplexStream::GetStartTime() const {
    return 0.0f;
}

bool MultiplexStream::IsCineReady() const {
    Hold hold(StreamLock());
    return IsCinematic() && cine && cine->IsReady();
}

bool MultiplexStream::IsCineRunning() const {
    Hold hold(StreamLock());
    return cine && cine->IsPlaying();
}

// Kept for OnHeaderRead, which creates the channel with them, and also handed to a channel that
// exists already.
void MultiplexStream::SetCineParameters(int32_t takesCamera, int32_t restoreObjects, int32_t endTrigger) {
    cineParameters[0] = takesCamera;
    cineParameters[1] = restoreObjects;
    cineParameters[2] = endTrigger;
    if (cine) {
        cine->takeCamera = takesCamera != 0;
        cine->restoreObjects = restoreObjects != 0;
        cine->endTrigger = endTrigger;
    }
}

void MultiplexStream::MarkObjects() {
    if (cine) cine->MarkObjects();
}

bool MultiplexStream::ApplyToInstance(Instance* instance) {
    return cine && cine->ApplyToInstance(instance);
}

bool MultiplexStream::ApplyToCamera(Camera* camera) {
    return cine && cine->ApplyToCamera(camera);
}

int32_t MultiplexStream::UnitId() const {
    return cine ? cine->FloorUnit() : 0;
}

// Tells about the cinematic channel, not the audio: a stream without one answers false even while
// it sounds.
bool MultiplexStream::IsPlaying() const {
    return cine && cine->IsPlaying();
}
