#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/stream/mul_format.h"

// Cinematic sources: what feeds a CineChannel and clocks it. The
// multiplexed stream player is one (with sound, clocked by the bytes
// played); a CinePlayback is the other: a stream image already in memory,
// played without sound and clocked by the blocking cinematic's time. The
// camera, the instance animation and the interface treat both alike through
// the one current source.

struct Instance;
struct Camera;
class CineChannel;

class CineSource {
public:
    virtual ~CineSource() = default;
    // The clock in frames of 1/30 s.
    virtual float Time() const = 0;
    virtual bool UsesSharedRing() const = 0;
    virtual bool HasCineData() const = 0;
    virtual void Stop() = 0;
    virtual void Start() = 0;
    virtual bool Started() const = 0;
    virtual void MarkObjects() = 0;
    // Whether the source placed the instance's segments itself.
    virtual bool ApplyToInstance(Instance* instance) = 0;
    virtual bool ApplyToCamera(Camera* camera) = 0;
    virtual int32_t UnitId() const = 0;
    virtual bool IsPlaying() const = 0;
    // Read by the channel's subtitle filter: 2 shows none.
    virtual uint8_t SubtitleMode() const { return 0; }
};

// The current source, or null; the tracker keeps it too.
CineSource* CINE_GetCurrentSource();
void CINE_SetCurrentSource(CineSource* source);

// The stream image layout is that of a multiplexed stream file: its header,
// then its chunks, of which the cinematic ones carry the data; the last has
// -1 in its second data word. A few words past the header's fields hold the
// image's length and what compaction found.
constexpr uint32_t kStreamImageUsesSharedRing = offsetof(MulHeader, cinematic);
constexpr uint32_t kStreamImageHasCineData = offsetof(MulHeader, cineData);
constexpr uint32_t kStreamImageLength = 200;
constexpr uint32_t kStreamImageCompacted = 204;
constexpr uint32_t kStreamImageCompactedSize = 208;
constexpr uint32_t kStreamImageLargestFrame = 212;
constexpr uint32_t kStreamImageFirstChunk = kMulDataOffset;

// Moves an image's type-1 chunk data together after its header, once
// (marked in the header). False, with the image untouched, when it is too
// short for its header or a chunk runs past its end.
bool CINE_CompactStreamImage(uint8_t* image, size_t size);

class CinePlayback final : public CineSource {
public:
    CinePlayback(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                 uint8_t* image, size_t imageSize);
    ~CinePlayback() override;

    float Time() const override;
    bool UsesSharedRing() const override { return usesSharedRing; }
    bool HasCineData() const override { return hasCineData; }
    void Stop() override;
    void Start() override;
    bool Started() const override { return started; }
    void MarkObjects() override;
    bool ApplyToInstance(Instance* instance) override;
    bool ApplyToCamera(Camera* camera) override;
    int32_t UnitId() const override;
    bool IsPlaying() const override;
    uint8_t SubtitleMode() const override { return subtitleMode; }
    // The frame's work: objects marked, the channel updated, the end seen.
    void Service();

    uint8_t subtitleMode = 0;
    CineChannel* channel = nullptr;
    char name[52] = {};
    uint8_t* image = nullptr;
    size_t imageSize = 0;
    bool usesSharedRing = false;
    bool hasCineData = false;
    bool started = false;
    float length = 0.0f;
};

// Stops a running playback, then plays the image (of `imageSize` bytes).
void CINE_StartPlayback(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                        uint8_t* image, size_t imageSize);
// The same for an image address a cinematic event names inside a unit's
// data: refused with a warning when the address lies in no loaded data.
void CINE_StartPlaybackFromUnit(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects,
                                int32_t endTrigger, uint32_t image);
CinePlayback* CINE_GetCurrentPlayback();
bool CINE_IsCurrentPlaybackPlaying();
int32_t CINE_IsCurrentPlaybackPlayingFlag();
void CINE_StopCurrentPlayback();
void CINE_StopPlaybackOfUnit(int32_t unitId);
// The playback's clock and length in frames: 2^31 and -2^31 without one.
float CINE_GetPlaybackTime();
float CINE_GetPlaybackLength();
// The level services' start: 0 while a playback plays, -2^31 without one.
float CINE_GetPlaybackStart();
// Called every frame by the platform tick and the game loop.
void CINE_ServiceCurrentPlayback();
