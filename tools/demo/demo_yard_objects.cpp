#include "tools/demo/demo_yard_objects.h"

#include <cstring>

#include "tools/anim/anim_writer.h"
#include "tools/objects/physob_kit.h"
#include "tools/player/push_kit.h"
#include "tools/units/model_kit.h"
#include "tools/units/section_builder.h"
#include "world/units/object_format.h"

namespace {

constexpr int16_t kCrossbowObject = 80, kPistolObject = kDemoPistolObject, kMortarObject = 82, kDummyObject = 83,
                  kBoltObject = kDemoBoltObject, kBombObject = 85;
constexpr int16_t kFirstAnimId = 1140;  // the hall's objects take 1100 to 1130
constexpr uint8_t kNoAnim = 255;

template <class T>
void Put(std::vector<uint8_t>* block, size_t at, T value) {
    memcpy(block->data() + at, &value, sizeof value);
}

ObjectDesc Box(const char* name, int16_t id, const float half[3], uint32_t colour) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.flags = kObjectPhysical;
    const float centre[3] = {0.0f, 0.0f, half[2]};
    MODELKIT_AddBox(&o.drawing, 0, centre, half, 0, colour);
    return o;
}

// A projectile's block (family 21): no animations, no ground probe, no
// timers unless set after.
std::vector<uint8_t> ProjectileBlock() {
    KitPhysObData d;
    d.family = 21;
    d.familyBytes.assign(164 - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    Put<int16_t>(&block, 22, -1);
    for (size_t anim = 26; anim <= 34; ++anim) block[anim] = kNoAnim;
    Put<int8_t>(&block, 35, -1);
    block[114] = kNoAnim;
    return block;
}

// The bolt flies straight; struck, it stops in what it struck and goes a
// rest of 60 frames later.
ObjectDesc Bolt() {
    const float half[3] = {2.0f, 12.0f, 2.0f};
    ObjectDesc bolt = Box("bolt", kBoltObject, half, 0x80C0C0C0);
    // Its hit volume meets bodies (object flag 0x10): the dummy stands on one.
    bolt.flags |= 0x10;
    bolt.collision = {{1, 0, 0, 0}};
    KitSphere tip;
    tip.radius = 6;
    tip.mass = 1;
    bolt.spheres = {tip};
    std::vector<uint8_t> block = ProjectileBlock();
    block[12] = 2;  // an instance struck: stop
    block[13] = 2;  // the world: likewise
    Put<int16_t>(&block, 22, 60);
    bolt.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return bolt;
}

// The bomb is a body under its launch's gravity; striking the world it
// expires, plays a short animation and blasts 300 around.
ObjectDesc Bomb() {
    const float half[3] = {10.0f, 10.0f, 10.0f};
    ObjectDesc bomb = Box("bomb", kBombObject, half, 0x80303030);
    bomb.flags |= kObjectBodyMeetsTerrain;
    bomb.flags2 = kObjectMayBuildBody;
    bomb.collision = {{1, 0, 0, 0}};
    KitSphere shell;
    shell.radius = 10;
    shell.mass = 10;
    shell.centre[2] = 10;
    bomb.spheres = {shell};
    // Animation 0 holds it still through its flight (a projectile starts on
    // it); 1 is the short spin it expires with.
    for (uint16_t frames : {300, 8}) {
        AnimBlockDesc anim;
        anim.frameCount = frames;
        anim.segments.resize(1);
        anim.segments[0].channels[ANIMCH_ROT_Z] = AnimChannelDesc::Constant(frames == 8 ? 0.5f : 0.0f);
        bomb.animations.push_back({int16_t(kFirstAnimId + bomb.animations.size()), ANIMKIT_BuildBlock(anim)});
        AnimEntryDesc row;
        row.anims = {int16_t(bomb.animEntries.size())};
        bomb.animEntries.push_back(ANIMKIT_Entry(row));
    }
    std::vector<uint8_t> block = ProjectileBlock();
    Put<uint32_t>(&block, 8, 0x8);  // a bomb that goes off when it expires
    block[12] = 4;
    block[13] = 4;
    block[114] = 1;  // the expiry animation
    // Its spin plays on as it expires: the rest lifetime ends it.
    Put<int16_t>(&block, 22, 8);
    block[136] = 1;  // an area
    Put<int16_t>(&block, 122, 300);
    bomb.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{124, KitBody{}}}); };
    return bomb;
}

