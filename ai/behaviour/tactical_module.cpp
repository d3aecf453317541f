#include "ai/behaviour/tactical_module.h"

#include "ai/enemy/enemy_record.h"
#include "anim/anim_format.h"
#include "world/instance/instance_anim.h"

bool AI_IsWithinDistance2D(const Vector& a, const Vector& b, float radius) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return radius * radius > dx * dx + dy * dy;
}

bool ENEMY_AnimHasRootMotion(Instance* instance, int32_t row) {
    const AnimData* a = INSTANCE_GetAnimEntry(instance, row);
    if (!a) return false;
    const float* m = a->rotation;
    return m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > 0.0001f;
}

bool ENEMY_TestAnimCondition(Instance* instance, const int16_t* condition) {
    return condition && ENEMY_AnimHasRootMotion(instance, *condition);
}

bool AI_TestConditionPairs(const Ptr32<int16_t>* pairs, Instance* instance) {
    if (!pairs) return false;
    for (int32_t p = 0; p < 3; ++p)
        if (ENEMY_TestAnimCondition(instance, pairs[2 * p].Get()) &&
            ENEMY_TestAnimCondition(instance, pairs[2 * p + 1].Get()))
            return true;
    return false;
}

bool ENEMY_IsCurrentState(Instance* instance, int32_t channel, int32_t row) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && (channel == 0 || channel == 1) && r->stateMachine.channels[channel].current == row;
}

bool AI_BitIsClear(const uint32_t* bits, int32_t bit) {
    return !(bits[bit >> 5] & (1u << (bit & 31)));
}

void AI_SetTimeWindow(TacticalModule* m, const AiClock& now, int32_t category, int32_t a, int32_t b, bool setGlobal,
                      int32_t globalSeconds) {
    m->windowStart = now;
    now.PlusSeconds(&m->windowEnd, a);
    if (b >= 0)
        now.PlusSeconds(&m->windowSecondEnd, b);
    else
        m->windowSecondEnd = m->windowEnd;
    if (setGlobal && globalSeconds > 0) now.PlusSeconds(&AI_GlobalHoldUntil, globalSeconds);
    if (category >= 0 && category < 16) now.PlusSeconds(&AI_GlobalCategoryClocks[category], a > b ? a : b);
}
