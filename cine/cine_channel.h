#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// A cinematic channel: decodes the cinematic data of one source (a
// multiplexed stream or a CinePlayback). A header lists anchors, animated
// objects with their segments, cameras and triggers; one record per frame
// follows with run-length coded values and subtitle text. Once the first
// frame is there the channel takes the objects over, then poses their
// segments and the camera each frame, interpolating by the clock's
// fraction, fires triggers on rising values, shows subtitles, and at the end
// hands objects and camera back.
//
// Header (u32 or float words): 8 bytes, u32 size of what follows; 64 bytes;
// unitId; anchorCount {unitId, introId, valueIndex}; objectCount {introId,
// segmentCount, valueIndex, segmentCount x 16 floats of bind matrix};
// cameraCount (at most 8) {valueIndex}; triggerUnit, triggerCount {trigger,
// valueIndex}; one word; optionally per object {3 floats end position, 3
// floats end rotation, endAnchorUnit}.
// Frame record: u32 size, u32 frame (-1 ends), per value slot its run code
// and value as the run asks, u32 textBytes and the text; then aligned to 16.
//
// Bad data (a camera table over 8, a value index past the values, a count
// past the header, a header or record the ring can never hold, runs or text
// past their record) ends the channel with a warning.

class CineSource;
struct Instance;
struct Camera;

constexpr uint32_t kCineSharedRingBytes = 0x40000;
constexpr uint32_t kCinePrivateRingBytes = 0x4000;
constexpr int32_t kCineMaxCameras = 8;
constexpr uint32_t kCineHeaderLead = 12;
constexpr uint32_t kCineHeaderSkip = 64;
constexpr uint32_t kCineSubtitleBuffer = 1024;
// The instance flag of cinematic control.
constexpr uint32_t kInstanceFlagCineControlled = 0x200000;

struct CineValue {
    float previous, current;
    uint32_t runLeft, runFlags;
};

struct CineChannelObject {
    int32_t introId;
    int32_t segmentCount;  // kept
    int32_t fileSegments;
    int32_t valueIndex;
    std::vector<Matrix> bindInverse;
    int32_t softPart = -1;
    uint8_t savedSegmentByte = 0;
    Instance* instance = nullptr;
    uint32_t serial = 0;
    bool bornHere = false;
    bool savedHidden = false;
    int32_t settleFrame = -1;
    bool partUnset = true;
    Vector savedPosition{0, 0, 0, 0};
    int32_t savedUnit = 0;
    Vector endPosition{0, 0, 0, 0};
    Vector endRotation{0, 0, 0, 0};
    int32_t endAnchorUnit = 0;
    std::vector<int32_t> activeParts;
};

class CineChannel {
public:
    CineChannel(CineSource* source, bool takeCamera, bool restoreObjects, int32_t endTrigger);
    ~CineChannel();

    // Direct mode: reads walk this memory (without wrapping) up to its end.
    void SetDirectData(const uint8_t* data, uint32_t bytes);
    // Ring input. Free bytes the source may write; false, nothing written,
    // when they do not fit.
    uint32_t Available() const;
    uint32_t FreeBytes() const;
    bool Write(const uint8_t* data, uint32_t bytes);
    void SetWritePos(uint32_t pos) { m_writePos = pos; }
    void SetEndPos(uint32_t pos) { m_endPos = pos; }
    // The source has no more data: a record still missing never comes.
    void MarkDataEnd() { m_dataEnded = true; }
    bool DataEnded() const { return m_dataEnded; }
    // Bytes written since the channel was made.
    uint64_t Taken() const { return m_taken; }

