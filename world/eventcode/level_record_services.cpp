/*
 * Edits geometry groups and intros in place for level code. Each service first has
 * EVENT_IsReadable check the whole record, and leaves it unchanged when the check fails.
 */
#include "world/eventcode/level_record_services.h"

#include "world/eventcode/service_arguments.h"
#include "world/units/unit_format.h"

namespace {

// The full level of a group fade.
constexpr int32_t kFadeFull = 4096;

void SetFlags(GeometryGroup* group, int32_t on, uint32_t bits) {
    if (on)
        group->flags |= bits;
    else
        group->flags &= ~bits;
}

bool Check(GeometryGroup* group, const char* service) {
    return EVENT_IsReadable(group, sizeof *group, service);
}

}  // namespace

void EVENT_SetFadeRecord(GeometryGroup* group, int32_t on, int32_t speed) {
    if (!Check(group, "EVENT_SetFadeRecord")) return;
    SetFlags(group, on, kGroupFadingUp);
    // Speeds of 0 and below write only the level and leave fadeSpeed alone; a positive speed
    // writes only the step. The division drops the fraction: speed 30 gives 136 when on and -136
    // when off, and speed -1000 sets the level to 1000 either way.
    if (speed == 0)
        group->fadeLevel = on ? float(kFadeFull) : 0.0f;
    else if (speed < 0)
        group->fadeLevel = -float(speed);
    else
        group->fadeSpeed = float(on ? kFadeFull / speed : -kFadeFull / speed);
}

void EVENT_SetRecordFlags3(GeometryGroup* group, int32_t on) {
    if (Check(group, "EVENT_SetRecordFlags3")) SetFlags(group, on, kGroupDisabledA | kGroupDisabledB);
}

void EVENT_SetRecordFlag2(GeometryGroup* group, int32_t on) {
    if (Check(group, "EVENT_SetRecordFlag2")) SetFlags(group, on, kGroupDisabledB);
}

void EVENT_SetRecordFlag1(GeometryGroup* group, int32_t on) {
    if (Check(group, "EVENT_SetRecordFlag1")) SetFlags(group, on, kGroupDisabledA);
}

void EVENT_SetRecordScale(Intro* intro, int32_t x, int32_t y, int32_t z) {
    if (!EVENT_IsReadable(intro, sizeof *intro, "EVENT_SetRecordScale")) return;
    // Percent to factor: 150 becomes about 1.5.
    intro->scale.x = float(x) * 0.01f;
    intro->scale.y = float(y) * 0.01f;
    intro->scale.z = float(z) * 0.01f;
}
