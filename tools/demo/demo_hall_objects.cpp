#include "tools/demo/demo_hall_objects.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <cstddef>
#include <cstring>

#include "objects/anim_sets.h"
#include "objects/breakables/breakable.h"
#include "objects/breakables/staged_breakable.h"
#include "objects/families/carried_items.h"
#include "objects/families/thrown_props.h"
#include "objects/flammable.h"
#include "objects/turrets/turret.h"
#include "objects/turrets/turret_placement.h"
#include "player/markup_slots.h"
#include "tools/anim/anim_writer.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/model_kit.h"
#include "world/units/object_format.h"

namespace {

constexpr int16_t kLeverObject = 70, kDoorObject = 71, kBrazierObject = 72, kWoodpileObject = 73,
                  kBarrelObject = 74, kGemObject = 75, kTurretObject = 110, kStagedCrateObject = 111,
                  kMedkitObject = 112, kRockObject = 113;
constexpr int16_t kFirstAnimId = 1100;
constexpr uint8_t kNoAnim = 255;

// A physical object of the hall drawn as one box.
ObjectDesc Box(const char* name, int16_t id, const float half[3], uint32_t colour) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.flags = kObjectPhysical;
    const float centre[3] = {0.0f, 0.0f, half[2]};
    MODELKIT_AddBox(&o.drawing, 0, centre, half, 0, colour);
    return o;
}

// Animation n of the object turns its one segment about x by n/10 over the
// given frames (a pose of one frame holds); the animation table's row n
// plays it.
void AddAnimations(ObjectDesc* o, int16_t firstId, const std::vector<uint16_t>& frames) {
    for (size_t n = 0; n < frames.size(); ++n) {
        AnimBlockDesc block;
        block.frameCount = frames[n];
        block.segments.resize(1);
        std::vector<float> turn;
        for (uint16_t f = 0; f < frames[n]; ++f)
            turn.push_back(frames[n] > 1 ? 0.1f * float(n) * float(f) / float(frames[n] - 1) : 0.1f * float(n));
        block.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc{turn, {}};
        o->animations.push_back({int16_t(firstId + int16_t(n)), ANIMKIT_BuildBlock(block)});
        AnimEntryDesc row;
        row.anims = {int16_t(n)};
        o->animEntries.push_back(ANIMKIT_Entry(row));
    }
}

void SetBlock(ObjectDesc* o, std::vector<uint8_t> block) {
    o->dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
}

// What she reaches the hall's handles from: within `reach`, about level
// with her and in front of her (her own frame), stood `distance` off the
// object's face as she works it.
KitInteraction HandleReach(float reach, int16_t distance, uint8_t value) {
    KitInteraction r;
    r.reach = reach;
    r.low = -100.0f;
    r.high = 100.0f;
    r.coneDegrees = 60.0f;
    r.useFrame = 1;
    r.alignKind = 1;
    r.alignDistance = distance;
    r.value = value;
    return r;
}

// The lever (family 17): resting off (animation 0) or on (1); either use,
// from either side, is animation 2.
ObjectDesc Lever() {
    const float half[3] = {5.0f, 5.0f, 40.0f};
    ObjectDesc lever = Box("lever", kLeverObject, half, 0x80A0A0A0);
    AddAnimations(&lever, kFirstAnimId, {1, 1, 12});
    KitPhysObData d;
    d.family = 17;
    d.familyBytes.assign(32, kNoAnim);
    d.familyBytes[8 - 8] = 0;
    d.familyBytes[9 - 8] = 1;
    for (size_t at : {10u, 11u, 18u, 19u}) d.familyBytes[at - 8] = 2;
    // What she plays while she works it, from either side: the same use,
    // once, so that her paired state ends with it.
    for (size_t at : {14u, 15u, 22u, 23u}) d.familyBytes[at - 8] = 2;
    PHYSOBKIT_PutInteraction(&d, 36, HandleReach(120.0f, 40, 0));
    SetBlock(&lever, PHYSOBKIT_DataBlock(d));
    return lever;
}

// The door (family 3, animated): idle (0), activation (1), open by way 1
// (2); it rests open after an activation and switches no parts.
ObjectDesc Door() {
    const float half[3] = {60.0f, 5.0f, 80.0f};
    ObjectDesc door = Box("door", kDoorObject, half, 0x80806040);
    AddAnimations(&door, kFirstAnimId + 10, {1, 15, 1});
    KitPhysObData d;
    d.family = 3;
    d.interactionFlags = 0x8000;  // animated
    d.familyBytes.assign(24, 0);
    d.familyBytes[16 - 8] = 0x80;  // no part switching
    d.familyBytes[18 - 8] = 0;
    d.familyBytes[19 - 8] = 1;
    d.familyBytes[21 - 8] = 2;
    d.familyBytes[22 - 8] = 2;
    d.familyBytes[23 - 8] = kNoAnim;
    PHYSOBKIT_PutInteraction(&d, 28, HandleReach(150.0f, 60, 1));
    SetBlock(&door, PHYSOBKIT_DataBlock(d));
    return door;
}

