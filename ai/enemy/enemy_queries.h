#pragma once
#include <cstdint>

struct EnemyRecord;
struct Instance;

// An enemy's answer to a query: its states first (a state that answers
// hides the rest), then its query callback; 0 without a record or a
// callback.
uint64_t ENEMY_DeliverQuery(Instance* instance, uint32_t code);
// The default query callback: the enemy's own answers, the instance's
// default answer for codes it does not know.
uint64_t ENEMY_HandleQuery(Instance* instance, uint32_t code);
void ENEMY_SetDefaultQueryHandler(EnemyRecord* record);

// Health as a whole number for the HUD: never below 0, and a health above
// 0 but at most 1.0 shows as 1.
int32_t ENEMY_HealthForDisplay(float health);
