#include "tools/demo/demo_data.h"
#include "tools/demo/demo_effects.h"
#include "tools/demo/demo_cinematic.h"
#include "tools/nav/nav_demo.h"
#include "tools/demo/demo_strap.h"
#include "tools/demo/demo_weather.h"
#include "tools/demo/demo_hall_objects.h"
#include "tools/demo/demo_hall_pistol.h"
#include "tools/demo/demo_pool.h"
#include "tools/demo/demo_yard_double.h"
#include "tools/demo/demo_yard_objects.h"
#include "tools/demo/demo_ledge_block.h"

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <utility>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/loop/argument_file.h"
#include "render/port/effect_settings.h"
#include "render/port/mode_word.h"
#include "tools/ai/enemy_kit.h"
#include "tools/anim/anim_writer.h"
#include "tools/archive/archive_writer.h"
#include "tools/audio/audio_kit.h"
#include "tools/audio/mul_writer.h"
#include "tools/audio/sound_data_writer.h"
#include "tools/render/font_writer.h"
#include "tools/render/picture_writer.h"
#include "tools/ui/demo_general_texts.h"
#include "tools/ui/demo_option_screens.h"
#include "tools/camera/camera_kit.h"
#include "tools/input/padshock_writer.h"
#include "platform/pc/padshock_format.h"
#include "tools/render/texture_writer.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/hang_kit.h"
#include "tools/player/rope_kit.h"
#include "tools/player/ladder_kit.h"
#include "tools/player/pole_kit.h"
#include "tools/player/jump_kit.h"
#include "tools/player/turret_kit.h"
#include "tools/player/push_kit.h"
#include "tools/player/swim_kit.h"
#include "tools/player/lever_kit.h"
#include "tools/player/ragdoll_kit.h"
#include "tools/player/weapon_kit.h"
#include "tools/player/player_kit.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/general_bank.h"
#include "tools/units/model_kit.h"
#include "tools/units/terrain_kit.h"
#include "tools/units/world_kit.h"
#include "tools/ui/demo_screens.h"
#include "tools/ui/demo_ui.h"
#include "world/instance/anim_events.h"

// The hall's level-code module (tools/eventcode/modules/demo_hall.c), built
// with the game and carried in this program's bytes.
extern const unsigned char kDemoHallModule[];
extern const std::size_t kDemoHallModuleSize;
// The yard's (tools/eventcode/modules/demo_yard.c), likewise.
extern const unsigned char kDemoYardModule[];
extern const std::size_t kDemoYardModuleSize;

namespace {

constexpr int16_t kPlayerId = kDemoPlayerObjectId;
// The heroine's animations take ids from here on; the script that walks and
// runs her begins once she stands in the hall.
constexpr int16_t kNyraFirstAnimId = 900;
constexpr int16_t kPushFirstAnimId = 940;  // her push animations
constexpr int16_t kJumpFirstAnimId = 960;  // her jump animations
constexpr int16_t kTurretFirstAnimId = 950;  // her turret animations
constexpr int16_t kHangFirstAnimId = 970;  // her hang animations
constexpr int16_t kRopeFirstAnimId = 980;  // her rope animations, to 985
constexpr int16_t kPoleFirstAnimId = 986;  // her pole animations, to 999
constexpr int16_t kLadderFirstAnimId = 1260;  // her ladder animations
constexpr int16_t kCheckpointId = 7;
constexpr int16_t kPendulumId = 8;
constexpr int16_t kChargeId = 9;
constexpr int16_t kSwingAnimId = 1001;
// Her starting equipment (the handgun, the grab tool, the health packs) and
// the post she shoots at; the handgun's animations.
constexpr int16_t kFirstEquipmentId = 94;
constexpr int16_t kTargetPostId = 97;
constexpr float kTargetPostAt[2] = {720.0f, -250.0f};
constexpr int16_t kHandgunFirstAnimId = 1200;  // the hall objects take 1100 to 1130
constexpr int16_t kHallPistolFirstAnimId = 1220;
// Six frames of a quarter of a game frame each: the swing repeats 20 times
// a second, so that even a short headless run sees it loop.
constexpr uint16_t kSwingFrames = 6;
constexpr int16_t kSwingTicksPerFrame = 25;
// The tick the pendulum makes at the bottom of its swing: a bank of its own
// and a sample record, carried in the pendulum's file.
constexpr uint32_t kTickBank = 1;
constexpr uint32_t kTickSampleRate = 22050;
constexpr int16_t kTickRange = 2000;

// The creak of the pendulum's arm: a quiet low rasp (a sawtooth whose pitch
// sags) swelling and dying within a third of a second, every 40 frames.
constexpr uint32_t kCreakBank = 2;
constexpr uint16_t kCreakFrames = 40;
constexpr uint8_t kCreakVolume = 60;

std::vector<int16_t> Creak(uint32_t rate) {
    const uint32_t samples = rate / 3;
    std::vector<int16_t> out(samples);
    double phase = 0.0;
    for (uint32_t k = 0; k < samples; ++k) {
        const double t = double(k) / double(samples);
        phase += (110.0 - 30.0 * t) / double(rate);
        const double envelope = std::sin(M_PI * t);
        out[k] = int16_t(std::lround(7000.0 * envelope * (2.0 * (phase - std::floor(phase)) - 1.0)));
    }
    return out;
}

// The wind's reach: its stream record's range and the marker's loop sound's.
constexpr int16_t kWindRange = 3000;

// A pendulum of three segments (a hook, an arm and a bob) that swings back
// and forth and ticks at the bottom of its swing: a sound event there plays
// the tick at the pendulum.
ObjectDesc Pendulum() {
    ObjectDesc pendulum;
    pendulum.name = "pendulum";
    pendulum.id = kPendulumId;
    pendulum.segments = 3;
    pendulum.segmentRecords.resize(3);
    pendulum.segmentRecords[1].parent = 0;
    pendulum.segmentRecords[1].offset[2] = -40.0f;
    pendulum.segmentRecords[2].parent = 1;
    pendulum.segmentRecords[2].offset[2] = -60.0f;

    AnimBlockDesc swing;
    swing.frameCount = kSwingFrames;
    swing.ticksPerFrame = kSwingTicksPerFrame;
    swing.segments.resize(3);
    std::vector<float> arm;
    for (uint16_t f = 0; f < kSwingFrames; ++f) arm.push_back(0.6f * sinf(6.2831853f * float(f) / kSwingFrames));
    swing.segments[1].channels[ANIMCH_ROT_X] = AnimChannelDesc{arm, {}};
    swing.segments[2].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 0.0f}, {2, -0.3f}, {3, 0.0f}, {5, 0.3f}});
    pendulum.animations = {{kSwingAnimId, ANIMKIT_BuildBlock(swing)}};
    AnimEventDesc bottom;
    bottom.frame = kSwingFrames / 2;
    SoundEventPayload tick{};
    tick.oneShot = 1;
    tick.soundType = kTickRange;
    tick.baseVolume = 127;
    tick.soundId = kDemoTickSound;
    bottom.payload.resize(sizeof tick / 4);
    memcpy(bottom.payload.data(), &tick, sizeof tick);
    pendulum.eventLists = {ANIMKIT_BuildEvents({bottom})};
    pendulum.extraSections = {
        AUDIOKIT_BankSection(kTickBank, kTickSampleRate, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tick(kTickSampleRate))),
        AUDIOKIT_RecordSection(kDemoTickSound, AUDIOKIT_SampleRecord(kTickBank)),
        AUDIOKIT_BankSection(kCreakBank, kTickSampleRate, AUDIOKIT_EncodeAdpcm(Creak(kTickSampleRate))),
        AUDIOKIT_RecordSection(kDemoCreakSound, AUDIOKIT_SampleRecord(kCreakBank))};
    // It creaks now and then: a triggered sound of its sound definitions.
    KitTriggeredSound creak;
    creak.ids = {kDemoCreakSound};
    creak.range = kTickRange;
    creak.volume = kCreakVolume;
    creak.startDelay = kCreakFrames / 2;
    creak.repeatDelay = kCreakFrames;
    KitSoundDefs sounds;
    sounds.triggered = {creak};
    pendulum.soundInfo = SOUNDKIT_ObjectSoundInfo(sounds);
    AnimEntryDesc row;
    row.anims = {0};
    pendulum.animEntries = {ANIMKIT_Entry(row)};
    // Drawn as a box a segment: the hook, the arm down to the bob, the bob.
    const float hookAt[3] = {0, 0, 0}, hookHalf[3] = {6, 6, 6};
    const float armAt[3] = {0, 0, -30}, armHalf[3] = {3, 3, 30};
    const float bobAt[3] = {0, 0, 0}, bobHalf[3] = {15, 15, 15};
    MODELKIT_AddBox(&pendulum.drawing, 0, hookAt, hookHalf, 0, 0x80606060);
    MODELKIT_AddBox(&pendulum.drawing, 1, armAt, armHalf, 0, 0x80808080);
    MODELKIT_AddBox(&pendulum.drawing, 2, bobAt, bobHalf, 0, 0x80A08030);
    return pendulum;
}

}  // namespace

