#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct AnimSection;
struct Instance;
struct ObstacleRecord;
struct NearLedgeResult;

// What the blend controller reads and writes of the player's record, tuning
// and machine. The player's record keeps these fields; until it does, they
// live here.
struct BlendShellFields {
    uint8_t transitionLatch = 0;      // the hold byte
    uint8_t probePermission[3] = {0, 1, 1};
    int32_t jumpKind = 0;
    float fallStartHeight = 0.0f;
    uint32_t contactFlags = 0;        // 0x4 on a slope, 0x40000 in water
    int32_t keyedValue = 0;
    const ObstacleRecord* obstacleRecord = nullptr;
    float leanValue = 0.0f;
    float turnRate = 0.0f;            // 1/4096 turn per frame
    float turnTarget = 0.0f;
    float turnRemaining = 0.0f;
    float turnEndLimit = 0.0f;
    int32_t controlMode = 0;
    uint32_t controlFlags = 0;
    Vector aimPoint = {};
    Vector turnPoint = {};
    float facingTurnStart = 0.0f;
    float facingTurnTarget = 0.0f;
    uint8_t facingTurnActive = 0;
    int32_t obstacleSide[2] = {0, 0};
    uint8_t nearLedgeFound = 0;
    uint8_t leanOn = 0;
    uint8_t reachedOut = 0;
    uint8_t ledgeOffer2 = 0;
    uint8_t ledgeOffer6 = 0;
    float swimPitch = 0.0f;
    uint32_t swimFlags = 0;
    Vector groundNormal = {0.0f, 0.0f, 1.0f, 0.0f};
    int32_t markupChangeCounter = 0;
    int32_t markupChangeStamp = 0;
    float expiringTimer = 0.0f;
    Vector afterMoveVector = {};
    int32_t heldItemHand = 0;
    int32_t motionMode = 0;
    int32_t baseLocalState = -1;      // the machine's base local state
    int32_t topGlobalId = -1;         // the global pushed on top, -1 none
    int32_t deferredState = -1;
    int32_t costumeVariant = 0;       // the tuning's variant number
    float headroomReach = 0.0f;
    float stickHeading = 0.0f;        // the stick's world heading
    int32_t stickBand = 1;            // the stick's speed band
    bool cinematicRunning = false;
    const uint8_t* tuning = nullptr;  // the player object's data block
    float stickForward = 0.0f;
    bool headroomBlocked = false;
    Vector wallNormal = {};           // the wall probe's negated normal
    Vector wallPoint = {};            // and its contact point
    // Where her messages, her state entries and her input go.
    void (*post)(uint32_t code, uintptr_t data) = nullptr;
    void (*enterState)(int32_t local, uintptr_t argument) = nullptr;
    bool (*actionsDown)(int32_t action) = nullptr;
    int32_t leanFlag = 0;
    // Where the object events of her animations go: (base section, side,
    // kind 7, packed event word, payload, the section's time).
    void (*objectEvent)(AnimSection* section, int32_t side, int32_t kind, uint32_t word, const uint8_t* payload,
                        float time) = nullptr;
    class InterpoBlend* interpoBlend = nullptr;
};
extern BlendShellFields g_blendShell;

int32_t PLAYER_GetHeldItemHand();
void PLAYER_SetHeldItemHand(int32_t hand);
void PLAYER_Post(uint32_t code, uintptr_t data);
void PLAYER_SetControlMode(int32_t mode);
void PLAYER_SetTurnEndLimit(float value);
bool PLAYER_IsHeadroomClear(Instance* instance);
void PLAYER_SetCollisionProxyShape(const uint8_t* shape);
void PLAYER_StartKeyedEvent(int32_t number);
bool PLAYER_IsWeaponBusy();
bool PLAYER_IsArmedWeaponOut();
bool PLAYER_TestControlFlag21();
bool PLAYER_IsSlotNonWeapon(int32_t slot);
int32_t PLAYER_FindNearLedges(Instance* instance, NearLedgeResult* best, NearLedgeResult* second);
void PLAYER_ApplyWeightToMarkupTarget(float weight);
float MARKUP_GetLinkTopHeight(const void* link);
// The result word of a water status record handed with message 0x4020000.
uint32_t PLAYER_WaterStatusResult(uintptr_t record);
// Typed reads of the player's tuning block (0 without one).
int16_t PLAYER_TuningS16(uint32_t offset);
float PLAYER_TuningFloat(uint32_t offset);
// The stick: its world heading, its forward value (-1 to 1), and its speed
// band, stored into *band (timer and delay hold a band change back).
float PLAYER_GetStickWorldHeading();
float PLAYER_GetStickForward();
void PLAYER_UpdateSpeedBand(int32_t* band, float* timer, float delay);
// Whether a target is locked.
bool PLAYER_IsTargetLocked();
// The flag word of her current unit, the effects system's state byte, the
// animation system's global control word and her record's per-frame word.
uint32_t PLAYER_CurrentUnitFlags();
int32_t PLAYER_EffectsStateByte();
uint32_t PLAYER_AnimGlobalControl();
uint32_t PLAYER_FrameWord();
void PLAYER_OnObjectEvent(AnimSection* section, int32_t side, int32_t kind, uint32_t word, const uint8_t* payload,
                          float time);
int32_t PLAYER_SpawnArcs(Instance* instance, int32_t segment, int32_t count, int32_t mode);
// Input action n is down while input reaches her.
bool PLAYER_IsActionDown(int32_t action);
// Enters a local state now, clearing the machine's deferred request.
void PLAYER_EnterLocalState(int32_t local, uintptr_t argument);
// The wall probe's last contact: the negated wall normal and the point.
bool PLAYER_GetWallContact(Vector* normal, Vector* point);
