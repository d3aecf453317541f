#pragma once
#include <cstdint>

#include "audio/stream/mul_format.h"
#include "cine/playback.h"
#include "core/files/file_system.h"
#include "core/math/vector.h"

class CineChannel;
struct SoundKitStream;

// The player of multiplexed stream files (".mul"): up to 12 channels of
// ADPCM audio interleaved in chunks with cinematic data. The file is read in
// large 2048-aligned pieces through the file system into a ring per channel;
// each channel plays as a kit user stream on a driver channel of its own,
// decoded on the kit's stream thread. Cinematic chunks go to a CineChannel.
//
// One lock guards every stream's rings and counters (the fills run on the
// kit's stream thread); it is never held while calling into the driver, so
// the driver lock may be held when taking it, never the other way round.

// The folders streams are opened from: sound streams from the stream folder
// (the data folder followed by "sndstrm\"), cinematic streams from the data
// folder. Both end with a backslash.
void MUL_SetFolders(const char* streamFolder, const char* dataFolder);
const char* MUL_GetStreamFolder();
const char* MUL_GetDataFolder();

enum MultiplexStreamKind : int32_t {
    MULKIND_SOUND = 0,      // "<stream folder><name>.mul", the default group
    MULKIND_CINEMATIC = 1,  // "<data folder><name>.mul", the cinematic-stream group
    MULKIND_PLAIN = 2,      // "<path>.mul", the music-stream group
};

enum MultiplexStreamState : int32_t {
    MULSTATE_NONE = 0,
    MULSTATE_OPENING = 1,    // the header read is pending
    MULSTATE_BUFFERING = 2,  // filling the rings
    MULSTATE_READY = 3,
    MULSTATE_PLAYING = 4,
    MULSTATE_STOPPED = 5,  // stopped or finished
    MULSTATE_STOPPED_READING = 6,
    MULSTATE_DOOMED = 7,  // destroyed when the pending read completes
};

// Ring bytes per channel: whole numbers of ADPCM blocks.
constexpr uint32_t kMulSoundRingBytes = 65556;
constexpr uint32_t kMulPlainRingBytes = 131112;
// A kit fill: 16384 bytes of PCM, 4608 of ADPCM.
constexpr int32_t kMulKitBufferBytes = 16384;
constexpr uint32_t kMulFillAdpcmBytes = 4608;

struct MultiplexChannel {
    uint8_t* ring;
    int32_t driverChannel;  // -1 none
    SoundKitStream* kitStream;
    uint64_t written;  // bytes appended to the ring
    uint64_t read;     // bytes decoded from it
    uint64_t kept;     // stream bytes kept, counted from the stream's start
    int32_t skip;      // fills of silence owed to stay in step
    int32_t group;
    float gainLeft, gainRight;
    float volume;
};

struct MultiplexStream final : public FileReceiver, public CineSource {
    // Open a stream of the kind by name; null when the file is missing or
    // too short for a header.
    static MultiplexStream* CreateSoundStream(const char* name);
    static MultiplexStream* CreateCinStream(const char* name);
    static MultiplexStream* CreatePlainStream(const char* path);
    // Builds the decoder's tables.
    static void Init();
    // Per tick: every live stream.
    static void Service();
    static void StopAll();
    // Channels of playing streams whose group lies in the group's subtree.
    static int32_t CountInGroup(int32_t group);
    // Live streams, destroyed or not yet.
    static int32_t CountLive();

    // Stops it and destroys it, at once or when its pending read completes.
    void Release();
    // Play: starts at once when ready, else as soon as it is.
    void Start() override;
    void Stop() override;
    // From creation until it stops or finishes.
    bool IsActive() const { return alive; }
    // From opening until it starts or stops.
    bool IsHeld() const { return opening; }
    bool IsCinematic() const { return header.cinematic != 0; }
    bool CarriesCineData() const { return header.cinematic != 0 || header.cineData != 0; }
    // A cinematic stream whose channel is ready or running.
    bool IsCineReady() const;
    bool IsCineRunning() const;
    // Frames: the play time (capped at the header's duration), the length,
    // and the cinematic channel's start (its first frame, 0); 0 before the
    // header is read.
    float GetTime() const;
    float GetLength() const;
    float GetStartTime() const;
    // Samples played on channel 0.
    uint64_t PositionSamples() const;
    // The level-code option byte, handed to the cinematic channel first.
    void SetOption(uint8_t value) { option = value; }
    void SetCineParameters(int32_t takesCamera, int32_t restoreObjects, int32_t endTrigger);

