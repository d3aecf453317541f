#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cine/cine_bytes.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

// Cinematic data blocks: the format a unit carries its cinematics in, the
// reader that turns a block into a CineData, the tracks it holds and the list
// of loaded cinematics by name.
//
// A block (little-endian, alignment relative to its start):
//   a2 u16 version (2), a2 u16 flags, name\0, a4 u32 triggerNumber,
//   u32 reserved, f32 length, a2 s16 trackCount, tracks, a2 u16 0x1234.
// A track: a2 u16 0x1234, u8 kind (1, 3 events; 2 scalar keys; 4 entity),
// then its body.

class CineEvent;
struct CineInstance;

constexpr uint16_t kCineBlockVersion = 2;
constexpr uint16_t kCineMark = 0x1234;

enum CineTrackKind : uint8_t {
    CINETRACK_EVENTS = 1,
    CINETRACK_SCALAR = 2,
    CINETRACK_EVENTS3 = 3,
    CINETRACK_ENTITY = 4,
};

struct CineEventKey {
    float time;
    std::vector<CineEvent*> events;  // null for an unregistered type
};

struct CineScalarKey {
    float value, slope, time;
};

struct CineVectorKey {
    Vector value;   // w 0
    Vector handle;  // w 0
    float time;
    std::vector<CineEvent*> events;
};

// One track; which lists it uses follows its kind.
struct CineTrack {
    uint8_t kind;
    std::vector<CineEventKey> eventKeys;    // kinds 1, 3; an entity's channel 3
    std::vector<CineScalarKey> scalarKeys;  // kind 2; an entity's roll (channel 1)
    // Entity record (kind 4).
    int32_t targetTrack = -1;
    float vectorParam[4] = {0, 1, 0, 1};
    int32_t bindKey = -1;  // intro id, -1 the player, 0 none
    bool flags[3] = {};
    uint32_t bindingType = 0;
    std::vector<CineVectorKey> positionKeys;  // channel 0
    std::vector<CineVectorKey> scaleKeys;     // channel 2

    ~CineTrack();
    bool IsEventTrack() const { return kind == CINETRACK_EVENTS || kind == CINETRACK_EVENTS3; }
    // The largest last-key time over its channels (0 without keys).
    float EndTime() const;
    // (key time, event list) pairs in time order: an entity merges the events
    // of its position keys and its event keys.
    struct EventKeyRef {
        float time;
        const std::vector<CineEvent*>* events;
    };
    void CollectEvents(std::vector<EventKeyRef>* out) const;

    // Editing. An entity's channels are 0 position, 1 roll, 2 scale and 3
    // events; other kinds have one key list, whatever the channel. Indices
    // out of range change nothing.
    int32_t KeyCount(int32_t channel) const;
    float KeyTime(int32_t channel, int32_t n) const;  // 0 out of range
    // A key's value (a scalar key's in x); false out of range or for events.
    bool KeyValue(int32_t channel, int32_t n, Vector* value) const;
    bool SetKeyValue(int32_t channel, int32_t n, const Vector& value);
    // A key's events; null for scalar keys or out of range.
    std::vector<CineEvent*>* KeyEvents(int32_t channel, int32_t n);
    // A key one second after the last (at 0 in an empty list): a scalar key
    // at the default field of view, a vector key at the channel's default
    // magnitude. Answers its index.
    int32_t AppendKey(int32_t channel);
    // An empty key at the index (0 to the count), at its predecessor's time
    // so that the keys stay in order.
    bool InsertKey(int32_t channel, int32_t index);
    bool RemoveKey(int32_t channel, int32_t index);
    void KeyTimes(int32_t channel, std::vector<float>* out) const;
    // Keys at or after `at` move later by to - at (nothing when to < at).
    void InsertTime(float at, float to);
    // Keys from `from` to `to` collapse to `from`; later keys move earlier
    // by to - from (nothing when to < from).
    void DeleteTime(float from, float to);
    // Moves the position keys' values and handles by a placement.
    void TransformPositions(const Matrix& m);
    // The value a new vector key of the channel starts at: 1 for scale, else 0.
    float DefaultMagnitude(int32_t channel) const;
    // The range a scalar track's values may take (degrees of view); false
    // for other kinds.
    bool ValueRange(float* low, float* high) const;

private:
    template <class F>
    decltype(auto) WithChannel(int32_t channel, F f);
    template <class F>
    decltype(auto) WithChannel(int32_t channel, F f) const;
    template <class F>
    void ForEachList(F f);
};