const FontKit& DEMO_Font() {
    static const FontKit font = [] {
        FontKit kit;
        std::string error;
        if (!FONTKIT_Render(kFontKitFace, kFontKitPixels, &kit, &error)) {
            fprintf(stderr, "The demo's font: %s\n", error.c_str());
            exit(2);
        }
        return kit;
    }();
    return font;
}
std::vector<uint8_t> DEMO_PadShockLibrary() {
    // A short knock on both motors, sharp on the first and softer on the second.
    PadShockWriterEffect thud;
    thud.name = "thud";
    PadShockWriterTrack strong, soft;
    strong.type = PADSHOCK_TRACK_LINEAR;
    strong.points = {{0.0f, 1.0f}, {0.25f, 0.0f}};
    soft.type = PADSHOCK_TRACK_STEP;
    soft.points = {{0.0f, 0.5f}, {0.15f, 0.0f}};
    thud.tracks = {strong, soft};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!PADSHOCK_WriteLibrary({thud}, &bytes, &error)) {
        fprintf(stderr, "The demo's force-feedback library: %s\n", error.c_str());
        exit(2);
    }
    return bytes;
}

namespace {

// The camera settings records of the demo: the default and the hall's and
// the yard's base.
constexpr uint32_t kDemoCameraDefault = 900, kDemoHallCamera = 901, kDemoYardCamera = 903;
// The hall's screen effect: a settings block of its own in the hall's file.
constexpr uint32_t kDemoHallBloom = 902;

// A soft bloom without tables; the block's other effects are off.
ResourceSection HallBloom() {
    FullscreenEffectSettings block{};
    block.bloom.enable = 1;
    block.bloom.blurStrength = 1.5f;
    block.bloom.intensity = 0.6f;
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = kDemoHallBloom;
    section.data.resize(sizeof block);
    memcpy(section.data.data(), &block, sizeof block);
    return section;
}

}  // namespace

GeneralBankDesc DEMO_GeneralBank() {
    GeneralBankDesc general;
    general.playerObjects = {kPlayerId};
    // The heroine is not named "player": as the second player object she
    // still gets the player's animation sections (her upper body plays the
    // weapon's animations over her legs).
    general.secondPlayerObject = kPlayerId;
    // The yard's mirror double holds her handgun.
    general.doubleWeaponObject = kFirstEquipmentId;
    general.chapters = {{"demo", kDemoStartUnit}};
    // The start areas: the hall and the yard, each restarting in itself.
    general.levels = {{0, 0, {kDemoStartUnit}, kDemoStartUnit}, {1, 0, {"demo_yard"}, "demo_yard"}};
    general.font = DEMO_Font().desc;
    // A steady follow camera by default.
    general.camera = CAMKIT_GeneralBlock(kDemoCameraDefault);
    general.sections = {CAMKIT_Section(kDemoCameraDefault, CAMKIT_SteadyFollow())};
    // Saving is allowed in the hall but not in the yard.
    general.noSave.units = {"demo_yard"};
    // Anything that falls out of the world ends well below the lowest floor
    // (the yard's pool, 300 down).
    general.killHeight = kDemoKillHeight;
    // The yard's block has a ladder she jumps to.
    general.markupMargins.push_back(PLAYERKIT_LadderMargins());
    // Her jump reaches the ledges of the world by their margins.
    general.markupMargins.push_back(PLAYERKIT_LedgeJumpMargins());
    // The title screen's backdrop: the hall seen from past its south-west
    // pillar, toward the pendulum.
    TitleBackdrop backdrop{};
    memcpy(backdrop.unitName, kDemoStartUnit, sizeof kDemoStartUnit);
    backdrop.cameraX = 20.0f;
    backdrop.cameraY = -250.0f;
    backdrop.cameraZ = 250.0f;
    backdrop.cameraRotation[0] = -0.35f;
    backdrop.cameraRotation[2] = -0.8f;
    backdrop.projection = 320.0f;
    // The hall's storm goes on behind the title.
    backdrop.weather[1] = uint16_t(kDemoRainPercent * 100);
    general.titleBackdrops = {backdrop};
    // The menus' actions, the same in both control schemes.
    general.actionTables = {DEMOUI_MenuActions(), DEMOUI_MenuActions()};
    // The hall's hint names the key of action 19, which takes logical button
    // 6 (the left shoulder, J on the keyboard): rebinding that control in
    // the controls screen changes the key the hint names.
    for (GeneralActionTableDesc& table : general.actionTables) {
        table.rows.push_back(ActionRow{19, 0, uint8_t(table.definitions.size()), 255, 0});
        table.definitions.push_back(ActionDefinition{0, 0x10, 6, 200, 0, 0, 0.5f, 1.0f});
    }
    // The heroine's actions in table 0, keys by scan code from 128: Space
    // (action 85), E (83) and Left Ctrl (108). A press counts within 200 ms;
    // one let go within 150 ms is a tap as well.
    constexpr uint16_t kKey = 128;
    const struct {
        uint8_t action;
        uint16_t button;
    } heroine[] = {{85, kKey + 0x39}, {83, kKey + 0x12}, {108, kKey + 0x1D},
                   // Her weapon: F fires (action 187), X aims while held (189).
                   {187, kKey + 0x21}, {189, kKey + 0x2D},
                   // Letting go of what she pushes: E let up (205), then
                   // pressed again (206).
                   {205, kKey + 0x12}, {206, kKey + 0x12}};
    GeneralActionTableDesc& play = general.actionTables[0];
    for (const auto& a : heroine) {
        play.rows.push_back(ActionRow{a.action, 0, uint8_t(play.definitions.size()), 255, 0});
        play.definitions.push_back(ActionDefinition{0, 0x10, a.button, 200, 150, 0, 0.5f, 1.0f});
    }
    // In the water C dives (action 135) while held.
    play.rows.push_back(ActionRow{135, 0, uint8_t(play.definitions.size()), 255, 0});
    play.definitions.push_back(ActionDefinition{0, 0x10, kKey + 0x2E, 200, 150, 0, 0.5f, 1.0f});
    // At a turret: Q takes and leaves the controls (action 202), G fires
    // while held (203).
    for (const auto& a : {std::pair<uint8_t, uint16_t>{202, kKey + 0x10}, {203, kKey + 0x22}}) {
        play.rows.push_back(ActionRow{a.first, 0, uint8_t(play.definitions.size()), 255, 0});
        play.definitions.push_back(ActionDefinition{0, 0x10, a.second, 200, 150, 0, 0.5f, 1.0f});
    }
    // Hanging from a ledge: E climbs up (action 128).
    play.rows.push_back(ActionRow{128, 0, uint8_t(play.definitions.size()), 255, 0});
    play.definitions.push_back(ActionDefinition{0, 0x10, kKey + 0x12, 200, 150, 0, 0.5f, 1.0f});
    // On a rope: E jumps off (action 170); Z held steadies her (169), so
    // that the stick climbs rather than swings.
    for (const auto& a : {std::pair<uint8_t, uint16_t>{170, kKey + 0x12}, {169, kKey + 0x2C}}) {
        play.rows.push_back(ActionRow{a.first, 0, uint8_t(play.definitions.size()), 255, 0});
        play.definitions.push_back(ActionDefinition{0, 0x10, a.second, 200, 150, 0, 0.5f, 1.0f});
    }
    // Her jump reaches the hall's rope within the rope kind's margins.
    general.markupMargins.push_back(PLAYERKIT_RopeMargins());
    // On a pole: E lets her go into the release jump (action 146) in the
    // swing's release window. Her jump reaches the hall's pole within the
    // pole kind's margins.
    play.rows.push_back(ActionRow{146, 0, uint8_t(play.definitions.size()), 255, 0});
    play.definitions.push_back(ActionDefinition{0, 0x10, kKey + 0x12, 200, 150, 0, 0.5f, 1.0f});
    general.markupMargins.push_back(PLAYERKIT_PoleMargins());
    // The difficulty rows, by the difficulty variable's value: 1 (the
    // game's start, and the special mode's 3) leaves her health and the
    // damage she takes as they are, 0 gives her half again as much health
    // and three quarters of the damage, 2 the other way round.
    GeneralDifficultyRow normal{}, easy{}, hard{};
    normal.healthFactor = normal.damageFactor = 1.0f;
    easy.healthFactor = 1.5f;
    easy.damageFactor = 0.75f;
    hard.healthFactor = 0.75f;
    hard.damageFactor = 1.5f;
    general.difficultyRows = {easy, normal, hard};
    // The heads-up panels: health (1 and 17), hints (7 and 22), the prompt
    // (8, held until it is answered), the checkpoint (11) and the objective
    // (23); seconds of fade-in end, hold end and total.
    general.fadeGroups = {{1, 0.5f, 4.0f, 5.0f},  {17, 0.5f, 4.0f, 5.0f},  {7, 0.5f, 6.0f, 7.0f},
                          {22, 0.5f, 6.0f, 7.0f}, {8, 0.3f, 36000.0f, 36000.5f}, {11, 0.3f, 2.0f, 2.5f},
                          {23, 0.5f, 8.0f, 9.0f}};
    // Drops off a soaked heroine: half her motion, 3 units near the camera
    // growing a unit per 400 away up to 8; one chance in ten for the first 10
    // seconds, thinning out over the next 20; bluish grey, gone in 20 frames.
    general.drip = GeneralDripTuning{0, 0.5f, 3.0f, 400.0f, 8.0f, 600, 1200, 410, 20, 0x60A0B0C0u, 0x00A0B0C0u};
    // The alternate overlay: her own first model spreading from two random
    // vertices, not requested at start.
    general.alternateOverlay = GeneralAlternateOverlay{0, 0, -127, 0x40, -127, 0x40, 1, 400, kPlayerId};
    // The general texts of the menus, the heads-up display, the saves and
    // the control names.
    general.textNumbers = DEMOUI_GeneralTextNumbers();
    return general;
}

