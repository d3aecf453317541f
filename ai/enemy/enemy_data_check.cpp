#include "ai/enemy/enemy_data_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "ai/behaviour/condition_bits.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/states/classes/search_states.h"
#include "ai/states/perception.h"
#include "anim/anim_format.h"
#include "core/resources/section_bounds.h"
#include "objects/physob_services.h"
#include "world/units/object_format.h"

namespace {

// The bytes the readers of each sub-record slot take; 0 where nothing reads
// the slot yet.
constexpr uint32_t SlotSize(int32_t offset) {
    switch (offset) {
        case 24: return sizeof(TuningCarried);
        case 28: return sizeof(TuningItem);
        case 60: return sizeof(TuningStations);
        // Attack records, read both as attacks and as condition sources.
        case 88: case 92: case 96: case 100: case 104: case 108: case 112: case 116: case 120: case 124:
        case 128: case 132: case 136: case 140: return sizeof(EnemyAttackRecord);
        case 172: return sizeof(TuningAim);
        case 224:
            static_assert(sizeof(TuningCarry) <= kCondition224Size && kCondition224Size <= kCarryTuningSize);
            return kCarryTuningSize;
        case 64: return sizeof(TuningGuardAnims);
        case 152: return kWanderRecordSize;
        case 144: return sizeof(TuningTactics);
        case 232: return sizeof(TuningReaction);
        case 260: return sizeof(TuningTimedHold);
        case 204: return kTuningArmourSize;
        case 156: return sizeof(TuningAlert);
        case 180: return sizeof(TuningAttacks);
        case 160: return sizeof(TuningStep);
        case 188: return kTuningSignalSize;
        case 48: return sizeof(TuningRolledValue);
        case 72: return sizeof(TuningHealth);
        case 236: return sizeof(TuningBehaviourFlags);
        case 240: return sizeof(TuningType9);
        case 68: return sizeof(TuningMovement);
        case 76: return sizeof(TuningPartner);
        case 32: return sizeof(TargetKindLists);
        case 40: case 44: return kPerceptionSettingsSize;
        case 244: return sizeof(TuningType10);
        case 248: return sizeof(TuningType11);
        case 228: return sizeof(TuningGrab);
        case 252: return sizeof(TuningType12);
        case 256: return sizeof(TuningRolledCount);
        case 176: return sizeof(float);  // the group's join radius
        case 200: return 2 * sizeof(float);  // the motion watch's meter
        case 196: return sizeof(TuningProxyShape);
        case 36: return sizeof(TuningLook);
        case 216: return sizeof(TuningSlope);
        case 52: return sizeof(TuningIdle);
        case 56: return sizeof(TuningIdleVariants);
        case 80: return sizeof(TuningDeathA);
        case 84: return sizeof(TuningDeathB);
        // The hold node reads the dormant record as an aiming line.
        case 148: return kAimLineRecordSize;
        case 192: return sizeof(TuningUseObject);
        case 164: return sizeof(TuningRoute);
        case 208: return sizeof(TuningOwnRoute);
        case 168: return sizeof(TuningGoToMarker);
        case 184: return sizeof(TuningJumpAway);
        case 220: return sizeof(TuningMarkerKinds);
        case 212: return sizeof(TuningFlank);
        default: return 0;
    }
}

class Checker {
public:
    Checker(const SectionBounds& bounds, const SectionBounds& kept) : b(bounds), kept(kept) {}