    void Start() { m_started = true; }
    void Update();
    void End();
    void MarkObjects();
    bool ApplyToInstance(Instance* instance);
    bool ApplyToCamera(Camera* camera);
    bool IsPlaying() const { return m_started && m_frame != -1; }
    bool HasEnded() const { return m_frame == -1; }
    bool HasStarted() const { return m_started; }
    int32_t FloorUnit() const { return m_floorUnit; }
    bool ObjectsReady() const;
    // Its header is read, or no data will come: the source may start it.
    bool IsReady() const { return m_headerRead || m_dataEnded || m_frame == -1 || Available() > 0; }
    bool HeaderRead() const { return m_headerRead; }
    bool FirstFrame() const { return m_firstFrame; }
    int32_t Frame() const { return m_frame; }
    int32_t CameraCount() const { return int32_t(m_cameras.size()); }

    // Value evaluation (plain, and angles through 2 pi).
    float Value(int32_t index) const;
    float Angle(int32_t index) const;
    float Plain(int32_t index) const { return m_values[index].previous; }
    const CineValue& Slot(int32_t index) const { return m_values[index]; }
    int32_t ValueCount() const { return int32_t(m_values.size()); }
    void SegmentTransform(int32_t index, bool interpolate, Matrix* out) const;
    const CineChannelObject& Object(int32_t i) const { return m_objects[i]; }
    int32_t ObjectCount() const { return int32_t(m_objects.size()); }
    const Matrix& BaseMatrix() const { return m_baseMatrix; }

    bool takeCamera;
    bool restoreObjects;
    int32_t endTrigger;
    int32_t unitId = 0;

private:
    struct Anchor {
        int32_t unitId, introId, valueIndex;
    };
    struct Trigger {
        int32_t trigger, valueIndex;
    };

    uint32_t RingMask() const { return m_ringSize - 1; }
    void Peek(uint32_t offset, void* out, uint32_t bytes) const;
    void Consume(uint32_t bytes);
    bool DecodeHeader(const uint8_t* data, uint32_t size);
    // One frame record of `size` bytes; false when it is malformed.
    bool DecodeRecord(const uint8_t* data, uint32_t size);
    void TakeSubtitleText(const uint8_t* text, uint32_t bytes);
    void FilterSubtitles(const char* text, uint32_t bytes);
    void BindObjects();
    void AfterDecode();
    void Fail(const char* why);
    Instance* LiveInstance(const CineChannelObject& o) const;
    int32_t ActiveCamera() const;

    CineSource* m_source;
    const uint8_t* m_direct = nullptr;
    uint32_t m_directSize = 0;
    uint8_t* m_ring = nullptr;
    bool m_sharedRing = false;
    uint32_t m_ringSize = 0;
    uint32_t m_readPos = 0, m_writePos = 0, m_endPos = 0;
    bool m_dataEnded = false;
    uint64_t m_taken = 0;
    bool m_headerRead = false;
    bool m_firstFrame = true;
    bool m_started = false;
    bool m_ended = false;
    bool m_firstPass = true;
    uint32_t m_chunkSize = 0;
    uint32_t m_rewindPos = 0;
    int32_t m_frame = 0;
    float m_fraction = 0.0f;
    std::vector<CineValue> m_values;
    std::vector<Anchor> m_anchors;
    std::vector<CineChannelObject> m_objects;
    std::vector<int32_t> m_cameras;
    int32_t m_activeCamera = 0;
    int32_t m_triggerUnit = 0;
    std::vector<Trigger> m_triggers;
    std::vector<float> m_triggerBefore;
    Matrix m_baseMatrix = MATH_IdentityMatrix;
    bool m_anchorAnglesZero = false;
    int32_t m_floorUnit = 0;
    char m_subtitle[kCineSubtitleBuffer];
    uint32_t m_subtitleHeld = 0;
};

CineChannel* CINE_CreateChannel(CineSource* source, bool takeCamera, bool restoreObjects, int32_t endTrigger);
void CINE_DestroyChannel(CineChannel* channel);

// The language subtitles show in (-1: none chosen) and the alternative one.
void CINE_SetSubtitleLanguages(int32_t current, int32_t alternative);

// Debug single step: while non-zero the clock does not move the channel.
extern int32_t g_cineSingleStep;