// A weapon's block: no animations, one shot a pull, spread limits that
// never redraw a deviation.
std::vector<uint8_t> WeaponBlock(int16_t family) {
    KitPhysObData d;
    d.family = family;
    d.familyBytes.assign(272 - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    for (size_t anim : {8u, 9u, 10u, 11u, 14u, 15u}) Put<int8_t>(&block, anim, -1);
    Put<int8_t>(&block, 120, -1);
    block[117] = 1;
    Put<float>(&block, 40, 2000.0f);
    Put<float>(&block, 92, -1.0f);
    Put<float>(&block, 216, 180.0f);
    Put<float>(&block, 220, 180.0f);
    block[121] = 10;  // rounds in the clip
    return block;
}

ObjectDesc Weapon(const char* name, int16_t id, std::vector<uint8_t> block, uint32_t colour) {
    const float half[3] = {20.0f, 6.0f, 6.0f};
    ObjectDesc weapon = Box(name, id, half, colour);
    weapon.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return weapon;
}

// The crossbow (family 0) launches bolts at 40 a frame.
ObjectDesc Crossbow() {
    std::vector<uint8_t> block = WeaponBlock(0);
    block[28] = 2;
    Put<uint16_t>(&block, 32, uint16_t(kBoltObject));
    Put<int16_t>(&block, 34, 40);
    return Weapon("crossbow", kCrossbowObject, block, 0x80604020);
}

// The pistol (family 39) fires bullets from a clip of six; each pushes what
// it strikes.
ObjectDesc Pistol() {
    std::vector<uint8_t> block = WeaponBlock(39);
    block[121] = 6;
    Put<int16_t>(&block, 80, 40);
    return Weapon("pistol", kPistolObject, block, 0x80202020);
}

// The mortar (family 0) lobs bombs that arrive in 30 frames under a
// gravity of 1.5 a frame; their blast pushes by 60.
ObjectDesc Mortar() {
    std::vector<uint8_t> block = WeaponBlock(0);
    block[28] = 2;
    Put<uint16_t>(&block, 32, uint16_t(kBombObject));
    Put<int16_t>(&block, 34, 20);
    Put<float>(&block, 36, -1.5f);
    Put<float>(&block, 92, 30.0f);
    Put<int16_t>(&block, 80, 60);
    return Weapon("mortar", kMortarObject, block, 0x80405040);
}

// The dummy (family 6, one pose) stands on a body of one sphere as tall as
// it is: a ball does not topple.
ObjectDesc Dummy() {
    const float half[3] = {30.0f, 30.0f, 80.0f};
    ObjectDesc dummy = Box("dummy", kDummyObject, half, 0x80A08060);
    // Bullets' lines meet it (object flag 0x10).
    dummy.flags |= kObjectBodyMeetsTerrain | 0x10;
    dummy.flags2 = kObjectMayBuildBody;
    dummy.collision = {{1, 0, 0, 0}};
    KitSphere ball;
    ball.radius = 80;
    ball.mass = 50;
    ball.centre[2] = 80;
    dummy.spheres = {ball};
    KitAnimatedProp prop;
    prop.playMode = 2;
    dummy.dataBlock = [prop](SectionBuilder& b) {
        const uint32_t block = PHYSOBKIT_PutAnimatedProp(b, prop);
        b.Point(block + 28, PHYSOBKIT_PutBody(b, KitBody{}));
        return block;
    };
    return dummy;
}

}  // namespace

std::vector<uint8_t> DEMO_ProjectileBlock() {
    return ProjectileBlock();
}

std::vector<ObjectDesc> DEMO_YardObjects() {
    return {Crossbow(), Pistol(), Mortar(), Dummy(), Bolt(), Bomb()};
}