    // One record of the list (index >= 0) or the default (-1), with its
    // parents. A chain longer than the records the file can hold has a
    // cycle.
    void Record(const TuningRecord* record, int32_t index) {
        char field[48];
        if (index >= 0)
            snprintf(field, sizeof field, "tuning record %d", int(index));
        else
            snprintf(field, sizeof field, "default tuning record");
        const TuningRecord* slow = record;
        int64_t steps = 0;
        for (const TuningRecord* r = record; r; r = r->parent.Get()) {
            b.Record(r, field, false);
            Slots(r, field);
            // Floyd's walk: the slow pointer moves every second step.
            if (++steps % 2 == 0) slow = slow->parent.Get();
            if (r->parent.Get() && r->parent.Get() == slow) b.Fail(field, "has a parent cycle");
        }
    }

private:
    void Slots(const TuningRecord* r, const char* field) {
        for (int32_t s = 0; s < kTuningSlotCount; ++s) {
            const uint8_t* sub = r->slots[s].Get();
            const int32_t offset = kTuningFirstSlotOffset + 4 * s;
            const uint32_t size = SlotSize(offset);
            if (!sub || size == 0) continue;
            char name[80];
            snprintf(name, sizeof name, "%s's sub-record at %d", field, int(offset));
            b.Bytes(sub, size, 4, name);
            if (offset == 68 && !std::isfinite(reinterpret_cast<const TuningMovement*>(sub)->launchCoefficient))
                b.Fail(name, "has a launch coefficient that is not a finite number");
            if (offset == 48 && reinterpret_cast<const TuningRolledValue*>(sub)->spread < 0)
                b.Fail(name, "has a negative spread");
            if (offset == 256) {
                const auto* count = reinterpret_cast<const TuningRolledCount*>(sub);
                const float minimum = count->minimum > 0.0f ? count->minimum : count->maximum;
                if (!(count->maximum >= minimum)) b.Fail(name, "has its maximum below its minimum");
            }
            // A roll whose period does not move it on would never end.
            if (offset >= 88 && offset <= 140) {
                if (reinterpret_cast<const ConditionSource*>(sub)->periodA <= 0)
                    b.Fail(name, "has a roll period of 0 or less");
                Attack(sub, name);
            }
            if (offset == 144) {
                // The attacks the flank orders.
                const auto* tactics = reinterpret_cast<const TuningTactics*>(sub);
                for (const Ptr32<uint8_t>& attack : tactics->flankAttacks) Attack(attack.Get(), name);
            }
            if (offset == 172) AimLine(reinterpret_cast<const TuningAim*>(sub)->record.Get(), name);
            if (offset == 148) AimLine(sub, name);
            if (offset == 244) {
                const auto* t10 = reinterpret_cast<const TuningType10*>(sub);
                Attack(t10->soloAttack.Get(), name);
                b.Array(TUNING_AdvanceAnchors(t10), t10->anchorCount, name);
            }
            if (offset == 224) {
                int16_t period;
                memcpy(&period, sub + kCondition224PeriodA, 2);
                if (period <= 0) b.Fail(name, "has a roll period of 0 or less");
            }
            if (offset == 60) {
                // The station animations and the rows of the turn set.
                const auto* stations = reinterpret_cast<const TuningStations*>(sub);
                // Kept in the file's ledger: the enemy follows these rows every
                // tick, so no record the engine writes may lie across them. The
                // ledger keeps the field's name until the whole file is checked,
                // so it names them with a lasting text.
                if (const StationAnimRecord* anims =
                        kept.Record(stations->animations.Get(), "enemy station animations", true)) {
                    // Each names a row of the animation table.
                    for (const Ptr32<int16_t>& row : anims->turnSet.entries)
                        kept.Record(reinterpret_cast<const AnimEntry*>(row.Get()),
                                    "enemy station animations' turn rows", true);
                    // The walk to a station reads them as its move data.
                    Move(anims, name);
                }
            }
            if (offset == 152) {
                // The wander state walks by this move data.
                Ptr32<const MoveData> move;
                memcpy(&move, sub, sizeof move);
                Move(move.Get(), name);
            }
            if (offset == 144) {
                const auto* tactics = reinterpret_cast<const TuningTactics*>(sub);
                if (tactics->locomotion.Get()) b.Bytes(tactics->locomotion.Get(), sizeof(LocomotionRecord), 4, name);
                for (const Ptr32<const MoveData>* move : {&tactics->pickUpMove, &tactics->carryMove})
                    Move(move->Get(), name);
            }
            if (offset == 160) {
                const auto* step = reinterpret_cast<const TuningStep*>(sub);
                if (step->animations.Get()) b.Bytes(step->animations.Get(), sizeof(StepAnimations), 4, name);
            }
            // The move styles the tactical moves hand the move selector.
            if (offset == 64) MoveStyle(reinterpret_cast<const TuningGuardAnims*>(sub)->moveStyle, name);
            if (offset == 152) MoveStyle(reinterpret_cast<const TuningSearch*>(sub)->moveStyle, name);
            if (offset == 144) {
                const auto* tactics = reinterpret_cast<const TuningTactics*>(sub);
                for (const Ptr32<MoveStyleRecord>* style :
                     {&tactics->routeStyle, &tactics->closeInStyle, &tactics->introStyle, &tactics->approachStyle,
                      &tactics->orderStyle, &tactics->flankStyle, &tactics->retreatStyle, &tactics->pursuitStyle})
                    MoveStyle(*style, name);
            }
            if (offset == 256) {
                // The close-in's walk while in stance, by its address.
                Ptr32<MoveStyleRecord> style;
                style.SetRaw(uint32_t(reinterpret_cast<const TuningRolledCount*>(sub)->moveStyle));
                MoveStyle(style, name);
            }
            if (offset == 156) {
                // The look animations and the entries by attack kind.
                const auto* alert = reinterpret_cast<const TuningAlert*>(sub);
                for (const Ptr32<int16_t>* look : {&alert->singleLook, &alert->lookLeft, &alert->lookRight})
                    if (look->Get()) b.Bytes(look->Get(), sizeof(int16_t), 2, name);
                if (alert->entryCount < 0) b.Fail(name, "has a negative entry count");
                b.Array(TUNING_AlertEntries(alert), alert->entryCount, name);
            }
            if (offset == 180) {
                // The attack records and the entries that name them.
                const auto* attacks = reinterpret_cast<const TuningAttacks*>(sub);
                for (const Ptr32<uint8_t>* record : {&attacks->evadeRecord, &attacks->counterRecord})
                    Attack(record->Get(), name);
                if (attacks->entryCount < 0) b.Fail(name, "has a negative entry count");
                const AttackEntry* entries = b.Array(TUNING_AttackEntries(attacks), attacks->entryCount, name);
                for (int32_t i = 0; entries && i < attacks->entryCount; ++i)
                    Attack(entries[i].record.Get(), name);
            }
            // The attack records of enemy types 9 to 12.
            if (offset == 240) AttackRecords(name, {&reinterpret_cast<const TuningType9*>(sub)->actionAttack});
            if (offset == 244) {
                const auto* t = reinterpret_cast<const TuningType10*>(sub);
                AttackRecords(name, {&t->blocks[0].attack, &t->blocks[1].attack, &t->anchors[0].attack,
                                     &t->anchors[1].attack, &t->attack, &t->carryAttack, &t->arrivalAttack});
            }
            if (offset == 248) {
                const auto* t = reinterpret_cast<const TuningType11*>(sub);
                AttackRecords(name, {&t->normalA, &t->normalB, &t->forced, &t->special[0], &t->special[1],
                                     &t->special[2], &t->normalC[0], &t->normalC[1], &t->normalC[2], &t->normalC[3],
                                     &t->strikeAttack, &t->recoveryAttack});
                // The holds its grab sends, each laid out as a grab tuning.
                for (const Ptr32<uint8_t>& hold : t->holdRecords)
                    if (hold.Get()) b.Bytes(hold.Get(), sizeof(TuningGrab), 4, name);
            }
            // Move styles the creature states read as whole move data: the
            // stance's walk (turn rate, lead time) and the close-in walk
            // (its turn set).
            if (offset == 256) {
                const auto style = uint32_t(reinterpret_cast<const TuningRolledCount*>(sub)->moveStyle);
                if (style) b.Bytes(reinterpret_cast<const void*>(uintptr_t(style)), sizeof(MoveData), 4, name);
            }
            if (offset == 144)
                if (const auto* walk = reinterpret_cast<const TuningTactics*>(sub)->closeInStyle.Get())
                    b.Bytes(walk, sizeof(MoveData), 4, name);
            if (offset == 164) MoveStyle(reinterpret_cast<const TuningRoute*>(sub)->moveStyle, name);
            if (offset == 212) MoveStyle(reinterpret_cast<const TuningFlank*>(sub)->moveStyle, name);
            if (offset == 208) MoveStyle(reinterpret_cast<const TuningOwnRoute*>(sub)->routeStyle, name);
            if (offset == 168) {
                const auto* go = reinterpret_cast<const TuningGoToMarker*>(sub);
                MoveStyle(go->walk, name);
                MoveStyle(go->run, name);
            }
            if (offset == 220)
                for (const MarkerKindEntry& e : reinterpret_cast<const TuningMarkerKinds*>(sub)->entries)
                    b.Record(e.waitAnimation.Get(), name, true);
            if (offset == 72) {
                const auto* health = reinterpret_cast<const TuningHealth*>(sub);
                b.Array(TUNING_HealthPairs(health), health->pairCount, name);
                for (const ReactionList* list : {&health->light, &health->stagger, &health->knockDown, &health->heavy})
                    ReactionCounts(health, list, name);
            }
            if (offset == 52) {
                const auto* idle = reinterpret_cast<const TuningIdle*>(sub);
                InlineCount(idle->count, 8, name);
                b.Array(TUNING_IdleFreeAnims(idle), idle->freeCount, name);
            }
            if (offset == 56) {
                const auto* variants = reinterpret_cast<const TuningIdleVariants*>(sub);
                InlineCount(variants->count, 8, name);
                b.Array(TUNING_IdleFreeVariants(variants), variants->freeCount, name);
            }
            if (offset == 80) {
                const auto* death = reinterpret_cast<const TuningDeathA*>(sub);
                b.Array(TUNING_DeathAnims(death), death->count, name);
            }
            if (offset == 84) {
                const auto* death = reinterpret_cast<const TuningDeathB*>(sub);
                b.Array(TUNING_DeathEntries(death), death->count, name);
            }
        }
    }

