// A full effect pool: emitters keep 1024 sprite particles alive (motion,
// spin, a three-key colour fade, no collision); each frame the effects
// update and draw into the port's lists on the recording device. The
// reference does the same per-tick integration, blend and spin over 1024
// plain structs and writes the same four sprite corners into an array.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/paired.h"
#include "bench/recording_port.h"
#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/kinds/emitter.h"
#include "platform/host/gfx_record.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// Runs a scene of four emitters on one hand-made instance until the pool has filled, then times
// its frames against a plain loop over an array of structs. EffectsScene owns the first side: its
// constructor sets global camera, projection and effect state, and its Frame is the timed unit.
// StepReference is the second side and works only on the two arrays that the benchmark allocates
// before timing. The number of live records is read after the timed runs and reported as a
// counter.
constexpr int32_t kParticles = kEffectPoolSize;
constexpr int32_t kEmitters = 4;

// The reference's particle: what the common update keeps for a sprite.
struct PlainParticle {
    // Both places that fill this struct do so by position, so a field moved or inserted here
    // silently shifts the values in StepReference and in the benchmark's own fill.
    float x, y, z;
    float vx, vy, vz;
    float ax, ay, az;
    // Angle is in turns, kept below 1, and is multiplied by 2 pi only where the corners are built.
    float angle, spinSpeed;
    uint32_t colour, startColour, endColour;
    int32_t phase, step;
    int32_t lifetime;
    float size;
};

// Blends the four bytes of a colour separately, with weight out of 4096. The arithmetic is signed
// because a channel may fall: 0x80 to 0x60 at weight 2048 gives 128 - 32 * 2048 / 4096 = 112. For
// weights from 0 to 4096 the result lies between the two inputs, so no channel spills into its
// neighbour.
uint32_t Blend(uint32_t a, uint32_t b, int32_t weight) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t(a >> shift & 0xFF), cb = int32_t(b >> shift & 0xFF);
        out |= uint32_t(ca + (cb - ca) * weight / 4096) << shift;
    }
    return out;
}

// Needs four vertices in out for every particle, as the writes are not bounds-checked.
void StepReference(std::vector<PlainParticle>& ps, std::vector<PortInputVertex>& out) {
    const uint32_t keys[3] = {0x80FFC080u, 0x60C06040u, 0x00402010u};
    for (size_t i = 0; i < ps.size(); ++i) {
        PlainParticle& p = ps[i];
        // A call makes two ticks of half a step, and lifetime counts ticks: a particle born with
        // 120 lasts about 60 calls. Velocity is advanced before position, so the position uses the
        // new speed.
        for (int tick = 0; tick < 2; ++tick) {
            p.vx += p.ax * 0.5f;
            p.vy += p.ay * 0.5f;
            p.vz += p.az * 0.5f;
            p.x += p.vx * 0.5f;
            p.y += p.vy * 0.5f;
            p.z += p.vz * 0.5f;
            if (--p.lifetime <= 0) {
                p = PlainParticle{0, 0, 200, 1, 0.5f, 2, 0, 0, -0.1f, 0, 0.01f, keys[0], keys[0], keys[1], 0, 68, 120, 8};
            }
        }
        p.phase += p.step;
        // The old end colour becomes the new start, so the fade goes on without a jump, and the
        // weight handed to Blend stays below 4096.
        if (p.phase >= 4096) {
            p.phase = 0;
            p.startColour = p.endColour;
            p.endColour = keys[2];
        }
        p.colour = Blend(p.startColour, p.endColour, p.phase);
        p.angle += p.spinSpeed;
        if (p.angle >= 1.0f) p.angle -= 1.0f;
        const float depth = p.z;
        // Here h is half the sprite's side after the divide by depth: size 8 at depth 200 gives
        // 0.08.
        const float sx = p.x / depth, sy = p.y / depth, h = p.size * 2.0f / depth;
        const float c = std::cos(p.angle * 6.2831853f) * h, s = std::sin(p.angle * 6.2831853f) * h;
        PortInputVertex* v = &out[i * 4];
        const float dx[4] = {-c + s, c + s, -c - s, c - s}, dy[4] = {-s - c, s - c, -s + c, s + c};
        for (int k = 0; k < 4; ++k) v[k] = PortInputVertex{sx + dx[k], sy + dy[k], depth, p.colour, float(k & 1), float(k >> 1), {}};
    }
    benchmark::ClobberMemory();
}

