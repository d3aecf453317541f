#include "tools/ai/enemy_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/input/input_script_writer.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/stations.h"
#include "ai/states/classes/search_states.h"
#include "ai/states/perception.h"
#include "anim/anim_format.h"
#include "core/resources/section_format.h"
#include "tools/anim/anim_writer.h"
#include "tools/units/model_kit.h"
#include "tools/units/section_builder.h"

uint32_t ENEMYKIT_PutData(SectionBuilder& b, const EnemyKitData& d) {
    const uint32_t data = b.Reserve(sizeof(EnemyData), 16);
    uint32_t walk = 0;
    if (d.walk) {
        uint32_t table;
        memcpy(&table, b.At(offsetof(ObjectData, animTable)), 4);
        walk = b.Reserve(sizeof(MoveAnimSet), 16);
        b.Point(walk + offsetof(MoveAnimSet, forward), table + uint32_t(sizeof(AnimEntry)) * uint32_t(d.walk->forwardRow));
        b.Point(walk + offsetof(MoveAnimSet, stand), table + uint32_t(sizeof(AnimEntry)) * uint32_t(d.walk->standRow));
    }
    std::vector<uint32_t> records;
    for (size_t i = 0; i < d.records.size(); ++i) records.push_back(b.Reserve(sizeof(TuningRecord), 16));
    for (size_t i = 0; i < d.records.size(); ++i) {
        const EnemyKitTuning& t = d.records[i];
        const uint32_t at = records[i];
        b.PutWord(at + offsetof(TuningRecord, setId), uint32_t(t.setId));
        b.PutWord(at + offsetof(TuningRecord, flags), t.flags);
        b.PutFloat(at + offsetof(TuningRecord, rangeLow), t.rangeLow);
        b.PutFloat(at + offsetof(TuningRecord, rangeHigh), t.rangeHigh);
        b.PutWord(at + offsetof(TuningRecord, conditions), t.conditions);
        if (t.parent >= 0) b.Point(at + offsetof(TuningRecord, parent), records[size_t(t.parent)]);
        for (const auto& [offset, bytes] : t.subs) {
            const uint32_t sub = b.Reserve(uint32_t(bytes.size()), 16);
            for (size_t k = 0; k < bytes.size(); ++k) b.PutByte(sub + uint32_t(k), bytes[k]);
            b.Point(at + uint32_t(offset), sub);
            for (const auto& [where, row] : t.animRows) {
                if (where.first != offset) continue;
                uint32_t table;
                memcpy(&table, b.At(offsetof(ObjectData, animTable)), 4);
                b.Point(sub + where.second, table + uint32_t(sizeof(AnimEntry)) * uint32_t(row));
            }
            for (const auto& [where, linked] : t.links) {
                if (where.first != offset) continue;
                const uint32_t record = b.Reserve(uint32_t(linked.size()), 16);
                for (size_t k = 0; k < linked.size(); ++k) b.PutByte(record + uint32_t(k), linked[k]);
                b.Point(sub + where.second, record);
                if (walk && t.walkLinks.count(where)) b.Point(record + offsetof(MoveData, anims), walk);
            }
        }
    }
    if (d.stations && !records.empty()) {
        const EnemyKitStations& k = *d.stations;
        const uint32_t stations = b.Reserve(sizeof(TuningStations), 16);
        const uint32_t anims = b.Reserve(sizeof(StationAnimRecord), 16);
        const uint32_t turnSet = anims + uint32_t(offsetof(StationAnimRecord, turnSet));
        if (k.turnsInAnimTable) {
            uint32_t table;
            memcpy(&table, b.At(offsetof(ObjectData, animTable)), 4);
            for (int32_t i = 0; i < 2; ++i)
                b.Point(turnSet + uint32_t(4 * i), table + uint32_t(sizeof(AnimEntry)) * uint32_t(k.turnRows[i]));
        } else {
            const uint32_t rows = b.Reserve(4, 4);
            b.PutHalf(rows, uint16_t(k.turnRows[0]));
            b.PutHalf(rows + 2, uint16_t(k.turnRows[1]));
            b.Point(turnSet, rows);
            b.Point(turnSet + 4, rows + 2);
        }
        b.PutFloat(turnSet + offsetof(TurnSet, largestRate), k.turnRate);
        b.PutFloat(turnSet + offsetof(TurnSet, acceleration), k.turnAcceleration);
        if (k.defaultInAnimTable) {
            uint32_t table;
            memcpy(&table, b.At(offsetof(ObjectData, animTable)), 4);
            b.Point(anims + offsetof(StationAnimRecord, defaultAnimation),
                    table + uint32_t(sizeof(AnimEntry)) * uint32_t(k.defaultAnimation));
        } else {
            b.PutWord(anims + offsetof(StationAnimRecord, defaultAnimation), uint32_t(k.defaultAnimation));
        }
        // The walk to a station reads the record as its move data. It names
        // no walking animation, so the guard cannot move on it: its walk
        // arrives where it stands.
        b.PutFloat(anims + offsetof(MoveData, arrival), k.walkArrival);
        b.Point(stations + offsetof(TuningStations, animations), anims);
        b.PutHalf(stations + offsetof(TuningStations, defaultDuration), uint16_t(k.defaultDuration));
        b.Point(records[0] + 60, stations);
    }
    const uint32_t list = b.Reserve(uint32_t(4 * std::max<size_t>(d.list.size(), 1)), 4);
    for (size_t i = 0; i < d.list.size(); ++i)
        if (d.list[i] >= 0) b.Point(list + uint32_t(4 * i), records[size_t(d.list[i])]);

    b.PutWord(data + offsetof(EnemyData, tag), d.tag);
    b.PutWord(data + offsetof(EnemyData, objectType), uint32_t(d.objectType));
    b.PutWord(data + offsetof(EnemyData, treeRoot), uint32_t(d.treeRoot));
    for (int32_t c = 0; c < 3; ++c) {
        b.PutWord(data + offsetof(EnemyData, startTables) + uint32_t(4 * c), uint32_t(d.startTable));
        b.PutWord(data + offsetof(EnemyData, continueTables) + uint32_t(4 * c), uint32_t(d.continueTable));
    }
    b.PutByte(data + offsetof(EnemyData, tuningCount), uint8_t(d.list.size()));
    b.Point(data + offsetof(EnemyData, tuning), list);
    if (d.defaultRecord >= 0) b.Point(data + offsetof(EnemyData, defaultTuning), records[size_t(d.defaultRecord)]);
    b.PutHalf(data + offsetof(EnemyData, ragdollSelector), uint16_t(d.ragdollSelector));
    b.PutHalf(data + offsetof(EnemyData, holdSeconds), uint16_t(d.holdSeconds));
    b.PutHalf(data + offsetof(EnemyData, variantObjectId), uint16_t(d.variantObjectId));
    b.PutHalf(data + offsetof(EnemyData, probeDepth), uint16_t(d.probeDepth));
    b.PutHalf(data + offsetof(EnemyData, sideRadius), uint16_t(d.sideRadius));
    return data;
}