    // A move style is the move data a walk reads, with its animation set.
    void MoveStyle(const Ptr32<MoveStyleRecord>& style, const char* name) { Move(style.Get(), name); }
    void Move(const void* move, const char* name) {
        if (!move) return;
        b.Bytes(move, sizeof(MoveData), 4, name);
        if (const MoveAnimSet* anims = static_cast<const MoveData*>(move)->anims.Get())
            b.Bytes(anims, sizeof(MoveAnimSet), 4, name);
    }

    // An attack record (null is none) with the animation rows it names and
    // the follow-up records it chains to; a chain may come back to a record
    // already checked. Its animation-entry words are looked up in the
    // object's table where they are played.
    void Attack(const uint8_t* record, const char* name) {
        std::vector<const uint8_t*> seen;
        Attack(record, name, &seen);
    }
    void Attack(const uint8_t* record, const char* name, std::vector<const uint8_t*>* seen) {
        if (!record || std::find(seen->begin(), seen->end(), record) != seen->end()) return;
        seen->push_back(record);
        b.Bytes(record, sizeof(EnemyAttackRecord), 4, name);
        const auto* attack = reinterpret_cast<const EnemyAttackRecord*>(record);
        if (attack->animation.Get()) b.Bytes(attack->animation.Get(), sizeof(int16_t), 2, name);
        for (const Ptr32<int16_t>& entry : attack->turnSet.entries)
            if (entry.Get()) b.Bytes(entry.Get(), sizeof(int16_t), 2, name);
        Attack(attack->followAim.Get(), name, seen);
        Attack(attack->followMelee.Get(), name, seen);
    }

