#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/stream/mul_format.h"

// The data kit's cinematic data: blocks (tracks of keys and events), channel
// streams (a header and frame records of run-length coded values and
// subtitle text), stream images (a channel stream in chunks after a 2048-byte
// header) and multiplexed stream files carrying a channel stream.

// Little-endian bytes with alignment relative to the start.
class CineKitBytes {
public:
    void A2();
    void A4();
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    void Text(const std::string& text);
    size_t Size() const { return m_bytes.size(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// One event: its type name and what writes its payload.
struct CineKitEvent {
    std::string type;
    std::function<void(CineKitBytes&)> payload;
};

CineKitEvent CINEKIT_CameraSelect(int32_t entityIndex);
CineKitEvent CINEKIT_Hide(bool hidden);
CineKitEvent CINEKIT_HideActor(int32_t introId, bool hidden);
CineKitEvent CINEKIT_DebugText(const std::string& text, uint32_t frames);
CineKitEvent CINEKIT_Animate(int32_t mode, int32_t anim, int32_t blend, int32_t startFrame, bool motionRate);
struct CineKitCinematic {
    uint32_t unitId = 0;
    int16_t kind = 0, takeCamera = 1, placeAtEnd = 0;
    uint32_t endTrigger = 0, image = 0;
    std::string streamName;
};
CineKitEvent CINEKIT_Cinematic(const CineKitCinematic& c);
CineKitEvent CINEKIT_ScreenWipe(int16_t channel, int16_t preset, int16_t frames);
CineKitEvent CINEKIT_Sound(int16_t start, int16_t entry);
CineKitEvent CINEKIT_Sound2D(uint32_t soundId);
CineKitEvent CINEKIT_ScriptMessage(uint32_t unitId, uint32_t trigger);
CineKitEvent CINEKIT_Floor(bool snap);
CineKitEvent CINEKIT_CameraShake(float duration, float intensity, bool rumble, bool envelope, float fadeIn = 0,
                                 float fadeOut = 0);
// A ramp: its time and 64 curve points (empty: no ramp).
struct CineKitRamp {
    float time = 0.0f;
    std::vector<float> curve;
};
CineKitEvent CINEKIT_Fsfx(int16_t on, int32_t effectId, float strength, uint32_t unitId, const CineKitRamp& ramp = {});
CineKitEvent CINEKIT_EffectOnce(const std::vector<uint32_t>& records, int32_t countOverride = -1);
CineKitEvent CINEKIT_Cineractive(bool holdCamera, float a, float b);
CineKitEvent CINEKIT_Timescale(int32_t percent, const CineKitRamp& ramp = {});

struct CineKitEventKey {
    float time;
    std::vector<CineKitEvent> events;
};
struct CineKitScalarKey {
    float value, slope, time;
};
struct CineKitVectorKey {
    float value[3];
    float handle[3];
    float time;
    std::vector<CineKitEvent> events;
};

struct CineKitTrack {
    uint8_t kind = 1;  // 1 or 3 events, 2 scalar keys, 4 entity
    std::vector<CineKitEventKey> eventKeys;
    std::vector<CineKitScalarKey> scalarKeys;  // kind 2, an entity's roll
    // Entity (kind 4).
    std::string label = "entity";
    int32_t targetTrack = -1;
    float vectorParam[3] = {0, 1, 0};
    int32_t bindKey = 0;
    uint8_t flags[3] = {};
    uint32_t bindingType = 0;
    std::vector<CineKitVectorKey> positionKeys;
    std::vector<CineKitVectorKey> scaleKeys;
    uint16_t markOverride = 0;  // non-zero: written instead of the mark
};

struct CineKitBlock {
    uint16_t version = 2;
    uint16_t flags = 0;
    std::string name = "cine";
    int32_t triggerNumber = 0;
    float length = 0.0f;
    std::vector<CineKitTrack> tracks;
    uint16_t endMark = 0x1234;
};

std::vector<uint8_t> CINEKIT_Block(const CineKitBlock& block);
// Shorthands: an entity track with straight keys from point to point.
CineKitTrack CINEKIT_EntityTrack(int32_t bindKey, const std::vector<std::vector<float>>& points,
                                 const std::vector<float>& times);
CineKitTrack CINEKIT_EventTrack(const std::vector<CineKitEventKey>& keys, uint8_t kind = 1);

// --- Channel streams -------------------------------------------------------------------------

struct CineKitAnchor {
    int32_t unitId, introId;
};
struct CineKitObject {
    int32_t introId;
    int32_t segments = 1;
    std::vector<std::vector<float>> bind;  // 16 floats per segment; identity when missing
};
struct CineKitTrigger {
    int32_t trigger;
};
struct CineKitEnd {
    float position[3], rotation[3];
    int32_t anchorUnit;
};
struct CineKitFrame {
    int32_t number;
    std::vector<float> values;  // one per value slot; missing ones repeat the last frame's
    std::string text;           // lines "<language> <text>\r"
};

// Values in slot order: anchors (9 each), objects (2 + 10 per segment),
// cameras (11 each), triggers (1 each).
struct CineKitChannel {
    int32_t unitId = 0;
    std::vector<CineKitAnchor> anchors;
    std::vector<CineKitObject> objects;
    int32_t cameraCount = 0;
    int32_t triggerUnit = 0;
    std::vector<CineKitTrigger> triggers;
    std::vector<CineKitEnd> ends;  // empty, or one per object
    std::vector<CineKitFrame> frames;
    bool endRecord = true;
    // Damage: header counts written instead of the true ones (-1: true).
    int32_t cameraCountOverride = -1;
    int32_t valueIndexShift = 0;  // added to the last record's value index
};

int32_t CINEKIT_ValueCount(const CineKitChannel& channel);
// The first value slot of anchor, object, camera or trigger n.
int32_t CINEKIT_AnchorValue(const CineKitChannel& c, int32_t n);
int32_t CINEKIT_ObjectValue(const CineKitChannel& c, int32_t n);
int32_t CINEKIT_CameraValue(const CineKitChannel& c, int32_t n);
int32_t CINEKIT_TriggerValue(const CineKitChannel& c, int32_t n);
// The header (12-byte lead and body, padded to 16) and each record (padded
// to 16), in order; the end record last.
std::vector<std::vector<uint8_t>> CINEKIT_ChannelPieces(const CineKitChannel& channel);
std::vector<uint8_t> CINEKIT_ChannelStream(const CineKitChannel& channel);

// A stream image: the header (shared-ring word at 32, cine-data word at 36,
// length at 200) and one type-1 chunk per piece, with chunks of `otherType`
// between them when given.
std::vector<uint8_t> CINEKIT_StreamImage(const CineKitChannel& channel, int32_t length, bool usesSharedRing = false,
                                         uint32_t otherType = 0);
// A multiplexed stream file of silence lasting `frames` whose cinematic
// chunks carry the channel stream.
std::vector<uint8_t> CINEKIT_StreamFile(const CineKitChannel& channel, float frames);