EnemyKitData ENEMYKIT_GuardData() {
    EnemyKitData d;
    EnemyKitTuning base;
    base.subs[48] = ENEMYKIT_Bytes(TuningRolledValue{100.0f, 0});
    EnemyKitTuning wounded;
    wounded.parent = 0;
    wounded.conditions = kTuningCondRange;
    wounded.rangeLow = 0.0f;
    wounded.rangeHigh = 50.0f;
    d.records = {base, wounded};
    d.list = {0, 1};
    d.defaultRecord = 0;
    d.holdSeconds = 2;
    return d;
}

namespace {

// Its turns in place play rows 0 and 1 of its animation table (its two
// turn animations, once), an eighth of a turn each way, and the turn state
// adds what is left at up to 6 degrees a tick.
// Its hit reactions: a plain hit (kind 0) of a point or more makes it react
// with its reaction animation, from the front or from behind alike, and
// hands back to its routine when that has played.
// Its voice: the guards' vocal object.
void PutGuardTurnsReactionsAndVoice(ObjectDesc* guard, EnemyKitData* data) {
    for (int16_t n = 0; n < 2; ++n) {
        AnimEntry row{};
        for (int16_t& a : row.anims) a = -1;
        row.anims[0] = n;
        row.playMode = ANIM_PLAY_ONCE;
        guard->animEntries.push_back(row);
    }
    // Rows 2 and 3: its walk, a loop whose root moves kGuardWalkStride a
    // frame toward its front (-y), and its stand; row 4 its strike, which
    // the melee plays; row 5 its hit reaction.
    for (int16_t n = 2; n < 6; ++n) {
        AnimEntry row{};
        for (int16_t& a : row.anims) a = -1;
        row.anims[0] = n;
        row.playMode = n >= 4 ? ANIM_PLAY_ONCE : ANIM_PLAY_LOOP;
        guard->animEntries.push_back(row);
    }
    data->walk = EnemyKitWalk{2, 3};
    data->records[0].animRows[{112, uint32_t(offsetof(EnemyAttackRecord, animation))}] = 4;
    data->stations->turnsInAnimTable = true;
    data->stations->turnRate = 6.0f;
    data->stations->turnAcceleration = 6.0f;
    TuningHealth reactions{};
    reactions.light.spare20[0] = 1;  // the list's "reacts" byte
    data->records[0].subs[72] = ENEMYKIT_Bytes(reactions);
    constexpr int16_t kReactRow = 5;
    for (const uint32_t word : {offsetof(TuningHealth, front), offsetof(TuningHealth, back),
                                offsetof(TuningHealth, light) + offsetof(ReactionList, front),
                                offsetof(TuningHealth, light) + offsetof(ReactionList, back)})
        data->records[0].animRows[{72, word}] = kReactRow;
    data->variantObjectId = kGuardVoiceObjectId;
}

// The owner flag that a shot's line probe asks of what it may meet, and the
// second flag that offers an object to her aim's first category.
constexpr uint32_t kShotsMeetIt = 0x10;
constexpr uint32_t kHerAimTakesIt = 1u << 24;
// The object flag that makes an enemy's capsule meet the heroine's, so that
// neither walks through the other.
constexpr uint32_t kMeetsTheHeroine = 0x4;

// Its arms, from the body: collarbone, shoulder, elbow, wrist and hand on
// either side, the left first (its right is -x, its front -y); each joint
// in the model's frame. The upper arm, the forearm and the hand are drawn.
void PutGuardArms(ObjectDesc* guard) {
    const float joints[5][3] = {{10, 0, 150}, {30, 0, 150}, {32, 0, 120}, {32, -6, 96}, {32, -10, 88}};
    for (int32_t side = 0; side < 2; ++side) {
        const float sign = side ? -1.0f : 1.0f;
        const int32_t first = kGuardFirstArmSegment + 5 * side;
        for (int32_t j = 0; j < 5; ++j) {
            // The body's joint stands at 90.
            const float* from = j ? joints[j - 1] : nullptr;
            const float offset[3] = {sign * (joints[j][0] - (from ? from[0] : 0.0f)), joints[j][1] - (from ? from[1] : 0.0f),
                                     joints[j][2] - (from ? from[2] : 90.0f)};
            guard->segmentRecords.push_back({{offset[0], offset[1], offset[2]}, 0, j ? first + j - 1 : 1});
        }
        for (int32_t j = 1; j < 4; ++j) {
            const float* a = joints[j];
            const float* b = joints[j + 1];
            const float centre[3] = {sign * (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
            const float half[3] = {5, 5, std::fabs(a[2] - b[2]) / 2 + 2};
            MODELKIT_AddBox(&guard->drawing, first + j, centre, half, 0, 0x80506080);
        }
    }
}

}  // namespace

ObjectDesc ENEMYKIT_GuardObject(const std::string& name, int32_t id, int16_t rightHandObject) {
    ObjectDesc guard;
    guard.name = name;
    guard.id = id;
    guard.flags = kObjectCharacter;
    guard.flags2 = kObjectEnemy;
    // Legs, body and head, each a box of its own segment, then its arms.
    guard.segments = kGuardSegments;
    guard.segmentRecords = {{{0, 0, 0}, 0, -1}, {{0, 0, 90}, 0, 0}, {{0, 0, 70}, 0, 1}};
    const float legs[3] = {0, 0, 45}, legsHalf[3] = {20, 12, 45};
    const float body[3] = {0, 0, 125}, bodyHalf[3] = {26, 16, 35};
    const float head[3] = {0, 0, 175}, headHalf[3] = {12, 12, 15};
    MODELKIT_AddBox(&guard.drawing, 0, legs, legsHalf, 0, 0x80304060);
    MODELKIT_AddBox(&guard.drawing, 1, body, bodyHalf, 0, 0x80506080);
    MODELKIT_AddBox(&guard.drawing, 2, head, headHalf, 0, 0x80C0A080);
    PutGuardArms(&guard);
    // One hit volume from its feet to the top of its head, which shots
    // meet; her aim takes it as a whole (category 0, as the post).
    guard.collision.assign(kGuardSegments, {0, 0, 0, 0});
    guard.collision[0] = {0, 1, 0, 0};
    // What it carries in its right hand hangs at the hand's point, named as
    // the hand.
    guard.collision[kGuardRightHand] = {0, 0, 1, 0};
    guard.modelPoints = {{kGuardRightHand, {0, 0, 0}, {0, 0, 0}}};
    KitBox volume;
    volume.sides[0] = 52.0f;
    volume.sides[1] = 32.0f;
    volume.sides[2] = 190.0f;
    volume.centre[2] = 95.0f;
    guard.boxes = {volume};
    guard.flags |= kShotsMeetIt;
    guard.flags2 |= kHerAimTakesIt;
    guard.flags |= kMeetsTheHeroine;
    EnemyKitData data = ENEMYKIT_GuardData();
    // Its tree, tables, station animations and two turns of an eighth of a
    // turn each way about the vertical.
    data.treeRoot = kGuardTreeRoot;
    data.startTable = kGuardStartTable;
    data.continueTable = kGuardContinueTable;
    data.stations = EnemyKitStations{kGuardStandRow, 2, {0, 1}};
    data.stations->defaultInAnimTable = true;
    data.records[0].subs[64] = ENEMYKIT_Bytes(TuningGuardAnims{});
    data.records[0].animRows[{64, uint32_t(offsetof(TuningGuardAnims, waitA))}] = kGuardStandRow;
    // Its capsule: as wide as its body, from 20 above its feet to the top
    // of its head (190).
    data.records[0].subs[196] = ENEMYKIT_Bytes(TuningProxyShape{26.0f, 170.0f, 20.0f, 0.0f, 0.0f, 55.0f, 1, {}});
    // Its falls: a knock-back of strength 10 throws it off at 98 units a
    // frame (the square root of 10 / 2 x 1920); it falls 100 units unhurt.
    TuningMovement movement{};
    movement.launchCoefficient = 2.0f;
    movement.safeFallHeight = 100;
    movement.fallDamageFactor = 1.0f;
    data.records[0].subs[68] = ENEMYKIT_Bytes(movement);
    // It watches with a cone 700 deep and 110 degrees to either side, by
    // calm and alert alike.
    PerceptionSettings watch{};
    watch.rangeA = 700;
    watch.bearingA = 110;
    watch.elevationA = 60;
    watch.senseRange = watch.senseBearing = watch.senseElevation = -1;
    std::vector<uint8_t> settings = ENEMYKIT_Bytes(watch);
    settings.resize(kPerceptionSettingsSize);
    data.records[0].subs[40] = settings;
    data.records[0].subs[44] = settings;
    ENEMYKIT_AddGuardCombat(&data);
    if (rightHandObject) data.records[0].subs[24] = ENEMYKIT_Bytes(TuningCarried{0, {rightHandObject, 0}, {kGuardRightHand, 0}, 1.0f});
    for (const EnemyKitNode& node : ENEMYKIT_GuardTree()) guard.extraSections.push_back(ENEMYKIT_NodeSection(node));
    const std::vector<int16_t> priorities = ENEMYKIT_GuardPriorities();
    guard.extraSections.push_back(ENEMYKIT_PrioritySection(kGuardStartTable, priorities));
    guard.extraSections.push_back(ENEMYKIT_PrioritySection(kGuardContinueTable, priorities));
    for (int32_t i = 0; i < 2; ++i) {
        AnimBlockDesc turn;
        turn.frameCount = 15;
        turn.rotation[2] = i ? -0.7853982f : 0.7853982f;
        turn.segments.resize(kGuardSegments);
        guard.animations.push_back({kGuardTurnAnimIds[i], ANIMKIT_BuildBlock(turn)});
    }
    AnimBlockDesc walk;
    walk.frameCount = kGuardWalkFrames;
    walk.segments.resize(kGuardSegments);
    std::vector<float> y;
    for (int32_t f = 0; f < kGuardWalkFrames; ++f) y.push_back(-kGuardWalkStride * float(f));
    walk.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{y, {}};
    walk.displacement[1] = -kGuardWalkStride * float(kGuardWalkFrames - 1);
    guard.animations.push_back({kGuardWalkAnimId, ANIMKIT_BuildBlock(walk)});
    // Its stand, a still loop of kGuardStandFrames (ten seconds): a plain
    // wait on it decides afresh each time it loops, and between loops only
    // what it senses wakes its tree.
    AnimBlockDesc stand;
    stand.frameCount = kGuardStandFrames;
    stand.segments.resize(kGuardSegments);
    guard.animations.push_back({kGuardStandAnimId, ANIMKIT_BuildBlock(stand)});
    AnimBlockDesc strike;
    strike.frameCount = kGuardStrikeFrames;
    strike.segments.resize(kGuardSegments);
    guard.animations.push_back({kGuardStrikeAnimId, ANIMKIT_BuildBlock(strike)});
    AnimBlockDesc react;
    react.frameCount = kGuardReactFrames;
    react.segments.resize(kGuardSegments);
    guard.animations.push_back({kGuardReactAnimId, ANIMKIT_BuildBlock(react)});
    PutGuardTurnsReactionsAndVoice(&guard, &data);
    guard.dataBlock = [data](SectionBuilder& b) { return ENEMYKIT_PutData(b, data); };
    return guard;
}

ObjectDesc ENEMYKIT_GuardVoice(int32_t deathSound) {
    ObjectDesc o;
    o.name = "guard_voice";
    o.id = kGuardVoiceObjectId;
    o.dataBlock = [deathSound](SectionBuilder& b) {
        const uint32_t at = b.Reserve(sizeof(VocalVariantData), 4);
        b.PutWord(at + offsetof(VocalVariantData, tag), kVocalDataTag);
        b.PutWord(at + offsetof(VocalVariantData, variantCount), 1);
        // Every chance 0: each event speaks, and all but the death say the
        // excluded sound (0), which the voice leaves unsaid.
        const uint32_t entry = b.Reserve(kVocalEntrySize, 4);
        b.PutWord(entry + kVoicePairDeath, uint32_t(deathSound));
        b.PutWord(entry + kVoicePairDeath + 4, uint32_t(deathSound));
        const uint32_t table = b.Reserve(4, 4);
        b.Point(table, entry);
        b.Point(at + offsetof(VocalVariantData, variants), table);
        b.Point(at + offsetof(VocalVariantData, defaultEntry), entry);
        return at;
    };
    return o;
}

std::vector<ObjectDesc> ENEMYKIT_DemoGuards(int16_t guard01Carries) {
    std::vector<ObjectDesc> guards;
    for (int32_t i = 0; i < 3; ++i) {
        char name[16];
        snprintf(name, sizeof name, "guard_%02d", int(i + 1));
        guards.push_back(ENEMYKIT_GuardObject(name, kGuardObjectIds[i], i == 0 ? guard01Carries : int16_t(0)));
    }
    return guards;
}

EnemyData* ENEMYKIT_Place(const EnemyKitData& data, std::vector<uint8_t>* memory) {
    SectionBuilder b;
    const uint32_t at = ENEMYKIT_PutData(b, data);
    const ResourceSection section = b.Finish();
    memory->assign(section.data.size() + 16, 0);
    uint8_t* base = memory->data() + ((16 - reinterpret_cast<uintptr_t>(memory->data()) % 16) % 16);
    std::copy(section.data.begin(), section.data.end(), base);
    for (const ResourceRelocation& r : section.relocations) {
        uint32_t word;
        memcpy(&word, base + r.offset, 4);
        word += uint32_t(reinterpret_cast<uintptr_t>(base));
        memcpy(base + r.offset, &word, 4);
    }
    return reinterpret_cast<EnemyData*>(base + at);
}

ResourceSection ENEMYKIT_NodeSection(const EnemyKitNode& node) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = uint32_t(node.id);
    section.data.assign(4 + 4 * node.children.size(), 0);
    section.data[0] = node.type;
    section.data[1] = uint8_t(node.children.size());
    for (size_t i = 0; i < node.children.size(); ++i) memcpy(&section.data[4 + 4 * i], &node.children[i], 4);
    return section;
}

ResourceSection ENEMYKIT_PrioritySection(int32_t id, const std::vector<int16_t>& priorities) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = uint32_t(id);
    section.data.resize(2 * priorities.size());
    if (!priorities.empty()) memcpy(section.data.data(), priorities.data(), section.data.size());
    return section;
}