namespace {

// The menus' mouse cursor: a white arrow with a dark rim, 32 by 32.
std::vector<uint8_t> CursorPicture() {
    constexpr uint32_t kSize = 32;
    std::vector<uint8_t> texels(kSize * kSize * 4, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // Inside the arrow: left of the diagonal, above the tail's cut.
            const bool inside = x <= y && x + y / 2 < 24;
            const bool rim = inside && (x == 0 || x == y || x + y / 2 >= 22);
            uint8_t* t = &texels[4 * (y * kSize + x)];
            const uint8_t grey = rim ? 0x20 : 0xFF;
            t[0] = t[1] = t[2] = grey;
            t[3] = inside ? 0xFF : 0;
        }
    return PICTURE_Write(kSize, kSize, 3, texels);
}

// The demo's textures: a tiled floor, a wall with mortar lines and a crate
// with its boards, each named by its id.
constexpr uint32_t kFloorTexture = 101, kWallTexture = 102, kCrateTexture = 103;

TextureDesc Texture(uint16_t size, uint8_t levels, uint16_t flags, uint32_t (*colour)(uint32_t, uint32_t, uint32_t)) {
    TextureDesc texture;
    texture.width = texture.height = size;
    texture.levels = levels;
    texture.flags = flags;
    texture.texels = TEXKIT_PatternTexels(size, size, levels, colour);
    return texture;
}

TextureDesc FloorTexture() {
    return Texture(32, 6, kTextureWrapU | kTextureWrapV, [](uint32_t level, uint32_t x, uint32_t y) {
        const uint32_t tile = level == 0 ? ((x / 8 + y / 8) & 1) : 0;
        return tile ? 0xFF807060u : 0xFF605040u;
    });
}

TextureDesc WallTexture() {
    return Texture(32, 6, kTextureWrapU | kTextureWrapV, [](uint32_t level, uint32_t x, uint32_t y) {
        const bool mortar = level == 0 && (y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0);
        return mortar ? 0xFFB0B0A0u : 0xFF905040u;
    });
}

TextureDesc CrateTexture() {
    return Texture(16, 5, 0, [](uint32_t level, uint32_t x, uint32_t y) {
        const bool edge = level == 0 && (x == 0 || y == 0 || x == 15 || y == 15 || x == y);
        return edge ? 0xFF503010u : 0xFFA07030u;
    });
}

// An opening of a demo cell: the plane x = at across the whole height,
// facing -x (the cell lies west of it) or +x, toward the target.
struct DemoOpening {
    float at = 0.0f;
    bool cellWest = false;
    uint32_t target = 0;
};

// A cell over the box: one mesh whose root node covers it, and an opening
// when given.
UnitCellDesc DemoCell(float x0, float x1, float y0, float y1, float top, const std::optional<DemoOpening>& opening) {
    UnitCellDesc cell;
    UnitCellMeshDesc mesh;
    MeshNode node{};
    node.minimum[0] = int16_t(x0);
    node.minimum[1] = int16_t(y0);
    node.minimum[2] = 0;
    node.maximum[0] = int16_t(x1);
    node.maximum[1] = int16_t(y1);
    node.maximum[2] = int16_t(top);
    node.flags = kMeshNodeHasGeometry;
    mesh.nodes = {node};
    mesh.model = true;
    cell.meshes = {mesh};
    if (opening) {
        UnitCellPortalDesc portal;
        const float a = opening->at;
        // Wound so that the normal points back into the cell.
        portal.points = {{a, y0, 0.0f}, {a, y0, top}, {a, y1, top}, {a, y1, 0.0f}};
        if (!opening->cellWest) std::reverse(portal.points.begin(), portal.points.end());
        portal.target = opening->target;
        cell.portals = {portal};
    }
    return cell;
}

// The lift (a lamp's intro) plays from its birth and loops: its start
// settings are "moving" and play mode 2.
constexpr uint32_t kDemoLiftStart = 0x200 | 0x20;

// The lift's set: a closed Bezier loop of 120 frames over the hall's east
// half (corners 90 apart in time, control points a third of the way along
// each side), turning a full turn about z with it.
KitSplineSet DemoLiftTrack() {
    const Vector corners[4] = {Vector(850, 250, 150, 0), Vector(950, 250, 250, 0), Vector(950, -250, 250, 0),
                               Vector(850, -250, 150, 0)};
    KitVectorTrack position;
    position.flags = kTrackBezier | 2;
    KitRotationTrack rotation;
    rotation.flags = 2;
    for (int k = 0; k <= 4; ++k) {
        const Vector& p = corners[k % 4];
        const Vector& next = corners[(k + 1) % 4];
        const Vector& last = corners[(k + 3) % 4];
        KitVectorKey key;
        key.time = 30.0f * float(k);
        key.value = p;
        key.handle1 = Vector(p.x + (last.x - p.x) / 3, p.y + (last.y - p.y) / 3, p.z + (last.z - p.z) / 3, 0);
        key.handle2 = Vector(p.x + (next.x - p.x) / 3, p.y + (next.y - p.y) / 3, p.z + (next.z - p.z) / 3, 0);
        position.keys.push_back(key);
        // A third of a turn every 40 frames; slerp takes the short way, so
        // the turn is cut in thirds.
        if (k < 4) {
            const float half = 3.14159265f * float(k) / 3.0f;
            rotation.keys.push_back({40.0f * float(k), Quaternion(0, 0, std::sin(half), std::cos(half))});
        }
    }
    KitSplineSet set;
    set.position = position;
    set.rotation = rotation;
    return set;
}

// A terrain piece that rides a straight Hermite track across the hall's west
// half and turns round at each end.
UnitTerrainObjectDesc DemoBouncingPiece() {
    UnitTerrainObjectDesc piece;
    piece.id = 1;
    piece.flags = kTerrainObjMoving | kTerrainObjBounce;
    KitVectorTrack track;
    const Vector a(400, -300, 50, 0), b(400, 300, 50, 0), along(0, 600, 0, 0);
    track.keys = {{0.0f, a, along, along}, {60.0f, b, along, along}};
    piece.splineSet = KitSplineSet{track, {}, {}, 0.0f};
    return piece;
}

// The hall's camera path: once across the hall's south side, high up, in
// four seconds, the eye looking at the player all the way. Looking at her
// chest (225 up) from 500 to 550 up, the eye sees her whole figure and the
// floor about her feet.
KitSplineSet DemoCameraPath() {
    KitVectorTrack eye;
    eye.flags = 1;  // played once
    const Vector along(300, 0, 0, 0);
    eye.keys = {{0.0f, Vector(350, -350, 550, 0), along, along},
                {60.0f, Vector(650, -380, 500, 0), along, along},
                {120.0f, Vector(950, -350, 550, 0), along, along}};
    return KitSplineSet{eye, {}, {}, 0.0f};
}

// The fixed path's terrain of the hall: the floor, the walls (scaled by a
// colour ramp at their vertex alpha), a ramp along the south wall (its
// second coordinates), the portal's frame in long vertices that the waves
// sway (its texture flipping between floor and wall), a strip of floor
// through the group's texture rows and a panel mapped by the reflected view.
constexpr uint32_t kTerrainWord = MW_WRAP_U | MW_WRAP_V;

// The ramp and platform on the heroine's way north from her checkpoint (unit
// coordinates; each quad counter-clockwise seen from above). They span the
// hall from wall to wall, so wherever the follow camera turns her stick she
// meets the ramp and stays on the platform along the north wall; the ramp
// starts north of where the crate comes down.
struct HallStep {
    MeshKitPoint a, b, c, d;
};
constexpr float kStepX0 = 300.0f, kStepX1 = 1000.0f, kRampSouth = 160.0f, kRampNorth = 280.0f, kStepTop = 40.0f;
const HallStep kHallSteps[] = {
    {{kStepX0, kRampSouth, 0}, {kStepX1, kRampSouth, 0}, {kStepX1, kRampNorth, kStepTop}, {kStepX0, kRampNorth, kStepTop}},
    {{kStepX0, kRampNorth, kStepTop}, {kStepX1, kRampNorth, kStepTop}, {kStepX1, 400.0f, kStepTop}, {kStepX0, 400.0f, kStepTop}},
};

KitTerrainGroup DemoHallTerrain(KitTerrainVertices* v, float x0, float x1, float y0, float y1, float top) {
    KitTerrainGroup g;
    g.materials = {
        {kTerrainWord | kFloorTexture, 0, -1, 0.0f},
        {kTerrainWord | kWallTexture, kTerrainMatRamp, 0, 0.0f},
        {kTerrainWord | kFloorTexture, kTerrainMatSecondUv, -1, 0.0f},
        {kTerrainWord | kWallTexture, kTerrainMatLong, -1, 0.0f},
        {kTerrainWord | kFloorTexture, 0x40, -1, 0.0f},
        {kTerrainWord | kWallTexture, 0x80, -1, 0.0f},
    };
    const float floorQuad[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    TERRAINKIT_AddQuad(v, &g, 0, floorQuad, 0x80808080u, 16.0f);
    const float walls[4][4][3] = {
        {{x0, y0, 0}, {x0, y1, 0}, {x0, y1, top}, {x0, y0, top}},
        {{x1, y1, 0}, {x1, y0, 0}, {x1, y0, top}, {x1, y1, top}},
        {{x1, y0, 0}, {x0, y0, 0}, {x0, y0, top}, {x1, y0, top}},
        {{x0, y1, 0}, {x1, y1, 0}, {x1, y1, top}, {x0, y1, top}},
    };
    const size_t wallStart = v->shorts.size();
    for (const auto& wall : walls) TERRAINKIT_AddQuad(v, &g, 1, wall, 0x80808080u, 16.0f);
    // Brighter toward the top: the ramp runs with the alpha.
    for (size_t i = wallStart; i < v->shorts.size(); ++i)
        v->shorts[i].colour = (v->shorts[i].position[2] > 0 ? 0xF0u : 0x20u) << 24 | 0x707070u;
    v->ramps.push_back(TerrainColourRamp{{0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f, 1.1f, 1.15f}});
    for (const HallStep& step : kHallSteps) {
        const float quad[4][3] = {{step.a.x, step.a.y, step.a.z},
                                  {step.b.x, step.b.y, step.b.z},
                                  {step.c.x, step.c.y, step.c.z},
                                  {step.d.x, step.d.y, step.d.z}};
        TERRAINKIT_AddQuad(v, &g, 0, quad, 0x80808080u, 16.0f);
    }
    const float slope[4][3] = {{x0 + 100, y0, 0}, {x0 + 400, y0, 0}, {x0 + 400, y0 + 150, 120}, {x0 + 100, y0 + 150, 120}};
    TERRAINKIT_AddQuad(v, &g, 2, slope, 0x80808080u, 16.0f);
    // The portal's frame: two posts and a lintel at the east wall, moved
    // to long vertices whose second position leans them along y.
    KitTerrainVertices frame;
    KitTerrainGroup frameGroup;
    const KitTerrainBox pieces[3] = {{{x1 - 20, -120, 0}, {x1, -100, 300}, 0x80A0A0A0u, false},
                              {{x1 - 20, 100, 0}, {x1, 120, 300}, 0x80A0A0A0u, false},
                              {{x1 - 20, -120, 300}, {x1, 120, 320}, 0x80A0A0A0u, false}};
    for (const KitTerrainBox& piece : pieces) TERRAINKIT_AddBox(&frame, &frameGroup, 3, piece, 16.0f);
    const uint16_t longBase = uint16_t(v->longs.size());
    for (const TerrainShortVertex& s : frame.shorts) {
        TerrainLongVertex l{};
        l.first = s;
        l.first.position[3] = int16_t(uint16_t(s.position[2] > 0 ? 3 : 0) | 128u << 8);
        l.position2[1] = int16_t(s.position[2] / 40);
        l.colour2 = 0x80FFE0A0u;
        l.uv2[0] = 256;
        v->longs.push_back(l);
    }
    for (KitTerrainMesh mesh : frameGroup.meshes) {
        for (uint16_t& i : mesh.indices) i = uint16_t(i + longBase);
        g.meshes.push_back(mesh);
    }
    g.flippedMaterial = 3;
    g.flipFrames = {kWallTexture, kFloorTexture};
    g.flipRate = 1.0f;
    const float strip[4][3] = {{x0 + 450, -50, 1}, {x0 + 650, -50, 1}, {x0 + 650, 50, 1}, {x0 + 450, 50, 1}};
    TERRAINKIT_AddQuad(v, &g, 4, strip, 0x80808080u, 16.0f);
    g.textureTransform[0][0] = 1.0f / 128.0f;
    g.textureTransform[1][1] = 1.0f / 128.0f;
    const float panel[4][3] = {{x0 + 1, 200, 50}, {x0 + 1, 350, 50}, {x0 + 1, 350, 250}, {x0 + 1, 200, 250}};
    TERRAINKIT_AddQuad(v, &g, 5, panel, 0x80808080u, 16.0f);
    TERRAINKIT_BuildTree(&g, *v);
    return g;
}

// The yard's floor scrolls.
KitTerrainGroup DemoYardTerrain(KitTerrainVertices* v, float x0, float x1, float y0, float y1) {
    KitTerrainGroup g;
    g.materials = {{kTerrainWord | kFloorTexture, 0, -1, 0.0f}};
    const float floorQuad[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    TERRAINKIT_AddQuad(v, &g, 0, floorQuad, 0x80808080u, 16.0f);
    g.scrolledMaterial = 0;
    g.scrollRate = 0.05f;
    TERRAINKIT_BuildTree(&g, *v);
    return g;
}

// A pillar of the hall: an instance record drawn as a box.
UnitTerrainObjectDesc DemoPillar(uint16_t id, float x, float y) {
    UnitTerrainObjectDesc pillar;
    pillar.id = id;
    pillar.base.m[3][0] = x;
    pillar.base.m[3][1] = y;
    pillar.base.m[3][2] = 150.0f;
    const float half[3] = {25, 25, 150};
    pillar.model = TERRAINKIT_BoxModel(half, kTerrainWord | kWallTexture, 0x80909090u);
    pillar.sphere[3] = 160.0f;
    return pillar;
}

}  // namespace

CameraSettings DEMO_HallCamera() {
    // She is 300 tall and the camera looks at 225 up her (the general
    // data's height scale). 400 away at the rest pitch of 45 degrees the eye
    // is 508 up, over the hall's walls, and with the view a tenth wider than
    // the plain one (a zoom of -10 hundredths) her whole figure, head to
    // feet, fills most of the picture's height, seen from any side; the
    // probe below the view reaches 410 behind her, so the walls shorten the
    // view only where she is within that of one. The lowest pitch is the
    // rest pitch: the view eases in from the camera's start pitch (5 degrees
    // down) and, with the player standing, that offset would otherwise
    // never return.
    CameraSettings hallCamera = CAMKIT_SteadyFollow();
    hallCamera.pitch = 45;
    hallCamera.pitchMin = 45;
    hallCamera.pitchMax = 60;
    const int16_t curve[4][2] = {{60, 450}, {45, 400}, {0, 400}, {-30, 500}};
    for (int i = 0; i < 4; ++i) {
        hallCamera.curve[i].pitch = curve[i][0];
        hallCamera.curve[i].distance = curve[i][1];
        hallCamera.curve[i].zoom = -10;
    }
    return hallCamera;
}

// The yard is as large as the hall, with walls as high.
CameraSettings DEMO_YardCamera() {
    return DEMO_HallCamera();
}

WorldKit DEMO_World() {
    // Two units joined at one portal: the hall's signal 10 meets the yard's
    // signal 20, each requesting the other when entered.
    UnitDesc hall;
    hall.name = kDemoStartUnit;
    hall.id = 1;
    hall.origin = {kDemoHallOrigin[0], kDemoHallOrigin[1], kDemoHallOrigin[2]};
    // The player starts at the later of the two checkpoints; a crate and a
    // lamp stand in the hall, a pendulum swings there. The hall's level code
    // finds the crate by its intro id, 4, and the charge it sets off under
    // the crate by 7.
    hall.objectIds = {1, 2, kPlayerId, kCheckpointId, kPendulumId, kChargeId};
    hall.intros = {{kPlayerId, 1, {600.0f, 0.0f, 0.0f}, 0},
                   {kCheckpointId, 2, {650.0f, 50.0f, 0.0f}, 0},
                   {kCheckpointId, 3, {700.0f, -50.0f, 0.0f}, 0},
                   {1, 4, {750.0f, 100.0f, 200.0f}, 0},
                   {2, 5, {800.0f, -100.0f, 0.0f}, 0},
                   {kPendulumId, 6, {700.0f, 0.0f, 150.0f}, 0},
                   {kChargeId, 7, {600.0f, 300.0f, 10.0f}, 0},
                   {2, 8, {850.0f, 250.0f, 150.0f}, kDemoLiftStart, DemoLiftTrack()},
                   {kChargeId, kDemoCameraPathIntro, {350.0f, -350.0f, 550.0f}, 0, DemoCameraPath()}};
    // The post she shoots at with the weapon script; her starting equipment
    // loads with the hall, so that her birth finds it loaded.
    hall.objectIds.push_back(kTargetPostId);
    for (int16_t id = kFirstEquipmentId; id < kFirstEquipmentId + 3; ++id) hall.objectIds.push_back(id);
    hall.intros.push_back({kTargetPostId, 31, {kTargetPostAt[0], kTargetPostAt[1], 0.0f}, 0});
    hall.terrainObjects = {DemoBouncingPiece(), DemoPillar(2, 450.0f, -300.0f), DemoPillar(3, 450.0f, 300.0f)};
    // A pole from the south pillar northward, clear of the rope.
    hall.markup.push_back(PLAYERKIT_HallPole());
    // A storm: the weather object's birth turns rain on, and the drops
    // need ground under the floor to fall onto.
    hall.objectIds.push_back(kDemoWeatherObjectId);
    hall.intros.push_back({kDemoWeatherObjectId, 30, {650.0f, 0.0f, 0.0f}, 0});
    hall.heightTiles = DEMO_HallHeightTiles();
    hall.navMesh = NAVKIT_Write(NAVKIT_DemoHall());
    // A guard stands in the hall's east half, another in the yard.
    hall.objectIds.push_back(kGuardObjectIds[0]);
    hall.objectIds.push_back(kGuardVoiceObjectId);
    hall.intros.push_back({kGuardObjectIds[0], kGuardHallIntro, {850.0f, -250.0f, 0.0f}, 0});
    // guard_01 keeps three stations at hall markers, looping.
    const std::vector<UnitPoint> stations = {{850.0f, -450.0f, 0.0f}, {650.0f, -250.0f, 0.0f}, {850.0f, -50.0f, 0.0f}};
    std::vector<uint16_t> stationMarkers;
    for (size_t i = 0; i < stations.size(); ++i) {
        UnitMarkerDesc marker;
        marker.id = uint16_t(kGuardStationMarker + i);
        marker.position = stations[i];
        hall.markers.push_back(marker);
        stationMarkers.push_back(marker.id);
    }
    // The fourth station the hall's level code hands it, where it was born,
    // and the marker it looks at there: toward the heroine's start.
    for (const auto& [id, at] : {std::pair{kGuardFourthStationMarker, UnitPoint{850.0f, -250.0f, 0.0f}},
                                 std::pair{kGuardFourthStationLook, UnitPoint{700.0f, -100.0f, 0.0f}}}) {
        UnitMarkerDesc marker;
        marker.id = id;
        marker.position = at;
        hall.markers.push_back(marker);
    }
    hall.introData.resize(hall.intros.size());
    hall.introDataLinks.resize(hall.intros.size());
    hall.introData.back() = ENEMYKIT_StationIntro(stationMarkers, &hall.introDataLinks.back());
    // guard_03 stands behind guard_01's rounds, 50 from the east wall (clear
    // of the south-east corner, which the heroine's first walk reaches), and
    // follows it.
    hall.objectIds.push_back(kGuardObjectIds[2]);
    hall.intros.push_back({kGuardObjectIds[2], kGuardFollowerIntro, {950.0f, -250.0f, 0.0f}, 0});
    hall.introData.push_back(ENEMYKIT_LeaderIntro(int16_t(kGuardHallIntro), &hall.introDataLinks.emplace_back()));
    // guard_01's pistol loads with the hall, so that its birth finds it.
    hall.objectIds.push_back(uint16_t(kDemoPistolObject));
    // The hall's physical objects, which its level code drives.
    for (const UnitIntroDesc& intro : DEMO_HallObjectIntros()) {
        hall.objectIds.push_back(uint16_t(intro.objectId));
        hall.intros.push_back(intro);
        hall.introData.resize(hall.intros.size());
        hall.introData.back() = DEMO_HallObjectIntroData(intro.introId);
    }
    hall.introData.resize(hall.intros.size());
    hall.introDataLinks.resize(hall.intros.size());
    DEMO_AddHallContraptionIntros(&hall, kChargeId);
    UnitPortalDesc toYard;
    toYard.name = "demo_yard";
    toYard.destUnitId = 2;
    toYard.ownSignalId = 10;
    toYard.remoteSignalId = 20;
    toYard.position = {1000.0f, 0.0f, 0.0f};
    hall.portals = {toYard};
    const CameraSettings hallCamera = DEMO_HallCamera();
    hall.settings = true;
    hall.cameraSettingsId = kDemoHallCamera;
    hall.cameraSettingsValue = 1;
    hall.extraSections = {CAMKIT_Section(kDemoHallCamera, hallCamera), HallBloom()};
    hall.effects = {{kDemoHallBloom, true, 1.0f}};
    UnitSignalDesc hallSignal;
    hallSignal.id = 10;
    hallSignal.flags = kSignalLinked;
    hallSignal.handOver = 1;
    // Signal 0 carries the hall's camera marker 0, the path its level code
    // rides at the start; nothing fires it.
    UnitSignalDesc pathSignal;
    pathSignal.id = 11;
    pathSignal.camera = CAMKIT_PathMarker(kDemoCameraPathIntro);
    hall.signals = {pathSignal, hallSignal};
    // The floor at height 0 and the four walls, facing in, are the floor
    // group's collision mesh; floor and wall have their textures, and the
    // hall's fog is the colour its frames clear to.
    UnitGroupDesc floor;
    floor.id = 1;
    floor.textureWords = {kFloorTexture};
    floor.physicsLink = true;
    const float x0 = kDemoUnitX0, x1 = kDemoUnitX1, y0 = kDemoUnitY0, y1 = kDemoUnitY1, top = kDemoWallTop;
    KIT_AddFloorFaces(&floor.mesh, x0, y0, 0.0f, 100.0f, 7);
    KIT_AddQuadFaces(&floor.mesh, {x0, y0, 0}, {x0, y1, 0}, {x0, y1, top}, {x0, y0, top});
    KIT_AddQuadFaces(&floor.mesh, {x1, y1, 0}, {x1, y0, 0}, {x1, y0, top}, {x1, y1, top});
    KIT_AddQuadFaces(&floor.mesh, {x1, y0, 0}, {x0, y0, 0}, {x0, y0, top}, {x1, y0, top});
    KIT_AddQuadFaces(&floor.mesh, {x0, y1, 0}, {x1, y1, 0}, {x1, y1, top}, {x0, y1, top});
    // On the heroine's way north from her checkpoint: a ramp rising 40 over
    // 120 and a platform at its top up to the north wall.
    for (const HallStep& step : kHallSteps) KIT_AddQuadFaces(&floor.mesh, step.a, step.b, step.c, step.d);
    // The east end of the floor is wet ground (material 10): feet leave
    // prints of their own there and carry them onto the dry floor.
    KIT_SetFaceMaterial(&floor.mesh, 700.0f, y0 + 10.0f, x1 - 10.0f, y1 - 10.0f, 10);
    // The hall's lights for models: a warm one over the lamp and a cool one
    // high in the west half, over a dim ambient.
    UnitLightingDesc hallLights;
    const float lightPlaces[2][4] = {{300.0f, -100.0f, 150.0f, 700.0f}, {-100.0f, 200.0f, 300.0f, 800.0f}};
    const uint8_t lightColours[2][3] = {{255, 220, 160}, {120, 150, 255}};
    for (int i = 0; i < 2; ++i) {
        UnitSceneLight light{};
        for (int k = 0; k < 3; ++k) light.position[k] = lightPlaces[i][k];
        light.radius = lightPlaces[i][3];
        for (int k = 0; k < 3; ++k) light.shape.colour[k] = lightColours[i][k];
        light.shape.flags = LIGHT_ENABLED;
        light.shape.intensity = 4096;
        light.shape.id = int16_t(i + 1);
        hallLights.lights.push_back(light);
    }
    for (int k = 0; k < 3; ++k) hallLights.ambient[0][k] = 40;
    // A light that only throws shadows, 1200 up and 700 west of where the
    // player stands: her shadow falls on the floor east of her feet, clear
    // of her.
    UnitSceneLight shadowLight{};
    shadowLight.position[0] = -500.0f;
    shadowLight.position[1] = -50.0f;
    shadowLight.position[2] = 1200.0f;
    shadowLight.radius = 4000.0f;
    shadowLight.shape.intensity = 4096;
    hallLights.lights.push_back(shadowLight);
    hallLights.gridBits = {0, 0, kLightGridShadowOnly};
    hall.lighting = hallLights;
    KitTerrainVertices hallVertices;
    floor.terrain = DemoHallTerrain(&hallVertices, x0, x1, y0, y1, top);
    hall.terrainVertices = hallVertices;
    UnitGroupDesc wall;
    wall.id = 2;
    wall.textureWords = {kWallTexture};
    hall.groups = {floor, wall};
    hall.textures = {{kFloorTexture, FloorTexture()}, {kWallTexture, WallTexture()}};
    hall.fog.colour[0] = 70;
    hall.fog.colour[1] = 90;
    hall.fog.colour[2] = 120;
    // A faint heat haze: the picture itself, shifted by a pixel or two.
    UnitScreenWarp haze{};
    haze.air.enable = 0x80;
    haze.air.amplitude = 0.01f;
    haze.air.waveSpeed = 1.0f;
    haze.air.spread = 4096;
    haze.air.frequency = 8.0f;
    haze.air.colour[0] = haze.air.colour[1] = haze.air.colour[2] = 0x80;
    haze.air.flags = 1;
    hall.screenWarp = haze;
    // The wind's stream record rides in the hall's file; its marker starts
    // it once the player is within reach.
    SoundRecord wind = AUDIOKIT_SampleRecord(0);
    wind.maxCount = 1;  // loops
    wind.defaultRange = kWindRange;
    hall.extraSections.push_back(AUDIOKIT_StreamRecordSection(
        kDemoWindSound, wind, kDemoWindStream, uint16_t(1 + hall.textures.size() + hall.extraSections.size())));
    KitSoundMarker windMarker;
    windMarker.position[0] = 650.0f;
    windMarker.position[2] = 150.0f;
    windMarker.markerId = 1;
    KitLoopSound windLoop;
    windLoop.ids = {kDemoWindSound};
    windLoop.range = kWindRange;
    windLoop.volume = 90;
    windMarker.defs.loops = {windLoop};
    KitMarkerTrigger near;
    near.radius = 2000.0f;
    near.repeatable = true;
    windMarker.triggers = {near};
    hall.soundMarkerRecords = {windMarker};
    // Its level code pushes the crate now and then.
    hall.eventModule.assign(kDemoHallModule, kDemoHallModule + kDemoHallModuleSize);
    // Its cinematic scene, which the level code starts after the camera path.
    hall.cineBlocks = {DEMO_HallCineBlock()};
    // The scene's cells: the hall's west half, with its east half as its
    // sub-cell behind a plane at x 650 and an opening there between them;
    // each half has a mesh over it.
    UnitCellDesc west = DemoCell(x0, 650.0f, y0, y1, top, DemoOpening{650.0f, true, PORTALTARGET_CHILD << 28 | 0});
    west.firstSubCell = 1;
    west.subCellCount = 1;
    PlaneNode split{};
    split.normal[0] = 1.0f;
    split.distance = 650.0f;
    split.frontChild = split.backChild = -1;
    split.frontCell = 0;
    split.backCell = -1;
    west.nodes = {split};
    hall.extraCells = 2;
    hall.cells = {west, DemoCell(650.0f, x1, y0, y1, top, DemoOpening{650.0f, false, PORTALTARGET_PARENT << 28})};

    // The yard has a player place of its own, so a game saved there starts
    // there.
    UnitDesc yard;
    yard.name = "demo_yard";
    yard.id = 2;
    yard.objectIds = {2, kPlayerId};
    yard.intros = {{kPlayerId, 21, {400.0f, 0.0f, 0.0f}, 0}, {kGuardObjectIds[1], 22, {300.0f, 150.0f, 0.0f}, 0}};
    yard.objectIds.push_back(kGuardObjectIds[1]);
    // The yard's weapons and their dummy, which its level code fires.
    for (const UnitIntroDesc& intro : DEMO_YardObjectIntros()) yard.intros.push_back(intro);
    for (uint16_t id : DEMO_YardObjectIds()) yard.objectIds.push_back(id);
    for (const UnitIntroDesc& intro : DEMO_YardContraptionIntros()) yard.intros.push_back(intro);
    for (uint16_t id : DEMO_YardContraptionIds()) yard.objectIds.push_back(id);
    // The crate she takes hold of and pushes.
    yard.intros.push_back(DEMO_YardPushCrateIntro());
    yard.intros.push_back(DEMO_YardDoubleIntro());
    yard.objectIds.push_back(uint16_t(kDemoDoubleObject));
    yard.objectIds.push_back(uint16_t(kDemoPushCrateObject));
    yard.intros.push_back(DEMO_YardCarriageIntro());
    yard.objectIds.push_back(uint16_t(kDemoCarriageObject));
    yard.eventModule.assign(kDemoYardModule, kDemoYardModule + kDemoYardModuleSize);
    yard.settings = true;
    yard.cameraSettingsId = kDemoYardCamera;
    yard.cameraSettingsValue = 1;
    yard.extraSections = {CAMKIT_Section(kDemoYardCamera, DEMO_YardCamera())};
    UnitPortalDesc toHall = toYard;
    toHall.name = kDemoStartUnit;
    toHall.destUnitId = 1;
    toHall.ownSignalId = 20;
    toHall.remoteSignalId = 10;
    toHall.position = {0.0f, 0.0f, 0.0f};
    yard.portals = {toHall};
    UnitSignalDesc yardSignal = hallSignal;
    yardSignal.id = 20;
    yard.signals = {yardSignal};
    UnitGroupDesc yardFloor = floor;
    KitTerrainVertices yardVertices;
    yardFloor.terrain = DemoYardTerrain(&yardVertices, x0, x1, y0, y1);
    yard.terrainVertices = yardVertices;
    // The pool in the yard, apart from the yard's other objects.
    DEMO_AddPool(&yard, &yardFloor.mesh);
    // The block to jump to, hang from and climb, apart from the pool.
    DEMO_AddLedgeBlock(&yard, &yardFloor.mesh);
    yard.groups = {yardFloor};
    yard.navMesh = NAVKIT_Write(NAVKIT_DemoYard());
    yard.textures = {{kFloorTexture, FloorTexture()}};
    yard.extraCells = 1;
    yard.cells = {DemoCell(x0, x1, y0, y1, top, std::nullopt)};

    WorldKit world;
    world.units = {hall, yard};
    ObjectDesc crate;
    crate.name = "crate";
    crate.id = 1;
    crate.dependencies = {3};
    crate.textureWords = {kCrateTexture};
    crate.textures = {{kCrateTexture, CrateTexture()}};
    // A free prop (family 32): a body of its box of 100 units and mass 50
    // that lands on the floor, rough and dead, falling asleep once it has
    // settled.
    crate.flags = kObjectPhysical | kObjectBodyMeetsTerrain;
    // Offered to her aim targets (category 0); enemies' paths go round it.
    crate.flags2 = 1u << 24 | kObjectNavAgent | kObjectMayBuildBody;
    KitBody crateBody;
    crateBody.bounce = 0.0f;
    crateBody.friction = 1.0f;
    crateBody.sleepSpeed = 0.5f;
    crateBody.sleepSpin = 0.01f;
    crateBody.flags = 1;  // falls asleep by itself
    KitPhysObData crateData;
    crateData.family = 32;
    crateData.familyBytes.assign(4, 0);  // +8: the body, pointed at below
    const std::vector<uint8_t> crateBlock = PHYSOBKIT_DataBlock(crateData);
    crate.dataBlock = [crateBlock, crateBody](SectionBuilder& b) {
        return PHYSOBKIT_PutDataBlockWithBodies(b, crateBlock, {{8, crateBody}});
    };
    crate.collision = {{0, 1, 0, 0}};
    crate.boxes = {{{100.0f, 100.0f, 100.0f}, 50}};
    // Drawn as its box with the crate texture; the lamp as a post with a
    // bright head; the player as a body and a head.
    const float origin[3] = {0, 0, 0}, crateHalf[3] = {50, 50, 50};
    MODELKIT_AddBox(&crate.drawing, 0, origin, crateHalf, kCrateTexture, 0x80808080);
    ObjectDesc lamp;
    lamp.name = "lamp";
    lamp.id = 2;
    const float post[3] = {0, 0, 60}, postHalf[3] = {6, 6, 60};
    const float head[3] = {0, 0, 130}, headHalf[3] = {14, 14, 10};
    MODELKIT_AddBox(&lamp.drawing, 0, post, postHalf, 0, 0x80505050);
    MODELKIT_AddBox(&lamp.drawing, 0, head, headHalf, 0, 0x80FFF0A0);
    DEMO_AddLampEffects(&lamp);
    DEMO_AddLampStrap(&lamp);
    ObjectDesc hinge;
    hinge.name = "hinge";
    hinge.id = 3;
    // The heroine: a jointed humanoid of boxes with her tuning; level code's
    // posts to the player's objects reach her.
    // Her first band starts low enough that the slow-stick key (0.35 of a
    // full deflection) walks her whichever side of it she comes from.
    PlayerKitTuning heroine;
    heroine.bandCentres[0] = 0.2f;
    // Her proxy (radius 100) keeps every face at least 100 from her middle,
    // so the ring that pushes her out of walls must reach past it: a
    // footprint of 125 (pushed out to 112.5, past her skin of a tenth) and
    // the ring's points at 140, beyond it.
    heroine.reachOutDistance = 125.0f;
    heroine.footprintRingRadius = 140.0f;
    // Her stick steers her and aims her take-off by one heading.
    heroine.stickPresets = {PLAYERKIT_GroundStickPreset(), PLAYERKIT_HangStickPreset()};
    heroine.presetIndices[0] = 0;
    heroine.presetIndices[3] = 1;  // hanging from a ledge
    DEMO_SetHeroinePickupReach(&heroine);
    heroine.markupReach.push_back(PLAYERKIT_LadderReach());
    // The yard's pool is hardly deeper than she is tall: from its floor her
    // reference point is barely 60 under the surface. She surfaces only
    // once it is within 10 of it, rising slowly, so that a dive costs her
    // air.
    heroine.surfacingDepth = -10;
    heroine.riseSpeeds[0] = 0.5f;
    // Her jump catches the hall's rope; on it her stick is her own.
    heroine.markupReach.push_back(PLAYERKIT_RopeReach());
    heroine.ropePresetIndices[0] = int8_t(heroine.stickPresets.size());
    heroine.stickPresets.push_back(PLAYERKIT_RopeStickPreset());
    // Her climb out of the water starts at the surface beside the rim and
    // ends with her on her feet on it.
    heroine.climbOut[0] = kSwimKitClimbOutAcross;
    heroine.climbOut[1] = int16_t(kSwimKitClimbRise);
    // Her jump's reach of ledges, and how far she falls unhurt.
    PLAYERKIT_SetJumpTuning(&heroine);
    // Her jump catches the hall's pole; on it her stick is measured against
    // the pole.
    heroine.markupReach.push_back(PLAYERKIT_PoleReach());
    heroine.presetIndices[1] = int8_t(heroine.stickPresets.size());
    heroine.stickPresets.push_back(PLAYERKIT_PoleStickPreset());
    ObjectDesc player = PLAYERKIT_Object("nyra", kPlayerId, heroine);
    // What her ring takes for a wall: anything rising more than 100 above
    // her feet, against which she braces (kind 3) whatever she holds. Its
    // points look down from 10 above that, so a point beyond a wall (no
    // ground there) reads as a rise of 110, and the level probe toward it,
    // at 80, clears the hall's ramp and platform (40) and meets the wall.
    ObstacleRecord obstacle{};
    obstacle.minimumRise = 100.0f;
    obstacle.priority = 1;
    obstacle.nearPlain = obstacle.nearVariant = obstacle.nearWeaponBusy = 3;
    obstacle.plain = obstacle.variant = obstacle.weaponBusy = 3;
    player.dataBlock = [heroine, obstacle](SectionBuilder& b) {
        const uint32_t block = PLAYERKIT_PutTuning(b, heroine);
        PLAYERKIT_PutObstacleRecords(b, block, {obstacle});
        return block;
    };
    // Her likeness for the menus' previews: another object, so that showing
    // it never makes a second player, and not one of the player's objects.
    ObjectDesc likeness = player;
    likeness.name = kDemoPreviewObject;
    likeness.id = kDemoPreviewObjectId;
    likeness.flags &= ~kObjectCharacter;
    likeness.dataBlock = nullptr;
    // She stands, walks and runs by her blend graph; her legs swing.
    const int16_t walkFirstRow = int16_t(player.animEntries.size());
    PLAYERKIT_AddNyraAnimations(&player, player.segments, kNyraFirstAnimId, PLAYERKIT_LEFT_THIGH,
                                PLAYERKIT_RIGHT_THIGH);
    // Her swimming follows her walk's rows: her blend graph's water records
    // name them there.
    PLAYERKIT_AddSwimAnimations(&player, player.segments, int16_t(kNyraFirstAnimId + kNyraSwimRows));
    // She takes hold of a crate, pushes and pulls it, and lets go.
    PLAYERKIT_AddPush(&player, kPushFirstAnimId, PlayerKitPushTuning{}, heroine.height);
    // She catches a ledge, hangs, shimmies along it and climbs up.
    const int16_t hangFirstRow = PLAYERKIT_AddHang(&player, kHangFirstAnimId);
    // She takes off, flies and lands; her blend graph joins the jump to her
    // walk, and holds the hang's records, whose climb-up ends standing, and
    // the ladder's. She catches a ladder, climbs it and leaves it at either
    // end; her blend graph climbs her.
    const int16_t ladderFirstRow = PLAYERKIT_AddLadderAnimations(&player, player.segments, kLadderFirstAnimId);
    PLAYERKIT_AddJump(&player, kJumpFirstAnimId, walkFirstRow, [hangFirstRow, ladderFirstRow](KitBlendGraph* graph) {
        PLAYERKIT_AddHangBlendRecords(graph, hangFirstRow, NYRA_BLEND_STAND);
        PLAYERKIT_AddLadderBlendRecords(graph, ladderFirstRow, NYRA_BLEND_STAND);
    });
    // She takes hold of the hall's turret, works it and lets go.
    PLAYERKIT_AddTurretAnimations(&player, kTurretFirstAnimId);
    // She catches the hall's rope, swings on it, climbs it and jumps off.
    PLAYERKIT_AddRope(&player, kRopeFirstAnimId);
    // She catches the hall's pole, hangs, swings and lets go.
    PLAYERKIT_AddPole(&player, kPoleFirstAnimId);
    const std::function<uint32_t(SectionBuilder&)> withHang = player.dataBlock;
    player.dataBlock = [withHang, ladderFirstRow](SectionBuilder& b) {
        const uint32_t block = withHang(b);
        PLAYERKIT_PutLadderTuning(b, block, ladderFirstRow);
        return block;
    };
    // The charge: a point without a model that the level code moves.
    ObjectDesc charge;
    charge.name = "charge";
    charge.id = kChargeId;
    // The checkpoints: player checkpoints (family 5, type 11) without
    // animations.
    ObjectDesc checkpoint;
    checkpoint.name = "checkpoint";
    checkpoint.id = kCheckpointId;
    checkpoint.flags = kObjectPhysical;
    KitPhysObData checkpointData;
    checkpointData.family = 5;
    checkpointData.familyBytes = {11, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0};
    const std::vector<uint8_t> checkpointBlock = PHYSOBKIT_DataBlock(checkpointData);
    checkpoint.dataBlock = [checkpointBlock](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, checkpointBlock); };
    // Her model carries the segments her death ragdoll reads; what is made
    // to fit her own seventeen (her equipment, the hall's pistol) keeps to
    // those.
    ObjectDesc heroineObject = player;
    PLAYERKIT_AddRagdollSegments(&heroineObject);
    world.objects = {crate,         lamp,       hinge,        GENERALBANK_Object(4, DEMO_GeneralBank()),
                     SOUNDINFO_Object(5), heroineObject, checkpoint, Pendulum(), charge, DEMO_ParticleObject()};
    const FontKit& font = DEMO_Font();
    for (int i = 0; i < 2; ++i) world.pictures.emplace_back(font.desc.pictures[i], font.pictures[i]);
    world.pictures.emplace_back("cursor", CursorPicture());
    world.pictures.emplace_back(kDemoSplashPicture, DEMOUI_SplashPicture());
    for (ObjectDesc& ui : DEMOUI_Objects()) world.objects.push_back(std::move(ui));
    world.objects.push_back(DEMO_WeatherObject());
    world.objects.push_back(likeness);
    world.objects.push_back(DEMO_YardDouble(likeness));
    for (ObjectDesc& guard : ENEMYKIT_DemoGuards(kDemoPistolObject)) world.objects.push_back(std::move(guard));
    world.objects.push_back(ENEMYKIT_GuardVoice(kDemoCreakSound));
    for (ObjectDesc& item : PLAYERKIT_StartingEquipment(kFirstEquipmentId, kHandgunFirstAnimId, player.segments))
        world.objects.push_back(std::move(item));
    world.objects.push_back(PLAYERKIT_TargetPost(kTargetPostId));
    for (ObjectDesc& object : DEMO_HallObjects()) world.objects.push_back(std::move(object));
    for (ObjectDesc& object : DEMO_HallContraptions()) world.objects.push_back(std::move(object));
    for (ObjectDesc& object : DEMO_YardObjects()) world.objects.push_back(std::move(object));
    for (ObjectDesc& object : DEMO_YardContraptions()) world.objects.push_back(std::move(object));
    world.objects.push_back(DEMO_YardPushCrate());
    world.objects.push_back(DEMO_YardCarriage());
    world.objects.push_back(DEMO_PoolObject());
    world.files = DEMOUI_LocalTables(world.edition);
    world.rows = {
        {}, {kDemoStartUnit, {1, 2, kPlayerId, kCheckpointId, kPendulumId, kChargeId, kDemoWeatherObjectId}}, {"demo_yard", {1, 2, kPlayerId}}};
    world.rows[1].ids.push_back(uint16_t(kGuardObjectIds[0]));
    world.rows[1].ids.push_back(uint16_t(kGuardVoiceObjectId));
    world.rows[1].ids.push_back(uint16_t(kDemoPistolObject));
    world.rows[2].ids.push_back(uint16_t(kGuardObjectIds[1]));
    world.rows[1].ids.push_back(uint16_t(kTargetPostId));
    for (int16_t id = kFirstEquipmentId; id < kFirstEquipmentId + 3; ++id) world.rows[1].ids.push_back(uint16_t(id));
    for (uint16_t id : DEMO_HallObjectIds()) world.rows[1].ids.push_back(id);
    for (uint16_t id : DEMO_HallContraptionIds()) world.rows[1].ids.push_back(id);
    for (uint16_t id : DEMO_YardObjectIds()) world.rows[2].ids.push_back(id);
    for (uint16_t id : DEMO_YardContraptionIds()) world.rows[2].ids.push_back(id);
    world.rows[2].ids.push_back(uint16_t(kDemoPushCrateObject));
    // The double and the handgun it is born holding.
    world.rows[2].ids.push_back(uint16_t(kDemoDoubleObject));
    world.rows[2].ids.push_back(uint16_t(kFirstEquipmentId));
    // The pistol she picks up in the hall, and the bolts it launches.
    world.objects.push_back(DEMO_HallPistol(kHallPistolFirstAnimId, player.segments));
    world.objects.push_back(DEMO_HallBolt());
    DEMO_AddHallPistol(&world.units[0], &world.rows[1].ids);
    return world;
}

// Two channels of noise through slow low-pass filters of their own,
// swelling and fading over its two seconds.
constexpr uint32_t kWindRate = 22050;

MulDesc DEMO_Wind() {
    MulDesc d;
    d.sampleRate = int32_t(kWindRate);
    d.loopStart = 0;
    const uint32_t samples = 2 * kWindRate;
    uint32_t seed = 12345;
    for (int c = 0; c < 2; ++c) {
        std::vector<int16_t> pcm(samples);
        double low = 0.0;
        for (uint32_t k = 0; k < samples; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = double(int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
            low += (noise - low) * (c ? 0.05 : 0.08);
            const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * double(k) / double(samples) + c);
            pcm[k] = int16_t(std::lround(30000.0 * swell * low));
        }
        d.channels.push_back(std::move(pcm));
    }
    return d;
}

MusicFiles DEMO_HallMusic() {
    // A soft sine with a short fade at its end, looping while a key is held.
    MusicSampleDesc tone;
    tone.rate = 22050;
    tone.rootKey = 69;
    tone.pcm = AUDIOKIT_Tone(441.0f, 64 * 50, tone.rate, 0.35f);
    tone.loopStart = 0;
    tone.loopEnd = 64 * 50;
    MusicInstrumentZone zone = AUDIOKIT_MusicZone(0, 0.3f);
    zone.attack = 0.02f;
    MusicBankDesc d;
    d.samples = {tone};
    d.instruments = {{zone}};
    d.presets = {{0, 0, {{0, 127, 0, 127, 0, 0}}}};
    // Eighth notes held for most of their length.
    std::string text;
    const char* gap = "0";
    for (int key : {60, 64, 67, 72, 67, 64, 62, 60}) {
        const std::string k = std::to_string(key);
        text += std::string(gap) + " on 0 " + k + " 90; 40 off 0 " + k + "; ";
        gap = "8";
    }
    d.sequences = {{1, 500000, 96, text + "96 end"}};
    return AUDIOKIT_MusicFiles(d);
}

// Every script of input the kit writes: a script that cannot be written is
// named on standard error and the rest are still written.
bool DEMO_WriteScripts(const std::string& folder) {
    const auto Written = [](bool ok, const char* name, const std::string& error) {
        if (!ok) fprintf(stderr, "The demo's %s script: %s\n", name, error.c_str());
        return ok;
    };
    std::string scriptError;
    bool written = true;
    // The script that walks and runs the heroine (HALCYRA_INPUT=heroine.input).
    written &=
        Written(PLAYERKIT_WriteHeroineScript(folder, kDemoHeroineScriptFrame, &scriptError), "heroine", scriptError);
    // The script that draws, fires, reloads and holsters her handgun
    // (HALCYRA_INPUT=weapon.input).
    written &=
        Written(PLAYERKIT_WriteWeaponScript(folder, kDemoWeaponScriptFrame, &scriptError), "weapon", scriptError);
    // The script that jumps her standing and running (HALCYRA_INPUT=jump.input).
    written &= Written(PLAYERKIT_WriteJumpScript(folder, kDemoJumpScriptFrame, &scriptError), "jump", scriptError);
    // The script that takes her up the hall's ramp and jumps her off its
    // platform (HALCYRA_INPUT=ramp.input).
    written &= Written(PLAYERKIT_WriteRampScript(folder, kDemoJumpScriptFrame, &scriptError), "ramp", scriptError);
    // The script that picks up the hall's pistol and fires a bolt
    // (HALCYRA_INPUT=projectile.input).
    written &= Written(DEMO_WriteProjectileScript(folder, kDemoProjectileScriptFrame, &scriptError), "projectile",
                       scriptError);
    // The script that has her man the hall's turret (HALCYRA_INPUT=turret.input).
    written &=
        Written(PLAYERKIT_WriteTurretScript(folder, kDemoTurretScriptFrame, &scriptError), "turret", scriptError);
    // The script that walks her to the hall's lever and works it
    // (HALCYRA_INPUT=lever.input).
    written &= Written(PLAYERKIT_WriteLeverScript(folder, kDemoLeverScriptFrame, &scriptError), "lever", scriptError);
    // The script that shoots guard_01 three times (HALCYRA_INPUT=guard_fight.input).
    written &=
        Written(ENEMYKIT_WriteGuardFightScript(folder, kDemoGuardFightScriptFrame, &scriptError), "fight", scriptError);
    // The script that has her pull the yard's crate (HALCYRA_INPUT=push.input,
    // started in the yard).
    written &= Written(PLAYERKIT_WritePushScript(folder, kDemoPushScriptFrame, &scriptError), "push", scriptError);
    // The script that walks her from her start in the yard into its pool
    // (HALCYRA_INPUT=swim.input, play started in the yard).
    written &= Written(PLAYERKIT_WriteSwimScript(folder, kDemoSwimScriptFrame, &scriptError), "swim", scriptError);
    // The script that walks her to the yard's block and has her catch its
    // ledge (HALCYRA_INPUT=hang.input, play started in the yard).
    written &= Written(PLAYERKIT_WriteHangScript(folder, kDemoSwimScriptFrame, &scriptError), "hang", scriptError);
    // The script that jumps her onto the hall's rope, swings her, climbs and
    // jumps her off (HALCYRA_INPUT=rope.input).
    written &= Written(PLAYERKIT_WriteRopeScript(folder, kDemoJumpScriptFrame, &scriptError), "rope", scriptError);
    // The script that walks her to the block's ladder, has her jump to it,
    // climb down and back up over its top (HALCYRA_INPUT=ladder.input, play
    // started in the yard).
    written &= Written(PLAYERKIT_WriteLadderScript(folder, kDemoSwimScriptFrame, &scriptError), "ladder", scriptError);
    // The script that runs her at the yard's block and jumps her to its
    // ledge (HALCYRA_INPUT=ledge.input, play started in the yard).
    written &= Written(PLAYERKIT_WriteLedgeScript(folder, kDemoSwimScriptFrame, &scriptError), "ledge", scriptError);
    // The script that walks her into the hall's north-east corner, where
    // the hall's level code hurts her and she dies (HALCYRA_INPUT=death.input).
    written &= Written(PLAYERKIT_WriteDeathScript(folder, kDemoDeathScriptFrame, &scriptError), "death", scriptError);
    // The script that jumps her onto the hall's pole, swings her and lets her
    // go into the release jump (HALCYRA_INPUT=pole.input).
    written &= Written(PLAYERKIT_WritePoleScript(folder, kDemoJumpScriptFrame, &scriptError), "pole", scriptError);
    // The script that takes her onto the yard's block by its ledge and walks
    // her off its north edge (HALCYRA_INPUT=edge.input, play started in the
    // yard).
    written &= Written(PLAYERKIT_WriteEdgeScript(folder, kDemoSwimScriptFrame, &scriptError), "edge", scriptError);
    return written;
}

bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error, bool frontEnd,
                       const std::string& startUnit, const std::function<void(WorldKit&)>& amendWorld) {
    ArchiveWriter writer;
    WorldKit world = DEMO_World();
    if (amendWorld) amendWorld(world);
    bool known = false;
    std::string units;
    for (const UnitDesc& unit : world.units) {
        known = known || unit.name == startUnit;
        units += (units.empty() ? "" : ", ") + unit.name;
    }
    if (!known) {
        *error = "no unit \"" + startUnit + "\" to start in; the demo's units: " + units;
        return false;
    }
    world.edition = editionFolder;
    world.files = DEMOUI_LocalTables(editionFolder);
    if (!WORLDKIT_Add(world, &writer, error)) return false;
    const MusicFiles music = DEMO_HallMusic();
    const std::string musicPath = editionFolder + "\\music\\" + kDemoHallMusic;
    writer.AddData(musicPath + ".mus", 0xFFFFFFFFu, music.bank);
    writer.AddData(musicPath + ".sam", 0xFFFFFFFFu, music.samples);
    writer.AddData(editionFolder + "\\sndstrm\\" + kDemoWindStream + ".mul", 0xFFFFFFFFu, AUDIOKIT_MulFile(DEMO_Wind()));
    // The hall's cinematic stream and the movie its level code plays (read
    // from the folder the game runs in) with its subtitle script.
    writer.AddData(editionFolder + "\\" + kDemoHallCineStream + ".mul", 0xFFFFFFFFu, DEMO_HallCineStream());
    const std::string script = DEMO_HallMovieScript();
    writer.AddData(DEMO_HallMovieScriptPath(), 0xFFFFFFFFu, std::vector<uint8_t>(script.begin(), script.end()));
    std::string movieError;
    if (!DEMO_WriteHallMovie(folder, &movieError)) fprintf(stderr, "The demo's movie: %s\n", movieError.c_str());
    if (!DEMO_WriteChainMovies(folder, &movieError)) fprintf(stderr, "The demo's movie %s\n", movieError.c_str());
    // The force-feedback library every start reads.
    writer.AddData(editionFolder + "\\padshocklib.tfb", 0xFFFFFFFFu, DEMO_PadShockLibrary());
    DEMO_WriteScripts(folder);
    for (int32_t n = 1; n <= kDemoThunderStreams; ++n)
        writer.AddData(editionFolder + "\\sndstrm\\" + DEMO_ThunderStreamName(n) + ".mul", 0xFFFFFFFFu,
                       AUDIOKIT_MulFile(DEMO_Thunder(n)));
    // Play starts in the start unit, at once unless the front end is asked for.
    const std::string arguments = startUnit + (frontEnd ? " -MAINMENU\r\n" : " -NOMAINMENU\r\n");
    writer.AddData(kArgumentFileName, 0xFFFFFFFFu, std::vector<uint8_t>(arguments.begin(), arguments.end()));
    return writer.Write(folder + "/BIGFILE.DAT", error);
}
