/*
 * Runs the one overlay drawn over the player: starts it, spreads its per-vertex bytes, lets it
 * drip and draws it. The three starts share StartOverlay, then seed vertices, set the pace and
 * give passes a nonzero value, all in g_playerOverlay; with passes at 0 the next spread call frees
 * the overlay. FX_UpdatePlayerOverlay is the entry for a frame. Under water it only renews the
 * soak; otherwise it advances the spread by one batch of triangles and then honours a request for
 * the alternate overlay. Drawing reads the same bytes and rebuilds the segment matrices first.
 */
#include "fx/player_overlay.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/general_data.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/mesh_burn.h"
#include "fx/water_effects.h"
#include "player/player.h"
#include "render/port/model_draw.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

PlayerOverlayEffect g_playerOverlay;

namespace {

// Kept outside the overlay record, so freeing or restarting an overlay does not lose a pending
// request.
bool s_alternateRequested;

// Seed and threshold at once for the wet and command overlays: a byte of 64 already meets a
// threshold of 64, so spreading need not wait for it to fall. A corner must hold more than this to
// count as wet for a drop.
constexpr int16_t kSeedValue = 0x40;
constexpr int32_t kSoakedSegment = 5;
// Drip clock of a soak that is not fresh: the drops already thin out.
constexpr int32_t kStaleWetTime = 1800;
// With the surface at 100 she counts as submerged at a height of 36 or less, since 36 + 64 = 100.
constexpr float kDripDepth = 64.0f;
constexpr int32_t kDripTexture = 7;
constexpr float kDripFall = -1.75f;
// Drops fall only from parts facing down by more than this.
constexpr float kDripNormal = -0.25f;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

const ObjectModel* PlayerModel(int32_t index) {
    Instance* player = Player();
    if (!player || !player->object || player->object->modelCount <= index) return nullptr;
    return OBJECT_GetModel(player->object, index);
}

int32_t SetVertex(PlayerOverlayEffect* r, int32_t selector, int32_t value, int32_t delta) {
    return FX_SetBurnVertex(r->instance, r->model, r->vertexBytes.data(), selector, value, delta);
}

// The common start; false leaves the overlay off.
bool StartOverlay(PlayerOverlayEffect* r, const ObjectModel* model, uint8_t state, uint8_t overlayByte) {
    // Freeing comes first, so a start that fails below still ends the running overlay. It also
    // zeroes passes, which the callers set again after success.
    FX_FreeEffectBuffers(r);
    Instance* player = Player();
    auto triangles = FX_SpreadTriangles(model);
    if (!player || !model || model->vertexCount <= 0 || model->segmentCount <= 0 || triangles.empty()) return false;
    r->instance = player;
    player->burnType = overlayByte;
    r->state = state;
    r->model = model;
    r->drawArgument = 0;
    r->wetTime = 0;
    r->vertexCount = model->vertexCount;
    // Bytes and matrices are sized from this model, and the stain and the draw index them by its
    // vertices and segments, so another model needs a new start.
    r->vertexBytes.assign(size_t(model->vertexCount), kSpreadUntouched);
    r->segmentMatrices.assign(size_t(model->segmentCount), MATH_IdentityMatrix);
    r->triangles = std::move(triangles);
    r->phase = kSpreadPassMark;
    r->cursor = 0;
    r->changed = 0;
    return true;
}

void SetPace(PlayerOverlayEffect* r, int32_t rate, int32_t threshold, int32_t batch) {
    r->rate = int16_t(rate);
    r->threshold = int16_t(threshold);
    // A pass must move on.
    r->batch = int16_t(std::max(batch, 1));
}

bool StartWet(PlayerOverlayEffect* r) {
    if (!StartOverlay(r, PlayerModel(3), OVERLAY_WET, kOverlayByteWet)) return false;
    SetVertex(r, -127, kSeedValue, 0);
    SetPace(r, 1, kSeedValue, 610);
    r->fresh = 1;
    return true;
}

bool StartCommand(PlayerOverlayEffect* r, int32_t selector) {
    if (!StartOverlay(r, PlayerModel(4), OVERLAY_COMMAND, kOverlayByteCommand)) return false;
    SetVertex(r, selector, kSeedValue, 0);
    SetPace(r, 1, kSeedValue, 400);
    return true;
}

bool Submerged() {
    const Instance* player = Player();
    return player && gPlayer && gPlayer->waterVolume &&
           player->position.z + kDripDepth <= gPlayer->waterSurfaceHeight;
}

// Replaces an absent or command overlay with a new wet skin. A running wet or alternate overlay
// keeps its model and state and is reseeded only if it has changed since its seeding. Under water
// this runs at each update, so the fresh flag avoids refilling the bytes every time, and the drip
// clock stays at 0 until she is out.
void Soak(PlayerOverlayEffect* r, int32_t fresh) {
    if (r->state == OVERLAY_OFF || r->state == OVERLAY_COMMAND) {
        if (!StartWet(r)) return;
        SetVertex(r, kSoakedSegment, kSeedValue, 0);
    } else if (!r->fresh) {
        std::fill(r->vertexBytes.begin(), r->vertexBytes.end(), kSpreadUntouched);
        r->fresh = 1;
        SetVertex(r, kSoakedSegment, kSeedValue, 0);
        SetVertex(r, -127, kSeedValue, 0);
    }
    r->passes = -1;
    r->wetTime = fresh ? 0 : kStaleWetTime;
}

// The chance of a drop per wet triangle (of 4096) at the overlay's age.
int32_t DripChance(const PlayerOverlayEffect* r, const GeneralDripTuning* t) {
    if (!t || r->state != OVERLAY_WET) return 0;
    // Full chance before startTime, then a straight fall to 0 over fadeTime. With startTime 200,
    // fadeTime 1000 and peakChance 400, a wetTime of 700 leaves 500 of the fade: 400 * 500 / 1000
    // = 200 of 4096, about one in twenty.
    if (r->wetTime < t->startTime) return t->peakChance;
    if (t->fadeTime <= 0) return 0;
    const int64_t left = int64_t(t->fadeTime) - (int64_t(r->wetTime) - t->startTime);
    if (left <= 0) return 0;
    return int32_t(int64_t(t->peakChance) * left / t->fadeTime);
}

}  // namespace