std::vector<EnemyKitNode> ENEMYKIT_GuardTree() {
    // Past the routine's, a node's id is the root's + 30 + its place.
    const int32_t r = kGuardTreeRoot, e = r + 30;
    return {{r, 1, {e, e + 3, e + 4, e + 8, r + 1, r + 7}},
            {r + 1, 28, {r + 2, r + 3, r + 4, r + 5, r + 6}},
            {r + 2, 32, {}},
            {r + 3, 30, {}},
            {r + 4, 31, {}},
            {r + 5, 33, {}},
            {r + 6, 29, {}},
            {r + 7, 35, {}},
            // Engaged: attack or aim.
            {e, 0, {e + 1, e + 2}},
            {e + 1, 7, {}},
            {e + 2, 11, {}},
            {e + 3, 15, {}},
            // The watch and the search.
            {e + 4, 34, {e + 5, e + 6, e + 7}},
            {e + 5, 35, {}},
            {e + 6, 36, {}},
            {e + 7, 37, {}},
            {e + 8, 38, {e + 9, e + 10, e + 11, e + 12}},
            {e + 9, 39, {}},
            {e + 10, 40, {}},
            {e + 11, 41, {}},
            {e + 12, 42, {}}};
}

std::vector<int16_t> ENEMYKIT_GuardPriorities() {
    std::vector<int16_t> priorities(62, 5);
    priorities[0] = 9;
    priorities[15] = 8;
    priorities[38] = 7;
    priorities[34] = 6;
    priorities[35] = 1;
    return priorities;
}

