#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "anim/anim_format.h"
#include "world/instance/instance.h"

struct EnemyAttackRecord;

// The per-type record of enemies of object types 8 to 12: a kind (object
// type - 8) and the record. Getters check the kind, so code written for one
// type does nothing on another.

// Kind 0: trigger ids fired on a qualifying hit and by two messages; filled
// by the enemy intro block.
struct EnemyType8Data {
    int16_t triggers[3];
};

struct EnemyType9Data {
    uint8_t actionRunning;
    uint8_t actionDone;  // the action that began a cycle end; not counted
    AiClock nextAction;
    uint32_t actionCount;  // actions done in the current stance
    uint8_t cycleActive;  // cleared when its wait ends
    AiClock rumbleClock;  // the wait's shake, once it is reached
    AiClock cycleClock;
    uint8_t rumbled;
    AiClock cycleEnd;
    int16_t count;  // 3
    uint8_t broke[2];  // the charge broke the first or the second breakable
    uint8_t playerNear;       // the player within the tuned near distance
    AiClock playerNearClock;  // when she came near; zero until then
};

struct EnemyType10Data {
    uint8_t carryReady;
    uint8_t grabbed;
    uint8_t partnerFlag;  // marks the enemy as flagged; 1 at creation
    InstanceRef holder;   // the instance that grabbed it
    uint8_t forcedAttack;
    InstanceRef carried;  // the object it holds for the throw
    uint8_t action;
    uint8_t turnOrder;
    uint8_t playerTurn;
    AiClock throwClock;
    AiClock carryClock;
    uint32_t playerTurnWord;  // 1
    InstanceRef partner;    // the enemy it is paired with
    InstanceRef companion;  // the part level code moves
    // The companion is replaced by a fresh object once, the tuned delay
    // after this clock.
    uint8_t companionReplaced;
    AiClock companionClock;
    uint8_t storage[64];    // filled by the type-10 users
};

struct EnemyType11Data {
    uint8_t busy;  // set while a type-11 gate holds the enemy
    uint8_t byte1;
    uint8_t interrupt;  // with the hold byte: no attack is chosen
    uint8_t byte3;
    uint8_t hold;
    const EnemyAttackRecord* chosenAttack;
    AiClock specialAttackClock;
    const EnemyAttackRecord* queuedAttack;  // used once, then cleared
    int16_t shorts0[2];
    uint8_t combatPhase;  // of the combat state, 1 to 8; 1 when the tree enters it
    uint8_t combatByte;
    int16_t combatLoops;  // of the combat state's loop animation
    uint32_t words1[2];
    uint8_t specialMode;
    uint8_t byte2;
    uint8_t meterCap;  // set: a hit never fills the meter
    int16_t short2;
    uint8_t bytes3[2];
    AiClock specialEnd;
    int32_t specialCharges;
    int16_t short3;
    uint8_t guardMode;
    uint32_t word4;
    int16_t short4;
    uint32_t words5[2];
    uint8_t byte5;
    uint32_t words6[2];
    // The six normal attacks' cooldowns, then the three special ones'; the
    // current clock at creation.
    AiClock clocks[9];
    // The states of the creature: its rest, damage stages, lift and combat.
    uint8_t staggered;  // the rest plays its stagger animation once
    int32_t alternate;  // non-zero: the rest plays its alternate animation
    uint8_t marked;     // set on the way to the damage stages
    uint8_t secondForm;
    int32_t stageCounter;  // recovery animations still to play
    float stageDamage;     // accumulated over the stages
    float stageBlend, stageBlendTarget, stageBlendSpeed;
    float liftTarget, liftStep;  // the y it moves to and its step per update
    AiClock recoveryClock;
    int32_t recoveryValue;
    int32_t grabCount;  // its grabs that did not take the marker hold
    // The lift continues a body animation from its current frame through
    // this copy of the tuned entry, so each creature keeps its own.
    AnimEntry liftEntry;
    // The armour and its damage meter, which the boss callbacks keep: the
    // meter steps through its phases by hits of the tuned weapon.
    uint8_t stateChange;
    uint8_t firstPointShut;  // query 193 keeps its first weak point closed while set
    int16_t phaseCounter;    // 6 when its combat is ordered
    int16_t phaseTimer;
    uint8_t armourActive;
    uint8_t phaseChanged;
    float damageMeter;
    uint8_t secondPhase;
    float secondMeter;
};