// Clears burnType on the current player, looked up afresh, whatever had set it. The fields
// instance, fresh, cursor and the pace keep their old values.
void FX_FreeEffectBuffers(PlayerOverlayEffect* r) {
    r->vertexBytes.clear();
    r->vertexBytes.shrink_to_fit();
    r->segmentMatrices.clear();
    r->segmentMatrices.shrink_to_fit();
    r->triangles.clear();
    r->vertexCount = 0;
    if (Instance* player = Player()) player->burnType = 0;
    r->state = OVERLAY_OFF;
    r->passes = 0;
    r->model = nullptr;
}

void FX_SoakPlayer(int32_t fresh) {
    Soak(&g_playerOverlay, fresh);
}

void FX_StainPlayer(int32_t selector, int32_t amount, int32_t passes) {
    PlayerOverlayEffect* r = &g_playerOverlay;
    if (r->state == OVERLAY_WET || r->state == OVERLAY_ALTERNATE) {
        if (amount != 0) SetVertex(r, selector, 0, amount);
        return;
    }
    if (r->fresh) return;
    if (r->state == OVERLAY_COMMAND) {
        r->rate = 2;
        if (selector < 0)
            SetVertex(r, selector, 0, amount);
        else
            FX_StainRandomVertexOfSegment(r, selector, amount);
    } else if (!StartCommand(r, selector)) {
        return;
    } else {
        // A fresh stain runs until it has spread as far as it can.
        r->passes = -1;
    }
    // A limited run is only lengthened: with 3 passes left, asking for 2 keeps 3 and asking for 5
    // gives 5. A run of -1 has no count to extend.
    if (r->passes != -1) r->passes = int16_t(std::max<int32_t>(r->passes, passes));
}

void FX_StartAlternateOverlay() {
    PlayerOverlayEffect* r = &g_playerOverlay;
    const GeneralAlternateOverlay* t = GENERAL_GetAlternateOverlay();
    const ObjectData* object = t ? OBJECT_GetLoadedData(t->objectId) : nullptr;
    const ObjectModel* model = object && object->modelCount > 0 ? OBJECT_GetModel(object, 0) : nullptr;
    if (!t || !StartOverlay(r, model, OVERLAY_ALTERNATE, kOverlayByteAlternate)) {
        // Without tuning StartOverlay is not reached, so this call is what ends the running
        // overlay then.
        FX_FreeEffectBuffers(r);
        return;
    }
    SetVertex(r, t->selector, t->value, 0);
    SetVertex(r, t->secondSelector, t->secondValue, 0);
    SetPace(r, t->rate, t->value, t->batch);
    r->passes = -1;
}