namespace {

template <class T>
void PutAt(std::vector<uint8_t>* bytes, size_t at, const T& value) {
    memcpy(bytes->data() + at, &value, sizeof value);
}

// A walk: re-planned when its goal moves 100 or rises 100, turning 30
// degrees a tick, there within 15. The approach's goal lies 40 to 80 from
// her, so it ends within 95 of her: inside its melee reach and the 100
// within which it stops approaching. Were it there within 60, it could stop
// 140 from her, approach again and be there at once, frame after frame.
std::vector<uint8_t> GuardWalk() {
    MoveData walk{};
    walk.replanDistance = 100;
    walk.replanHeight = 100;
    walk.replanDistanceMost = -1;
    walk.replanHeightMost = -1;
    walk.walkTurnRate = walk.followTurnRate = walk.lookTurnRate = 30.0f;
    walk.arrival = walk.lookArrival = 15.0f;
    walk.leapSpeedMost = -1.0f;
    return ENEMYKIT_Bytes(walk);
}

}  // namespace

std::vector<uint8_t> ENEMYKIT_GuardMelee() {
    std::vector<uint8_t> a(sizeof(EnemyAttackRecord), 0);
    // Melee by hit volumes.
    PutAt<uint32_t>(&a, 0, 0x4000000);
    // The target within its reach and 200 up or down, on any side (the
    // strike turns it to her), and 90 degrees either side of its heading to
    // strike.
    PutAt(&a, offsetof(EnemyAttackRecord, arc), HeadingArc{{0, kGuardMeleeReach, 200, -200}, -180, 180});
    PutAt(&a, offsetof(EnemyAttackRecord, secondArc), HeadingArc{{0, kGuardMeleeReach, 200, -200}, -90, 90});
    // Its weight: drawn every time (the only weighted kind) and its
    // condition bit rolled on every second (chance 10000 of 10000).
    PutAt<int16_t>(&a, offsetof(EnemyAttackRecord, weight), 10000);
    PutAt<int16_t>(&a, 36, 1);   // roll period, seconds
    PutAt<int16_t>(&a, 38, -1);  // the second mask copies the first
    PutAt<float>(&a, 48, 10.0f); // turn rate, degrees a tick
    // The strike's window, ticks after it starts; a light hit (5, 0) and one
    // volume of radius 60 on the body, 80 ahead and 80 up: the blow meets
    // her at the height of her strike point (her head less 100, 170 above
    // her feet), from 20 to 140 away, all its reach. A volume at the body's
    // own height (90) could meet neither that point nor her feet.
    PutAt<int16_t>(&a, 118, 8);
    PutAt<int16_t>(&a, 120, 16);
    PutAt<float>(&a, offsetof(EnemyAttackRecord, damage), 5.0f);
    PutAt<int32_t>(&a, offsetof(EnemyAttackRecord, shotValue), 0);
    PutAt<int32_t>(&a, 180, 1);
    PutAt<float>(&a, 184, 60.0f);
    PutAt<float>(&a, 192, 80.0f);
    PutAt<float>(&a, 196, 80.0f);
    // Recovery and the next attack 2 to 3 s on, after a miss or a hit.
    PutAt<int16_t>(&a, 132, 10);
    PutAt<int16_t>(&a, 134, 2);
    PutAt<int16_t>(&a, 136, 3);
    PutAt<int16_t>(&a, 138, -1);
    PutAt<int16_t>(&a, 140, -1);
    PutAt<int16_t>(&a, offsetof(EnemyAttackRecord, rest), 1);
    PutAt<int16_t>(&a, offsetof(EnemyAttackRecord, cooldown), 2);
    PutAt<int16_t>(&a, offsetof(EnemyAttackRecord, memory), 5);
    return a;
}

