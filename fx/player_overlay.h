#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "fx/vertex_spread.h"

struct EffectRecord;
struct Instance;
struct ObjectModel;

// The one overlay the heroine can carry: a second model drawn over her own
// (a wet skin, a stain that effect commands start, or an alternate overlay
// from another object) with per-vertex bytes that spread over its triangles
// from a seed, pass by pass. While the wet skin is on and she is out of the
// water, drops fall from the overlay's downward-facing parts.

enum PlayerOverlayState : uint8_t {
    OVERLAY_OFF = 0,
    OVERLAY_WET = 1,
    OVERLAY_COMMAND = 2,
    OVERLAY_ALTERNATE = 3,
};
// The player instance's overlay byte for each overlay.
constexpr uint8_t kOverlayByteWet = 3;
constexpr uint8_t kOverlayByteCommand = 4;
constexpr uint8_t kOverlayByteAlternate = 9;

struct PlayerOverlayEffect {
    Instance* instance;
    int16_t rate;       // intensity lost per effect tick
    int16_t threshold;  // a triangle spreads once a corner is at or below it
    int16_t cursor;     // next triangle of the pass
    int16_t batch;      // triangles a frame
    uint8_t changed;
    uint8_t fresh;  // not changed since it was seeded
    uint8_t phase;  // the pass mark
    uint8_t state;  // PlayerOverlayState
    int32_t wetTime;  // effect ticks since the wet skin started
    const ObjectModel* model;
    int16_t drawArgument;
    int16_t passes;  // left; -1 until a quiet pass; 0 ends it
    std::vector<uint8_t> vertexBytes;
    std::vector<Matrix> segmentMatrices;
    int32_t vertexCount;
    std::vector<SpreadTriangle> triangles;
};

extern PlayerOverlayEffect g_playerOverlay;

void FX_UpdatePlayerOverlay(PlayerOverlayEffect* record);
void FX_SpreadPlayerOverlay(PlayerOverlayEffect* record);
// Starts or renews the wet skin; fresh 0 starts the drip clock where the
// drops already thin out.
void FX_SoakPlayer(int32_t fresh);
// Starts the command stain, or lowers a vertex of the running overlay.
void FX_StainPlayer(int32_t selector, int32_t amount, int32_t passes);
void FX_StartAlternateOverlay();
// The next update starts the alternate overlay.
void FX_RequestAlternateOverlay();
// Whether it was asked for, clearing the request (the update; tests).
bool FX_TakeAlternateOverlayRequest();
// Frees the overlay: buffers, the player's overlay byte, state and passes.
void FX_FreeEffectBuffers(PlayerOverlayEffect* record);
void FX_StainRandomVertexOfSegment(PlayerOverlayEffect* record, int32_t segment, int32_t amount);
// The overlay over the instance's model (the instance drawing calls it for
// an instance with its overlay byte set); fade as the instance's draw.
void FX_DrawPlayerOverlay(Instance* instance, int32_t fade, uint32_t drawFlags);
// The overlay's segment matrices: its segments follow the instance's
// segments of the same numbers (the overlay is made on her skeleton).
void FX_BuildOverlayMatrices(Instance* instance, const ObjectModel* model, Matrix* out);
// A drop from a triangle of the overlay, when it faces down.
void FX_SpawnDrip(Instance* instance, const ObjectModel* model, const SpreadTriangle& triangle);