void FX_RequestAlternateOverlay() {
    s_alternateRequested = true;
}

bool FX_TakeAlternateOverlayRequest() {
    const bool requested = s_alternateRequested;
    s_alternateRequested = false;
    return requested;
}

// Picks from the first unbroken run of vertices on the segment; a later run of the same segment is
// not considered. A run of 3 from index 10 gives 10, 11 or 12.
void FX_StainRandomVertexOfSegment(PlayerOverlayEffect* r, int32_t segment, int32_t amount) {
    if (!r->model || r->vertexBytes.empty()) return;
    const ModelVertex* v = r->model->vertices.Get();
    const int32_t n = r->vertexCount;
    int32_t first = 0;
    while (first < n && v[first].segment != segment) ++first;
    if (first == n) return;
    int32_t run = 1;
    while (first + run < n && v[first + run].segment == segment) ++run;
    uint8_t& byte = r->vertexBytes[size_t(first + RAND_Next() % run)];
    // The clamp keeps a large amount from wrapping the byte: 20 - 50 gives 0, not 226.
    byte = uint8_t(std::clamp((byte & kSpreadIntensity) - amount, 0, int32_t(kSpreadUntouched)));
}

void FX_UpdatePlayerOverlay(PlayerOverlayEffect* r) {
    if (Submerged()) {
        Soak(r, 1);
        return;
    }
    FX_SpreadPlayerOverlay(r);
    GeneralAlternateOverlay* t = GENERAL_GetAlternateOverlay();
    // Taken before the test, so the flag is cleared even when the tuning's own request would do.
    // Under water the early return comes first and both requests wait.
    const bool requested = FX_TakeAlternateOverlayRequest();
    if (requested || (t && t->request)) {
        if (t) t->request = 0;
        FX_StartAlternateOverlay();
    }
}

// A pass can take several frames. With 1000 triangles and a batch of 610, one call handles 0 to
// 609 and the next 610 to 999; only at the end of the list is it decided whether to go round
// again.
void FX_SpreadPlayerOverlay(PlayerOverlayEffect* r) {
    if (r->state == OVERLAY_OFF) return;
    if (r->passes == 0) {
        FX_FreeEffectBuffers(r);
        return;
    }
    const int32_t ticks = FX_GetFrameTicks();
    r->wetTime += ticks;
    // Triangles later in the batch see what earlier ones wrote to this copy, which replaces the
    // stored bytes after the loop.
    std::vector<uint8_t> work = r->vertexBytes;
    const SpreadStep step{r->rate * ticks, r->threshold, r->phase};
    const GeneralDripTuning* tuning = GENERAL_GetDripTuning();
    const int32_t chance = DripChance(r, tuning);
    const int32_t total = int32_t(r->triangles.size());
    const int32_t end = std::min(total, r->cursor + r->batch);
    bool anyChange = false;
    for (int32_t i = r->cursor; i < end; ++i) {
        const SpreadTriangle& t = r->triangles[size_t(i)];
        if (!FX_SpreadTriangle(work.data(), r->vertexCount, t, step).active) continue;
        r->changed = 1;
        anyChange = true;
        if (chance <= 0) continue;
        bool wet = false;
        for (uint16_t c : t.corner) wet |= (work[c] & kSpreadIntensity) > kSeedValue;
        if (wet && (RAND_Next() & 4095) < chance) FX_SpawnDrip(r->instance, r->model, t);
    }
    r->cursor = int16_t(end);
    r->vertexBytes = std::move(work);
    if (anyChange) r->fresh = 0;
    if (end < total) return;
    if (r->changed) {
        r->changed = 0;
        r->cursor = 0;
        r->phase ^= kSpreadPassMark;
        if (r->passes > 0) --r->passes;
        return;
    }
    // A whole pass without change ends the spread. The wet skin is freed at once; the others set
    // passes to 0 and are freed by the next call.
    switch (r->state) {
        case OVERLAY_WET:
            FX_FreeEffectBuffers(r);
            break;
        case OVERLAY_COMMAND:
            r->passes = 0;
            if (r->instance) r->instance->burnType = 0;
            r->fresh = 1;
            break;
        default:
            r->passes = 0;
            r->fresh = 1;
    }
}