std::vector<UnitIntroDesc> DEMO_YardObjectIntros() {
    // The weapons lie in a row at the yard's west side, the dummy stands
    // 400 east of them, north of the pool, so that the mortar's bomb comes
    // down on the floor short of it.
    return {{kCrossbowObject, kDemoCrossbowIntro, {450.0f, 0.0f, 60.0f}, 0},
            {kPistolObject, kDemoPistolIntro, {450.0f, -100.0f, 60.0f}, 0},
            {kMortarObject, kDemoMortarIntro, {450.0f, 100.0f, 60.0f}, 0},
            {kDummyObject, kDemoDummyIntro, {850.0f, 300.0f, 0.0f}, 0}};
}

std::vector<uint16_t> DEMO_YardObjectIds() {
    return {uint16_t(kCrossbowObject), uint16_t(kPistolObject), uint16_t(kMortarObject),
            uint16_t(kDummyObject),    uint16_t(kBoltObject),   uint16_t(kBombObject)};
}

namespace {

constexpr int16_t kDrawbridgeObject = 98, kWallObject = 99, kFloatBoxObject = 79;

// The deck, raised: 160 wide along the hinge, 200 long and 10 thick, laid
// out in the object's frame, which its placement turns a quarter about x so
// that the hinge (the frame's z) lies level.
ObjectDesc Drawbridge() {
    ObjectDesc deck;
    deck.name = "drawbridge";
    deck.id = kDrawbridgeObject;
    deck.flags = kObjectPhysical;
    deck.flags2 = kObjectMayBuildBody;
    deck.collision = {{0, 1, 0, 0}};
    KitBox box;
    box.sides[0] = 10.0f;
    box.sides[1] = 200.0f;
    box.sides[2] = 160.0f;
    box.centre[1] = 100.0f;
    box.mass = 100;
    deck.boxes = {box};
    const float centre[3] = {0.0f, 100.0f, 0.0f}, half[3] = {5.0f, 100.0f, 80.0f};
    MODELKIT_AddBox(&deck.drawing, 0, centre, half, 0, 0x80705030);
    KitArticulated a;
    KitJoint hinge;
    hinge.kind = 0;
    hinge.part1 = 255;  // the world
    hinge.part2 = 0;
    hinge.limits[0][0] = -90.0f;
    hinge.limits[0][1] = 0.0f;
    hinge.motors[0][0] = -45.0f;  // degrees a second, no force limit
    hinge.flags = 0x1 | 0x40;     // limited and active; the motor waits
    a.joints = {hinge};
    deck.dataBlock = [a](SectionBuilder& b) { return PHYSOBKIT_PutArticulated(b, a); };
    return deck;
}

// Four bricks of 20 x 40 x 20 along y in each of three courses, each brick
// a model with its own box and drawing; a hit of any kind blasts it apart
// (rule 1) and every brick fades 2 s after it came loose.
ObjectDesc Wall() {
    ObjectDesc wall;
    wall.name = "wall";
    wall.id = kWallObject;
    wall.flags = kObjectPhysical | kObjectBodyMeetsTerrain;
    wall.flags2 = kObjectMayBuildBody | kObjectNoAnimations;
    wall.collision = {{0, 1, 0, 0}};
    KitBreakaway k;
    for (int16_t course = 0; course < 3; ++course)
        for (int16_t column = 0; column < 4; ++column) {
            KitBox brick;
            brick.sides[0] = 20.0f;
            brick.sides[1] = 40.0f;
            brick.sides[2] = 20.0f;
            brick.centre[1] = -60.0f + 40.0f * float(column);
            brick.centre[2] = 10.0f + 20.0f * float(course);
            brick.mass = 10;
            wall.modelBoxes.push_back({brick});
            ObjectDesc::Drawing drawing;
            const float half[3] = {10.0f, 20.0f, 10.0f};
            MODELKIT_AddBox(&drawing, 0, brick.centre, half, 0, 0x80A05040);
            wall.modelDrawings.push_back(drawing);
            KitPart part;
            part.model = uint8_t(wall.modelBoxes.size() - 1);
            part.releaseDelay = 60;
            part.fadeFrames = 30;
            k.parts.push_back(part);
        }
    wall.modelCount = int16_t(wall.modelBoxes.size());
    KitBreakTrigger trigger;
    for (int32_t kind = 0; kind <= 10; ++kind) trigger.kinds.push_back(kind);
    trigger.rule.id = 1;
    trigger.rule.kind = 1;  // a blast
    trigger.rule.strength = 40.0f;
    trigger.rule.halfSize = 200;
    k.triggers = {trigger};
    wall.dataBlock = [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakaway(b, k); };
    return wall;
}

// A free prop (family 32): a box of 90 and mass 20 that floats in the
// pool, falling asleep once it has settled.
ObjectDesc FloatBox() {
    ObjectDesc box;
    box.name = "float_box";
    box.id = kFloatBoxObject;
    box.flags = kObjectPhysical | kObjectBodyMeetsTerrain;
    box.flags2 = kObjectMayBuildBody;
    box.collision = {{0, 1, 0, 0}};
    KitBox shape;
    shape.sides[0] = shape.sides[1] = shape.sides[2] = 90.0f;
    shape.mass = 20;
    shape.buoyancy = 100;
    box.boxes = {shape};
    const float centre[3] = {0.0f, 0.0f, 0.0f}, half[3] = {45.0f, 45.0f, 45.0f};
    MODELKIT_AddBox(&box.drawing, 0, centre, half, 0, 0x80C09050);
    KitBody body;
    body.bounce = 0.0f;
    body.friction = 1.0f;
    body.sleepSpeed = 0.5f;
    body.sleepSpin = 0.01f;
    body.flags = 1;  // falls asleep by itself
    KitPhysObData d;
    d.family = 32;
    d.familyBytes.assign(4, 0);  // +8: the body, pointed at below
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    box.dataBlock = [block, body](SectionBuilder& b) { return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{8, body}}); };
    return box;
}

}  // namespace

