/*
 * Draws full-screen overlays as quads in the port's keyed lists. The distortion takes its settings
 * from the player's unit, picks the air or water set by pass and camera, advances the shared
 * phases in g_screenWarp and draws a wobbling grid over a copy of the picture. Where no copy can
 * be had it draws one plain quad or nothing. FX_InitScreenDistortion must run first, because a
 * zero enable stops the distortion; the tint needs no state.
 */
#include "fx/screen_overlays.h"

#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "core/util/random.h"
#include "player/player.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

ScreenWarpState g_screenWarp;

namespace {

constexpr int32_t kColumns = 51;
constexpr int32_t kRows = 44;
constexpr float kOverlayDepth = 16.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kWarpFlags = 0x200 | 0x80;

// The full form samples a copy of the picture: the device must render into
// textures, and the port must have the copy for the set's slot (the water
// texture, or the overlay copy of the fixed path).
bool CanCopyPicture(int32_t slot) {
    static const void* asked = nullptr;
    static bool answer = false;
    if (!g_pcDeviceManager) return false;
    // Asked once per device: the answer tries a texture for real.
    const void* device = g_pcDeviceManager->GetDevice();
    // Until a real device has been seen, a null one equals the initial null and the answer stays
    // false.
    if (device != asked) {
        asked = device;
        answer = g_pcDeviceManager->CheckFormatSupport(HOST_FMT_A8R8G8B8, HOST_RTYPE_TEXTURE, HOST_USAGE_RENDERTARGET);
    }
    // These conditions can change while the device stays the same, so they are tested on each call
    // and not kept with the answer.
    if (!answer || GFX_IsShaderPath() || !GFX_HasBuffers()) return false;
    return slot != kWaterSlot || GFX_GetWaterTexture() != nullptr;
}

// Falls back to the tracker's current unit when there is no player instance. Null, for a unit not
// found or without data or settings, makes the draw do nothing.
const UnitScreenWarp* PlayerUnitWarp() {
    const Instance* player = g_gameTracker.playerInstance;
    StreamUnit* unit = STREAM_FindUnit(player ? player->unitId : g_gameTracker.currentUnitId);
    return unit && unit->data ? unit->data->screenWarp.Get() : nullptr;
}

bool CameraUnderWater() {
    if (!(g_camera.viewKinds & kCameraUnderWaterBits)) return false;
    return gPlayer && g_camera.position.z < gPlayer->waterSurfaceHeight;
}

bool InFront(const ScreenWarpSet& set) {
    return set.flags & 0x0C;
}

// The first byte goes lowest and alpha highest: {0x10, 0x20, 0x30} with alpha 0x80 gives
// 0x80302010.
uint32_t PortColour(const uint8_t rgb[3], uint32_t alpha) {
    return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | alpha << 24;
}

void DrawFullScreen(uint32_t flags, uint32_t colour, float key) {
    const QuadVertex quad[4] = {
        {-1.0f, -1.0f, kOverlayDepth, colour, 0.0f, 0.0f, {}},
        {1.0f, -1.0f, kOverlayDepth, colour, 0.0f, 0.0f, {}},
        {-1.0f, 1.0f, kOverlayDepth, colour, 0.0f, 0.0f, {}},
        {1.0f, 1.0f, kOverlayDepth, colour, 0.0f, 0.0f, {}},
    };
    GFX_DrawQuadListKeyed(flags, 0, quad, 1, key);
}

int32_t Random12() {
    return RAND_Next() & 0xFFF;
}

}  // namespace

bool (*g_screenWarpCanCopy)(int32_t slot) = CanCopyPicture;

void FX_InitScreenDistortion() {
    g_screenWarp = ScreenWarpState{1, {0.0f, 0.0f, 0.0f, 0.0f}};
}

void FX_DrawScreenDistortion(int32_t pass) {
    FX_DrawUnitScreenWarp(PlayerUnitWarp(), CameraUnderWater(), pass);
}