enum CineTrackChannel : int32_t {
    CINECHANNEL_POSITION = 0,
    CINECHANNEL_ROLL = 1,
    CINECHANNEL_SCALE = 2,
    CINECHANNEL_EVENTS = 3,
};

// Destroys the events of a list and empties it.
void CINE_FreeEvents(std::vector<CineEvent*>* events);

// Vector keys at t: value and derivative (per second); clamped ends have a
// zero derivative. False without keys.
bool CINE_EvaluateVectorKeys(const std::vector<CineVectorKey>& keys, float t, Vector* value, Vector* derivative);
// Scalar keys at t; false without keys.
bool CINE_EvaluateScalarKeys(const std::vector<CineScalarKey>& keys, float t, float* value, float* derivative);

struct CineData {
    uint16_t refCount = 0;
    int32_t unitId = 0;
    Matrix transform = MATH_IdentityMatrix;
    const char* name = "CineData";
    int32_t triggerNumber = -1;
    float length = 0.0f;
    std::vector<CineTrack*> tracks;  // null for an unreadable kind
    std::vector<CineInstance*> instances;
    char* namePool = nullptr;

    ~CineData();
    void AddRef() { ++refCount; }
    // Destroys it when the last reference goes.
    void Release();
};

// The block reader. Every read is bounded by `end`, the end of the data that
// holds the block: a read past it ends the program naming the field and the
// offset, as a wrong mark does.
struct CineReader : CineBytes {
    uint16_t flags = 0;
    const char* blockName = "CineData";
    std::vector<const char**> nameSlots;

    CineReader(const void* block, size_t size) : CineBytes(block, size) {}
    void Align2();
    void Align4();
    uint8_t U8(const char* field) { return Read<uint8_t>(field); }
    uint16_t U16(const char* field) { return Read<uint16_t>(field); }
    int16_t S16(const char* field) { return int16_t(U16(field)); }
    uint32_t U32(const char* field) { return Read<uint32_t>(field); }
    int32_t S32(const char* field) { return int32_t(U32(field)); }
    float F32(const char* field) { return Read<float>(field); }
    // A zero-ended text in place; the cursor moves past its zero byte.
    const char* Text(const char* field);
    // `bytes` more bytes must lie before the end.
    void Need(size_t bytes, const char* field);
    [[noreturn]] void Fail(const char* what, const char* field);

private:
    template <class T>
    T Read(const char* field) {
        T v;
        if (!Take(&v, sizeof v)) Fail("runs past the data", field);
        return v;
    }
};

bool LoadCineData(CineReader* reader, CineData* cine);
bool LoadCineSpline(CineReader* reader, CineTrack** out);
void CINE_ReadVectorKeys(CineReader* reader, std::vector<CineVectorKey>* keys);
void CINE_ReadScalarKeys(CineReader* reader, std::vector<CineScalarKey>* keys);
void CINE_ReadEventKeys(CineReader* reader, std::vector<CineEventKey>* keys);
void CINE_ReadEventList(CineReader* reader, std::vector<CineEvent*>* events);
void CINE_ReadEntityRecord(CineReader* reader, CineTrack* track);
// Copies every text the reader's name slots point at into one allocation and
// repoints the slots; answers the allocation (null when there were none).
char* CINE_CopyNames(CineReader* reader);

// Creates a CineData from a block of `size` bytes (the rest of the data that
// holds it); registers it in the list, replacing one of the same name. Null
// when the version is wrong.
CineData* CINE_CreateCineData(const void* block, size_t size, bool copyNames);

// The loaded cinematics.
CineData* CINE_FindCineData(const char* name);
void CINE_AddCineData(CineData* cine);
void CINE_RemoveCineData(CineData* cine);
void CINE_ReleaseAllCineData();
const std::vector<CineData*>& CINE_GetCineList();
bool CINE_HasCineList();
