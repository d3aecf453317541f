#include "player/interaction_records.h"

#include <cstdio>

#include "core/resources/section_bounds.h"
#include "player/player_tuning.h"
#include "player/targets/target_config.h"

void PLAYER_CheckInteractionRecords(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    const PlayerInteractionRecord* records = t.Get(kTuningInteractionRecords).Get();
    const int32_t count = t.Get(kTuningInteractionRecordCount);
    bounds.Array(records, int64_t(count), "player tuning's interaction records");
    for (int32_t i = 0; i < count; ++i) {
        char field[80];
        snprintf(field, sizeof field, "player tuning's interaction record %d's selector", int(i));
        PLAYER_CheckTargetConfig(bounds, records[i].selector.Get(), field);
    }
}
