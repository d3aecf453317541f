// Soft-body definitions: the lamp's file with a strap and a cloth flap,
// checked as the object loads; every definition then starts on a test
// instance of the lamp and runs 120 steps on a clock of its own against a
// scripted line probe, written back into the instance's matrices.
#include "fx/record_update.h"
#include "fx/softbody/soft_body.h"
#include "physics/line_probes.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/units/soft_body_writer.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

constexpr char kPath[] = "PC-W\\lamp.drm";
constexpr int32_t kLampId = 2;
constexpr int32_t kSteps = 120;
constexpr int32_t kSegments = 8;

uint32_t s_now;
uint32_t FuzzClock() {
    return s_now;
}

// The test instance's matrices: a root slot and kSegments segments in each
// buffer, segment k placed k x 10 above the floor and turned a little.
Matrix s_matrices[2][kSegments + 1];

Instance* TestHost(ObjectData* object) {
    for (auto& buffer : s_matrices)
        for (int32_t k = 0; k <= kSegments; ++k) {
            buffer[k].FromEulerZYX(Vector(0.1f * float(k), 0.0f, 0.3f * float(k)));
            buffer[k].SetTranslation(Vector(0.0f, 0.0f, 100.0f + 10.0f * float(k), 1.0f));
        }
    return FUZZ_TestHost(object, s_matrices[0], s_matrices[1], 1);
}

// Every table kind, every frame mode and both kinds of position.
KitSoftBody Flap() {
    KitSoftBody k = SOFTKIT_Chain(6, 0, 8.0f, 1.0f);
    k.drag = 0.1f;
    k.swayAmplitude = 0.5f;
    k.flags = 0;
    k.rootParticle = 5;
    k.anchors[3].flags = kSoftAnchorPinned;
    k.anchors[3].eulerOrder = 3;
    k.anchors[3].axisCount = 2;
    for (uint8_t mode = 0; mode < kSoftFrameModes; ++mode) {
        SoftJointLimit j{};
        j.segment = 0;
        j.clampFlags = uint8_t(mode % 8);
        j.frameMode = mode;
        j.eulerOrder = uint8_t(mode % 7);
        j.positionParticle = mode % 2 ? kSoftNoParticle : uint16_t(mode % 6);
        j.particles[0] = 0, j.particles[1] = 2, j.particles[2] = 1, j.particles[3] = 4;
        j.limits[0] = -0.5f, j.limits[1] = 0.5f, j.limits[2] = -1.0f, j.limits[3] = 1.0f, j.limits[5] = 0.2f;
        k.joints.push_back(j);
    }
    k.capsules = {{0, 1, 3.0f, 0}};
    k.planePairs = {{4, 0, 0, {0, -1}}, {5, 1, 0, {-2, 3}}};
    k.volumePlanes = {{5, {0, 1, 2}}};
    k.spheres[0] = {{1, 2.0f}};
    k.probes = {{0, 5}, {2, 4}};
    return k;
}

// The lamp with the strap (hanging from segment 0) and the flap.
std::vector<uint8_t> LampWithSoftBodies() {
    for (ObjectDesc& object : DEMO_World().objects) {
        if (object.name != "lamp") continue;
        object.softBodies = {SOFTKIT_Chain(4, 0, 6.0f, 0.5f), Flap()};
        std::vector<uint8_t> bytes;
        std::string error;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    ObjectData* lamp = OBJECT_GetLoadedData(kLampId);
    if (!lamp || !lamp->softParts) return;
    Instance* host = TestHost(lamp);
    FUZZ_UseFloorProbe(3);
    FX_SetSoftBodyClock(FuzzClock);
    g_gameTracker.timeMult = 1.0f;
    s_now = 1000;
    for (const Ptr32<void>* p = lamp->softParts; *p; ++p) {
        SoftBodyPart part;
        FX_InitSoftBody(host, static_cast<const SoftBodyDef*>(p->Get()), 1, &part);
        FX_StartSoftBody(&part);
        host->softParts = &part;
        host->softPartCount = 1;
        for (int32_t step = 0; step < kSteps; ++step) {
            s_now += 33;
            FX_UpdateSoftBodies(host);
            if (step == kSteps / 2) FX_MoveSoftBodies(host, host->position, Vector(0.0f, 0.0f, 1.0f));
        }
        FX_SettleSoftBody(host, 3);
        FX_StopSoftBody(&part);
        host->softParts = nullptr;
        host->softPartCount = 0;
    }
}

void FUZZ_Finish(const char* fatal) {
    g_effectLineProbe = PHYS_LineProbe;
    FX_SetSoftBodyClock(nullptr);
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("lamp.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("lamp-soft-bodies.drm", LampWithSoftBodies());
}
