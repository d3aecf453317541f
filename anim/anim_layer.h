#pragma once
#include <cstdint>

#include "anim/anim_format.h"

struct AnimSection;
struct BlendCurve;
struct ObjectData;

// The owner's animation events: (section, the layer's data section, code,
// a, b, the owner's data word).
using AnimEventCallback = void (*)(AnimSection* section, int32_t dataSection, int32_t code, intptr_t a, intptr_t b,
                                   void* data);

// Event codes.
enum AnimEventCode : int32_t {
    ANIMEVENT_ENDED = 1,           // a = the final time, b = the overshoot
    ANIMEVENT_LOOPED = 2,          // the same
    ANIMEVENT_CONTROLLER_DONE = 4, // a = type << 8 | segment, b = the controller's user value
    ANIMEVENT_MARKER = 5,          // a = from, b = to (ticks, truncated)
    ANIMEVENT_FRAME = 6,           // a = packed event information, b = the payload's address
    ANIMEVENT_QUEUE_EMPTY = 8,
    ANIMEVENT_STARTED = 9,         // a = the start time, truncated
    ANIMEVENT_REPLACED = 1024,     // the animation leaves the layer
};

// Event flags of a layer (32 bits).
constexpr uint32_t kLayerEventHold = 0x1;        // with 0x200: the animation ended and holds
constexpr uint32_t kLayerEventBits = 0x3;        // cleared at each start and advance
constexpr uint32_t kLayerEventWrapped = 0x4;     // the layer wrapped in this advance
constexpr uint32_t kLayerEventMarker = 0x20;     // a marker was passed
constexpr uint32_t kLayerEventMuteKind03 = 0x40; // events of kinds 0 and 3 are muted
constexpr uint32_t kLayerEventMuteKind1 = 0x80;  // events of kind 1 are muted
constexpr uint32_t kLayerEventAdvanced = 0x100;
constexpr uint32_t kLayerEventEnded = 0x201;

// Flags of a layer (16 bits).
constexpr uint16_t kLayerFrozen = 0x01;
constexpr uint16_t kLayerLoop = 0x02;
constexpr uint16_t kLayerNoRootTranslation = 0x08;
constexpr uint16_t kLayerStartCleared = 0x20;
constexpr uint16_t kLayerHasRootMotion = 0x40;
constexpr uint16_t kLayerRootStored = 0x80;
constexpr uint16_t kLayerNoRootRotation = 0x100;
constexpr uint16_t kLayerMayBlend = 0x200;

// One segment's records in a blend snapshot: pose A (before the blend) and
// B (the new animation at its start, scale and translation as B - A).
struct SnapshotSegment {
    Vector rotationA, rotationB;
    Vector scaleA, scaleB;
    Vector translationA, translationB;
};

// A block of the snapshot pool: four segments; a layer's segments take as
// many blocks as they need, in order.
struct SnapshotBlock {
    SnapshotBlock* next;
    SnapshotSegment segments[4];
};

// The section's blend record, used by its first layer while it cross-fades
// from a snapshot of the previous pose.
struct AnimBlendRecord {
    float duration;  // ticks
    float end;       // ticks, on the first layer's clock
    const BlendCurve* curve;
    SnapshotBlock* snapshots;
    uint32_t generation;  // of the snapshot pool when the chain was taken
    uint32_t flags;       // the owner's, kept with the blend; the double clears them
};

// One animation playing over a range of a section's segments: its clock,
// loop range, events and markers, and the root motion of the frames it
// passes. The section's first layer leads; the others follow its phase.
struct AnimLayer {
    Quaternion rootRotation;  // accumulated since the section last took it
    Vector rootTranslation;
    AnimSection* section;
    const AnimData* anim;
    float time;
    float lastDecodedTime;
    const ObjectData* objectData;
    const uint8_t* events;  // the animation's frame-event list, or null
    const float* markers;   // times ended by -1.0, or null
    float loopStart, loopEnd;
    AnimEventCallback callback;
    void* callbackData;
    uint32_t eventFlags;
    float rate;
    float pendingStep;
    uint16_t flags;
    int16_t animIndex;
    uint8_t dataSection;
    uint8_t firstSegment;
    uint8_t segmentCount;
    int32_t blendRootMode;
    int32_t rootMode;
    uint32_t keyCursors;  // the decoder's handle of the layer's key cursors, 0 for none

    // A layer of the section with weight and rate 1 and nothing playing.
    void Reset(AnimSection* owner);

    void Start(const AnimData* animation, int32_t index, float startTime, const ObjectData* object,
               const uint8_t* eventList);
    void StartBlended(const AnimData* animation, int32_t index, float startTime, float blendTime,
                      const ObjectData* object, const uint8_t* eventList);
    void StartAndAdvance(const AnimData* animation, int32_t index, int32_t startFrame, const ObjectData* object,
                         const uint8_t* eventList);
    void SetTime(float t);
    void Advance();
    void FireEvents(float from, float to, uint16_t when);
    float GetFrame() const;
    void LoopWhole();
    bool IsBlending() const;
    void ApplyBlend();
    void SetBlendCurve(const BlendCurve* curve);
    // Stores the flags in the blend the layer leads; nothing for a layer
    // without one.
    void SetBlendFlags(uint32_t flags);
    // The root motion played from `from` to `to`.
    void RootMotionBetween(float from, float to, Vector* translation, Quaternion* rotation);

    bool IsFirst() const;
    bool HoldsRoot() const { return firstSegment == 0 && segmentCount > 0; }
    // K, F and F × K of the animation (1, 0 and 0 without one).
    int32_t TicksPerFrame() const { return anim && anim->ticksPerFrame > 0 ? anim->ticksPerFrame : 1; }
    int32_t FrameCount() const { return anim ? anim->frameCount : 0; }
    float Length() const { return float(FrameCount()) * float(TicksPerFrame()); }
    void Notify(int32_t code, intptr_t a, intptr_t b);

private:
    void RootMotionBlended(float from, float to, Vector* translation, Quaternion* rotation);
    void ReleaseSnapshots();
};

// The global reference points of root-motion mode 3, set by the owner
// before a blended start: a rotation (as x, y, z, w) and a translation.
void ANIM_SetReferencePoints(AnimSection* section, const Vector& rotation, const Vector& translation);
// The pair the next blended start will take (the rotation as x, y, z, w).
void ANIM_GetReferencePoints(Vector* rotation, Vector* translation);
// The move direction of root-motion mode 1, set by the player.
void ANIM_SetBlendMoveDirection(const Vector& direction);
// Bit 7 set: blends are switched off (a debugging option).
extern uint8_t g_animBlendOptions;
