// Camera settings records are level data: any 128 bytes, as the default,
// the unit's base, a pushed record and the record of the player's state,
// must give a finite camera through 60 follow frames.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "core/general_data.h"
#include "core/resources/section_resolver.h"
#include "player/player.h"
#include "tests/player/player_machine_stub.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/camera/camera_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint32_t kDefault = 601, kBase = 602, kPushed = 603, kState = 604;
// The order matches the input: the record at offset n * sizeof(CameraSettings) is loaded under
// kIds[n], and g_loaded[n] tracks that same entry.
constexpr uint32_t kIds[4] = {kDefault, kBase, kPushed, kState};
constexpr int32_t kFrames = 60;

uint8_t g_general[kGeneralGameDataSize];
Instance g_target;
PlayerData g_player;
PlayerMachineStub* g_machine;
bool g_loaded[4];

// Hands one record to the DTPData resolver as a whole section in a single piece: Begin gives the
// handle, Receive takes the bytes at offset 0, and Finished closes it. The flag is set last and
// tells FUZZ_Finish which ids to release.
void LoadRecord(int n, const uint8_t* bytes) {
    SectionResolver* dtp = SECTION_GetResolver(SECTIONTYPE_DTPDATA);
    bool already = false;
    const uint32_t handle = dtp->Begin(kIds[n], 0, sizeof(CameraSettings), &already);
    dtp->Receive(handle, bytes, sizeof(CameraSettings), 0);
    dtp->Finished(handle, SectionHeader{});
    g_loaded[n] = true;
}

bool Finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Aborting turns a bad value into a crash the fuzzer can record; the message goes out first, so
// the log names the part of the camera that failed.
void Check(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "camera_settings: the camera's %s is not finite\n", what);
    abort();
}

}  // namespace

void FUZZ_Start() {
    SECTION_InitResolvers();
    GeneralCameraBlock block = CAMKIT_GeneralBlock(kDefault);
    // FUZZ_Run loads kState but passes it to no camera call, so this field of the general data is
    // what names that record to the camera.
    block.heldObjectId = kState;
    memcpy(g_general + kGeneralCameraOffset, &block, sizeof block);
    g_generalGameData = g_general;
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // Four records (missing bytes are zero) and a last byte that picks the
    // pushed record's kind and the target's walk.
    uint8_t records[4][sizeof(CameraSettings)] = {};
    for (int n = 0; n < 4; ++n) {
        const size_t at = size_t(n) * sizeof(CameraSettings);
        // The test on the offset keeps size - at from wrapping below zero. With 128-byte records
        // and 200 input bytes, record 0 gets 128 bytes, record 1 gets 72 and zeros after them, and
        // records 2 and 3 stay all zero.
        if (at < size) memcpy(records[n], data + at, std::min(sizeof(CameraSettings), size - at));
        LoadRecord(n, records[n]);
    }
    const uint8_t choice = size > 4 * sizeof(CameraSettings) ? data[4 * sizeof(CameraSettings)] : 0;
    g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
    g_gameTracker.timeScale = g_gameTracker.timeScaleTarget = 1.0f;
    // The target and player are statics reused by each run, so they are reset here; otherwise the
    // position walked in one run would carry over and an input would not replay the same way.
    g_target = Instance{};
    g_player = PlayerData{};
    gPlayer = &g_player;
    g_machine = new PlayerMachineStub;
    g_machine->SetBase(-1);
    g_gameTracker.playerInstance = &g_target;
    CAMERA_Init(&g_camera);
    CAMERA_SetBaseSettingsById(kBase, nullptr, 1);
    CAMERA_SetTarget(&g_camera, &g_target);
    // The shift binds tighter than the mask, so bits 0-1 give the third argument and bits 2-3 the
    // fourth. The seed's 0x21 gives 1 and 0. The higher bits matter only to the walk's angle
    // below.
    CAMERA_PushSettingsById(kPushed, 1, choice & 3, choice >> 2 & 3);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        if (frame == kFrames / 3) g_machine->SetBase(44);  // the state's record comes in
        // The whole byte sets the starting heading and each frame turns it by 0.05 radians, so the
        // target walks an arc in steps of 12 units. With choice 0 the heading at frame 20 is 1.0.
        const float angle = float(choice) * 0.1f + float(frame) * 0.05f;
        g_target.position.x += 12.0f * std::cos(angle);
        g_target.position.y += 12.0f * std::sin(angle);
        g_target.rotation.z = angle;
        CAMERA_Update(&g_camera);
        CAMERA_RebuildView(&g_camera);
    }
    Check(Finite(g_camera.position), "eye");
    Check(Finite(g_camera.focus), "focus");
    Check(g_camera.worldToView.IsFinite() && g_camera.viewToWorld.IsFinite(), "view matrix");
    Check(g_camera.frustumA.IsFinite() && g_camera.frustumB.IsFinite(), "frustum");
}

void FUZZ_Finish(const char*) {
    g_gameTracker.playerInstance = nullptr;
    gPlayer = nullptr;
    delete g_machine;
    g_machine = nullptr;
    for (int n = 0; n < 4; ++n) {
        // A run can end before all four records are loaded, so only the ids marked as loaded are
        // released.
        if (g_loaded[n]) SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(kIds[n]);
        g_loaded[n] = false;
    }
    CAMERA_Init(&g_camera);
}

void FUZZ_WriteSeeds() {
    CameraSettings layers[4] = {CAMKIT_SteadyFollow(), CAMKIT_SteadyFollow(), CAMKIT_KeepAll(), CAMKIT_KeepAll()};
    layers[1].pitch = 25;
    layers[1].curve[0].distance = 900;
    layers[2].pitch = kSettingsDefault;
    layers[2].kinds = CAMKIT_Kinds(4, 2, 6, 1, 6, true);
    layers[3].mode = 2;
    layers[3].transitionTime = 50;
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(layers),
                               reinterpret_cast<const uint8_t*>(layers) + sizeof layers);
    // This is the choice byte that follows the four records; without it FUZZ_Run would take 0 as
    // well.
    bytes.push_back(0);
    FUZZ_WriteSeed("steady", bytes);
    bytes.back() = 0x21;
    FUZZ_WriteSeed("pushed-once", bytes);
}
