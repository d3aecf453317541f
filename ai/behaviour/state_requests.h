#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "ai/states/state_params.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

class PerceptionTarget;
struct TuningRecord;

// The records a requester fills for a state row's request kind. The state
// machine copies them into its pending block, so they need to live only for
// the request call. In memory only: native pointers and weak references.

struct ActionRequest {
    Vector point;
    TargetRef target;
    InstanceRef instance;
    const void* a;
    const void* b;
    const void* c;
    int32_t value;
};

// Kind 22: the aim hold's record (an aim tuning or an aim record).
struct AimHoldRequest {
    int32_t zero;
    const void* record;
};

// Kind 26: the dodge order's value and data, copied for the dodge state.
struct DodgeRequest {
    int32_t value;
    uint32_t data[12];
};

// Kind 27: who attacked from outside the counter arc, and with what.
struct TauntRequest {
    InstanceRef attacker;
    const void* record;
};

struct PairRequest {
    Vector a, b;
    int32_t words[4];
};

// A node's data block for marker moves (not a request).
struct MarkerMoveBlock {
    AiClock clock;
    Vector point;
    int32_t word;
    int32_t markerId;
};

// The largest request record the machine must hold.
constexpr uint32_t kLargestRequest = sizeof(MoveChoiceRequest) > sizeof(TargetRequest)
                                         ? sizeof(MoveChoiceRequest)
                                         : sizeof(TargetRequest);

void AI_InitMoveRequest(TurnRequest* r, TurnAnimationSet turnSet, const Vector& point);
void AI_InitTargetRequest(TargetRequest* r, PerceptionTarget* slot, const void* data, int32_t value);
void AI_InitTargetRequestWithPoint(TargetRequest* r, PerceptionTarget* slot, const void* data, const Vector& point,
                                   int32_t value);
void AI_InitInstanceRequest(TargetRequest* r, Instance* instance, const void* data, int32_t value);
void AI_InitPointRequest(TargetRequest* r, const Vector& point, const void* data, int32_t value);
void AI_InitActionRequestForInstance(ActionRequest* r, Instance* instance, const void* a, const void* b,
                                     const void* c, int32_t value);
void AI_InitActionRequestForTarget(ActionRequest* r, PerceptionTarget* slot, const void* a, const void* b,
                                   const void* c, int32_t value);
void AI_InitActionRequestAtPoint(ActionRequest* r, const Vector& point, const void* a, const void* b, const void* c,
                                 int32_t value);
void AI_InitMoveDescriptor(MoveChoiceRequest* r, const Vector& a, int32_t w1, const Vector& b, int32_t w2,
                           const void* w3, float w4, int32_t w6, const InstanceRef& r1, float w5,
                           const InstanceRef& r2, uint8_t b1, uint8_t b2, float w7, const InstanceRef& r3, float f,
                           uint8_t b3, uint8_t b4, uint8_t b5, int16_t s);
void AI_InitPointPairRequest(PairRequest* r, const Vector& a, const Vector& b, int32_t w1, int32_t w2, int32_t w3,
                             int32_t w4);
void BT_InitMarkerMoveBlock(MarkerMoveBlock* block);

// The slot's reference, null with serial 0 when its instance is gone.
TargetRef AI_MakeTargetRef(PerceptionTarget* slot);

bool ENEMY_RequestState(Instance* instance, int32_t row);
bool ENEMY_RequestStateOnChannel(Instance* instance, int32_t channel, int32_t row);
bool ENEMY_RequestNoState(Instance* instance, int32_t channel);
bool ENEMY_RequestStateKind1(Instance* instance, int32_t row, const WaitRequest* params);
bool ENEMY_RequestStateKind2(Instance* instance, int32_t row, const PlayAnimRequest* params);
bool ENEMY_RequestStateWithMove(Instance* instance, int32_t row, const TurnRequest* params);
bool ENEMY_RequestStateKind10(Instance* instance, int32_t row, const TargetRequest* params);
bool ENEMY_RequestStateKind11(Instance* instance, int32_t row, const void* params);
bool ENEMY_RequestStateKind13(Instance* instance, int32_t row, const MoveChoiceRequest* params);
bool ENEMY_RequestStateKind18(Instance* instance, int32_t row, const void* params);
bool ENEMY_RequestStateKind23(Instance* instance, int32_t row, const ActionRequest* params);
void ENEMY_InterruptBehaviour(Instance* instance, bool flag);
// A 16-byte payload cut from the message ring.
uint32_t* AI_MakeMessagePayload4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