    // An aiming line's record (null is none) with the rows of its turn set.
    void AimLine(const uint8_t* record, const char* name) {
        if (!record) return;
        b.Bytes(record, kAimLineRecordSize, 4, name);
        for (const Ptr32<int16_t>& row : reinterpret_cast<const TuningAimLine*>(record)->turnSet.entries)
            if (row.Get()) b.Bytes(row.Get(), sizeof(int16_t), 2, name);
    }

    // The attack records a sub-record names.
    void AttackRecords(const char* name, std::initializer_list<const Ptr32<uint8_t>*> records) {
        for (const Ptr32<uint8_t>* record : records) Attack(record->Get(), name);
    }

    // A count of entries the record holds in place, at most `room`.
    void InlineCount(int32_t count, int32_t room, const char* name) {
        if (count < 0) b.Fail(name, "has a negative count");
        if (count > room) b.Fail(name, "has a count that runs past its record");
    }

    // A reaction list's entries (three in place, each with up to three front
    // animations) and its own front animations, which must end inside the
    // record's fixed part.
    void ReactionCounts(const TuningHealth* health, const ReactionList* list, const char* name) {
        InlineCount(list->count, 3, name);
        for (int32_t i = 0; i < list->count; ++i) InlineCount(list->entries[i].frontCount, 3, name);
        const int64_t end = reinterpret_cast<const uint8_t*>(TUNING_ReactionFrontList(list)) -
                            reinterpret_cast<const uint8_t*>(health);
        InlineCount(list->frontCount, int32_t((int64_t(sizeof(TuningHealth)) - end) / 4), name);
    }

    const SectionBounds& b;
    const SectionBounds& kept;
};

}  // namespace

void ENEMY_CheckObjectData(const SectionBounds& fileBounds, ObjectData* object) {
    const uint8_t* block = object->dataBlock.Get();
    if (!block) return;
    // Records are read where they lie; parents and sub-records may be shared.
    const SectionBounds b = fileBounds.Unrecorded();
    b.Bytes(block, sizeof(EnemyData), 4, "enemy data");
    const auto* data = reinterpret_cast<const EnemyData*>(block);
    if (data->tag != kEnemyDataTag) b.Fail("enemy data", "has the wrong tag");
    if (data->tuningCount <= 0) b.Fail("enemy data's tuning record count", "is not positive");
    PHYSOB_CheckPartMaskList(b, data->partMasks.Get());
    const Ptr32<TuningRecord>* list = b.Array(data->tuning.Get(), data->tuningCount, "enemy data's tuning records");
    if (!data->defaultTuning) b.Fail("enemy data's default tuning record", "is missing");
    Checker checker(b, fileBounds);
    for (int32_t i = 0; i < data->tuningCount; ++i)
        if (const TuningRecord* r = list[i].Get()) checker.Record(r, i);
    checker.Record(data->defaultTuning.Get(), -1);
}
