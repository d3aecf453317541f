#include "player/markup_slots.h"

#include "core/math/angles.h"
#include "core/math/vector.h"
#include "core/trace/call_record.h"
#include "player/player_tuning.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

constexpr uint32_t kQueryAimOffset = 211;
constexpr uint32_t kQueryAimPoint = 215;

// A query's answer read as the address of a vector; null for none.
const Vector* AnsweredVector(uint64_t answer) {
    return reinterpret_cast<const Vector*>(uintptr_t(uint32_t(answer)));
}

}  // namespace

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

const Vector* PLAYER_GetObjectTargetPoint(Vector* out, Instance* instance, int32_t mode) {
    if (!instance) {
        *out = Vector(0.0f, 0.0f, 0.0f);
        return out;
    }
    if (mode >= 0) {
        if (const Vector* point = AnsweredVector(INSTANCE_QueryWithData(instance, kQueryAimPoint, uint32_t(mode)))) {
            *out = Vector(point->x, point->y, point->z);
            return out;
        }
    }
    *out = instance->position;
    if (const Vector* offset = AnsweredVector(INSTANCE_Query(instance, kQueryAimOffset))) {
        out->x += offset->x;
        out->y += offset->y;
        out->z += offset->z;
    }
    out->w = 0.0f;
    return out;
}

void PLAYER_ReleaseMarkupTarget(int32_t) {}

void PLAYER_ReleasePathMarkup() {}

int32_t PLAYER_GetGroundMarkupKind(PlayerObject*) {
    return 0;
}