void FX_DrawUnitScreenWarp(const UnitScreenWarp* warp, bool underWater, int32_t pass) {
    if (!g_screenWarp.enable || !warp) return;
    // Above water pass 0 draws the air set and pass 1 the water set. Under water pass 0 already
    // draws the water set, so pass 1 has nothing left.
    if (pass == 1 && underWater) return;
    const bool water = pass == 1 || underWater;
    const ScreenWarpSet& set = water ? warp->water : warp->air;
    // Looks at both sets, so the two passes of a frame land on the same side of the scene.
    const bool front = InFront(warp->water) || InFront(warp->air);
    const int32_t slot = water ? kWaterSlot : kReflectionSlot;
    ScreenWarpState& state = g_screenWarp;
    state.enable = InFront(set) ? 2 : 1;
    const float s = set.waveSpeed * g_gameTracker.timeMult * 2.0f;
    // The phases move before the visibility test below, so the waves keep running while a set is
    // invisible, and they stand still in a pause. With waveSpeed 1 and timeMult 1, s is 2 and
    // phase 0 gains 0.0202.
    if (g_gameTracker.playState != PLAYSTATE_PAUSED) {
        state.phases[0] += s * 0.0101f;
        state.phases[1] += s * 0.0102f;
        state.phases[2] += s * 0.0099f;
        state.phases[3] += s * 0.0098f;
    }
    // The set's enable byte is also the alpha of the overlay, so 0 means invisible.
    if (set.enable == 0 || (set.colour[0] | set.colour[1] | set.colour[2]) == 0) return;
    const uint32_t colour = PortColour(set.colour, set.enable);
    const uint32_t type = (set.flags & 3) ? 1 : 2;
    float key = front ? 1e6f : -1e6f;
    // Keeps water 500 below air: 999500 against 1000000 in front, -1000500 against -1000000
    // behind.
    if (pass == 1 || water) key -= 500.0f;

    if (!g_screenWarpCanCopy(slot)) {
        if (type == 1) return;
        DrawFullScreen(0x205 | 0x80, colour, key);
        return;
    }

    // A fixed seed gives the same pattern every frame; the shared seed is
    // left as it was, so later sequences are not shortened.
    const uint32_t savedSeed = g_randSeed;
    g_randSeed = 1234;
    std::vector<QuadVertex> grid(size_t(kColumns + 1) * (kRows + 1));
    // Spread 1 scatters the vertices' wave offsets over almost a full turn, since the random
    // values end at 4095; spread 0 makes them all swing together.
    const float spread = float(set.spread) * kTwoPi / 4096.0f;
    for (int32_t j = 0; j <= kRows; ++j) {
        for (int32_t i = 0; i <= kColumns; ++i) {
            const float r1 = float(Random12()), r2 = float(Random12());
            // 0x9800 is 38912, so the quotient runs from 0.95 to just under 1.05 and each vertex
            // swings by about a fifth of the amplitude, give or take 5 percent.
            const float a = float(Random12() + 0x9800) * set.amplitude * 0.2f / 40960.0f;
            const float fi = float(i) / float(kColumns), fj = float(j) / float(kRows);
            QuadVertex& v = grid[size_t(j) * (kColumns + 1) + size_t(i)];
            // 25.5 and 22 are half the column and row counts, which maps the grid exactly onto -1
            // to 1.
            v = QuadVertex{float(i) / 25.5f - 1.0f, float(j) / 22.0f - 1.0f, kOverlayDepth, colour, 0.0f, 0.0f, {}};
            v.u = fi + std::sin(r1 * spread + fj * set.frequency + state.phases[2]) * a;
            v.v = fj + std::cos(r2 * spread + fi * set.frequency + state.phases[1]) * a;
        }
    }
    g_randSeed = savedSeed;
    std::vector<QuadVertex> quads;
    quads.reserve(size_t(kColumns) * kRows * 4);
    for (int32_t j = 0; j < kRows; ++j) {
        for (int32_t i = 0; i < kColumns; ++i) {
            // A grid row holds 52 vertices for 51 cells, so the vertex one row on is at + 52. The
            // four corners go in the same order as in DrawFullScreen.
            const size_t at = size_t(j) * (kColumns + 1) + size_t(i);
            quads.push_back(grid[at]);
            quads.push_back(grid[at + 1]);
            quads.push_back(grid[at + kColumns + 1]);
            quads.push_back(grid[at + kColumns + 2]);
        }
    }
    // The water copy is refreshed by the port as its slot is applied; the
    // air set's copy is asked for here.
    if (slot == kReflectionSlot) GFX_RequestOverlayFrameCopy(slot);
    GFX_DrawQuadListKeyed(type | kWarpFlags, slot, quads.data(), int32_t(quads.size() / 4), key);
}

void FX_DrawScreenTint(int32_t selector, uint32_t colour, float depth) {
    DrawFullScreen(selector == 1 ? 0x401 : 0x402, colour, depth + 1000.0f);
}
