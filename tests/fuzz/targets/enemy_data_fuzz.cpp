// Enemy data: the guard's file (its enemy data block and tuning records),
// loaded through the object tracker as the start unit asks for it, checked
// when it arrives, and then the guard in the hall is born, so that the
// enemy's creation reads what passed the check.
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"

#include <cstring>

#include "ai/ai_frame.h"
#include "ai/enemy/enemy_class.h"
#include "ai/behaviour/condition_bits.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/stream_units.h"

namespace {

constexpr char kPath[] = "PC-W\\guard_01.drm";

// The guard with every sub-record its readers check: carried objects, the
// health pairs with override keys, the behaviour flags with their volume
// animation, the movement record's launch coefficient, the type-10 and
// type-12 records, a rolled count, the records hits and alerts read,
// those of idling, hit reactions and dying, the look and slope records and
// a full combat tuning, over a parent chain of three; the
// guard's own record brings its kind lists and perception settings.
std::vector<uint8_t> GuardWithEverySubRecord() {
    ObjectDesc guard = ENEMYKIT_GuardObject("guard_01", kGuardObjectIds[0]);
    EnemyKitData d = ENEMYKIT_GuardData();
    EnemyKitTuning top;
    top.parent = 1;
    top.setId = 3;
    top.conditions = kTuningCondSetId | kTuningCondCarried;
    top.subs[24] = ENEMYKIT_Bytes(TuningCarried{30, {1, 0}, {1, 0}, 5.0f});
    std::vector<uint8_t> health(sizeof(TuningHealth) + 2 * sizeof(TuningPair), 0);
    auto* h = reinterpret_cast<TuningHealth*>(health.data());
    h->overrideKeys[0] = 4;
    h->overrideValues[0] = 9;
    h->pairCount = 2;
    h->light.count = 1;
    h->light.entries[0] = ReactionEntry{1, 1, 0, 0, 3, 4, 0, 0, 2, {5, 6, 0}};
    h->knockDown.count = 1;
    h->heavy.frontCount = 2;
    const TuningPair pairs[2] = {{4, 1}, {5, 2}};
    memcpy(health.data() + sizeof(TuningHealth), pairs, sizeof pairs);
    top.subs[72] = health;
    TuningBehaviourFlags behaviour{};
    behaviour.bits = 1;
    behaviour.animation = 2;
    top.subs[236] = ENEMYKIT_Bytes(behaviour);
    TuningMovement movement{};
    movement.launchCoefficient = 2.0f;
    top.subs[68] = ENEMYKIT_Bytes(movement);
    TuningPartner partner{};
    partner.sets[0] = PartnerReactionSet{1, 2, 3, {}, 10, -1, 100, 45};
    partner.partnerBone = -1;
    top.subs[76] = ENEMYKIT_Bytes(partner);
    // The type-10 record with two anchors to advance to.
    TuningType10 type10{};
    type10.anchorCount = 2;
    std::vector<uint8_t> type10Bytes = ENEMYKIT_Bytes(type10);
    for (int16_t intro : {40, 41}) {
        const std::vector<uint8_t> anchor = ENEMYKIT_Bytes(AdvanceAnchor{intro, {}, 1500.0f, 0});
        type10Bytes.insert(type10Bytes.end(), anchor.begin(), anchor.end());
    }
    top.subs[244] = type10Bytes;
    top.subs[252] = ENEMYKIT_Bytes(TuningType12{});
    TuningRolledCount rolled{};
    rolled.maximum = 4.0f;
    rolled.minimum = 2.0f;
    top.subs[256] = ENEMYKIT_Bytes(rolled);
    // The stance's walk, read as whole move data.
    top.links[{256, uint32_t(offsetof(TuningRolledCount, moveStyle))}] = ENEMYKIT_Bytes(MoveData{});
    // What hits and announced attacks read: the alert settings with two
    // entries, the attack records' entries, armour, the evade distance, the
    // signal record and the timed hold's damage factor.
    std::vector<uint8_t> alert(sizeof(TuningAlert) + 2 * sizeof(AlertEntry), 0);
    reinterpret_cast<TuningAlert*>(alert.data())->entryCount = 2;
    const AlertEntry entries[2] = {{1, 30, 20, 10, 0, {}}, {2, 0, 0, 0, 1, {}}};
    memcpy(alert.data() + sizeof(TuningAlert), entries, sizeof entries);
    top.subs[156] = alert;
    std::vector<uint8_t> attacks(sizeof(TuningAttacks) + sizeof(AttackEntry), 0);
    reinterpret_cast<TuningAttacks*>(attacks.data())->entryCount = 1;
    top.subs[180] = attacks;
    TuningArmour armour{};
    armour.wholeBody = 1;
    armour.classPercent[2] = 50;
    top.subs[204] = ENEMYKIT_Bytes(armour);
    top.subs[160] = ENEMYKIT_Bytes(TuningStep{300.0f, nullptr});
    top.subs[188] = std::vector<uint8_t>(kTuningSignalSize + 3, 1);
    top.subs[260] = ENEMYKIT_Bytes(TuningTimedHold{0, 2, 0.5f, 0});
    // What the idle and dying states read: the idle lists with their free
    // movement entries after the record, and both death records' lists.
    std::vector<uint8_t> idle = ENEMYKIT_Bytes(TuningIdle{10, 20, 2, {1, 2}, 1});
    idle.resize(idle.size() + 4, 3);
    top.subs[52] = idle;
    TuningIdleVariants variants{};
    variants.count = 2;
    variants.entries[0] = IdleVariantEntry{1, 3, 5, 10};
    variants.entries[1] = IdleVariantEntry{2, 1, -1, 0};
    variants.freeCount = 1;
    std::vector<uint8_t> variantBytes = ENEMYKIT_Bytes(variants);
    const IdleVariantEntry free{3, 1, 0, 4};
    variantBytes.insert(variantBytes.end(), reinterpret_cast<const uint8_t*>(&free),
                        reinterpret_cast<const uint8_t*>(&free) + sizeof free);
    top.subs[56] = variantBytes;
    TuningDeathA deathA{};
    deathA.count = 2;
    std::vector<uint8_t> deathABytes = ENEMYKIT_Bytes(deathA);
    deathABytes.resize(deathABytes.size() + 8, 1);
    top.subs[80] = deathABytes;
    TuningDeathB deathB{};
    deathB.count = 2;
    std::vector<uint8_t> deathBBytes = ENEMYKIT_Bytes(deathB);
    for (const DeathDirectionalEntry& e : {DeathDirectionalEntry{1, 1, {2, 5}}, DeathDirectionalEntry{2, 3, {0, 0}}})
        deathBBytes.insert(deathBBytes.end(), reinterpret_cast<const uint8_t*>(&e),
                           reinterpret_cast<const uint8_t*>(&e) + sizeof e);
    top.subs[84] = deathBBytes;
    // The dormant record, which the hold node also reads as an aiming line.
    TuningAimLine line{};
    line.hold = 1;
    line.holdInWater = 2;
    line.turnRate = 6.0f;
    line.holdMinimum = 10;
    line.holdMaximum = 30;
    top.subs[148] = ENEMYKIT_Bytes(line);
    // A full combat tuning: the ready, chooser and first attacks (whose
    // condition rolls share their bytes), the tactical tuning and the aim.
    for (int32_t offset = 88; offset <= 140; offset += 4) {
        EnemyAttackRecord attack{};
        attack.arc = HeadingArc{RangeBand{-1, 3000, 500, -500}, -60, 60};
        attack.secondArc = HeadingArc{RangeBand{-1, 1500, 500, -500}, -30, 30};
        attack.weight = 100;
        attack.ready = offset <= 96 ? 1 : 0;
        attack.rest = 1;
        attack.cooldown = 4;
        attack.memory = 2;
        std::vector<uint8_t> bytes = ENEMYKIT_Bytes(attack);
        const int16_t period = 5;
        memcpy(bytes.data() + offsetof(ConditionSource, periodA), &period, sizeof period);
        top.subs[offset] = bytes;
    }
    TuningTactics tactics{};
    tactics.nearAngles[0] = 90;
    tactics.nearAngles[1] = 30;
    tactics.nearDistance = 300;
    tactics.approachInner = 1500.0f;
    tactics.approachOuter = 2000.0f;
    tactics.approachTolerance = 100.0f;
    tactics.flankDistance = 400;
    tactics.beyondRange[0] = 100;
    tactics.beyondRange[1] = -1;
    tactics.awayRange[0] = 200.0f;
    tactics.awayRange[1] = -1.0f;
    top.subs[144] = ENEMYKIT_Bytes(tactics);
    TuningAim aim{};
    aim.startRange = 2000;
    aim.keepRange = 2500;
    top.subs[172] = ENEMYKIT_Bytes(aim);
    // What the animation controller reads: the head look and aim with their
    // segments, and the slope probes.
    TuningLook look{};
    look.headSegment = 1;
    look.aimSegment = 2;
    look.lookBlendFrames = 4;
    look.lookNear = 100;
    look.lookFar = 800;
    look.lookAngleLimit = 60;
    look.pitchLimit = 30;
    top.subs[36] = ENEMYKIT_Bytes(look);
    top.subs[216] = ENEMYKIT_Bytes(TuningSlope{60, -60, 1});
    d.records.push_back(top);
    d.list = {2, 0, -1, 1};
    guard.dataBlock = [d](SectionBuilder& b) { return ENEMYKIT_PutData(b, d); };
    std::vector<uint8_t> bytes;
    std::string error;
    OBJFILE_Build(guard).Write(&bytes, &error);
    return bytes;
}

// A guard of a special object type (9 to 12) with its type's tuning and
// the attack records it names, so that creation builds the type's record
// and the loader checks the records behind the pointers.
std::vector<uint8_t> GuardOfType(int32_t objectType) {
    ObjectDesc guard = ENEMYKIT_GuardObject("guard_01", kGuardObjectIds[0]);
    EnemyKitData d = ENEMYKIT_GuardData();
    d.objectType = objectType;
    EnemyKitTuning& t = d.records[0];
    EnemyAttackRecord attack{};
    attack.arc = HeadingArc{RangeBand{-1, 3000, 500, -500}, -60, 60};
    attack.weight = 50;
    attack.drawCooldown = 2;
    attack.rest = 1;
    attack.cooldown = 3;
    attack.memory = 2;
    const std::vector<uint8_t> attackBytes = ENEMYKIT_Bytes(attack);
    auto link = [&](int32_t slot, size_t offset) { t.links[{slot, uint32_t(offset)}] = attackBytes; };
    switch (objectType) {
        case 9: {
            TuningType9 nine{};
            nine.actionsPerStance = 3;
            nine.actionDelay = 2;
            nine.actionChance[0] = 50;
            nine.actionChance[1] = 80;
            nine.cycleSeconds = 5;
            nine.cycleEndDelay = 2;
            t.subs[240] = ENEMYKIT_Bytes(nine);
            link(240, offsetof(TuningType9, actionAttack));
            break;
        }
        case 10: {
            TuningType10 ten{};
            for (Type10Block& block : ten.blocks) {
                block.turnRate = 90.0f;
                block.arrivalDistance = 200.0f;
                block.joinSeconds = 3.0f;
                block.holdSeconds = 1.0f;
                block.lingerSeconds = 2.0f;
            }
            t.subs[244] = ENEMYKIT_Bytes(ten);
            for (size_t offset : {offsetof(TuningType10, blocks), offsetof(TuningType10, blocks) + sizeof(Type10Block),
                                  offsetof(TuningType10, anchors) + offsetof(CompanionAnchor, attack),
                                  offsetof(TuningType10, anchors) + sizeof(CompanionAnchor) +
                                      offsetof(CompanionAnchor, attack),
                                  offsetof(TuningType10, attack), offsetof(TuningType10, carryAttack)})
                link(244, offset);
            break;
        }
        case 11: {
            TuningType11 eleven{};
            eleven.rect[0] = eleven.rect[2] = -500.0f;
            eleven.rect[1] = eleven.rect[3] = 500.0f;
            t.subs[248] = ENEMYKIT_Bytes(eleven);
            // The attack records lie one after another from the first to the
            // recovery's.
            for (size_t offset = offsetof(TuningType11, normalA); offset <= offsetof(TuningType11, recoveryAttack);
                 offset += 4)
                link(248, offset);
            // The holds its grab sends, each a grab record; and its grab.
            const std::vector<uint8_t> hold = ENEMYKIT_Bytes(TuningGrab{});
            for (int32_t i = 0; i < 3; ++i)
                t.links[{248, uint32_t(offsetof(TuningType11, holdRecords) + 4 * size_t(i))}] = hold;
            t.subs[228] = hold;
            break;
        }
        default: {
            TuningType12 twelve{};
            twelve.liftHeight = 50.0f;
            twelve.beyond = 100.0f;
            twelve.quarterRadius = 300.0f;
            twelve.attackSeconds = twelve.strafeSeconds = 5.0f;
            twelve.finisherLimit = 40.0f;
            t.subs[252] = ENEMYKIT_Bytes(twelve);
            break;
        }
    }
    guard.dataBlock = [d](SectionBuilder& b) { return ENEMYKIT_PutData(b, d); };
    std::vector<uint8_t> bytes;
    std::string error;
    OBJFILE_Build(guard).Write(&bytes, &error);
    return bytes;
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
    AI_Init();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    // The guard's intro in the hall (unit 1, intro 40): its birth creates
    // the enemy from the data, and the world's reset removes it again.
    if (Intro* intro = STREAM_FindIntro(1, kGuardHallIntro)) {
        if (Instance* guard = INSTANCE_BirthFromIntro(intro, 1, 0)) {
            // The player's shot and an announced attack reach the code that
            // reads the hit, armour and alert records.
            HitPayload* hit = MSG_NewHit(g_gameTracker.playerInstance.Get(), nullptr, 0, 25.0f, 0, 0, 0, -1, 1, 0, -1,
                                         0, nullptr, nullptr, 255, -1, 2, nullptr, 0, 1.0f);
            INSTANCE_Post(guard, 0x1000000, PTR32_Address(hit));
            auto* announcement = static_cast<AttackAnnouncement*>(MSG_Alloc(sizeof(AttackAnnouncement)));
            memset(announcement, 0, sizeof *announcement);
            announcement->kind = 1;
            INSTANCE_Post(guard, 0x2000004, PTR32_Address(announcement));
            // The boss types' combat order, and the weak-point, lead-aim and
            // targetable queries her shots ask.
            INSTANCE_Post(guard, 0x1000073, 0);
            for (const uint32_t code : {193u, 213u, 355u}) INSTANCE_QueryWithData(guard, code, 1);
            // A few frames of its jobs.
            for (int32_t frame = 0; frame < 3; ++frame) {
                AI_BeginFrame();
                ENEMY_FamilyProcess(guard, &g_gameTracker);
                AI_RunPostInstanceQueue();
                AI_EndFrame();
            }
        }
    }
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("guard_01.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("guard-every-sub-record.drm", GuardWithEverySubRecord());
    for (int32_t type = 9; type <= 12; ++type)
        FUZZ_WriteSeed("guard-type-" + std::to_string(type) + ".drm", GuardOfType(type));
}
