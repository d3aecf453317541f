#pragma once
// The mirror double: a character that faces away from the heroine, plays
// her animations in step on its first three sections and fires its weapon
// when she fires hers, at her aim point reflected through the middle of
// the two. At most one lives; g_doppelganger names it.
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

struct FireRecord;
struct GameTracker;

constexpr int32_t kDoubleSections = 3;
constexpr int32_t kDoubleLayers = 9;

// The double's own record: its weapon and, per driven section, the last
// animation id each layer took and that id's registry row.
struct DoppelgangerRecord {
    InstanceRef weapon{};
    int32_t animIds[kDoubleSections][kDoubleLayers];
    int32_t animRows[kDoubleSections][kDoubleLayers];
};

extern Instance* g_doppelganger;
extern DoppelgangerRecord g_doppelgangerRecord;

// The class handlers (player.h declares them for the class table).
void PLAYER_DoppelgangerInit(Instance* instance, GameTracker* tracker);
void PLAYER_DoppelgangerProcess(Instance* instance, GameTracker* tracker);
uint64_t PLAYER_DoppelgangerQuery(Instance* instance, uint32_t code);
uint64_t PLAYER_DoppelgangerMessage(Instance* instance, uint32_t code, uint32_t payload);

// The heading facing away from hers, in [0, 2 pi).
float PLAYER_DoubleHeading(float playerHeading);
// The last frame a layer may be set to for an animation of `frames` frames
// and second count k: (frames (k + 1) - 1) / k, the frame count for k <= 0.
int32_t PLAYER_DoubleFrameBound(int32_t frames, int32_t k);
// Her aim point a reflected through the middle of m and p on the ground
// plane, its height kept.
Vector PLAYER_MirrorAimPoint(const Vector& a, const Vector& m, const Vector& p);
// Hands her shot to the double, when one lives.
void PLAYER_ForwardShotToDouble(const FireRecord* shot);
