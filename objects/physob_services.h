#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;
struct RigidBody;
struct MessageScratch;
struct Vector;
class SectionBounds;

// Services several physical families share.

// Level code may post any code with any word, so a family reads a message
// payload only through this guard: size bytes at data, or null when data
// is 0 (no payload) or names bytes outside game memory (the message ring,
// saved memory, the game thread's stack, and what the message catalogue's
// guard lets level code hand over); the latter is warned about, naming the
// instance and the code.
const uint8_t* PHYSOB_Payload(const Instance* instance, uint32_t code, uint32_t data, uint32_t size,
                              uint32_t alignment = 1);
// A family that reads a code of the message catalogue reads it with
// MSG_Read: what level code posts has passed the catalogue's guard where it
// entered.
// A restore payload {byte count, address of the saved bytes}: the saved
// bytes when both pass the guard and the count is at least recordSize,
// else null (warned).
const uint8_t* PHYSOB_RestorePayload(const Instance* instance, uint32_t data, uint32_t recordSize);
// An instance named in a payload word: the instance when the word is a
// live record of the pool, else null.
Instance* PHYSOB_PayloadInstance(uint32_t word);

// Animation requests every animated family answers alike: 0x40003 plays a
// request record {instance, other, row, start, blend, user word, mode} on
// its instance (both instances must be live), 0x8000008 plays a row on
// section 0 from {-, row, start, blend, mode}, and 0x8000010 sets section
// 0's play mode to the data. Answers whether the code was one of them.
bool PHYSOB_AnimRequestMessage(Instance* instance, uint32_t code, uint32_t data);

// The activation range (seen and unseen alike); families settle it from
// the object's range when positive, else the instance's own when positive,
// else the given fallback.
void PHYSOB_SetActivationRange(Instance* instance, float range);
void PHYSOB_SettleActivationRange(Instance* instance, float fallback);

// The process of family 4, which other families call too: pending events,
// then the timed fade-out. Nothing without a record.
void PHYSOB_CommonProcess(Instance* instance, GameTracker* tracker);
// One frame of the timed fade-out: the header's timer runs down by the
// frame factor; then the instance fades by 128 x the factor a frame and
// posts itself 0x800041 once it is invisible.
void PHYSOB_StepFadeOut(Instance* instance);
constexpr uint32_t kPhysObFadingOut = 0x2000000;

// The last hit a family took, behind queries 245 to 248.
struct PhysObHitRecord {
    int32_t time;    // game milliseconds when recorded
    int32_t kind;    // the hit payload's kind
    int16_t spare;   // -1 from the family's init
    int16_t detail;  // the payload's detail byte, sign-extended (255: none given)
};
static_assert(sizeof(PhysObHitRecord) == 12);
struct HitPayload;
// Families start their record with time and kind 0 and both halves -1.
void PHYSOB_InitHitRecord(PhysObHitRecord* record);
void PHYSOB_RecordHit(const HitPayload* hit, PhysObHitRecord* record);
// The same from a hit message's data word; nothing without a payload.
void PHYSOB_RecordHitMessage(const Instance* instance, uint32_t data, PhysObHitRecord* record);
// Whether the hit came within the last frame (compared signed: a hit in a
// level's first frame counts).
bool PHYSOB_WasHitThisFrame(const PhysObHitRecord* record);
int32_t PHYSOB_GetHitKind(const PhysObHitRecord* record);
int32_t PHYSOB_GetHitSpare(const PhysObHitRecord* record);
int32_t PHYSOB_GetHitDetail(const PhysObHitRecord* record);
// The answer to queries 245 to 248 (hit this frame, its kind, spare and
// detail words), which every family that keeps a hit record gives alike.
uint64_t PHYSOB_HitRecordQuery(const PhysObHitRecord* record, uint32_t code);

// 1 when the object's interaction flag word (query 2) meets the low 16 bits
// of bits.
int32_t PHYSOB_HasDataFlag(Instance* instance, uint32_t bits);

// Section 0's play mode as the families number it: 0 paused, 1 playing on,
// 2 once, holding the last frame and reporting its end. The instance's
// animation numbers the last two the other way round (1 once, 2 looped);
// these translate.
void PHYSOB_SetPlayMode(Instance* instance, int32_t mode);
int32_t PHYSOB_GetPlayMode(Instance* instance);
// The row of the object's animation table section 0 plays, or -1.
int32_t PHYSOB_PlayingRow(const Instance* instance);

// Section 0's animation: looped (255 only reports the animation ended), once
// and hold (255 does nothing), or the play mode a data mode names (1 and 3
// play, 2 pauses, others play once).
void PHYSOB_PlayAnimLooped(Instance* instance, int32_t anim);
void PHYSOB_PlayAnimOnce(Instance* instance, int32_t anim);
void PHYSOB_SetAnimModeFromData(Instance* instance, int32_t dataMode);

