/*
 * Gives fixed answers about enemy launchers: both queries return false, and the lead query leaves
 * its outputs unwritten.
 */
#include "ai/enemy_family.h"

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/trace/call_record.h"
#include "world/instance/instance.h"

bool AI_GetLauncherTargetLead(const Instance*, Vector*, float*) {
    return false;
}

bool AI_IsSpecialLauncherSerial(uint32_t) {
    return false;
}
