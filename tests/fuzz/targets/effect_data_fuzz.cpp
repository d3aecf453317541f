// Object effect data: the lamp's file, whose effect block is checked, laid
// out and fixed up as the object loads; every object-effect row then starts
// on the lamp and runs 30 frames against a scripted line probe, drawn on the
// recording device; every glow, beam and ring row starts on it too, and so
// do its ambience levels and lights, each drawn for 10 frames; its mesh
// burns run 30 frames each; then every effect command type runs on it with
// parameters from the input's bytes.
#include "fx/effect_commands.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/kinds/ambience.h"
#include "fx/kinds/beam.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/light_beam.h"
#include "fx/kinds/ring.h"
#include "fx/mesh_burn.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "fx/weather.h"
#include "physics/line_probes.h"
#include "render/port/port.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_effects.h"
#include "tools/fx/mesh_burn_writer.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "core/math/matrix.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

constexpr char kPath[] = "PC-W\\lamp.drm";
constexpr int32_t kLampId = 2;
constexpr int32_t kFrames = 30;
constexpr int32_t kKindFrames = 10;
// One past the last command type, which does nothing.
constexpr int32_t kLastCommandType = 52;

// The test instance's matrices: the object's model 0 with a few segments at
// rest, 100 above the floor.
constexpr int32_t kSegments = 4;
Matrix s_matrices[2][kSegments];

Instance* TestHost(ObjectData* object) {
    for (auto& buffer : s_matrices)
        for (Matrix& m : buffer) {
            m.SetIdentity();
            m.m[3][2] = 100.0f;
        }
    return FUZZ_TestHost(object, s_matrices[0], s_matrices[1], 0);
}

