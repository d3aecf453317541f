#pragma once
#include <cstdint>

#include "ai/enemy/enemy_data_format.h"

struct AttributeChain;
struct Instance;

// Tuning reads: the first non-null sub-record at byte `offset` of the
// records from `record` up its parent links, or null.
const uint8_t* ENEMY_FindTuning(const TuningRecord* record, int32_t offset);

#define ENEMY_TUNING_ACCESSOR(name, offset) \
    inline const uint8_t* ENEMY_FindTuning##name(const TuningRecord* record) { return ENEMY_FindTuning(record, offset); }
ENEMY_TUNING_ACCESSOR(024, 24)
ENEMY_TUNING_ACCESSOR(032, 32)
ENEMY_TUNING_ACCESSOR(036, 36)
ENEMY_TUNING_ACCESSOR(040, 40)
ENEMY_TUNING_ACCESSOR(044, 44)
ENEMY_TUNING_ACCESSOR(048, 48)
ENEMY_TUNING_ACCESSOR(052, 52)
ENEMY_TUNING_ACCESSOR(056, 56)
ENEMY_TUNING_ACCESSOR(060, 60)
ENEMY_TUNING_ACCESSOR(064, 64)
ENEMY_TUNING_ACCESSOR(068, 68)
ENEMY_TUNING_ACCESSOR(072, 72)
ENEMY_TUNING_ACCESSOR(076, 76)
ENEMY_TUNING_ACCESSOR(080, 80)
ENEMY_TUNING_ACCESSOR(084, 84)
ENEMY_TUNING_ACCESSOR(088, 88)
ENEMY_TUNING_ACCESSOR(092, 92)
ENEMY_TUNING_ACCESSOR(096, 96)
ENEMY_TUNING_ACCESSOR(100, 100)
ENEMY_TUNING_ACCESSOR(104, 104)
ENEMY_TUNING_ACCESSOR(108, 108)
ENEMY_TUNING_ACCESSOR(112, 112)
ENEMY_TUNING_ACCESSOR(116, 116)
ENEMY_TUNING_ACCESSOR(120, 120)
ENEMY_TUNING_ACCESSOR(124, 124)
ENEMY_TUNING_ACCESSOR(128, 128)
ENEMY_TUNING_ACCESSOR(132, 132)
ENEMY_TUNING_ACCESSOR(136, 136)
ENEMY_TUNING_ACCESSOR(140, 140)
ENEMY_TUNING_ACCESSOR(144, 144)
ENEMY_TUNING_ACCESSOR(148, 148)
ENEMY_TUNING_ACCESSOR(152, 152)
ENEMY_TUNING_ACCESSOR(156, 156)
ENEMY_TUNING_ACCESSOR(160, 160)
ENEMY_TUNING_ACCESSOR(164, 164)
ENEMY_TUNING_ACCESSOR(168, 168)
ENEMY_TUNING_ACCESSOR(172, 172)
ENEMY_TUNING_ACCESSOR(180, 180)
ENEMY_TUNING_ACCESSOR(184, 184)
ENEMY_TUNING_ACCESSOR(188, 188)
ENEMY_TUNING_ACCESSOR(192, 192)
ENEMY_TUNING_ACCESSOR(196, 196)
ENEMY_TUNING_ACCESSOR(204, 204)
ENEMY_TUNING_ACCESSOR(208, 208)
ENEMY_TUNING_ACCESSOR(212, 212)
ENEMY_TUNING_ACCESSOR(216, 216)
ENEMY_TUNING_ACCESSOR(220, 220)
ENEMY_TUNING_ACCESSOR(224, 224)
ENEMY_TUNING_ACCESSOR(228, 228)
ENEMY_TUNING_ACCESSOR(232, 232)
ENEMY_TUNING_ACCESSOR(236, 236)
ENEMY_TUNING_ACCESSOR(240, 240)
ENEMY_TUNING_ACCESSOR(244, 244)
ENEMY_TUNING_ACCESSOR(248, 248)
ENEMY_TUNING_ACCESSOR(252, 252)
ENEMY_TUNING_ACCESSOR(256, 256)
ENEMY_TUNING_ACCESSOR(260, 260)
#undef ENEMY_TUNING_ACCESSOR

// The enemy object's data block, or null.
const EnemyData* ENEMY_GetData(const Instance* instance);
// The instance has enemy data with the tag and at least one tuning record.
bool ENEMY_IsValidData(const Instance* instance);

// Explicit selection by the chain's set id: the first enabled, non-timer
// record of that set, else the default record (false).
bool ENEMY_SelectTuningRecord(AttributeChain* chain, Instance* instance);
// Selects a set and rolls the tuning value, the drop flag and the count.
void ENEMY_SetAttributeSet(AttributeChain* chain, Instance* instance, int32_t setId, bool force);
bool ENEMY_TestCarriedObject(Instance* instance, const TuningRecord* record);
bool ENEMY_TestTuningTimer(Instance* instance, const TuningRecord* record);
int32_t ENEMY_ScoreTuningRecord(AttributeChain* chain, Instance* instance, const TuningRecord* record);
// Makes the best-scoring record current; the set id stays.
void ENEMY_ReselectTuningRecord(AttributeChain* chain, Instance* instance);
// Creation-time set-up from the data and the intro block.
void ENEMY_SetupFromData(AttributeChain* chain, Instance* instance);
// The tuning refresh job's work, every frame.
void ENEMY_RunTuningRefresh(Instance* instance);