ObjectDesc FireProp(const char* name, int16_t id, const KitFire& fire) {
    const float half[3] = {20.0f, 20.0f, 20.0f};
    ObjectDesc o = Box(name, id, half, 0x80704020);
    KitAnimatedProp prop;
    prop.hasFire = true;
    prop.fire = fire;
    o.dataBlock = [prop](SectionBuilder& b) { return PHYSOBKIT_PutAnimatedProp(b, prop); };
    return o;
}

// The brazier burns all through the demo; the woodpile catches from any
// fire within reach and burns through 8 s of fuel, low for its last 2.
KitFire Fire(int16_t flags, float fuel) {
    KitFire f;
    f.flags = flags;
    f.fuel = fuel;
    f.burnRate = 1.0f;
    f.spreadInterval = 0.5f;
    f.lowThreshold = 2.0f;
    f.radius = 6.0f;
    return f;
}

// The barrel (family 6, one pose): its base set breaks into the second set after a
// hit of 50 or more, or once its hits add up to 100.
ObjectDesc Barrel() {
    const float half[3] = {25.0f, 25.0f, 40.0f};
    ObjectDesc barrel = Box("barrel", kBarrelObject, half, 0x80605030);
    KitAnimatedProp prop;
    prop.playMode = 2;  // its pose holds still
    KitSetEntry breaks;
    breaks.id = 1;
    breaks.mask = kSetEventHit;
    breaks.threshold = 50.0f;
    breaks.accumulatedThreshold = 100.0f;
    breaks.next = 1;
    KitAnimSet whole, broken;
    whole.id = 0;
    whole.entries = {0};
    broken.id = 1;
    prop.sets = {whole, broken};
    prop.entries = {breaks};
    prop.baseSet = 0;
    barrel.dataBlock = [prop](SectionBuilder& b) { return PHYSOBKIT_PutAnimatedProp(b, prop); };
    // A prop plays its sets' entries out only with an animation of its own.
    AddAnimations(&barrel, kFirstAnimId + 30, {1});
    return barrel;
}

// The gem (family 38): resting (0); picked up, it spins once (1) and goes.
ObjectDesc Gem() {
    const float half[3] = {8.0f, 8.0f, 8.0f};
    ObjectDesc gem = Box("gem", kGemObject, half, 0x8040F0A0);
    AddAnimations(&gem, kFirstAnimId + 20, {1, 10});
    KitPhysObData d;
    d.family = 38;
    d.familyBytes.assign(8, 0);
    d.familyBytes[8 - 8] = 0;
    d.familyBytes[9 - 8] = 1;
    d.familyBytes[10 - 8] = 1;  // amount 1
    SetBlock(&gem, PHYSOBKIT_DataBlock(d));
    return gem;
}

// The turret (family 28): instant shots of 1, aiming at its target by
// itself; 10 frames of wind-up, a shot every 10 and 15 of cool-down.
ObjectDesc Turret() {
    const float half[3] = {10.0f, 10.0f, 15.0f};
    ObjectDesc turret = Box("turret", kTurretObject, half, 0x80404850);
    KitTurret t;
    t.base.family = kFamilyTurret;
    t.base.stages = {{}};
    t.flags = kTurretAutomatic;
    t.mode = kTurretModeStandard;
    t.charge = 100;
    t.windUpTime = 10;
    t.coolDownTime = 15;
    t.shotInterval = 10;
    t.damage = 1;
    // She takes the controls from within 200 in front of her; the point
    // she reaches for is its aim point, 160 above its base.
    t.interaction = HandleReach(200.0f, 40, 0);
    t.interaction.high = 200.0f;
    turret.dataBlock = [t](SectionBuilder& b) { return PHYSOBKIT_PutTurret(b, t); };
    return turret;
}

