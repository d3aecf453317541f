/*
 * Builds the parameter blocks for enemy state requests and passes them to the enemy's state
 * machine. A caller fills a block, with an init function where one exists, then calls the request
 * function for its kind, which goes through Primary to be tagged and sent. Perception slots and
 * handles are checked while a block is built, so one that no longer resolves goes in as null. A
 * request for an instance without an enemy record returns false.
 */
#include "ai/behaviour/state_requests.h"

#include "ai/enemy/enemy_record.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"

namespace {

EnemyStateMachine* MachineOf(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? &r->stateMachine : nullptr;
}

// The params travel as an untyped pointer, so kind is what identifies the struct behind it and the
// two must agree. The descriptor is a local and is gone once this returns. Null params send a null
// descriptor, and the kind is dropped.
bool Primary(Instance* instance, int32_t row, const void* params, int32_t kind) {
    EnemyStateMachine* m = MachineOf(instance);
    if (!m) return false;
    const EnemyStateRequest d{const_cast<void*>(params), kind};
    return m->RequestPrimary(instance, row, params ? &d : nullptr);
}

InstanceRef RefTo(Instance* instance) {
    InstanceRef ref{nullptr, 0};
    if (instance) INSTANCE_RefSet(&ref, instance);
    return ref;
}

InstanceRef CopyIfValid(const InstanceRef& ref) {
    return INSTANCE_RefGet(&ref) ? ref : InstanceRef{nullptr, 0};
}

}  // namespace

// Pairs the slot with the serial its target has now. A null slot and a slot whose target no longer
// resolves both give a null reference with serial 0, so callers need not check first.
TargetRef AI_MakeTargetRef(PerceptionTarget* slot) {
    if (!slot || !INSTANCE_RefGet(&slot->target)) return TargetRef{nullptr, 0};
    return TargetRef{slot, slot->target.serial};
}

void AI_InitMoveRequest(TurnRequest* r, TurnAnimationSet turnSet, const Vector& point) {
    *r = TurnRequest{0, turnSet, point, 0};
}

void AI_InitTargetRequest(TargetRequest* r, PerceptionTarget* slot, const void* data, int32_t value) {
    *r = TargetRequest{};
    // The reset above gives the fields not set here their defaults, so a reused block carries
    // nothing over from its last request.
    r->target = AI_MakeTargetRef(slot);
    r->data = data;
    r->value = value;
}

void AI_InitTargetRequestWithPoint(TargetRequest* r, PerceptionTarget* slot, const void* data, const Vector& point,
                                   int32_t value) {
    AI_InitTargetRequest(r, slot, data, value);
    // Must follow AI_InitTargetRequest, whose reset would wipe the flag and the second point.
    r->flag = 1;
    r->secondPoint = point;
}

void AI_InitInstanceRequest(TargetRequest* r, Instance* instance, const void* data, int32_t value) {
    *r = TargetRequest{};
    r->instance = RefTo(instance);
    r->data = data;
    r->value = value;
}

void AI_InitPointRequest(TargetRequest* r, const Vector& point, const void* data, int32_t value) {
    *r = TargetRequest{};
    r->point = point;
    r->data = data;
    r->value = value;
}

// The three action variants fill one of point, target and instance and leave the other two at
// their empty values; a, b and c are kept as pointers, not copied.
void AI_InitActionRequestForInstance(ActionRequest* r, Instance* instance, const void* a, const void* b,
                                     const void* c, int32_t value) {
    *r = ActionRequest{Vector(), TargetRef{nullptr, 0}, RefTo(instance), a, b, c, value};
}

void AI_InitActionRequestForTarget(ActionRequest* r, PerceptionTarget* slot, const void* a, const void* b,
                                   const void* c, int32_t value) {
    *r = ActionRequest{Vector(), AI_MakeTargetRef(slot), InstanceRef{nullptr, 0}, a, b, c, value};
}

void AI_InitActionRequestAtPoint(ActionRequest* r, const Vector& point, const void* a, const void* b, const void* c,
                                 int32_t value) {
    *r = ActionRequest{point, TargetRef{nullptr, 0}, InstanceRef{nullptr, 0}, a, b, c, value};
}

