// Behaviour trees: the guard's file carries its tree records and both
// default priority tables as DTPData sections (or, in one seed, a block of
// vocal variants); the file is loaded as the start unit asks for it, the
// guard in the hall is born (its creation checks the records and tables and
// builds the tree) and the tree runs for a second of frames, long enough
// for its states to finish and for it to choose again.
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"

#include "ai/ai_frame.h"
#include "ai/enemy/enemy_class.h"
#include "ai/jobs/ai_clock.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_units.h"

namespace {

constexpr char kPath[] = "PC-W\\guard_01.drm";

std::vector<uint8_t> Write(const ObjectDesc& guard) {
    std::vector<uint8_t> bytes;
    std::string error;
    OBJFILE_Build(guard).Write(&bytes, &error);
    return bytes;
}

// The guard with a tree of every node class built so far under one group,
// and an inert branch.
std::vector<uint8_t> GuardWithEveryNode() {
    ObjectDesc guard = ENEMYKIT_GuardObject("guard_01", kGuardObjectIds[0]);
    std::vector<ResourceSection> kept;
    for (const ResourceSection& s : guard.extraSections)
        if (s.id != uint32_t(kGuardTreeRoot)) kept.push_back(s);
    guard.extraSections = kept;
    const int32_t r = kGuardTreeRoot;
    const std::vector<EnemyKitNode> nodes = {
        {r, 1, {r + 1, r + 7, 4200, 4201, 4202, 4203, 4204, 4205, 4206, 4209, 4210, 4214, 4219}},
        {4200, 37, {}},
        {4201, 39, {}},
        {4202, 41, {}},
        {4203, 56, {}},
        {4204, 255, {r + 2}},
        {4205, 8, {}},
        {4206, 0, {4207, 4208}},  // the engaged branch the redirect looks for
        {4207, 9, {}},
        {4208, 17, {}},
        {4209, 18, {}},
        {4210, 34, {4211, 4212, 4213}},
        {4211, 35, {}},
        {4212, 36, {}},
        {4213, 37, {}},
        {4214, 38, {4215, 4216, 4217, 4218}},
        {4215, 39, {}},
        {4216, 40, {}},
        {4217, 41, {}},
        {4218, 42, {}},
        {4219, 47, {}},
    };
    for (const EnemyKitNode& node : nodes) guard.extraSections.push_back(ENEMYKIT_NodeSection(node));
    return Write(guard);
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
    AI_Init();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    if (Intro* intro = STREAM_FindIntro(1, kGuardHallIntro)) {
        if (Instance* guard = INSTANCE_BirthFromIntro(intro, 1, 0)) {
            for (int32_t frame = 0; frame < 30; ++frame) {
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
    FUZZ_WriteSeed("guard-every-node.drm", GuardWithEveryNode());
    // The guard's file holding a block of vocal variants instead: the
    // loader's vocal check reads it.
    FUZZ_WriteSeed("vocal-object.drm", Write(ENEMYKIT_VocalObject("guard_01", kGuardObjectIds[0], EnemyKitVocals{})));
}