void FX_SpawnDrip(Instance* instance, const ObjectModel* model, const SpreadTriangle& t) {
    const GeneralDripTuning* tuning = GENERAL_GetDripTuning();
    if (!tuning || !instance || !model) return;
    const ModelVertex* v = model->vertices.Get();
    if (v[t.corner[0]].segment == kSoakedSegment) return;
    Vector p[3], n[3];
    for (int k = 0; k < 3; ++k) {
        const ModelVertex& c = v[t.corner[k]];
        Matrix m;
        if (!FX_ResolveSegmentMatrix(instance, c.segment, &m)) return;
        MATH_TransformPoint(&p[k], m, Vector(float(c.x), float(c.y), float(c.z), 1.0f));
        MATH_TransformDirection(&n[k], m, Vector(c.nx / 127.0f, c.ny / 127.0f, c.nz / 127.0f));
    }
    // The corners weigh 1 - u, u * (1 - w) and u * w, which add up to 1, so the point stays on the
    // triangle. With u and w at 0.5 they weigh 0.5, 0.25 and 0.25.
    const float u = float(RAND_Next() & 4095) / 4096.0f, w = float(RAND_Next() & 4095) / 4096.0f;
    const auto mix = [&](const Vector* q, int a) {
        const float* A = &q[0].x;
        const float* B = &q[1].x;
        const float* C = &q[2].x;
        return (A[a] * (1 - u) + B[a] * u) * (1 - w) + (A[a] * (1 - u) + C[a] * u) * w;
    };
    if (mix(n, 2) > kDripNormal) return;
    Matrix now, before;
    Vector motion(0.0f, 0.0f, 0.0f);
    const int32_t segment = v[t.corner[0]].segment;
    if (FX_ResolveSegmentMatrix(instance, segment, &now) && FX_ResolveSegmentMatrix(instance, segment, &before, true))
        motion = Vector((now.m[3][0] - before.m[3][0]) * tuning->speedFactor,
                        (now.m[3][1] - before.m[3][1]) * tuning->speedFactor,
                        (now.m[3][2] - before.m[3][2]) * tuning->speedFactor);
    // Farther cameras see larger drops; a divisor of 0 gives the limit.
    float size = std::floor(g_camera.distance / tuning->sizeDivisor) + tuning->sizeBase;
    // Negated so that a NaN, as from 0 / 0, fails the comparison and takes the limit too.
    if (!(size <= tuning->sizeLimit)) size = tuning->sizeLimit;
    size = std::clamp(size, 0.0f, 32767.0f);
    const Vector fall(0.0f, 0.0f, kDripFall);
    EffectRecord* drop = FX_StartSimpleRecord(Vector(mix(p, 0), mix(p, 1), mix(p, 2), 1.0f), &motion, &fall, 0,
                                              tuning->dropColour, int32_t(size), tuning->dropLifetime, kDripTexture);
    if (!drop) return;
    drop->width = size;
    drop->endColour = tuning->endColour;
}

void FX_BuildOverlayMatrices(Instance* instance, const ObjectModel* model, Matrix* out) {
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        Matrix m;
        // The identity replaces a matrix that cannot be had, so no entry keeps last frame's value.
        // The array needs room for segmentCount matrices.
        out[s] = FX_ResolveSegmentMatrix(instance, s, &m) ? m : MATH_IdentityMatrix;
    }
}

void FX_DrawPlayerOverlay(Instance* instance, int32_t fade, uint32_t oldFlags) {
    PlayerOverlayEffect* r = &g_playerOverlay;
    if (r->state == OVERLAY_OFF || r->instance != instance || !r->model || r->segmentMatrices.empty()) return;
    uint32_t flags = 0;
    if (r->state == OVERLAY_WET) {
        const Instance* player = Player();
        // Looser than Submerged, which adds a depth: with the surface at 100, a height of 80 is
        // under it here but not submerged.
        const bool underSurface = player && gPlayer && gPlayer->waterVolume &&
                                  gPlayer->waterSurfaceHeight >= player->position.z;
        if (g_camera.flags & 0x10000)
            flags = 0x70;
        else if (g_camera.mode == 4 || g_camera.mode == 11)
            flags = underSurface ? 0x70 : 0x20;
        else if (g_camera.flags & 0x8000)
            flags = 0x40;
    }
    flags |= oldFlags & (0x2 | 0x200);
    FX_BuildOverlayMatrices(instance, r->model, r->segmentMatrices.data());
    // With burnType at 0, as after a finished command stain, the model gets no vertex bytes.
    GFX_DrawInstanceModel(instance, fade, flags, r->model, instance->burnType ? r->vertexBytes.data() : nullptr,
                          r->segmentMatrices.data());
}