    // The cinematic source: the clock in frames from the bytes played, the
    // header's ring choice, and the channel's work.
    float Time() const override { return GetTime(); }
    bool UsesSharedRing() const override { return header.cinematic != 0; }
    bool HasCineData() const override { return header.cineData != 0; }
    bool Started() const override { return state == MULSTATE_PLAYING; }
    void MarkObjects() override;
    bool ApplyToInstance(Instance* instance) override;
    bool ApplyToCamera(Camera* camera) override;
    int32_t UnitId() const override;
    bool IsPlaying() const override;

    // 32767 is full.
    void SetLevels(int32_t left, int32_t right);
    // Volume 0 to 127 at a world position heard to the range.
    void SetPositionLevels(const Vector& position, int32_t volume, int32_t range);
    void SetPlayMode(int32_t mode) { playMode = mode; }
    // A factor of the sample rate.
    void SetPitch(float factor);
    // The effects route of every channel; -1 for the file's own.
    void SetRoute(int32_t route);
    void SetVolumeGroup(int32_t group);
    void SetChannelGroup(int32_t channel, int32_t group);
    void SetChannelLevels(int32_t channel, float left, float right);
    // The driver channel a playing stream's channel plays on; -1 none.
    int32_t GetDriverChannel(int32_t channel) const;

    // FileReceiver: the header and data reads.
    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override;
    void Cancelled(FileRequest* request) override;
    void Done(FileRequest* request) override;

    // The parser's states.
    enum ParseState : int32_t {
        PARSE_CHUNK_HEADER,
        PARSE_AUDIO_COUNT,
        PARSE_AUDIO,
        PARSE_CINE,
        PARSE_SKIP,
        PARSE_ALIGN,
        PARSE_END,  // no more data: the end of the file, or damaged data
    };

    MultiplexStream* next;
    int32_t kind;
    int32_t playMode;
    MulHeader header;
    FileHandle* file;
    FileRequest* request;
    uint32_t fileSize;
    char name[128];  // as asked for
    char path[128];  // the file
    int32_t state;
    int32_t channelCount;
    uint32_t ringBytes;
    MultiplexChannel channels[kMulMaxChannels];
    float pitch;
    int32_t route;
    Vector position;
    bool positioned;
    bool alive;
    bool opening;
    bool startWhenReady;
    bool createdWhilePaused;
    uint8_t option;
    int32_t cineParameters[3];
    CineChannel* cine;

    // Reading and parsing.
    uint32_t readOffset;    // where the pending or next read starts
    uint32_t parsePos;      // file position of the next byte the parser takes
    uint32_t parseAtIssue;  // parsePos when the pending read was issued
    bool parserBlocked;     // a ring was full: the rest of the read waits
    int32_t parseState;
    uint8_t partial[16];
    uint32_t partialBytes;
    uint32_t chunkStart;
    uint32_t remaining;
    uint32_t audioBytes, audioIndex, runBytes;
    uint64_t lengthBytes;
    int64_t loopStartBytes;  // -1 no loop
    bool loopMarked;
    uint32_t loopChunk;      // file position of the chunk holding the loop start
    uint32_t loopRunOffset;  // its offset in each channel's run
    uint32_t runSkip;        // bytes of each run dropped (the first chunk of a loop)
    uint64_t clockBytes;     // channel 0's ADPCM bytes played
    uint64_t decodedBytes;   // per channel, counted by the last channel

private:
    MultiplexStream();
    ~MultiplexStream() override;
    static MultiplexStream* Create(int32_t kind, const char* name);
    bool Open(int32_t kind, const char* name);
    void Destroy();
    void Halt();
    void OnHeaderRead();
    void OnDataRead();
    // Whether a read was issued.
    bool ReadMore();
    void Issue(uint32_t offset, uint32_t bytes);
    bool FileDone() const { return parseState == PARSE_END; }
    uint32_t ParseChunks(const uint8_t* data, uint32_t length);
    uint32_t Deinterleave(const uint8_t* data, uint32_t length);
    void EndData(const char* why);
    void StartChannels();
    void StopChannels();
    void ServiceOne();
    void ApplyLevels(int32_t channel);
    uint32_t MinFree() const;
    static void FillCallback(SoundKitStream* kitStream, void* buffer, int32_t bytes, void* user);
    static void LostChannel(int32_t channel);
};