void AI_InitMoveDescriptor(MoveChoiceRequest* r, const Vector& a, int32_t w1, const Vector& b, int32_t w2,
                           const void* w3, float w4, int32_t w6, const InstanceRef& r1, float w5,
                           const InstanceRef& r2, uint8_t b1, uint8_t b2, float w7, const InstanceRef& r3, float f,
                           uint8_t b3, uint8_t b4, uint8_t b5, int16_t s) {
    // Fields are set one by one with no reset before, so a field added to MoveChoiceRequest must
    // be set here as well or it keeps what the caller's object held.
    r->from = a;
    r->to = b;
    r->fromArea = w1;
    r->toArea = w2;
    r->style = w3;
    r->limitA = w4;
    r->limitB = w5;
    r->handle1 = CopyIfValid(r2);
    r->handle2 = CopyIfValid(r1);
    r->handle3 = CopyIfValid(r3);
    r->moveCode = w6;
    r->flags[0] = b1;
    r->flags[1] = b2;
    r->flags[2] = b3;
    r->flags[3] = b4;
    r->flags[4] = b5;
    r->urgency = w7;
    r->side = f;
    r->holdTime = s;
}

void AI_InitPointPairRequest(PairRequest* r, const Vector& a, const Vector& b, int32_t w1, int32_t w2, int32_t w3,
                             int32_t w4) {
    *r = PairRequest{a, b, {w1, w2, w3, w4}};
}

void BT_InitMarkerMoveBlock(MarkerMoveBlock* block) {
    *block = MarkerMoveBlock{AI_Clock, Vector(), 0, -1};
}

bool ENEMY_RequestState(Instance* instance, int32_t row) {
    return Primary(instance, row, nullptr, 0);
}

bool ENEMY_RequestStateOnChannel(Instance* instance, int32_t channel, int32_t row) {
    EnemyStateMachine* m = MachineOf(instance);
    return m && m->Request(channel, row, nullptr);
}

// Asks for the channel to be re-evaluated instead of naming a state; BTNodePlayAnim falls back on
// it when it has nothing to play.
bool ENEMY_RequestNoState(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = MachineOf(instance);
    return m && m->Reevaluate(channel);
}

bool ENEMY_RequestStateKind1(Instance* instance, int32_t row, const WaitRequest* params) {
    return Primary(instance, row, params, kRequestWait);
}

bool ENEMY_RequestStateKind2(Instance* instance, int32_t row, const PlayAnimRequest* params) {
    return Primary(instance, row, params, kRequestPlayAnim);
}

bool ENEMY_RequestStateWithMove(Instance* instance, int32_t row, const TurnRequest* params) {
    return Primary(instance, row, params, kRequestTurn);
}

bool ENEMY_RequestStateKind10(Instance* instance, int32_t row, const TargetRequest* params) {
    return Primary(instance, row, params, kRequestTarget);
}

// The block is untyped here and in the kind 18 request, so the compiler cannot catch a wrong
// struct and the caller must match it to the kind.
bool ENEMY_RequestStateKind11(Instance* instance, int32_t row, const void* params) {
    return Primary(instance, row, params, 11);
}

bool ENEMY_RequestStateKind13(Instance* instance, int32_t row, const MoveChoiceRequest* params) {
    return Primary(instance, row, params, kRequestMoveChoice);
}

bool ENEMY_RequestStateKind18(Instance* instance, int32_t row, const void* params) {
    return Primary(instance, row, params, 18);
}

bool ENEMY_RequestStateKind23(Instance* instance, int32_t row, const ActionRequest* params) {
    return Primary(instance, row, params, kRequestUseObject);
}

// Acts on the behaviour tree rather than the state machine, and does nothing without a record.
void ENEMY_InterruptBehaviour(Instance* instance, bool flag) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.Interrupt(instance, flag);
}

uint32_t* AI_MakeMessagePayload4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // 16 bytes hold just the four 32-bit words, so a fifth would need a larger allocation.
    auto* p = static_cast<uint32_t*>(MSG_Alloc(16));
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
    return p;
}
