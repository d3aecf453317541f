/*
 * Walks the targeting records inside a loaded player object and reports those that reach outside
 * the file or that the measuring code could not use. PLAYER_CheckTargetData starts from the
 * object's data block and hands each configuration to PLAYER_CheckTargetConfig, which goes down
 * through sets, tests and rankings. Within a configuration a record is bounds-checked before its
 * own fields are read, so counts and pointers are followed only after the record holding them has
 * been looked at.
 */
#include <cstdio>

#include "core/resources/section_bounds.h"
#include "player/player_tuning.h"
#include "player/targets/target_config.h"
#include "world/units/object_format.h"

namespace {

// Types 4 and 5 measure the angle from a direction the categories make a
// unit one: a zero direction has none.
bool NeedsDirection(uint16_t type) {
    return type == TARGETMEASURE_ANGLE || type == TARGETMEASURE_FLAT_ANGLE;
}

// The flat measure drops z before it normalises, so (0, 0, 1) counts as zero for type 5 but passes
// for type 4.
bool IsZero(const float direction[3], uint16_t type) {
    const float z = type == TARGETMEASURE_FLAT_ANGLE ? 0.0f : direction[2];
    return direction[0] == 0.0f && direction[1] == 0.0f && z == 0.0f;
}

}  // namespace

void PLAYER_CheckTargetConfig(const SectionBounds& bounds, const TargetCategoryConfig* config, const char* field) {
    if (!config) return;
    char name[96];
    bounds.Record(config, field, false);
    snprintf(name, sizeof name, "%s's test sets", field);
    // setCount is whatever the file holds, so the slots it claims are checked before the loop
    // below reads them.
    bounds.Array(config->Sets(), int64_t(config->setCount), name);
    for (uint32_t s = 0; s < config->setCount; ++s) {
        const TargetTestSet* set = config->Sets()[s].Get();
        snprintf(name, sizeof name, "%s's test set %u", field, unsigned(s));
        bounds.Record(set, name, false);
        snprintf(name, sizeof name, "%s's test set %u's tests", field, unsigned(s));
        bounds.Array(set->Tests(), int64_t(set->testCount), name);
        for (uint32_t k = 0; k < set->testCount; ++k) {
            const TargetTest* test = set->Tests()[k].Get();
            snprintf(name, sizeof name, "%s's test set %u's test %u", field, unsigned(s), unsigned(k));
            bounds.Record(test, name, false);
            if (NeedsDirection(test->type) && IsZero(test->direction, test->type))
                bounds.Fail(name, "measures an angle from a zero direction");
        }
        snprintf(name, sizeof name, "%s's test set %u's ranking", field, unsigned(s));
        const TargetRanking* ranking = set->ranking.Get();
        // A set may go without a ranking: the last argument is true here, false for sets and
        // tests, and null is skipped below.
        bounds.Record(ranking, name, true);
        if (ranking && NeedsDirection(ranking->type) && IsZero(ranking->direction, ranking->type))
            bounds.Fail(name, "measures an angle from a zero direction");
    }
}

void PLAYER_CheckTargetData(const SectionBounds& bounds, const ObjectData* object) {
    const uint8_t* block = object->dataBlock.Get();
    // An object without a data block has no tuning, and so nothing to check.
    if (!block) return;
    const PlayerTuning t{block};
    const TargetConfigTable table = t.Get(kTuningCategoryConfigs);
    for (int32_t n = 0; n < kPlayerTargetCategoryCount; ++n) {
        char field[64];
        snprintf(field, sizeof field, "player tuning's target category %d", int(n));
        PLAYER_CheckTargetConfig(bounds, table.configs[n].Get(), field);
    }
    PLAYER_CheckTargetConfig(bounds, t.Get(kTuningAimSelector).Get(), "player tuning's aim selector");
    PLAYER_CheckTargetConfig(bounds, t.Get(kTuningAimConfigA).Get(), "player tuning's first aim alternative");
    PLAYER_CheckTargetConfig(bounds, t.Get(kTuningAimConfigB).Get(), "player tuning's second aim alternative");
    PLAYER_CheckTargetConfig(bounds, t.Get(kTuningSpecialAimConfig).Get(), "player tuning's special aim configuration");

    const PlayerIconTable* icons = t.Get(kTuningIconTable).Get();
    bounds.Record(icons, "player tuning's icon table", true);
    // The icon table may be null too, so its margins are read only when it is there.
    if (icons) {
        if (icons->marginX < 0 || icons->marginX > 255)
            bounds.Fail("player tuning's icon table's side margin", "lies outside 0 to 255");
        if (icons->marginY < 0 || icons->marginY > 255)
            bounds.Fail("player tuning's icon table's top margin", "lies outside 0 to 255");
    }
}
