/*
 * Scatters arcs along the path a segment has just moved, casts a level probe line, frees a launch
 * curve's list and counts references in handle slots. Arc spawning draws from the shared random
 * seed, so a call changes the numbers drawn after it. The hand accessors work on the current
 * player record and tolerate its absence.
 */
#include "player/player_utility.h"

#include <algorithm>
#include <cstring>

#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/util/handle.h"
#include "core/util/random.h"
#include "fx/arc_effects.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "core/math/angles.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr float kForwardProbeStart = 60.0f;

// The shared seed stepped as the linear congruential generator; the answer
// is bits 16 to 30 of the new seed.
int32_t NextArcNumber() {
    g_randSeed = g_randSeed * 1103515245u + 12345u;
    return int32_t((g_randSeed >> 16) & 0x7FFF);
}

// n modulo m; 0 for a modulus of 0 (a spread too small for any offset).
int32_t Mod(int32_t n, int32_t m) {
    return m > 0 ? n % m : 0;
}

}  // namespace

int32_t PLAYER_SpawnArcs(Instance* instance, int32_t segment, int32_t count, int32_t mode) {
    const Matrix* current = instance ? INSTANCE_SegmentMatrixAt(instance, segment, "arcs") : nullptr;
    const Matrix* previous = instance ? INSTANCE_SegmentMatrixAt(instance, segment, "arcs", true) : nullptr;
    if (!current || !previous) return 0;
    if (count < 1) return count;
    const PlayerTuning& t = g_playerTuningBlock;
    uint16_t style[kPlayerArcStyleValues];
    memcpy(style, t.At(kTuningArcStyle0.offset), sizeof style);
    // A spread below 2 has no room for an offset, and without branches an
    // arc gets one.
    const int32_t spread = t.Get(kTuningArcSpread) >= 2 ? t.Get(kTuningArcSpread) : 0;
    // With a spread of 20, half is 10 and the sideways offsets run from -10 to 9.
    const int32_t half = spread / 2;
    const int32_t branches = t.Get(kTuningArcBranches);
    const int32_t score = gPlayer ? MATH_TruncateToInt32(gPlayer->proximityScore) : 0;
    const Vector from = previous->Row(3), to = current->Row(3);
    int32_t result = count;
    for (int32_t i = 0; i < count; ++i) {
        // The share runs from 0 to 31/32, so an arc can start at the old position but stops just
        // short of the new one.
        const float share = float(NextArcNumber() & 31) / 32.0f;
        const Vector start(from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share,
                           from.z + (to.z - from.z) * share, 0.0f);
        const Vector back(start.x - from.x, start.y - from.y, start.z - from.z, 0.0f);
        Vector offset(back.x + float(Mod(NextArcNumber(), spread) - half),
                      back.y + float(Mod(NextArcNumber(), spread) - half), 0.0f, 0.0f);
        int32_t extra = 0;
        if (mode == 0) {
            // The height continues the travelled rise but is held at the tuned minimum: a rise of
            // 5, a random 3 and a minimum of 12 give 12.
            offset.z = std::max(back.z + float(Mod(NextArcNumber(), half)), float(t.Get(kTuningArcMinHeight)));
        } else if (mode == 1) {
            offset.z = float(Mod(NextArcNumber(), spread) + t.Get(kTuningArcLift) - half);
            // Drawn even without branches, so the seed advances by the same five steps for each
            // mode 1 arc.
            const int32_t fourth = NextArcNumber();
            extra = branches > 0 ? fourth % branches + 1 : 1;
        } else {
            continue;
        }
        result = FX_SpawnArc(start, offset, extra, score, style, mode);
    }
    return result;
}

bool PLAYER_ProbeForwardAtHeight(const Matrix& frame) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float height = float(t.Get(kTuningProbeHeightA) - t.Get(kTuningProbeHeightB));
    const float distance = float(t.Get(kTuningProbeDistance));
    // A distance of 100 and a height of 120 give a line from (0, 60, 120) to (0, -100, 120) in the
    // frame.
    const Vector local0(0.0f, kForwardProbeStart, height, 1.0f), local1(0.0f, -distance, height, 1.0f);
    Vector start, end;
    MATH_TransformPoint(&start, frame, local0);
    MATH_TransformPoint(&end, frame, local1);
    LineHit hit{};
    return PHYS_LineQuery(kProbeMaskCharacter, start, end, &hit, g_gameTracker.playerInstance);
}

LaunchCurve::LaunchCurve(const Vector& s, const Vector& m, const Vector& e, int32_t a, int32_t b, int32_t c,
                         int32_t d, const Matrix& frame)
    : start(s), middle(m), end(e), values{a, b, c, d}, matrix(frame) {}

LaunchCurve::~LaunchCurve() {
    // Elements are freed whatever `owned` says, as it covers only the pointer array; that array
    // goes last because the loop reads it.
    for (int32_t i = 0; i < count; ++i) MEM_Free(elements[i]);
    if (owned) MEM_Free(elements);
}

void HandleRef::Assign(HandleOwner* object) {
    HandleSlot* wanted = object ? HANDLE_GetSlot(object->GetHandle()) : nullptr;
    // Without this exit, reassigning the held object could drop its count to 0 and free the slot
    // before it is acquired again.
    if (wanted == slot) return;
    if (slot) HANDLE_ReleaseSlot(slot);
    slot = wanted;
    if (slot) HANDLE_AcquireSlot(slot);
}

void PLAYER_ClearCheckpointWord() {
    g_playerCheckpointWord = 0;
}

int32_t PLAYER_GetHeldItemHand() {
    return gPlayer ? gPlayer->heldItemHand : 0;
}

void PLAYER_SetHeldItemHand(int32_t hand) {
    if (gPlayer) gPlayer->heldItemHand = hand;
}

