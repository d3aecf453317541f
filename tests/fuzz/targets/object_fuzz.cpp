// Object data: the pendulum's file (models, segments, animations with their
// frame events and anim-graph programs), loaded through the object tracker
// as the start unit asks for it, or the handgun the heroine starts with
// (her equipment's records), asked for as her birth asks for it; each is
// checked when it arrives. The input's first byte picks the file: odd the
// handgun, even the pendulum; the rest is the file. With bit 1 set the
// pendulum is also taken for the object an enemy's ragdoll selector names:
// its data block's death ragdoll description is checked against its model
// as the ragdoll's build checks it. The seeds also carry the physical
// objects' data blocks, one family each, and a ragdoll description.
#include <cstring>
#include <functional>
#include <string>

#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/ai/enemy_kit.h"
#include "tools/anim/anim_assembler.h"
#include "tools/audio/sound_data_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/soft_body_writer.h"
#include "tools/units/world_kit.h"
#include "ai/enemy/death_ragdoll.h"
#include "ai/enemy/enemy_data_format.h"
#include "core/resources/section_bounds.h"
#include "world/instance/object_names.h"
#include "world/units/object_tracker.h"

namespace {

constexpr char kPath[] = "PC-W\\pendulum.drm";
constexpr char kHandgunPath[] = "PC-W\\handgun_rbweapon.drm";

std::vector<uint8_t> Picked(uint8_t pick, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> bytes{pick};
    bytes.insert(bytes.end(), file.begin(), file.end());
    return bytes;
}

// Sound definitions of every list, with contact sounds and their curves.
KitSoundDefs EverySoundList() {
    KitSoundDefs d;
    KitLoopSound loop;
    loop.ids = {kDemoTickSound, 9};
    loop.range = 500;
    d.loops = {loop, KitLoopSound{}};
    KitTriggeredSound triggered;
    triggered.ids = {kDemoCreakSound};
    triggered.repeatDelay = 10;
    triggered.stopDelay = 3;
    d.triggered = {triggered};
    d.streams = {SOUNDKIT_Candidate("wind", 1, 100, 400, 100)};
    KitPadshock padshock;
    padshock.name = "rumble";
    d.padshocks = {padshock};
    KitContactSound contact;
    contact.soundId = kDemoTickSound;
    contact.curves = {KitContactCurve{0, 10, 0, 1, 0, 0, kCurveSilenceBelow}, KitContactCurve{5, 5, 1, 1, 1, 1, 0}};
    d.contacts = {contact, contact};
    return d;
}

// The pendulum with anim-graph programs, markers and collision records too:
// spheres, boxes and capsules, some turned, that its hit volumes are made of;
// and texture animations of its drawing.
std::vector<uint8_t> PendulumWithPrograms() {
    for (ObjectDesc& object : DEMO_World().objects) {
        if (object.name != "pendulum") continue;
        AnimProgramImage swing, still;
        std::string error;
        ANIMASM_Assemble("@enter push 1 native 16 return\n@update push 2 pop return\n@exit return", &swing, &error);
        ANIMASM_Assemble("@enter @update @exit push 7 native 16 return", &still, &error);
        object.programs = {swing, still};
        object.markers = {ObjectDesc::Marker{1, {0.0f, 0.0f, -40.0f}, 5}};
        object.collision = {{1, 1, 2, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}};
        KitSphere sphere;
        sphere.radius = 8;
        sphere.mass = 3;
        sphere.centre[2] = -20;
        KitBox box;
        box.sides[0] = 10.0f;
        box.sides[1] = 6.0f;
        box.sides[2] = 4.0f;
        box.mass = 4;
        box.orientation[0] = 0.6f;
        box.orientation[3] = 0.8f;
        KitBox regular = box;
        regular.regular = true;
        regular.centre[2] = -60.0f;
        KitCapsule capsule;
        capsule.radius = 3;
        capsule.length = 12;
        capsule.mass = 2;
        KitCapsule turned = capsule;
        turned.orientation[1] = 0.6f;
        turned.orientation[3] = 0.8f;
        object.spheres = {sphere};
        object.boxes = {box, regular};
        object.capsules = {capsule, turned};
        object.softBodies = {SOFTKIT_Chain(3, 0, 10.0f, 1.0f)};
        object.soundInfo = SOUNDKIT_ObjectSoundInfo(EverySoundList());
        // Its drawing scrolls one group's coordinates and flips two groups'
        // textures.
        object.drawing.scrolls = {{0, 0.5f, 4, 1}};
        object.drawing.flips = {{{0, 103}, 4.0f, 0.25f, {1, 2}}};
        std::vector<uint8_t> bytes;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

// The pendulum's file with a physical data block of the family: a
// projectile (21: an arc with a fire config's room), a weapon (0) and a
// droppable weapon (39).
std::vector<uint8_t> PendulumAsFamily(int16_t family) {
    for (ObjectDesc object : DEMO_World().objects) {
        if (object.name != "pendulum") continue;
        KitPhysObData d;
        d.family = family;
        d.familyBytes.assign(family == 21 ? 164 - 8 : 272 - 8, 0);
        auto put16 = [&](uint32_t offset, int16_t v) { memcpy(&d.familyBytes[offset - 8], &v, 2); };
        auto putFloat = [&](uint32_t offset, float v) { memcpy(&d.familyBytes[offset - 8], &v, 4); };
        if (family == 21) {
            d.familyBytes[136 - 8] = 2;  // an arc
            put16(140, 40);
            put16(142, 200);
            put16(144, 50);
            put16(146, 30);
            put16(22, -1);
            putFloat(44, 100.0f);
        } else {
            putFloat(40, 500.0f);
            putFloat(92, -1.0f);
            d.familyBytes[121 - 8] = 6;
            d.familyBytes[117 - 8] = 1;
        }
        const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
        object.flags |= kObjectPhysical;
        object.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
        std::vector<uint8_t> bytes;
        std::string error;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

// The pendulum's file with the data block a writer of the kit lays out; a
// physical object's unless told otherwise.
std::vector<uint8_t> PendulumWith(const std::function<uint32_t(SectionBuilder&)>& put, bool physical = true) {
    for (ObjectDesc object : DEMO_World().objects) {
        if (object.name != "pendulum") continue;
        if (physical) object.flags |= kObjectPhysical;
        object.dataBlock = put;
        std::vector<uint8_t> bytes;
        std::string error;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

// The loaded pendulum's data block read as a ragdoll object's: the word at
// +68 names the description, which is checked with the pendulum's model.
void CheckAsRagdollObject() {
    const int32_t id = OBJECT_GetIdByName("pendulum");
    for (const ObjectTrackerEntry& e : g_objectTracker) {
        if (e.state != OBJSTATE_LOADED || e.objectId != id || !e.data) continue;
        const uint8_t* block = e.data->dataBlock.Get();
        if (!block) return;
        const SectionBounds b(e.file, "object", e.name ? e.name : "?");
        b.Bytes(block, kRagdollDescriptionWord + sizeof(uint32_t), 4, "ragdoll object's data");
        Ptr32<const RagdollDescription> word;
        memcpy(&word, block + kRagdollDescriptionWord, sizeof word);
        if (word.Get()) ENEMY_CheckRagdollDescription(b, word.Get(), OBJECT_GetModel(e.data, 0));
        return;
    }
}

// A ragdoll of three bones, one per segment of the pendulum's chain, each
// hanging from the one above.
EnemyKitRagdoll PendulumRagdoll() {
    EnemyKitRagdoll r;
    EnemyKitRagdollBone root;
    root.segment = 0;
    root.fromSegment = 0;
    root.toSegment = 1;
    EnemyKitRagdollBone arm = root;
    arm.segment = 1;
    arm.fromSegment = 1;
    arm.toSegment = 1;
    arm.parent = 0;
    arm.jointKind = 1;
    EnemyKitRagdollBone tip = arm;
    tip.segment = 2;
    tip.fromSegment = 2;
    tip.toSegment = 2;
    tip.parent = 1;
    tip.jointKind = 2;
    r.bones = {root, arm, tip};
    r.segments = {0, 1, 2};
    return r;
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const bool handgun = data[0] & 1;
    FUZZ_ServeWorld(handgun ? kHandgunPath : kPath, data + 1, size - 1);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    if (!handgun) {
        if (data[0] & 2) CheckAsRagdollObject();
        return;
    }
    if (const int32_t id = OBJECT_GetIdByName("handgun_rbweapon"); id > 0) {
        OBJECT_Request(id);
        FUZZ_PumpFiles();
    }
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("pendulum.drm", Picked(0, FUZZ_WorldFile(kPath)));
    FUZZ_WriteSeed("pendulum-programs.drm", Picked(0, PendulumWithPrograms()));
    FUZZ_WriteSeed("crate.drm", Picked(0, FUZZ_WorldFile("PC-W\\crate.drm")));
    FUZZ_WriteSeed("nyra.drm", Picked(0, FUZZ_WorldFile("PC-W\\nyra.drm")));
    FUZZ_WriteSeed("handgun.drm", Picked(1, FUZZ_WorldFile(kHandgunPath)));
    // The hall's physical objects, a family each: a lever (17), a door (3),
    // burning props (6 with a fire), a barrel (6 with animation sets), a gem
    // (38) and a checkpoint (5).
    for (const char* name : {"lever", "door", "brazier", "woodpile", "barrel", "gem", "checkpoint"})
        FUZZ_WriteSeed(std::string(name) + ".drm", Picked(0, FUZZ_WorldFile(std::string("PC-W\\") + name + ".drm")));
    // A projectile arc, a weapon and a droppable weapon.
    FUZZ_WriteSeed("projectile.drm", Picked(0, PendulumAsFamily(21)));
    FUZZ_WriteSeed("weapon.drm", Picked(0, PendulumAsFamily(0)));
    FUZZ_WriteSeed("droppable-weapon.drm", Picked(0, PendulumAsFamily(39)));
    // A throwable (11), a staged breakable with its stages (15), a turret
    // with its turning sounds (28), a carried item (35), a thrown prop
    // with its entries (7) and a water volume (33).
    KitBreakable throwable;
    throwable.family = 11;
    KitBreakable staged;
    staged.stages = {{0, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0}};
    KitTurret turret;
    turret.base.stages = {{}};
    turret.turnSounds = true;
    turret.variable = 12;
    KitPhysObData item;
    item.family = 35;
    item.familyBytes.assign(120 - 8, 0);
    item.familyBytes[96 - 8] = 2;
    const std::vector<uint8_t> itemBlock = PHYSOBKIT_DataBlock(item);
    FUZZ_WriteSeed("throwable.drm",
                   Picked(0, PendulumWith([throwable](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, throwable); })));
    FUZZ_WriteSeed("staged-breakable.drm",
                   Picked(0, PendulumWith([staged](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, staged); })));
    FUZZ_WriteSeed("turret.drm",
                   Picked(0, PendulumWith([turret](SectionBuilder& b) { return PHYSOBKIT_PutTurret(b, turret); })));
    FUZZ_WriteSeed("carried-item.drm", Picked(0, PendulumWith([itemBlock](SectionBuilder& b) {
                                                   return PHYSOBKIT_PutDataBlock(b, itemBlock);
                                               })));
    FUZZ_WriteSeed("thrown-prop.drm", Picked(0, PendulumWith([](SectionBuilder& b) {
                                                  return PHYSOBKIT_PutThrownProp(b, {KitPropEntry{}, KitPropEntry{}});
                                              })));
    const std::vector<uint8_t> ropeBlock = PHYSOBKIT_RopeBlock(KitRope{});
    FUZZ_WriteSeed("swinging-rope.drm", Picked(0, PendulumWith([ropeBlock](SectionBuilder& b) {
                                                  return PHYSOBKIT_PutDataBlock(b, ropeBlock);
                                              })));
    // A water volume (33): a plain block, its settings come with its placement.
    const std::vector<uint8_t> waterBlock = PHYSOBKIT_DataBlock(33);
    FUZZ_WriteSeed("water-volume.drm", Picked(0, PendulumWith([waterBlock](SectionBuilder& b) {
                                                   return PHYSOBKIT_PutDataBlock(b, waterBlock);
                                               })));
    // A free prop (32) with its body description.
    KitPhysObData prop;
    prop.family = 32;
    prop.familyBytes.assign(4, 0);
    const std::vector<uint8_t> propBlock = PHYSOBKIT_DataBlock(prop);
    FUZZ_WriteSeed("free-prop.drm", Picked(0, PendulumWith([propBlock](SectionBuilder& b) {
                                                 return PHYSOBKIT_PutDataBlockWithBodies(b, propBlock, {{8, KitBody{}}});
                                             })));
    // A breakaway object (30): two parts, a counted hit rule and a fused
    // blast.
    KitBreakaway wall;
    wall.parts = {KitPart{}, KitPart{}};
    KitBreakTrigger counted, fused;
    counted.kinds = {7};
    fused.flags = 0x400;
    fused.rule.kind = 3;
    fused.rule.fuseFrames = 30;
    wall.triggers = {counted, fused};
    FUZZ_WriteSeed("breakaway.drm", Picked(0, PendulumWith([wall](SectionBuilder& b) {
                                                 return PHYSOBKIT_PutBreakaway(b, wall);
                                             })));
    // A pulley (36): its strips' default drawing settings.
    KitPhysObData pulley;
    pulley.family = 36;
    pulley.familyBytes.assign(24, 0);
    const std::vector<uint8_t> pulleyBlock = PHYSOBKIT_DataBlock(pulley);
    FUZZ_WriteSeed("pulley.drm", Picked(0, PendulumWith([pulleyBlock](SectionBuilder& b) {
                                            return PHYSOBKIT_PutDataBlock(b, pulleyBlock);
                                        })));
    // An articulated object (34): two parts on a hinge (with contact sounds)
    // and a slider coupled by a gear.
    KitArticulated contraption;
    contraption.parts = {KitPart{}, KitPart{}};
    KitJoint hinge, slider, gear;
    hinge.kind = 0;
    hinge.sound = true;
    slider.kind = 1;
    slider.part1 = 0;
    slider.part2 = 1;
    gear.kind = 10;
    gear.gearJoints[1] = 1;
    gear.gearRatio = 2.0f;
    contraption.joints = {hinge, slider, gear};
    // An animated switch (2) with an auto-close time and a warning.
    KitPhysObData gate;
    gate.family = 2;
    gate.familyBytes.assign(60 - 8, 0);
    gate.familyBytes[10 - 8] = 1;
    gate.familyBytes[28 - 8] = 90;
    gate.familyBytes[49 - 8] = 2;
    gate.familyBytes[52 - 8] = 1;
    // Its interaction record: used from 120 away, in front of it.
    KitInteraction use;
    use.reach = 120.0f;
    use.low = -50.0f;
    use.high = 100.0f;
    use.coneDegrees = 60.0f;
    use.alignKind = 1;
    use.alignDistance = 60;
    use.value = 1;
    PHYSOBKIT_PutInteraction(&gate, 56, use);
    const std::vector<uint8_t> gateBlock = PHYSOBKIT_DataBlock(gate);
    FUZZ_WriteSeed("animated-switch.drm", Picked(0, PendulumWith([gateBlock](SectionBuilder& b) {
                                                       return PHYSOBKIT_PutDataBlock(b, gateBlock);
                                                   })));
    // A death ragdoll's description in the pendulum's data block.
    const EnemyKitRagdoll ragdoll = PendulumRagdoll();
    FUZZ_WriteSeed("ragdoll.drm", Picked(2, PendulumWith([ragdoll](SectionBuilder& b) {
                                              return ENEMYKIT_PutRagdoll(b, ragdoll);
                                          }, false)));
    FUZZ_WriteSeed("articulated.drm", Picked(0, PendulumWith([contraption](SectionBuilder& b) {
                                                   return PHYSOBKIT_PutArticulated(b, contraption);
                                               })));
}