void ENEMYKIT_AddGuardCombat(EnemyKitData* data) {
    EnemyKitTuning& base = data->records[0];
    // The heroine answers kind 1.
    TargetKindLists kinds;
    for (int32_t i = 0; i < 8; ++i) kinds.hostile[i] = kinds.friendly[i] = -1;
    kinds.hostile[0] = 1;
    base.subs[32] = ENEMYKIT_Bytes(kinds);
    // The approach: beyond 100 it walks to within 40 to 80 of her, inside
    // its reach.
    TuningTactics tactics{};
    tactics.approachNear[0] = tactics.approachNear[1] = kGuardApproachNear;
    tactics.approachInner = 40.0f;
    tactics.approachOuter = 80.0f;
    tactics.approachTolerance = 20.0f;
    tactics.arrivalSeconds = -1;
    tactics.beyondRange[1] = -1;
    base.subs[144] = ENEMYKIT_Bytes(tactics);
    base.links[{144, uint32_t(offsetof(TuningTactics, approachStyle))}] = GuardWalk();
    base.walkLinks.insert({144, uint32_t(offsetof(TuningTactics, approachStyle))});
    std::vector<uint8_t> search = ENEMYKIT_Bytes(TuningSearch{});
    search.resize(kWanderRecordSize);
    base.subs[152] = search;
    base.links[{152, uint32_t(offsetof(TuningSearch, moveStyle))}] = GuardWalk();
    base.walkLinks.insert({152, uint32_t(offsetof(TuningSearch, moveStyle))});
    base.subs[112] = ENEMYKIT_GuardMelee();
}