// Part masks show and hide model parts through the filter mask. Authored
// data relies on both numberings: the mask's bit k drives filter bit
// (32 - k) mod 32 here (bit 0 drives bit 0) ...
void PHYSOB_ApplyPartMask(Instance* instance, const uint32_t* mask);
// ... and filter bit 31 - k here: one of the mask's set bits, drawn, is
// shown and the others are hidden.
void PHYSOB_PickRandomPart(Instance* instance, const uint32_t* mask);
// A list {bytes 0-3 (bit 7 of byte 1: pick), s32 count, count mask
// addresses}: one part drawn from each mask, while the instance's filter
// mask is still 0.
struct PartMaskList {
    uint8_t head[4];
    int32_t count;
    // count Ptr32<uint32_t> follow
};
void PHYSOB_ApplyRandomParts(Instance* instance, const PartMaskList* list);

// Hits and pushes everything within radius of the source (see the
// definition for the falloff); the direct target is always in reach.
void PHYSOB_AreaHit(Instance* source, float centreAmount, uint16_t amount2, uint16_t amount3, uint16_t radius,
                    int16_t heightLimit, int16_t pushValue, int16_t pushStrength, int16_t pushAngle,
                    Instance* directTarget, int32_t extra, int32_t hitKind, float edgeAmount, float edgePush);

// The kind a shot's or a turret's push carries in the physics impulse record
// (PHYS_SendHitMessage).
constexpr uint32_t kPhysObImpulseShot = 7;

// The glow: a level fading in toward 1 (positive) or out toward 0 (negative,
// by its magnitude), which a family keeps in its record and answers query 62
// with; query 51 answers the family's light flicker, or null.
struct PhysObGlow {
    float level;
    float rate;  // a frame
};
struct LightFlicker;
constexpr uint32_t kPhysObGlowFading = 0x8000;
constexpr uint32_t kPhysObGlowLit = 0x10000;
constexpr uint32_t kPhysObGlowExtinguish = 0x40000;  // the next fade-out ends with everything put out
constexpr uint32_t kPhysObGlowLight = 0x1000000;     // a dynamic light follows the glow
// The object's start effects, then the glow.
void PHYSOB_LightUp(Instance* instance, const LightFlicker* flicker);
// The effect commands of the object's event entries, while the glow is 0.
void PHYSOB_RunGlowEffects(Instance* instance);
void PHYSOB_StartGlow(Instance* instance, const LightFlicker* flicker);
void PHYSOB_StepGlow(Instance* instance);
void PHYSOB_Extinguish(Instance* instance, const LightFlicker* flicker);
void PHYSOB_FadeOutLight(Instance* instance, const LightFlicker* flicker);

// Face groups named by the family: query 48's record (bytes +22 first key,
// +23 second key) or query 53's single key (-1 none). which: 1 the second
// key, 2 the first; unmarking with 7 clears every group.
constexpr uint32_t kPhysObFacesMarked = 0x20;
void PHYSOB_MarkFaceGroups(Instance* instance, int32_t which);
void PHYSOB_UnmarkFaceGroups(Instance* instance, int32_t which);

// Switches on the current model's primitive records (type 1, some by their
// data's sub-type; type 5).
void PHYSOB_SetRecordModeA(Instance* instance);
void PHYSOB_SetRecordModeB(Instance* instance);
void PHYSOB_SwitchSubtype9Records(Instance* instance, int32_t first, int32_t second);
void PHYSOB_SwitchSubtype8Records(Instance* instance, int32_t first, int32_t second);

// Where an object is aimed at (query 211): the offset from the instance's
// position to the centre of the last sphere record of its current model
// whose sub-type is 2 (a sphere that makes no geometry, authored as the aim
// point), the centre carried by segment 0's matrix whatever segment the
// record rides on. The zero vector when there is no such record or the
// instance has no matrices yet.
Vector PHYSOB_AimSphereOffset(const Instance* instance);

// The shove (message 0x800083, the game's scratch record only): wakes the
// instance's body and applies the record's impulse and force at its point
// (the body's position when the point is near zero) and its torque, each
// when not near zero, printing a line for each. Nothing without a body.
void PHYSOB_ApplyShove(Instance* instance, uint32_t data);
// A push record's impulse and force at its point (the body's position when
// the point is near zero) and its torque, each unless near zero, on the
// woken body; no trace lines.
void PHYSOB_PushBody(RigidBody* body, const MessageScratch& push);
// Hides or shows the instance (flags 0x40800 of the first word, 0x20000000
// of the second) and leaves its body's geometries out of every collision
// while hidden (collision flags 0, 15 when shown).
void PHYSOB_HideInstance(Instance* instance, bool hide);
// Prints "Physics rest: NAME at (x, y, z)" (where the body's centre lies)
// when the body that fell asleep is a physical object's.
void PHYSOB_ReportRest(RigidBody* body);

// Prints "Object state: NAME#INTRO FIELD FROM -> TO" when a field of an
// object's state changes (nothing when from equals to).
void PHYSOB_TraceState(const Instance* instance, const char* field, int32_t from, int32_t to);
// Prints "Object event: NAME#INTRO WHAT".
void PHYSOB_TraceEvent(const Instance* instance, const char* what);

// The load check of a part-mask list in an object's file (null passes): the
// head, the count's mask addresses and every mask they name lie in the file.
struct PartMaskList;
void PHYSOB_CheckPartMaskList(const SectionBounds& bounds, const PartMaskList* list);