// The lamp with rows that reach the other paths: frame lists, collision with
// decals and bounces, a trail, a chain, a burst, spin and streaks.
std::vector<uint8_t> LampWithEveryRow() {
    for (ObjectDesc& object : DEMO_World().objects) {
        if (object.name != "lamp") continue;
        KitEffectData d = DEMO_LampEffects();
        d.frameLists = {{120, 121, 122}, {121}};
        KitEffectRow row = d.rows[0];
        row.frameList = 0;
        row.frameAnimTicks = 2;
        row.collideEvery = 2;
        row.probeLead = 4;
        row.decalList = 1;
        row.flagsB = 0x02;  // chain row 2
        d.rows.push_back(row);
        KitEffectRow trail = d.rows[1];
        trail.emitClass = 4;
        trail.textureFrame = -1;
        d.rows.push_back(trail);
        KitEffectRow burst = d.rows[1];
        burst.remaining = 0;
        burst.rate = 20;
        burst.collideEvery = 1;
        burst.bounces = 3;
        burst.probeLead = 2;
        burst.spinSpeedBase = 300;
        d.rows.push_back(burst);
        KitEffectRow streak = d.rows[0];
        streak.emitClass = 3;
        streak.streakScale = 40;
        streak.flagsA = 0x01 | 0x04 | 0x08;
        d.rows.push_back(streak);
        KitAmbienceRow tint;
        tint.fadeIn = 3;
        tint.hold = 2;
        tint.fadeOut = 3;
        tint.colour = 0x40203040u;
        d.ambienceLevels = {tint, KitAmbienceRow{}};
        d.ambienceLevels[1].recordId = 77;
        d.ambienceLevels[1].radius = 500;
        KitLightRow lightBeam;
        lightBeam.kind = 1;
        lightBeam.segment = 0;
        lightBeam.secondSegment = 1;
        lightBeam.colour[0] = 200;
        lightBeam.farColour[2] = 200;
        lightBeam.nearRadius = 100;
        lightBeam.farRadius = 400;
        KitLightRow along = lightBeam;
        along.kind = 0;
        along.range = 600;
        along.limitProbe = 1;
        d.lights.push_back(lightBeam);
        d.lights.push_back(along);
        // A glow cycling two colours with an animated texture list, a
        // seeded beam with cap lists, a growing textured ring.
        KitRawRow glow = FXKIT_RawRow(2);
        FXKIT_Set<uint8_t>(glow, 3, 3);  // a chain of three
        FXKIT_Set<int16_t>(glow, 12, 20);
        FXKIT_Set<int16_t>(glow, 16, 30);
        FXKIT_Set<int16_t>(glow, 18, 30);
        FXKIT_Set<int32_t>(glow, 24, 40);
        FXKIT_Set<uint8_t>(glow, 34, 4);
        FXKIT_Set<uint8_t>(glow, 42, 2);
        glow.lists = {{4, 0}, {48, 0}};
        d.blocks[2].push_back(glow);
        KitRawRow plain = FXKIT_RawRow(2);
        FXKIT_Set<int8_t>(plain, 1, 1);
        FXKIT_Set<uint32_t>(plain, 44, 120);
        FXKIT_Set<int16_t>(plain, 16, 20);
        FXKIT_Set<int16_t>(plain, 18, 20);
        FXKIT_Set<uint8_t>(plain, 0, 0x02 | 0x20);
        d.blocks[2].push_back(plain);
        KitRawRow beam = FXKIT_RawRow(3);
        FXKIT_Set<uint8_t>(beam, 0, 3);
        FXKIT_Set<uint16_t>(beam, 2, 20);
        FXKIT_Set<int8_t>(beam, 14, 1);
        FXKIT_Set<int8_t>(beam, 15, 2);
        FXKIT_Set<int8_t>(beam, 22, -127);
        FXKIT_Set<uint8_t>(beam, 23, 12);
        FXKIT_Set<int16_t>(beam, 24, 4);
        FXKIT_Set<int16_t>(beam, 30, 6);
        FXKIT_Set<uint32_t>(beam, 32, 0x80FFFFFFu);
        FXKIT_Set<uint8_t>(beam, 48, 0x08);
        FXKIT_Set<uint8_t>(beam, 66, 2);
        FXKIT_Set<uint32_t>(beam, 72, 120);
        FXKIT_Set<uint32_t>(beam, 76, 121);
        beam.lists = {{84, 1}, {88, 1}, {92, 0}, {96, 1}, {100, 1}, {104, 0}};
        d.blocks[3].push_back(beam);
        KitRawRow ring = FXKIT_RawRow(4);
        FXKIT_Set<int16_t>(ring, 2, -1);
        FXKIT_Set<int8_t>(ring, 10, -126);
        FXKIT_Set<int8_t>(ring, 12, 0);
        FXKIT_Set<int16_t>(ring, 14, 10);
        FXKIT_Set<int16_t>(ring, 20, 200);
        FXKIT_Set<int16_t>(ring, 16, 10);
        FXKIT_Set<int16_t>(ring, 18, 20);
        FXKIT_Set<int16_t>(ring, 28, 4);
        FXKIT_Set<uint32_t>(ring, 44, 0x80FF8040u);
        FXKIT_Set<uint32_t>(ring, 72, 120);
        d.blocks[4].push_back(ring);
        // Mesh burns: along the front with sparks, at the hot vertex by
        // chance, and one that switches parts off at its end.
        KitMeshBurnRow front;
        front.emission = 2;
        front.alongFront = 1;
        front.burnType = 4;
        front.rate = 20;
        front.batch = 3;
        d.blocks[9].push_back(FXKIT_MeshBurnRow(front));
        KitMeshBurnRow vertex;
        vertex.emission = -3;
        vertex.selector = 0;
        vertex.burnType = 2;
        vertex.rate = 60;
        vertex.threshold = 127;
        d.blocks[9].push_back(FXKIT_MeshBurnRow(vertex));
        KitMeshBurnRow parts;
        parts.model = 0;
        parts.selector = -2;
        parts.rate = 127;
        parts.endParts[0] = 3;
        parts.endParts[1] = 40;
        d.blocks[9].push_back(FXKIT_MeshBurnRow(parts));
        object.effects = [d](SectionBuilder& b) { return FXKIT_PutEffectData(b, d); };
        std::vector<uint8_t> bytes;
        std::string error;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

// The effects' frames: update and draw on the recording device.
void RunFrames(int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
        FX_Update();
        GFX_BeginFrame(0);
        FX_Draw();
        GFX_EndFrame(0);
    }
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    ObjectData* lamp = OBJECT_GetLoadedData(kLampId);
    if (!lamp || !lamp->effects) return;
    Instance* host = TestHost(lamp);
    FX_Init();
    FUZZ_UseFloorProbe(2);
    g_gameTracker.timeMult = 1.0f;
    for (int32_t row = 0; row < lamp->effects->rowCounts[0]; ++row) {
        FX_StartObjectEffect(host, lamp, row, 0, 0, 0, nullptr, false);
        RunFrames(kFrames);
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
        FX_KillAllEffects();
    }
    const ObjectEffectData* effects = lamp->effects.Get();
    for (int32_t block = 2; block <= 6; ++block) {
        for (int32_t row = 0; row < effects->rowCounts[block]; ++row) {
            if (block == 2) FX_StartObjectGlow(host, lamp, row, 0, 0, nullptr, false);
            if (block == 3) FX_StartBeam(host, lamp, row, 0, 0, 0, false);
            if (block == 4) FX_StartRingFromRow(host, lamp, row, 0, 0, false);
            if (block == 5) FX_StartAmbienceLevel(host, lamp, row, false);
            if (block == 6) FX_StartLight(host, lamp, row, 0, false);
            RunFrames(kKindFrames);
            FX_KillInstanceEffects(nullptr, -1);
            FX_PurgeDeadPrimitives();
        }
    }
    for (int32_t row = 0; row < effects->rowCounts[9]; ++row) {
        FX_StartMeshBurn(host, lamp, row);
        RunFrames(kFrames);
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
    for (int32_t type = 0; type <= kLastCommandType; ++type) {
        const auto byte = [&](int32_t k) { return uint8_t(size ? data[(size_t(type) * 5 + size_t(k)) % size] : k); };
        const EffectCommand command{uint8_t(type), byte(0), byte(1), byte(2)};
        FX_RunEffectCommand(host, lamp, &command, nullptr, byte(3) & 1, byte(4) & 1 ? byte(1) : kNoSegmentOverride);
        RunFrames(kKindFrames);
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
    FX_ResetWeather();
    INSTANCE_RemoveAllLights(host);
}

void FUZZ_Finish(const char* fatal) {
    FX_ResetAll();
    FX_PurgeDeadPrimitives();
    g_effectLineProbe = PHYS_LineProbe;
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("lamp.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("lamp-every-row.drm", LampWithEveryRow());
}
