#pragma once
#include <cstdint>

#include "anim/key_tracks.h"
#include "core/math/vector.h"

struct Instance;
struct ObjectData;
struct SectionFile;
struct EffectRecord;
struct EffectManager;

// The effects manager: a fixed pool of 1024 effect records (sparks, puffs,
// drops, trail segments, decals), each run by the callback stored for its
// slot, on one of four lists that decide whether the allocator may take a
// record over when the pool runs dry. Once a frame it steps the effect
// primitives and the slot callbacks, and draws the records as one particle
// batch.

constexpr int32_t kEffectPoolSize = 1024;

// Called with the whole frames elapsed on the record's phase and the ticks
// (half frames) of this update.
using EffectSlotCallback = void (*)(EffectRecord* record, int32_t frames, int32_t ticks);

// Record flags the manager and the common update read.
enum EffectRecordFlag : uint32_t {
    FXR_END_INSTANCES = 0x1,     // the key-sequence end spawns the end instances
    FXR_OWNS_INSTANCE = 0x2,     // ownedInstance goes with the record
    FXR_BUILT_CORNERS = 0x4,     // drawn as a quad built around its position
    FXR_AT_REST = 0x8,
    FXR_HIDDEN = 0x10,           // not drawn by the particle batch (trail particles)
    FXR_COLLIDE = 0x20,          // also: textureFrame2 in use
    FXR_MIRROR_U = 0x40,
    FXR_SHRINK = 0x80,
    FXR_TWO_FRAMES = 0x100,
    FXR_SIZED = 0x200,           // height given: the sprite key moves by it
    FXR_QUAD = 0x400,            // drawn in the quad chain
    FXR_COLOUR_FADE = 0x800,
    FXR_QUAD_FADE = 0x1000,      // quads: two colours and corner alpha weights
    FXR_RISING = 0x2000,         // second spin value grows by one a frame; sprites drawn as a trail
    FXR_BOUNCE = 0x4000,
    FXR_STREAK = 0x8000,         // velocity moves both end points
    FXR_SPIN = 0x10000,
    FXR_HOLD_LAST = 0x20000,
    FXR_WAKE_CHAINED = 0x40000,
    FXR_ANIM_DRIVEN = 0x80000,
    FXR_IN_TRAIL = 0x200000,     // in the record chain of a trail emitter
    FXR_IMMORTAL = 0x400000,     // never ended by age or size, never taken over
    FXR_FRAME_ANIM = 0x800000,
    FXR_SEGMENT_RELATIVE = 0x1000000,
    FXR_SPARSE_PROBE = 0x2000000,
    FXR_WATER_KILL = 0x4000000,
    FXR_SLOT_CHAIN = 0x8000000,
    FXR_KEY_COLOURS = 0x10000000,
    FXR_SPIN_VELOCITY = 0x20000000,
};

// drawFlags bit swept by FX_KillMarkedEffects.
constexpr uint16_t kEffectMarkedDraw = 0x8000;

// The remaining keys of a particle with more than two colour keys: the next
// and the one after it.
struct EffectKeySequence {
    uint32_t endColour[2];
    float shrinkRate[2];  // kKeepShrinkRate keeps the current one
    int16_t colourStep[2];
    uint8_t blend[2];
};
constexpr float kKeepShrinkRate = -99999.0f;

struct EffectRecord {
    EffectRecord* prev;
    EffectRecord* next;
    uint32_t flags;
    int16_t textureFrame;  // texture slot drawn
    int16_t textureFrame2;
    Vector position;
    float width, scale, height;
    int16_t lifetime;  // ticks left; -1 endless
    uint16_t drawFlags;
    float spin[3];  // angle in turns (999 and above: faces the motion), speed or rising count, spare
    uint32_t colour;
    uint8_t spawnAnim, spawnAnim2;
    uint16_t spawnModes;  // A mode, A trigger, B mode, B trigger (3 bits each); bounce count in 12-15
    int8_t animCountdown;
    int8_t segment;
    uint8_t probeLead;
    uint8_t probeRandom;
    Instance* instance;
    uint32_t startColour;
    Vector offset;
    float bounce;
    int32_t probeInterval;
    uint32_t endColour;
    Vector velocity;
    float shrinkRate;
    Vector acceleration;
    int16_t colourPhase;
    int16_t colourStep;
    float angularVelocity[3];  // spin rate, spare, last filtered angle (1000: none yet)
    EffectRecord* chainNext;   // trail chain; boundList records: the object model drawn
    const void* boundModel;
    int16_t trailValues[5];
    uint8_t tag;
    int16_t pairWeight;  // of 4096: share of the second segment's motion
    int16_t decalTexture;
    int16_t unitId;
    ObjectData* spawnObject;
    int32_t spawnData;
    TrackCursor animDriver;  // its own time on the followed instance's track
    Instance* ownedInstance;
    const uint32_t* frameTable;  // texture ids (low 16 bits used)
    int8_t frameIndex;
    int8_t frameCount;
    int8_t frameTicks;
    uint8_t distanceFade;  // distortion of screen-projected particles
    int16_t segment2;
    int16_t nextSlot;
    uint16_t quadValue;  // above 20000 with FXR_SIZED: drawn as an overlay
    uint16_t slot;
    float followFactor;
    Vector corners[4];  // decals and quads; streaks use the first two
    uint16_t cornerWeights[2];
    uint16_t texV[2];
};