std::vector<ObjectDesc> DEMO_YardContraptions() {
    return {Drawbridge(), Wall(), FloatBox()};
}

std::vector<uint16_t> DEMO_YardContraptionIds() {
    return {uint16_t(kDrawbridgeObject), uint16_t(kWallObject), uint16_t(kFloatBoxObject)};
}

std::vector<UnitIntroDesc> DEMO_YardContraptionIntros() {
    // The drawbridge by the south wall, its hinge 10 above the floor; the
    // wall north-east of where the mortar's bomb comes down, east of the
    // pool; the floating boxes over the pool clear of the pistol's and the
    // crossbow's lines to the dummy.
    UnitIntroDesc drawbridge{kDrawbridgeObject, kDemoDrawbridgeIntro, {650.0f, -300.0f, 10.0f}, 0};
    drawbridge.rotation = {1.5707964f, 0.0f, 0.0f};
    std::vector<UnitIntroDesc> intros = {drawbridge, {kWallObject, kDemoWallIntro, {880.0f, 160.0f, 0.0f}, 0}};
    const float boxes[kDemoFloatBoxes][2] = {{550.0f, -100.0f}, {650.0f, -100.0f}, {750.0f, -100.0f},
                                             {650.0f, -5.0f},    {750.0f, -5.0f},    {745.0f, 100.0f}};
    for (int32_t i = 0; i < kDemoFloatBoxes; ++i)
        intros.push_back({kFloatBoxObject, kDemoFirstFloatBoxIntro + i, {boxes[i][0], boxes[i][1], 60.0f}, 0});
    return intros;
}

ObjectDesc DEMO_YardPushCrate() {
    return PLAYERKIT_PushCrate("pushcrate", kDemoPushCrateObject);
}

UnitIntroDesc DEMO_YardPushCrateIntro() {
    // On the floor south of her, turned so that its handle faces her, between
    // the west wall and the pool: pulled north it stays clear of the pool's
    // edge, and of the ground that rises north of y 160.
    UnitIntroDesc crate{kDemoPushCrateObject, kDemoPushCrateIntro, {400.0f, -265.0f, kPushKitCrateHalf[2]}, 0};
    crate.rotation = {0.0f, 0.0f, 3.1415927f};
    return crate;
}
