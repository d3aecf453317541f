#include "player/markup_slots.h"

#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "player/player_tuning.h"
#include "world/markup/markup.h"

void PLAYER_UpdateMarkupProximity() {}

Instance* PLAYER_GetProximityWater() {
    return nullptr;
}

void PLAYER_HandleTargetNotice(const void*, PlayerData*) {
    TRACE_NoteCall("PLAYER_HandleTargetNotice");
}

void PLAYER_ApplyWeightToMarkupTarget(float) {}

int32_t PLAYER_CountVerticalSteps(const MarkupLink* link) {
    if (!link) return 0;
    const float step = float(g_playerTuningBlock.Get(kTuningClimbStep));
    if (!(step > 0.0f)) return 0;
    Vector p;
    MARKUP_GetLinkPoint(link, &p, 0);
    float top = p.z, bottom = p.z;
    for (int32_t i = 1; i <= link->edgeCount; ++i) {
        MARKUP_GetLinkPoint(link, &p, i);
        top = p.z > top ? p.z : top;
        bottom = p.z < bottom ? p.z : bottom;
    }
    return MATH_TruncateToInt32((top - bottom) / step);
}