// A list header is a pseudo-record: prev always null, next the first record.
using EffectRecordList = EffectRecord;

struct EffectPrimitive;

struct EffectManager {
    EffectKeySequence* keySequences;
    EffectRecord* records;
    EffectSlotCallback* slotCallbacks;
    EffectPrimitive* markSlots[4];
    EffectRecordList lastingList;
    EffectRecordList recyclableList;
    EffectRecordList boundList;
    EffectRecordList freeList;
    EffectRecord* oldestRecyclable;
};

extern EffectManager g_effectManager;

// Set-up at level start and front-end start: every record free, no callback.
void FX_Init(EffectManager* manager = &g_effectManager);
// A record (free first, else the oldest recyclable one not flagged
// immortal), cleared for its new use; null when none can be had. The caller
// stores its callback and puts it on a list.
EffectRecord* FX_AllocEffect(EffectManager* manager = &g_effectManager);
void FX_AddRecyclable(EffectRecordList* list, EffectRecord* record, EffectManager* manager = &g_effectManager);
// Front insertion into one of the other lists.
void FX_AddToList(EffectRecordList* list, EffectRecord* record);
void FX_KillEffect(EffectRecord* record, EffectManager* manager = &g_effectManager);
void FX_KillEffectWithEndInstances(EffectRecord* record);
Instance* FX_SpawnEffectInstance(EffectRecord* record, const Vector& position, int32_t noOwnership, int32_t second);
void FX_AdvanceEffectKey(EffectRecord* record);
void FX_ClearSlotChain(EffectRecord* record, EffectManager* manager = &g_effectManager);
// The callback of a record's slot.
inline EffectSlotCallback& FX_SlotCallback(const EffectRecord* record) {
    return g_effectManager.slotCallbacks[record->slot];
}

// Sweeps.
void FX_KillEffectsOfInstance(Instance* instance);
void FX_KillBoundEffectsOfInstance(Instance* instance);
void FX_KillEffectsOfDeadInstances();
void FX_KillMarkedEffects();
void FX_KillEffectsByTag(uint8_t tag);
void FX_KillAllEffects();
// Effects whose frame table lies in the object's file (before it is freed).
void FX_KillEffectsInObjectData(const SectionFile* file);
void FX_KillBoundEffectsOfObject(const ObjectData* object);
void FX_KillEffectsWithStaleTextures();
bool FX_HasStaleTexture(const EffectRecord* record, uint32_t flags);

// The frame: phase counters, primitives, slot callbacks; the draw of the
// records, primitives and the bound records' models; the reset at the end of
// play.
void FX_Update(EffectManager* manager = &g_effectManager);
void FX_UpdatePaused(EffectManager* manager = &g_effectManager);
void FX_Draw(EffectManager* manager = &g_effectManager);
void FX_DrawBoundEffects(EffectManager* manager = &g_effectManager);
void FX_ResetAll(EffectManager* manager = &g_effectManager);

// Ticks (half frames) of the last update; dynamic lights and the camera
// shake age by them.
int32_t FX_GetFrameTicks();
// Whole 1/30-s frames of the last update on phase A; the screen fade's hold
// counts them.
int32_t FX_GetWholeTicks();
// The phase counters as they stand (A, B, the half-frame remainder).
struct EffectPhase {
    int32_t a, b, half;
};
EffectPhase FX_GetPhase();