class EffectsScene {
public:
    BenchRecordingPort port;  // first: up before the scene, down after it

    EffectsScene() {
        m_savedCamera = g_camera;
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.farDistance = 1000.0f;
        MATH_SetProjectionDistance(256.0f);
        g_gameTracker.timeMult = 1.0f;
        FX_Init();
        m_host = Instance{};
        m_host.flags = INSTANCE_FLAG_DRAWN;
        // These point into this object, so a scene must not be copied or moved.
        m_host.matrices = m_host.previousMatrices = &m_matrix;
        m_matrix = MATH_IdentityMatrix;
        for (int32_t i = 0; i < kEmitters; ++i) {
            EffectEmitter* e = FX_AllocEmitter(&m_host, kSegmentWorldAnchor);
            e->remaining = -1;
            // Places the emitters at x = -15, -5, 5 and 15, evenly about the view's centre.
            e->fixedPosition = Vector(float(i * 10 - 15), 0.0f, 200.0f);
            e->flagsA |= EMITA_FIXED_POSITION;
            // Births a little above the deaths: the pool stays full, few records are taken over.
            e->rate = 1.25f;
            e->lifetime = 120;
            e->texture = 0;
            e->velocitySpread = Vector(600.0f, 600.0f, 600.0f);
            e->accelerationBase = Vector(0.0f, 0.0f, -0.1f);
            e->spinSpeedBase = 40;
            e->spinSpeedRandom = 20;
            e->flagsB |= EMITB_SPIN_FIELDS;
            // The same three colours, in the same order, as the keys in StepReference; change both
            // together.
            e->keys[0] = EmitterKey{0x80FFC080u, 8, 0, 0, 2};
            e->keys[1] = EmitterKey{0x60C06040u, 12, 0, 2048, 2};
            e->keys[2] = EmitterKey{0x00402010u, 16, 0, 4096, 2};
            e->keyCount = 3;
            FX_AddPrimitive(e);
        }
        // Fill the pool before timing.
        for (int32_t f = 0; f < 240; ++f) Frame();
    }
    ~EffectsScene() {
        FX_ResetAll();
        FX_PurgeDeadPrimitives();
        g_camera = m_savedCamera;
    }
    void Frame() {
        GFX_ResetFrameLists();
        FX_Update();
        FX_Draw();
        benchmark::ClobberMemory();
    }
    // Walks the linked list from the entry after its head, so the head is not counted and an empty
    // list gives 0.
    int32_t Live() const {
        int32_t n = 0;
        for (const EffectRecord* r = g_effectManager.recyclableList.next; r; r = r->next) ++n;
        return n;
    }

private:
    Camera m_savedCamera;
    Instance m_host{};
    Matrix m_matrix;
};

void BM_EffectsFullPool(benchmark::State& state) {
    EffectsScene scene;
    if (!scene.port.started) {
        state.SkipWithError("the recording device did not start");
        return;
    }
    std::vector<PlainParticle> plain(kParticles);
    // Lifetimes from 1 to 240 spread the rebirths over many calls; equal ones would make all
    // particles restart in the same call.
    for (PlainParticle& p : plain)
        p = PlainParticle{0, 0, 200, 1, 0.5f, 2, 0, 0, -0.1f, 0, 0.01f, 0x80FFC080u, 0x80FFC080u, 0x60C06040u, 0, 68,
                          int32_t(RAND_Next() % 240) + 1, 8};
    std::vector<PortInputVertex> vertices(size_t(kParticles) * 4);
    BENCH_RunPaired(state, 1.0, "effects_frame", "plain_loop", [&] { scene.Frame(); },
                    [&] { StepReference(plain, vertices); });
    state.counters["live_particles"] = double(scene.Live());
}
BENCHMARK(BM_EffectsFullPool)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
