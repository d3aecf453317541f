// The model draw's vertex lighting against a plain loop that computes the
// same positions, coordinates and quadratic-form colours.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/paired.h"
#include "core/util/random.h"
#include "render/port/model_draw.h"
#include "world/units/object_format.h"

namespace {

// Fills one seeded workload before the run, then lets GFX_LightVertices and a scalar loop each
// write w.out from the same vertices, colours, matrices and lighting. The two sides share that
// output array, so each run overwrites the results of the one before. PlainLoop only reads the
// inputs, which keeps the work equal from run to run.
constexpr int kVertices = 4096;

struct Workload {
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<PortVertex1> out;
    ModelLighting lighting;
    Matrix worldView;
    Matrix segment;
};

// The fixed seed gives the same workload each time, as long as the order of the draws below stays
// as it is.
Workload MakeWorkload() {
    Workload w;
    RandomGenerator random;
    random.Seed(77);
    // Steps of 0.001 from -1 to 1: a remainder of 500 gives -0.5.
    auto unit = [&random] { return float(random.Next() % 2001) / 1000.0f - 1.0f; };
    w.vertices.resize(kVertices);
    w.colours.resize(kVertices);
    w.out.resize(kVertices);
    for (int i = 0; i < kVertices; ++i) {
        // Normal components span -127 to 127 and leave out -128, so dividing by 127 stays within
        // -1 to 1. They are drawn independently, so the normals are not of unit length.
        w.vertices[i] = ModelVertex{int16_t(random.Next() % 2000), int16_t(random.Next() % 2000),
                                    int16_t(random.Next() % 2000), int8_t(random.Next() % 255 - 127),
                                    int8_t(random.Next() % 255 - 127), int8_t(random.Next() % 255 - 127),
                                    0, 0, 0x3F00, 0x3E80};
        w.colours[i] = random.Next();
    }
    for (auto& row : w.lighting.form)
        for (auto& entry : row)
            for (float& k : entry) k = unit() * 0.5f;
    for (float& k : w.lighting.constant) k = 0.5f + unit() * 0.25f;
    w.lighting.alphaScale = 1.0f;
    // The rotation is copied before the translation is set, so only worldView carries the 500
    // units along z.
    w.segment.FromEulerXYZ(Vector(0.3f, 0.2f, 0.1f));
    w.worldView = w.segment;
    w.worldView.m[3][2] = 500.0f;
    return w;
}

// Limits before converting, because a float outside the integer's range has no defined conversion.
// In the default rounding mode ties go to even, so 2.5 becomes 2.
uint32_t Clamp(float v) {
    return uint32_t(nearbyintf(fminf(fmaxf(v, 0.0f), 255.0f)));
}

// The yardstick: the same sums written out per vertex, no shared helpers.
void PlainLoop(Workload& w) {
    const Matrix& m = w.worldView;
    const Matrix& s = w.segment;
    const ModelLighting& l = w.lighting;
    for (int i = 0; i < kVertices; ++i) {
        const ModelVertex& v = w.vertices[i];
        PortVertex1& o = w.out[i];
        // Row vectors: the position multiplies the matrix from the left, and row 3 holds the
        // translation.
        o.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
        o.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
        o.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
        // Texture coordinates are stored as the upper 16 bits of a float. 0x3F00 becomes
        // 0x3F000000, which is 0.5; memcpy moves the bits without a numeric conversion.
        uint32_t bits = uint32_t(v.u) << 16;
        memcpy(&o.u, &bits, 4);
        bits = uint32_t(v.v) << 16;
        memcpy(&o.v, &bits, 4);
        // The normal is turned by the segment matrix, not worldView, and is neither translated nor
        // normalised again.
        const float a = v.nx / 127.0f, b = v.ny / 127.0f, c = v.nz / 127.0f;
        const float n0 = a * s.m[0][0] + b * s.m[1][0] + c * s.m[2][0];
        const float n1 = a * s.m[0][1] + b * s.m[1][1] + c * s.m[2][1];
        const float n2 = a * s.m[0][2] + b * s.m[1][2] + c * s.m[2][2];
        const uint32_t colour = w.colours[i];
        // Alpha takes only alphaScale; the light sum applies to the three colour channels.
        uint32_t packed = Clamp(float(colour >> 24) * l.alphaScale) << 24;
        for (int ch = 0; ch < 3; ++ch) {
            // Column 3 of the form holds the linear terms. A normal of (0, 0, 1) leaves form[2][2]
            // + form[2][3] + constant for the channel.
            const float light =
                n0 * (l.form[0][0][ch] * n0 + l.form[0][1][ch] * n1 + l.form[0][2][ch] * n2 + l.form[0][3][ch]) +
                n1 * (l.form[1][0][ch] * n0 + l.form[1][1][ch] * n1 + l.form[1][2][ch] * n2 + l.form[1][3][ch]) +
                n2 * (l.form[2][0][ch] * n0 + l.form[2][1][ch] * n1 + l.form[2][2][ch] * n2 + l.form[2][3][ch]) +
                l.constant[ch];
            // Channels 0, 1 and 2 sit at bits 16, 8 and 0. A byte of 200 under a light of 1.5
            // gives 300 and is stored as 255.
            const int shift = 16 - 8 * ch;
            packed |= Clamp(float(colour >> shift & 0xFF) * light) << shift;
        }
        o.colour = packed;
    }
}

void BM_LightVertices(benchmark::State& state) {
    Workload w = MakeWorkload();
    BENCH_RunPaired(
        state, kVertices, "light_vertices", "plain_loop",
        [&w] {
            GFX_LightVertices(kVertices - 1, 0, w.worldView, w.lighting, w.vertices.data(), w.out.data(),
                              w.colours.data(), w.segment);
            // Makes the output count as used, so the compiler cannot drop the stores.
            benchmark::DoNotOptimize(w.out.data());
        },
        [&w] {
            PlainLoop(w);
            benchmark::DoNotOptimize(w.out.data());
        });
}

}  // namespace

BENCHMARK(BM_LightVertices)->Name("ModelDraw/LightVertices")->UseManualTime()->Unit(benchmark::kMicrosecond);