// The crate that breaks in stages (family 15): each hit, from the heroine
// or a thrown prop, costs one of its four stages; the last is its broken
// look, which stays in sight. It stands 120 high: shots at a breakable aim
// 110 above its base.
ObjectDesc StagedCrate() {
    const float half[3] = {40.0f, 40.0f, 60.0f};
    ObjectDesc crate = Box("crate2", kStagedCrateObject, half, 0x80906030);
    // Shots' lines and thrown things meet its ball (object flag 0x10).
    crate.flags |= 0x10;
    crate.collision = {{1, 0, 0, 0}};
    KitSphere ball;
    ball.radius = 60;
    ball.centre[2] = 60;
    crate.spheres = {ball};
    KitBreakable k;
    k.family = 15;
    k.hitFilter = kHitFilterPlayer | kHitFilterThrownProps;
    k.stagedFlags = kStagedCountsHits | kStagedLastIsBroken;
    k.stages = {{}, {}, {}, {}};
    crate.dataBlock = [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, k); };
    return crate;
}

// The medkit (family 35): the item table's health pack (row 2), one use
// that heals 30; no animations.
ObjectDesc Medkit() {
    const float half[3] = {6.0f, 4.0f, 3.0f};
    ObjectDesc medkit = Box("medkit", kMedkitObject, half, 0x80F0F0F0);
    KitPhysObData d;
    d.family = kFamilyCarriedItem;
    d.familyBytes.assign(sizeof(CarriedItemData) - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    for (size_t anim : {8u, 10u, 11u, 12u, 13u, 15u}) block[anim] = kNoAnim;
    const uint16_t row = 2;
    const int16_t uses = 1;
    const float heal = 30.0f;
    memcpy(&block[offsetof(CarriedItemData, row)], &row, sizeof row);
    memcpy(&block[offsetof(CarriedItemData, maxUses)], &uses, sizeof uses);
    memcpy(&block[offsetof(CarriedItemData, pickupUses)], &uses, sizeof uses);
    memcpy(&block[offsetof(CarriedItemData, healAmount)], &heal, sizeof heal);
    SetBlock(&medkit, block);
    return medkit;
}

// The rock (family 7): one entry, thrown at 30 by default; without a hit
// animation it goes when it strikes.
ObjectDesc Rock() {
    const float half[3] = {6.0f, 6.0f, 6.0f};
    ObjectDesc rock = Box("rock", kRockObject, half, 0x80707070);
    rock.collision = {{1, 0, 0, 0}};
    // A hit volume meets others only while it moves as a sensor, which a
    // sphere of a non-zero hit kind is: in flight the rock meets the crate.
    KitSphere ball;
    ball.radius = 6;
    ball.centre[2] = 6;
    ball.hitKind = 1;
    rock.spheres = {ball};
    KitPropEntry entry;
    entry.defaultSpeed = 30.0f;
    entry.hitAnim = -1;
    rock.dataBlock = [entry](SectionBuilder& b) { return PHYSOBKIT_PutThrownProp(b, {entry}); };
    return rock;
}

}  // namespace

std::vector<ObjectDesc> DEMO_HallObjects() {
    return {Lever(),
            Door(),
            FireProp("brazier", kBrazierObject, Fire(kFlameLitAtStart, 1000.0f)),
            FireProp("woodpile", kWoodpileObject, Fire(kFlameCatchesAny, 8.0f)),
            Barrel(),
            Gem(),
            Turret(),
            StagedCrate(),
            Medkit(),
            Rock()};
}

std::vector<UnitIntroDesc> DEMO_HallObjectIntros() {
    // Along the hall's south side, west of the guard; the woodpile lies 10
    // from the brazier, within both fires' reach (6 + 6).
    return {{kLeverObject, kDemoLeverIntro, {550.0f, -300.0f, 0.0f}, 0},
            {kDoorObject, kDemoDoorIntro, {650.0f, -390.0f, 0.0f}, 0},
            {kBrazierObject, kDemoBrazierIntro, {400.0f, -200.0f, 0.0f}, 0},
            {kWoodpileObject, kDemoWoodpileIntro, {410.0f, -200.0f, 0.0f}, 0},
            {kBarrelObject, kDemoBarrelIntro, {450.0f, -300.0f, 0.0f}, 0},
            {kGemObject, kDemoGemIntro, {500.0f, 150.0f, 0.0f}, 0},
            // The turret stands on the platform 150 east of the crate it
            // shoots at, both in the hall's north-west, clear of the falling
            // crate; it faces the crate (its barrel is its -y axis), and its
            // seat, 200 behind the barrel, lies on the platform as well. The
            // rock starts above the lamp, which it hangs on.
            {kTurretObject, kDemoTurretIntro, {600.0f, 300.0f, 40.0f}, 0, {}, {0.0f, 0.0f, -1.5707964f}},
            {kStagedCrateObject, kDemoStagedCrateIntro, {450.0f, 300.0f, 0.0f}, 0},
            {kMedkitObject, kDemoMedkitIntro, {450.0f, 100.0f, 0.0f}, 0},
            {kRockObject, kDemoRockIntro, {800.0f, -100.0f, 150.0f}, 0}};
}