std::vector<uint8_t> ENEMYKIT_StationIntro(const std::vector<uint16_t>& markers,
                                           std::vector<std::pair<uint32_t, uint32_t>>* links) {
    const uint32_t intro = 4, stations = intro + uint32_t(sizeof(EnemyIntroBlock));
    std::vector<uint8_t> block(stations + sizeof(StationIntroData) + 2 * markers.size(), 0);
    const uint32_t type = 15;
    memcpy(&block[0], &type, 4);
    const StationIntroData head{0, 0, 0, int32_t(markers.size())};
    memcpy(&block[stations], &head, sizeof head);
    for (size_t i = 0; i < markers.size(); ++i) memcpy(&block[stations + sizeof head + 2 * i], &markers[i], 2);
    links->push_back({intro + uint32_t(offsetof(EnemyIntroBlock, stations)), stations});
    return block;
}

std::vector<uint8_t> ENEMYKIT_LeaderIntro(int16_t leaderIntroId, std::vector<std::pair<uint32_t, uint32_t>>* links) {
    const uint32_t intro = 4, leader = intro + uint32_t(sizeof(EnemyIntroBlock));
    std::vector<uint8_t> block(leader + 4, 0);
    const uint32_t type = 15;
    memcpy(&block[0], &type, 4);
    memcpy(&block[leader], &leaderIntroId, 2);
    links->push_back({intro + uint32_t(offsetof(EnemyIntroBlock, leaderIntroId)), leader});
    return block;
}

