/*
 * Turns a behaviour node's move arguments into a request to the enemy's state machine, and can
 * open channel 0 so that a request gets past a weaker running state.
 */
#include "ai/behaviour/nodes/move_request.h"

#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_record.h"
#include "ai/states/state_registry.h"

namespace {

constexpr int32_t kRowChooseMove = 28;
constexpr int32_t kOverridePriority = 5;

}  // namespace

bool BT_RequestMove(Instance* instance, const BTMoveArgs& m) {
    MoveChoiceRequest r;
    // The initialiser takes its arguments in its own order (R1 is handle 2,
    // R2 handle 1).
    AI_InitMoveDescriptor(&r, m.from, m.fromArea, m.to, m.toArea, m.style, -1.0f, m.moveCode, m.handle2, -1.0f,
                          m.handle1, m.flags[0], m.flags[1], m.urgency, m.handle3, m.side, m.flags[2], m.flags[3],
                          m.flags[4], m.holdTime);
    return ENEMY_RequestStateKind13(instance, kRowChooseMove, &r);
}

void BT_ApplyChannelOverride(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    EnemyStateChannel& c = r->stateMachine.channels[0];
    const EnemyState* current = STATE_GetRow(c.current);
    // An unknown current row counts as displaceable. Priority 4 gets the flag and 5 does not; the
    // other flags stay as they are, and nothing here clears this one again.
    if (!current || current->priority < kOverridePriority) c.flags |= kChannelAcceptAny;
}