std::vector<uint8_t> DEMO_HallObjectIntroData(int32_t introId) {
    if (introId != kDemoTurretIntro) return {};
    // Armed from its birth (+32 = 0), aiming along its own heading.
    std::vector<uint8_t> block(4 + sizeof(TurretPlacement), 0);
    const uint32_t kind = kIntroBlockTurret;
    memcpy(block.data(), &kind, sizeof kind);
    return block;
}

std::vector<uint16_t> DEMO_HallObjectIds() {
    return {uint16_t(kLeverObject),    uint16_t(kDoorObject),   uint16_t(kBrazierObject),
            uint16_t(kWoodpileObject), uint16_t(kBarrelObject), uint16_t(kGemObject),
            uint16_t(kTurretObject),   uint16_t(kStagedCrateObject), uint16_t(kMedkitObject),
            uint16_t(kRockObject)};
}

namespace {

constexpr int16_t kGateObject = 77, kRopeObject = 78;  // the pool is 76, the floating boxes 79
constexpr int16_t kGateFirstAnimId = 1160;  // the yard's objects take 1140 on

// The gate (family 2): resting (0), opening (1), closing (2) and the
// warning it plays while it stands open (3); enabled from the start, it
// closes by itself 90 frames after it opened.
ObjectDesc Gate() {
    const float half[3] = {50.0f, 5.0f, 60.0f};
    ObjectDesc gate = Box("gate", kGateObject, half, 0x80406080);
    AddAnimations(&gate, kGateFirstAnimId, {1, 10, 10, 15});
    KitPhysObData d;
    d.family = 2;
    d.familyBytes.assign(60 - 8, 0);
    d.familyBytes[10 - 8] = 1;
    d.familyBytes[11 - 8] = 2;
    for (size_t at : {12u, 13u, 18u, 19u}) d.familyBytes[at - 8] = kNoAnim;
    const int16_t autoClose = 90;
    memcpy(&d.familyBytes[28 - 8], &autoClose, sizeof autoClose);
    d.familyBytes[49 - 8] = 2;  // enabled
    d.familyBytes[50 - 8] = 0;
    d.familyBytes[52 - 8] = 3;
    PHYSOBKIT_PutInteraction(&d, 56, HandleReach(150.0f, 60, 1));
    SetBlock(&gate, PHYSOBKIT_DataBlock(d));
    return gate;
}

ObjectDesc Rope() {
    ObjectDesc rope;
    rope.name = "rope";
    rope.id = kRopeObject;
    rope.flags = kObjectPhysical;
    SetBlock(&rope, PHYSOBKIT_RopeBlock(KitRope{}));
    return rope;
}

}  // namespace

std::vector<ObjectDesc> DEMO_HallContraptions() {
    return {Gate(), Rope()};
}

std::vector<uint16_t> DEMO_HallContraptionIds() {
    return {uint16_t(kGateObject), uint16_t(kRopeObject)};
}

void DEMO_AddHallContraptionIntros(UnitDesc* hall, int16_t pointObject) {
    // The gate on the platform by the north wall, the rope hanging in the
    // open west of the heroine.
    KitRopePlacement rope;
    rope.topMode = 0;
    rope.bottomMode = 1;
    rope.bottomIntro = uint16_t(kDemoRopeEndIntro);
    const UnitIntroDesc intros[] = {{kGateObject, kDemoGateIntro, {350.0f, 380.0f, 40.0f}, 0},
                                    {kRopeObject, kDemoRopeIntro, {400.0f, 100.0f, 390.0f}, 0},
                                    {pointObject, kDemoRopeEndIntro, {400.0f, 100.0f, 90.0f}, 0}};
    for (const UnitIntroDesc& intro : intros) {
        const uint16_t id = uint16_t(intro.objectId);
        if (std::find(hall->objectIds.begin(), hall->objectIds.end(), id) == hall->objectIds.end())
            hall->objectIds.push_back(id);
        hall->intros.push_back(intro);
    }
    hall->introData.resize(hall->intros.size());
    hall->introDataLinks.resize(hall->intros.size());
    hall->introData[hall->intros.size() - 2] = PHYSOBKIT_RopePlacement(rope);
    // The rope's markup: the rope binds it as a rope's and keeps its box
    // about the rope, which is how her jump finds it.
    UnitMarkupDesc markup;
    markup.flags = kMarkupKindRope;
    markup.ownerIntroId = int16_t(kDemoRopeIntro);
    markup.position = {400.0f, 100.0f, 390.0f};
    hall->markup.push_back(markup);
}