namespace {

// One entry whose three sound pairs start at `first`, and whose three hit
// voices' pairs at `first` + 50.
uint32_t PutVocalEntry(SectionBuilder& b, int32_t first) {
    const uint32_t at = b.Reserve(kVocalEntrySize, 4);
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t k = 0; k < 2; ++k) {
            b.PutWord(at + kVocalPairOffsets[p] + 4 * k, uint32_t(first + 2 * p + k));
            b.PutWord(at + kVocalHitPairOffsets[p] + 4 * k, uint32_t(first + 50 + 2 * p + k));
        }
    return at;
}

}  // namespace

uint32_t ENEMYKIT_PutVocalData(SectionBuilder& b, const EnemyKitVocals& v) {
    const uint32_t at = b.Reserve(sizeof(VocalVariantData), 4);
    b.PutWord(at + offsetof(VocalVariantData, tag), kVocalDataTag);
    b.PutWord(at + offsetof(VocalVariantData, variantCount), uint32_t(v.variants));
    for (int32_t p = 0; p < 3; ++p) {
        b.PutHalf(at + offsetof(VocalVariantData, chances) + 2 * uint32_t(p), uint16_t(v.chances[p]));
        b.PutHalf(at + offsetof(VocalVariantData, hitChances) + 2 * uint32_t(p), uint16_t(v.hitChances[p]));
    }
    if (v.variants > 0) {
        const uint32_t table = b.Reserve(4 * uint32_t(v.variants), 4);
        b.Point(at + offsetof(VocalVariantData, variants), table);
        for (int32_t i = 0; i < v.variants; ++i) b.Point(table + 4 * uint32_t(i), PutVocalEntry(b, 100 * i + 1));
    }
    b.Point(at + offsetof(VocalVariantData, defaultEntry), PutVocalEntry(b, 9001));
    return at;
}

ObjectDesc ENEMYKIT_VocalObject(const std::string& name, int32_t id, const EnemyKitVocals& vocals) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.dataBlock = [vocals](SectionBuilder& b) { return ENEMYKIT_PutVocalData(b, vocals); };
    return o;
}

namespace {

// Frames of 1/30 s from the script's first frame: the step, the aim, the
// three shots (the handgun's clip) and the release.
constexpr int32_t kFightStepEnd = 12;
constexpr int32_t kFightAim = 80;
constexpr int32_t kFightShots[] = {140, 170, 200};
constexpr int32_t kFightRelease = 220;
constexpr int32_t kFightTap = 3;

}  // namespace

int32_t ENEMYKIT_GuardFightScriptEnd(int32_t first) {
    return first + kFightRelease;
}

std::string ENEMYKIT_GuardFightScript(int32_t first) {
    std::string s = "# She steps toward guard_01 (Right with Down) until it is the nearest target before her,\n";
    s += "# holds the aim key (X), fires three shots at it (F) and lets the aim key go.\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(first + frame) + " " + what + "\n"; };
    at(0, "key-down Right");
    at(0, "key-down Down");
    at(kFightStepEnd, "key-up Right");
    at(kFightStepEnd, "key-up Down");
    at(kFightAim, "key-down X");
    for (int32_t shot : kFightShots) {
        at(shot, "key-down F");
        at(shot + kFightTap, "key-up F");
    }
    at(kFightRelease, "key-up X");
    return s;
}