struct EnemyType12Data {
    uint8_t mode;  // 1 in the special mode
    uint8_t actionRequest;  // asks for the type-12 action state
    int32_t first;  // 10; 30 in the special mode
    int32_t second;
    uint32_t words[2];
    float values[2];  // the type-12 tuning's +8; 0 in the special mode
    uint32_t word;
    int32_t two;  // 2
    int32_t one;  // 1
    uint32_t words2[2];
    uint32_t storage[16];  // its first word 0 in the special mode
    uint32_t words3[4];
    uint8_t lastEdge;  // of the far-edge choice; 255 none (and in the special mode)
    uint32_t words4[3];
    uint32_t fromTuning;  // the type-12 tuning's +60
    int32_t two2;  // 2
    uint32_t words5[2];
    // The routines' state: phases and their clocks, the strafe around the
    // chosen marker, the player's motion, the finisher's damage and the
    // goal of the action state.
    int32_t phase;
    AiClock clockA, clockB, clockC, clockD;
    float chosenMarker[3];
    float sideOffset;
    float blend;  // 0 to 1
    uint8_t strafeArmed;
    uint8_t sideChanged;
    float playerVelocity[3];  // z kept 0
    float topSpeed;  // the largest horizontal player speed seen
    float finisherDamage;
    float goal[3];  // where the action state puts it
    int32_t actionStep;  // of the action state: 0, then 2
    // The boss callbacks: the attack mode (0; 6 in an attack; 8 in the
    // finisher) and its clock, the finisher's turn heading in degrees, the
    // aim point query 213 answers and its wobble step (0 to 2), the
    // finisher's health, query 211's zero point, and its own copy of the
    // finisher's animation entry, whose start frame moves on with each hit.
    int32_t attackMode;
    AiClock attackModeClock;
    float turnHeading;
    float aimPoint[4];
    int32_t wobbleStep;
    float finisherHealth;
    float zeroPoint[4];
    AnimEntry finisherEntry;
};

struct EnemyTypeVariant {
    int32_t kind = -1;
    void* record = nullptr;
};

void ENEMY_CreateType8Variant(EnemyTypeVariant* variant);
void ENEMY_CreateType9Variant(EnemyTypeVariant* variant);
void ENEMY_CreateType10Variant(EnemyTypeVariant* variant);
void ENEMY_CreateType11Variant(EnemyTypeVariant* variant);
void ENEMY_CreateType12Variant(EnemyTypeVariant* variant);
void ENEMY_InitType10Record(EnemyType10Data* data);
void ENEMY_InitType11Record(EnemyType11Data* data);
void ENEMY_ResetType11Record(EnemyType11Data* data);
void ENEMY_InitType12Record(EnemyType12Data* data);
// Frees the record; the kind becomes -1 in every case.
void ENEMY_ReleaseTypeVariant(EnemyTypeVariant* variant);

EnemyType8Data* ENEMY_GetType8Data(EnemyTypeVariant* variant);
EnemyType9Data* ENEMY_GetType9Data(EnemyTypeVariant* variant);
EnemyType10Data* ENEMY_GetType10Data(EnemyTypeVariant* variant);
EnemyType11Data* ENEMY_GetType11Data(EnemyTypeVariant* variant);
EnemyType12Data* ENEMY_GetTypeVariant4(EnemyTypeVariant* variant);

// The type-10 state all enemies of that type share; a new type-10 record
// resets it.
struct EnemyType10Shared {
    AiClock clock;
    InstanceRef instance;
    uint8_t turnFlag;
    int32_t stanceWord;  // the stance byte of the pair's last attacker
    uint8_t partnerArrived;
};
extern EnemyType10Shared g_enemyType10Shared;
// The two enemies paired last.
extern InstanceRef g_enemyPair[2];

// Type-10 partner helpers: false or null for any other enemy.
bool ENEMY_IsPartnerActive(Instance* instance);
bool ENEMY_IsPartnerFlagged(Instance* instance);
bool ENEMY_IsPartnerVariantFlagged(Instance* instance);
const uint8_t* ENEMY_GetType10Block(Instance* instance);
const uint8_t* ENEMY_GetCompanionAnchor(Instance* instance);
const uint8_t* ENEMY_GetType10Extra(Instance* instance);