bool ENEMYKIT_WriteGuardFightScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "guard_fight.input", ENEMYKIT_GuardFightScript(first), error);
}

uint32_t ENEMYKIT_PutRagdoll(SectionBuilder& b, const EnemyKitRagdoll& r) {
    const uint32_t block = b.Reserve(kRagdollDescriptionWord + 4, 16);
    const uint32_t d = b.Reserve(sizeof(RagdollDescription), 16);
    const uint32_t bones = b.Reserve(uint32_t(sizeof(RagdollBoneDescription) * std::max<size_t>(r.bones.size(), 1)), 16);
    b.Point(block + kRagdollDescriptionWord, d);
    b.PutWord(d + offsetof(RagdollDescription, autoSleep), uint32_t(r.autoSleep));
    b.PutFloat(d + offsetof(RagdollDescription, sleepSpin), r.sleepSpin);
    b.PutFloat(d + offsetof(RagdollDescription, sleepSpeed), r.sleepSpeed);
    b.PutFloat(d + offsetof(RagdollDescription, spare16), r.spare16);
    b.PutFloat(d + offsetof(RagdollDescription, angularDamping), r.angularDamping);
    b.PutFloat(d + offsetof(RagdollDescription, linearDamping), r.linearDamping);
    b.PutWord(d + offsetof(RagdollDescription, jointIterations), uint32_t(r.jointIterations));
    b.PutFloat(d + offsetof(RagdollDescription, inertiaScale), r.inertiaScale);
    b.PutFloat(d + offsetof(RagdollDescription, radiusScale), r.radiusScale);
    b.PutFloat(d + offsetof(RagdollDescription, massScale), r.massScale);
    b.PutWord(d + offsetof(RagdollDescription, boneCount), uint32_t(r.bones.size()));
    if (!r.bones.empty()) b.Point(d + offsetof(RagdollDescription, bones), bones);
    for (int32_t i = 0; i < kRagdollSegmentListBytes; ++i)
        b.PutByte(d + offsetof(RagdollDescription, segments) + uint32_t(i),
                  uint8_t(size_t(i) < r.segments.size() ? r.segments[size_t(i)] : -1));
    for (size_t i = 0; i < r.bones.size(); ++i) {
        const EnemyKitRagdollBone& k = r.bones[i];
        const uint32_t at = bones + uint32_t(i * sizeof(RagdollBoneDescription));
        auto floats = [&](size_t offset, const float* v, int n) {
            for (int j = 0; j < n; ++j) b.PutFloat(at + uint32_t(offset) + uint32_t(4 * j), v[j]);
        };
        b.PutByte(at + offsetof(RagdollBoneDescription, segment), uint8_t(k.segment));
        b.PutWord(at + offsetof(RagdollBoneDescription, jointKind), uint32_t(k.jointKind));
        b.PutWord(at + offsetof(RagdollBoneDescription, massPercent), uint32_t(k.massPercent));
        b.PutByte(at + offsetof(RagdollBoneDescription, fromSegment), uint8_t(k.fromSegment));
        b.PutByte(at + offsetof(RagdollBoneDescription, toSegment), uint8_t(k.toSegment));
        floats(offsetof(RagdollBoneDescription, startOffset), k.startOffset, 3);
        floats(offsetof(RagdollBoneDescription, endOffset), k.endOffset, 3);
        if (k.parent >= 0)
            b.Point(at + offsetof(RagdollBoneDescription, parent),
                    bones + uint32_t(size_t(k.parent) * sizeof(RagdollBoneDescription)));
        b.PutWord(at + offsetof(RagdollBoneDescription, word), k.word);
        b.PutFloat(at + offsetof(RagdollBoneDescription, radius), k.radius);
        floats(offsetof(RagdollBoneDescription, axis), k.axis, 3);
        floats(offsetof(RagdollBoneDescription, secondAxis), k.secondAxis, 3);
        floats(offsetof(RagdollBoneDescription, limits), k.limits, 4);
        b.PutFloat(at + offsetof(RagdollBoneDescription, jointParameter), k.jointParameter);
        b.PutFloat(at + offsetof(RagdollBoneDescription, twistLimit), k.twistLimit);
    }
    return block;
}

ObjectDesc ENEMYKIT_RagdollObject(const std::string& name, int32_t id, const EnemyKitRagdoll& ragdoll) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.dataBlock = [ragdoll](SectionBuilder& b) { return ENEMYKIT_PutRagdoll(b, ragdoll); };
    return o;
}
