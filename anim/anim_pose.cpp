/*
 * Turns the layers of animation sections into one pose record per segment, and those records into
 * matrices. Weights and decoding fill the current pose buffer, a component's sections blend into
 * it in order, and the composition then walks the segments upwards from 0, multiplying each local
 * transform onto a parent matrix built earlier. The pose buffer pointer, the cache mark and the
 * composer are shared by all callers, so whoever swaps the buffer must put it back. The last two
 * functions reuse the same maths to foresee where a segment or an instance will end up.
 */
#include "anim/anim_pose.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_decode.h"
#include "anim/anim_object_data.h"
#include "anim/anim_pools.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/memory/stack.h"
#include "physics/ragdoll.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"

namespace {

PoseRecord g_defaultPose[kAnimMaxSegments];
PoseRecord* g_pose = g_defaultPose;
// Identifies whose pose the buffer holds; it is compared as an address and null means the content
// belongs to nobody. The flag kSectionPoseEvaluated must be set as well before a rebuild is
// skipped.
const AnimSection* g_poseCache;

constexpr float kDegrees25 = 25.0f * kMathPi / 180.0f;

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Whole frames of a time, for times that may be out of any range.
int32_t WholeFrames(float t) {
    // The test is written as a negation so that NaN also gives 0. Converting a float outside the
    // int32_t range is undefined, and both limits lie inside that range.
    if (!(t > -2.0e9f && t < 2.0e9f)) return 0;
    return int32_t(t);
}

// An exact comparison: a quaternion of w = -1 is the same turn but counts as not identity, and
// simply takes the general path.
bool IsIdentity(const Quaternion& q) {
    return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
}

Vector Rotated(const Quaternion& q, const Vector& v) {
    Vector out;
    q.RotateVector(&out, v);
    return out;
}

// The parent of a segment whose matrix is built before it; -1 for the root
// (or a parent index the model does not have).
int32_t ParentOf(const ObjectModel* model, int32_t segment) {
    const int32_t parent = model->segments[segment].parent;
    return parent >= 0 && parent < model->segmentCount ? parent : -1;
}

// What composing one frame's segments keeps from segment to segment.
struct Composer {
    AnimSection* section;
    // The slot just before the section's first matrix. Root motion and root controllers write to
    // it, so segments composed later see the moved instance.
    Matrix* instance;
    // Points at the matrix and holds no copy. Segments that follow their parent leave it
    // unchanged, so a run of them all copy the same matrix.
    const Matrix* lastParent;
    uint16_t lead;  // the first layer's flags
};
// BuildMatrices fills this in before its segment loop; both compose functions read it and must not
// run for another section until it is set again.
Composer g_composer;

const Matrix& ParentMatrix(const Composer& c, int32_t segment) {
    const int32_t parent = ParentOf(c.section->model, segment);
    // Reads the parent's matrix as it stands, so a parent needs a lower index than its children to
    // have been built in this pass.
    return parent < 0 ? *c.instance : c.section->matrices[parent];
}

// The parent matrix a segment is built on, or null when the segment copies
// the matrix the one before it was built on.
const Matrix* BeginSegment(AnimSection* section, int32_t segment, Matrix** m) {
    Composer& c = g_composer;
    *m = &section->matrices[segment];
    // Such a segment ignores its own pose record. The null result tells the caller that the matrix
    // is finished.
    if (section->model->segments[segment].flags & kSegmentFollowsParent) {
        **m = *c.lastParent;
        return nullptr;
    }
    const Matrix& parent = ParentMatrix(c, segment);
    c.lastParent = &parent;
    return &parent;
}

// Row i of local × P: P's rows weighted by the row's four values and summed
// in the order the matrix product sums them, so that the result is the
// product's to the bit. P's rows stay whole in registers; the product's loop
// compiles to gathering single elements through the stack.
__m128 ProductRow(float l0, float l1, float l2, float l3, const __m128 p[4]) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(l0), p[0]);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(l1), p[1]));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(l2), p[2]));
    return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(l3), p[3]));
}

void LoadRows(const Matrix& m, __m128 rows[4]) {
    // Unaligned loads, so a Matrix does not need 16-byte alignment.
    for (int i = 0; i < 4; ++i) rows[i] = _mm_loadu_ps(m.m[i]);
}

void StoreRows(Matrix* m, const __m128 rows[4]) {
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(m->m[i], rows[i]);
}

// M = local × P: the local transform first.
void Multiply(Matrix* out, const Matrix& local, const Matrix& parent) {
    // All rows are computed in locals and stored at the end, so out may be the same matrix as
    // local or parent. ANIM_PlanRequestList relies on this.
    __m128 p[4], rows[4];
    LoadRows(parent, p);
    for (int i = 0; i < 4; ++i) rows[i] = ProductRow(local.m[i][0], local.m[i][1], local.m[i][2], local.m[i][3], p);
    StoreRows(out, rows);
}

// M = local × P where local is the rotation with its columns scaled and its
// translation set: the scale is applied on the way, element by element as
// ScaleColumns does, instead of through a scaled copy of the rotation.
void MultiplyScaled(Matrix* out, const Matrix& rotation, const Vector& scale, const Vector& translation,
                    const Matrix& parent) {
    __m128 p[4], rows[4];
    LoadRows(parent, p);
    for (int i = 0; i < 3; ++i) {
        const float* r = rotation.m[i];
        // Vectors are rows here, so scaling columns stretches along the parent's axes after the
        // rotation. A row (0, 1, 0) with scale (2, 3, 4) becomes (0, 3, 0).
        rows[i] = ProductRow(r[0] * scale.x, r[1] * scale.y, r[2] * scale.z, r[3], p);
    }
    // The translation goes in unscaled: a segment's scale stretches its own geometry and not its
    // distance from the parent.
    rows[3] = ProductRow(translation.x, translation.y, translation.z, rotation.m[3][3], p);
    StoreRows(out, rows);
}

void RotationOnly(Matrix* m) {
    m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
    m->m[3][3] = 1.0f;
}

}  // namespace

PoseRecord* ANIM_GetPoseBuffer() {
    return g_pose;
}

void ANIM_SetPoseBuffer(PoseRecord* buffer) {
    g_pose = buffer ? buffer : g_defaultPose;
    // The cached pose lives in the buffer being left, so the mark would be wrong for the new one.
    // Restoring the old buffer clears it too.
    g_poseCache = nullptr;
}

const AnimSection* ANIM_GetPoseCache() {
    return g_poseCache;
}

void ANIM_SetPoseCache(const AnimSection* section) {
    g_poseCache = section;
}

void ANIM_InvalidatePoseCache() {
    g_poseCache = nullptr;
}

// Reflects the pose across the plane x = 0, then swaps the paired segments. Doing it twice
// restores the pose as long as the table's runs do not overlap, and EvaluatePose uses that to undo
// and redo a mirroring.
void ANIM_MirrorPose(AnimSection* section) {
    PoseRecord* pose = g_pose;
    const int32_t n = section->layerCount > 0 ? section->layers[0].segmentCount : 0;
    const int32_t count = n < kAnimMaxSegments ? n : kAnimMaxSegments;
    for (int32_t s = 0; s < count; ++s) {
        // Rotations are rotation vectors. A reflection in x keeps the turn about x and reverses
        // the turns about y and z, while a translation does the opposite and flips x alone.
        pose[s].rotation = Vector(pose[s].rotation.x, -pose[s].rotation.y, -pose[s].rotation.z, 0.0f);
        pose[s].translation = Vector(-pose[s].translation.x, pose[s].translation.y, pose[s].translation.z, 0.0f);
    }
    // The table holds triples of first segment, partner segment and run length, ended by a length
    // of 0. The triple 4, 9, 3 swaps 4 with 9, 5 with 10 and 6 with 11.
    const uint8_t* table = section->model ? section->model->mirrorTable.Get() : nullptr;
    for (; table && table[2] != 0; table += 3) {
        for (int32_t i = 0; i < table[2]; ++i) {
            const int32_t a = table[0] + i, b = table[1] + i;
            // Leaves this run only; the runs after it are still processed.
            if (a >= count || b >= count) break;
            const PoseRecord swap = pose[a];
            pose[a] = pose[b];
            pose[b] = swap;
        }
    }
}

// Fills w, which needs room for layerCount values, from the section's kind and its two parameters,
// and returns their sum. For some kinds it also rewrites the layers' playback rates, so a call
// changes more than w.
float ANIM_LayerWeights(AnimSection* section, float* w) {
    const int32_t layers = section->layerCount;
    for (int32_t i = 0; i < layers; ++i) w[i] = 0.0f;
    // Without layers w may have no elements, and the default case below writes w[0].
    if (layers == 0) return 0.0f;
    const float x = section->weightParams[0], y = section->weightParams[1];
    // Values beyond the layer count are dropped and layers beyond the list keep 0. The sum may
    // then fall short of 1, which EvaluatePose evens out by dividing by it.
    auto set = [&](std::initializer_list<float> values) {
        int32_t i = 0;
        for (float v : values) {
            if (i < layers) w[i] = v;
            ++i;
        }
    };
    int32_t rateLayers = 0;  // the kinds that set rates do so over this many layers
    switch (section->entryKind) {
        case 1: {
            const Instance* instance = section->GetInstance();
            const PlayerData* player = gPlayer;
            float v = 0.0f, t = 0.0f;
            if (instance && player) {
                Vector forward;
                MATH_DirectionFromHeading(&forward, instance->rotation.z);
                // Rounding can push the dot product slightly past 1, and acosf would then give
                // NaN.
                const float d = Clamp(-MATH_DotProduct(forward, player->moveDirection), -1.0f, 1.0f);
                // Zero when the player moves at a right angle to the heading and x is 0, and ±1 at
                // 25 degrees to either side. The parameter x shifts the angle by up to 25 degrees
                // for values from -1 to 1.
                v = Clamp(acosf(d) - kMathHalfPi + x * kDegrees25, -kDegrees25, kDegrees25) / kDegrees25;
                t = player->speedBlend;
            }
            const float o = 1.0f - t;
            // Layers 2 and 3 are the middle pair, 0 and 1 the positive side, 4 and 5 the negative;
            // t divides each pair. With v = 0.5 and t = 0.2 the weights are 0.4, 0.1, 0.4, 0.1, 0,
            // 0, and either branch sums to 1.
            if (v < 0.0f)
                set({0.0f, 0.0f, o * (v + 1.0f), t * (v + 1.0f), -v * o, -v * t});
            else
                set({o * v, t * v, o * (1.0f - v), t * (1.0f - v), 0.0f, 0.0f});
            rateLayers = 6;
            break;
        }
        case 2:
            set({1.0f - x, x});
            rateLayers = 2;
            break;
        // x blends layers 0 and 1, and y fades that pair into layer 2.
        case 3:
            set({(1.0f - y) * (1.0f - x), (1.0f - y) * x, y});
            rateLayers = 3;
            break;
        // Bilinear, with layers 0 and 1 at y = 0 and layers 2 and 3 at y = 1. With x = 0.25 and y
        // = 0.5 the weights are 0.375, 0.125, 0.375, 0.125.
        case 4:
            set({(1.0f - y) * (1.0f - x), (1.0f - y) * x, (1.0f - x) * y, x * y});
            rateLayers = 4;
            break;
        // Two rows of three layers: x runs from -1 to 1 across the columns and y from 0 to 1
        // between the rows. With x = -0.25 and y = 0.5, xx is 0.75 and the weights are 0.125,
        // 0.375, 0, 0.125, 0.375, 0.
        case 5:
        case 8:
            if (x < 0.0f) {
                const float xx = x + 1.0f;
                set({(1.0f - y) * (1.0f - xx), xx * (1.0f - y), 0.0f, y * (1.0f - xx), xx * y, 0.0f});
            } else {
                set({0.0f, (1.0f - y) * (1.0f - x), x * (1.0f - y), 0.0f, y * (1.0f - x), x * y});
            }
            break;
        // Three layers along x from -1 to 1, with layer 1 in the middle.
        case 6:
            if (x < 0.0f)
                set({-x, 1.0f + x, 0.0f});
            else
                set({0.0f, 1.0f - x, x});
            break;
        // The same blend as kind 6, but the middle pose is layer 0 and the negative side is layer
        // 1.
        case 7:
            if (x < 0.0f)
                set({1.0f + x, -x, 0.0f});
            else
                set({1.0f - x, 0.0f, x});
            break;
        // The weights of kind 2, but the playback rates are left alone.
        case 9:
            set({1.0f - x, x});
            break;
        // Layer 0 is the centre and the other four lie at -x, +x, -y and +y. Outside |x| + |y| = 1
        // the point is pulled back onto that edge: x = 0.9, y = -0.6 has s = 1.5 and gives 0, 0,
        // 0.6, 0.4, 0.
        case 10: {
            float xs = x, ys = y;
            float s = fabsf(x) + fabsf(y);
            if (s > 1.0f) {
                xs /= s;
                ys /= s;
                s = 1.0f;
            }
            set({1.0f - s, xs < 0.0f ? -xs : 0.0f, xs > 0.0f ? xs : 0.0f, ys < 0.0f ? -ys : 0.0f,
                 ys > 0.0f ? ys : 0.0f});
            rateLayers = 5;
            break;
        }
        case 11: {
            // A 3 by 3 grid with x from -1 to 1 and y from 0 to 1, blended inside one cell. With x
            // = -0.25 and y = 0.75 the cell is column 0, row 1, fx is 0.75 and fy 0.5, so layers
            // 3, 4, 6 and 7 get 0.125, 0.375, 0.125 and 0.375.
            const int32_t column = x < 0.0f ? 0 : 1;
            const float fx = x < 0.0f ? x + 1.0f : x;
            const int32_t row = 2.0f * y < 1.0f ? 0 : 1;
            const float fy = row == 0 ? 2.0f * y : 2.0f * y - 1.0f;
            const int32_t at[4] = {row * 3 + column, row * 3 + column + 1, (row + 1) * 3 + column,
                                   (row + 1) * 3 + column + 1};
            const float value[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
            for (int i = 0; i < 4; ++i)
                if (at[i] < layers) w[at[i]] = value[i];
            break;
        }
        // x passes through layers 0, 1 and 2 at 0, 0.5 and 1 and is held at the ends, while y
        // fades the result into layer 3.
        case 12:
            if (x < 0.0f)
                set({1.0f - y, 0.0f, 0.0f, y});
            else if (x < 0.5f)
                set({(1.0f - 2.0f * x) * (1.0f - y), 2.0f * x * (1.0f - y), 0.0f, y});
            else if (x < 1.0f)
                set({0.0f, (1.0f - y) * (1.0f - 2.0f * (x - 0.5f)), 2.0f * (x - 0.5f) * (1.0f - y), y});
            else
                set({0.0f, 0.0f, 1.0f - y, y});
            break;
        // Four layers spaced about a third apart along x. At x = 0.5, layers 1 and 2 get about
        // 0.499 and 0.501.
        case 13:
            if (x < 0.333f)
                set({1.0f - 3.0f * x, 3.0f * x, 0.0f, 0.0f});
            else if (x < 0.666f)
                set({0.0f, 1.0f - 3.0f * (x - 0.333f), 3.0f * (x - 0.333f), 0.0f});
            else
                set({0.0f, 0.0f, 1.0f - 3.0f * (x - 0.666f), 3.0f * (x - 0.666f)});
            break;
        default:
            w[0] = 1.0f;
            break;
    }
    if (rateLayers > 0) {
        // Rates that keep the blended layers in step: rate_i = F_i / sum F_j w_j.
        const int32_t n = rateLayers < layers ? rateLayers : layers;
        float sum = 0.0f;
        // The sum is the weighted average length in frames. For lengths 20 and 40 at weight 0.5
        // each it is 30, the rates become 0.667 and 1.333, and both layers take 30 frames to run
        // through.
        for (int32_t i = 0; i < n; ++i) sum += float(section->layers[i].FrameCount()) * w[i];
        if (sum > 0.0f) {
            for (int32_t i = 0; i < n; ++i) section->layers[i].rate = float(section->layers[i].FrameCount()) / sum;
            if (section->entryKind == 1 && gPlayer) {
                // All six scaled so that the blended root speed is the target speed.
                float speed = 0.0f;
                for (int32_t i = 0; i < n; ++i) {
                    const AnimLayer& layer = section->layers[i];
                    // Layers without frames are left out, since the sum below divides by the frame
                    // count.
                    if (!layer.anim || layer.anim->frameCount == 0) continue;
                    const Vector d = ANIM_GetTotalDisplacementVector(layer.anim);
                    speed +=
                        w[i] * layer.rate * sqrtf(d.x * d.x + d.y * d.y + d.z * d.z) / float(layer.anim->frameCount);
                }
                // One common factor keeps the layers in step. If there is no root movement, the
                // rates stay as they were set above.
                if (speed > 0.0f)
                    for (int32_t i = 0; i < n; ++i) section->layers[i].rate *= gPlayer->targetSpeed / speed;
            }
        }
    }
    float total = 0.0f;
    for (int32_t i = 0; i < layers; ++i) total += w[i];
    return total;
}

void AnimSection::EvaluatePose(bool initialise, bool skipMasked) {
    Instance* instance = GetInstance();
    // The step runs for the player's first section and only through the component the instance
    // itself owns, not through another component made for the same instance.
    if (instance && instance == g_gameTracker.playerInstance && component && instance->anim == component &&
        this == &component->sections[0])
        PLAYER_PrePoseStep(instance, 0);
    float weights[255];
    // Comes before decoding because it may also change the layer rates.
    const float total = ANIM_LayerWeights(this, weights);
    lastWeightParams[0] = weightParams[0];
    lastWeightParams[1] = weightParams[1];
    const float inverse = total != 0.0f ? 1.0f / total : 0.0f;
    PoseRecord* pose = g_pose;
    const bool mirrored = flags & kSectionMirrored;
    // Earlier sections may have left a mirrored pose in the buffer, while layers decode
    // unmirrored. The buffer is turned back, blended into and mirrored again at the end. Blend
    // mode 0 replaces the content, so it needs no such step.
    if (blendMode != 0 && mirrored) ANIM_MirrorPose(this);
    // Counts the layers that took part. The first one replaces or fades the old content, and the
    // following ones are blended onto it.
    int32_t processed = 0;
    for (int32_t j = 0; j < layerCount; ++j) {
        const bool last = j == layerCount - 1;
        // Layers of no weight are skipped, but if all of them are, the last one still goes
        // through, so the buffer and the root motion flag are not left without any layer.
        if (weights[j] == 0.0f && !(last && processed == 0)) continue;
        AnimLayer& layer = layers[j];
        bool init = false, blendIn = false, relative = false;
        float c = 0.0f, d = 0.0f;
        if (blendMode <= 2) {
            // c is the layer's share of the section's weight and d is what remains for the old
            // content. Layer weights 0.5 and 0.25 with a section weight of 0.6 give c = 0.4 and
            // 0.2, and d = 0.4.
            c = inverse * weights[j] * weight;
            d = 1.0f - weight;
            init = blendMode == 0 && processed == 0;
            blendIn = blendMode == 1 && processed == 0;
            relative = blendMode == 2;
        }
        // For callers whose buffer holds nothing usable yet, such as fresh scratch memory,
        // whatever the blend mode.
        if (initialise && processed == 0) init = true;
        if (!layer.anim) {
            // Nothing to decode: the layer's segments stand in their bind pose.
            if (init)
                for (int32_t s = layer.firstSegment;
                     s < layer.firstSegment + layer.segmentCount && s < kAnimMaxSegments; ++s)
                    ANIM_ResetPoseRecord(&pose[s], model, s);
            // Still counts as taking part, so the next layer does not start the buffer over.
            ++processed;
            continue;
        }
        const int32_t ticks = layer.TicksPerFrame();
        const int32_t frames = layer.FrameCount();
        int32_t frame = 0;
        float fraction = 0.0f;
        if (layer.time >= 0.0f) {
            frame = WholeFrames(layer.time / float(ticks));
            // The frame is limited before the fraction is taken, so the fraction is measured from
            // the last frame. With 200 ticks per frame, time 500 gives frame 2 and fraction 0.5.
            if (frame > frames - 1) frame = frames - 1;
            fraction = (layer.time - float(frame) * float(ticks)) / float(ticks);
        }
        const int32_t cached = WholeFrames(layer.lastDecodedTime / float(ticks));
        // The layer's time has gone back to an earlier frame, or its last time is negative, so
        // earlier results no longer hold and are dropped before decoding.
        if (layer.lastDecodedTime < 0.0f || cached > frame) {
            layer.lastDecodedTime = -float(ticks);
            ANIM_InvalidatePoseCache();
            flags &= ~kSectionPoseEvaluated;
        }
        const AnimDecodeSlice slice{layer.anim,
                                    layer.firstSegment,
                                    layer.segmentCount,
                                    layer.dataSection,
                                    (layer.flags & kLayerLoop) != 0,
                                    &layer.keyCursors};
        ANIM_DecodeKeylist(slice, model, pose, frame, fraction, c, d, init, blendIn, relative, boneMask, skipMasked);
        // Tells BuildMatrices that this layer has root motion to take over. That function clears
        // the flag on each section's first layer when it is done.
        layer.flags |= kLayerRootStored;
        layer.lastDecodedTime = layer.time;
        ++processed;
    }
    if (mirrored) ANIM_MirrorPose(this);
    // The buffer now holds something new. EvaluatePoses sets the mark again once all of its
    // sections are in.
    ANIM_InvalidatePoseCache();
}

void AnimSection::BuildPose() {
    if (layerCount == 0 || weight == 0.0f) return;
    AnimLayer& lead = layers[0];
    // There are three routes: decode the layers, let a running blend write the buffer directly
    // when it replaces everything, or blend into a copy and combine the two.
    if (!lead.IsBlending()) {
        EvaluatePose(false, false);
    } else if (blendMode == 0 && weight == 1.0f) {
        lead.ApplyBlend();
    } else {
        // The blend works on a copy; the result is combined into the buffer
        // per bone-mask range.
        PoseRecord* buffer = g_pose;
        // The block is given back by size alone, so allocations and frees must pair up in reverse
        // order.
        PoseRecord* result = static_cast<PoseRecord*>(MEM_ScratchAlloc(kAnimPoseBlockSize));
        memcpy(static_cast<void*>(result), buffer, kAnimPoseBlockSize);
        // The blend works on the current buffer, so the pointer is switched for this one call and
        // restored straight after.
        ANIM_SetPoseBuffer(result);
        lead.ApplyBlend();
        ANIM_SetPoseBuffer(buffer);
        const BoneMask* entry = boneMask ? boneMask : g_animDefaultBoneMask;
        int32_t s = lead.firstSegment;
        const int32_t end = lead.firstSegment + lead.segmentCount < kAnimMaxSegments
                                ? lead.firstSegment + lead.segmentCount
                                : kAnimMaxSegments;
        // The entries must be in rising order and end with -1, -1. s is not reset between them, so
        // each range starts where the previous one stopped: ends of 5 and 9 cover up to 5, then 6
        // to 9.
        for (; s < end && !(entry->first == -1 && entry->last == -1); ++entry) {
            const float v = entry->weight;
            const float h = v * (blendMode == 2 ? 1.0f : weight);
            // Mode 0 discards the old content, mode 1 fades between old and new, and mode 2 adds
            // to it with the mask weight alone. In mode 1 a mask weight of 0.5 and a section
            // weight of 0.5 give h = 0.25 and keep = 0.75.
            const float keep = blendMode == 0 ? 0.0f : blendMode == 1 ? 1.0f - v * weight : 1.0f;
            for (; s <= entry->last && s < end; ++s) {
                // Each pointer is walked as x, y, z in a row, so these must lie next to each other
                // in Vector. The w values stay as they are.
                float* b[3] = {&buffer[s].rotation.x, &buffer[s].scale.x, &buffer[s].translation.x};
                const float* r[3] = {&result[s].rotation.x, &result[s].scale.x, &result[s].translation.x};
                for (int k = 0; k < 3; ++k)
                    for (int a = 0; a < 3; ++a) b[k][a] = b[k][a] * keep + h * r[k][a];
            }
        }
        MEM_ScratchFree(kAnimPoseBlockSize);
        ANIM_InvalidatePoseCache();
    }
    flags |= kSectionPoseEvaluated;
}

void AnimComponent::EvaluatePoses() {
    if (count == 0) return;
    // The buffer is shared, so the flag alone is not enough: another component may have
    // overwritten the pose since.
    if (g_poseCache == &sections[0] && (sections[0].flags & kSectionPoseEvaluated)) return;
    // The order matters, as each section blends onto what the sections before it left in the
    // buffer.
    for (int32_t i = 0; i < count; ++i) sections[i].BuildPose();
    // Set after the loop, since evaluating a section clears the mark.
    g_poseCache = &sections[0];
}

// Composition.

void ANIM_ComposeSegment(AnimSection* section, int32_t segment, Matrix* instance) {
    Composer& c = g_composer;
    Matrix* m;
    const Matrix* from = BeginSegment(section, segment, &m);
    if (!from) return;
    const Matrix& parent = *from;
    const PoseRecord& pose = g_pose[segment];
    Matrix local;
    ANIM_RotationToMatrix(pose, &local);
    // Segment 0 carries the instance along only when the first layer stored root motion and its
    // translation is not switched off.
    const bool rootMoves = segment == 0 && (c.lead & (kLayerRootStored | kLayerNoRootTranslation)) == kLayerRootStored;
    if (!rootMoves) {
        MultiplyScaled(m, local, pose.scale, pose.translation, parent);
        return;
    }
    if ((c.lead & (kLayerRootStored | kLayerNoRootRotation)) == kLayerRootStored) {
        // The frame's root motion moves and turns the instance.
        Matrix moved;
        MultiplyScaled(&moved, local, pose.scale, pose.translation, *instance);
        *instance = moved;
        *m = moved;
        // A following segment that copies its parent then gets the moved instance.
        c.lastParent = instance;
    } else {
        // It moves the instance without turning it.
        local.ScaleColumns(pose.scale);
        Vector step;
        // Taken before the instance changes: the step is given in the instance's space and has to
        // be turned into world axes.
        instance->MulDirection(&step, pose.translation);
        Matrix turned;
        Multiply(&turned, local, *instance);
        // Drops the translation the product brought in; the segment is placed at the moved
        // instance's origin instead. The turn stays in segment 0's matrix, and segments hanging
        // directly on the instance do not get it.
        RotationOnly(&turned);
        instance->m[3][0] += step.x;
        instance->m[3][1] += step.y;
        instance->m[3][2] += step.z;
        turned.SetTranslation(Vector(instance->m[3][0], instance->m[3][1], instance->m[3][2]));
        *m = turned;
        c.lastParent = instance;
    }
}

void ANIM_ComposeSegmentWithControllers(AnimSection* section, int32_t segment, Matrix* instance,
                                        AnimController* first) {
    Matrix* m;
    const Matrix* from = BeginSegment(section, segment, &m);
    if (!from) return;
    const Matrix& parent = *from;
    // A copy, so controllers change this matrix without altering the shared pose buffer.
    PoseRecord pose = g_pose[segment];
    Matrix rotation;
    ANIM_RotationToMatrix(pose, &rotation);
    // Rotation, scale and translation are kept apart until the end so that a controller can
    // replace one without disturbing the others.
    RotationOnly(&rotation);
    Matrix parentRotation = parent;
    RotationOnly(&parentRotation);
    // Masks are combined with AND, so a controller cannot bring back a part that an earlier one
    // removed.
    uint32_t mask = kComposeAll;
    const bool root = segment == 0;
    const float frameTicks = INSTANCE_GetFrameTimeX100();
    // Controllers are linked in order of segment, so the run for this segment ends at the first
    // one for another.
    for (AnimController* k = first; k && k->segment == segment;) {
        if (k->type != 0) {
            Quaternion q;
            Matrix rc;
            const Vector v = ANIM_ControllerVector(k);
            if (ANIM_IsRotationController(k->type)) {
                // The controller sees the rotation as left by the controllers before it, and must
                // see it before its own rotation is asked for.
                ANIM_FollowAnimatedRotation(k, rotation);
                ANIM_ControllerRotation(k, &q);
                rc.FromQuaternion(q);
            }
            switch (k->type) {
                case ANIMCTRL_WORLD_ROTATION:
                    // For the root the instance itself turns in place, with its position saved and
                    // put back. Other segments have their own rotation replaced.
                    if (root) {
                        const Vector t(instance->m[3][0], instance->m[3][1], instance->m[3][2]);
                        *instance = rc;
                        instance->SetTranslation(t);
                    } else {
                        rotation = rc;
                    }
                    break;
                case ANIMCTRL_LOCAL_ROTATION:
                    rotation = rc;
                    break;
                case ANIMCTRL_ADD_ROTATION: {
                    Matrix turned;
                    // The extra turn comes after the animated one, so it acts about the parent's
                    // axes.
                    Multiply(&turned, rotation, rc);
                    rotation = turned;
                    break;
                }
                case ANIMCTRL_PARENT_ROTATION:
                    if (root) {
                        Matrix turned;
                        const Vector t(instance->m[3][0], instance->m[3][1], instance->m[3][2]);
                        Matrix own = *instance;
                        RotationOnly(&own);
                        Multiply(&turned, own, rc);
                        *instance = turned;
                        instance->SetTranslation(t);
                    } else {
                        Matrix world, turned;
                        // The parent's rotation is multiplied in first so that the extra turn acts
                        // about world axes. The stored result therefore already contains the
                        // parent's rotation.
                        Multiply(&world, rotation, parentRotation);
                        Multiply(&turned, world, rc);
                        rotation = turned;
                    }
                    break;
                // The final step adds the parent's origin back, so the difference is stored: a
                // target of 10 with a parent at 4 stores 6. This lands on the target when the mask
                // leaves the translation unturned.
                case ANIMCTRL_WORLD_POSITION:
                    if (root)
                        instance->SetTranslation(v);
                    else
                        pose.translation =
                            Vector(v.x - parent.m[3][0], v.y - parent.m[3][1], v.z - parent.m[3][2], 0.0f);
                    break;
                case ANIMCTRL_ROOT_SCALE:
                    if (root) instance->ScaleColumns(k->target);
                    break;
                case ANIMCTRL_ROOT_OFFSET:
                    if (root) {
                        instance->m[3][0] += k->target.x;
                        instance->m[3][1] += k->target.y;
                        instance->m[3][2] += k->target.z;
                    }
                    break;
                default:
                    ANIM_ApplyVectorController(k, &pose, root, frameTicks);
                    break;
            }
            if (k->type == ANIMCTRL_CALLBACK)
                mask &= k->callback ? k->callback(k, &pose, &parent, m, k->callbackData) : 7u;
            else
                mask &= ANIM_ControllerComposeMask(k->type);
        }
        // Links are indices, and 0 ends the list.
        k = k->next ? ANIM_ControllerAt(k->next) : nullptr;
    }
    // A callback is handed the matrix itself, so what it wrote there is kept when the skip bit is
    // left in the mask.
    if (mask & kComposeSkip) return;
    const Matrix& over = root ? *instance : parent;
    Matrix local = rotation;
    local.ScaleColumns(pose.scale);
    Matrix world = local;
    if (mask & kComposeParentRotation) {
        // Taken afresh, because a root controller may have turned the instance since
        // parentRotation was copied.
        Matrix overRotation = over;
        RotationOnly(&overRotation);
        Multiply(&world, local, overRotation);
    }
    Vector t = pose.translation;
    if (mask & kComposeRotateTranslation) over.MulDirection(&t, pose.translation);
    world.SetTranslation(Vector(t.x + over.m[3][0], t.y + over.m[3][1], t.z + over.m[3][2]));
    *m = world;
}

void AnimComponent::ApplyRagdollPose() {
    const RagdollPartSet* set = RAGDOLL_GetInstanceRagdoll(instance);
    if (!set || count == 0) return;
    const Ragdoll* ragdoll = &set->ragdoll;
    AnimSection& section = sections[0];
    const ObjectModel* model = section.model;
    if (!model) return;
    PoseRecord* pose = g_pose;
    // Segments without a body keep their bind pose, since the loop below writes only those that
    // have one.
    for (int32_t s = 0; s < model->segmentCount; ++s) ANIM_ResetPoseRecord(&pose[s], model, s);
    for (int32_t b = 0; b < ragdoll->boneCount; ++b) {
        const RagdollBone* bone = RAGDOLL_GetBone(ragdoll, b);
        const int32_t segment = set->segments[b];
        if (!bone || !bone->body || segment < 0 || segment >= model->segmentCount) continue;
        const Quaternion q = PHYS_GetBodyQuaternion(bone->body);
        const RagdollBone* up = RAGDOLL_GetBone(ragdoll, bone->parent);
        // Without a parent body the rotation stays relative to the world.
        const Quaternion parent =
            up && up->body ? PHYS_GetBodyQuaternion(up->body) : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        Quaternion relative;
        // The conjugate undoes the parent's turn, which holds for unit quaternions. A parent at 90
        // degrees and a bone at 120 about the same axis leave 30, and the composition multiplies
        // the parent back in.
        MATH_QuaternionMultiply(&relative, Quaternion(-parent.x, -parent.y, -parent.z, parent.w), q);
        relative.ToRotationVector(&pose[segment].rotation);
        pose[segment].rotation.w = 0.0f;
    }
    // Also wipes the root motion that BuildMatrices has just stored here, so the bodies alone
    // decide the placement.
    pose[0].rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    pose[0].translation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (section.matrices && ragdoll->boneCount > 0 && ragdoll->bones[0].body) {
        const Vector at = PHYS_GetBodyPosition(ragdoll->bones[0].body);
        const Vector& offset = set->rootOffset;
        Matrix& root = section.matrices[-1];
        // The orientation stays identity because a bone without a parent body already carries its
        // world rotation in the pose.
        root = MATH_IdentityMatrix;
        root.SetTranslation(Vector(at.x - offset.x, at.y - offset.y, at.z - offset.z));
    }
    if (instance == g_gameTracker.playerInstance) {
        // Two segments follow others without their turn about x.
        const int32_t pairs[2][2] = {{78, 59}, {99, 80}};
        for (const auto& pair : pairs) {
            if (pair[0] >= model->segmentCount || pair[1] >= model->segmentCount) continue;
            Matrix m;
            m.FromRotationVector(pose[pair[1]].rotation);
            Vector angles;
            MATH_MatrixToEuler(&angles, m, EULER_ORDER_XYZ);
            angles.x = 0.0f;
            Quaternion q;
            q.FromEuler(angles);
            q.ToRotationVector(&pose[pair[0]].rotation);
            pose[pair[0]].rotation.w = 0.0f;
        }
    }
}

void AnimComponent::BuildMatrices() {
    if (count == 0) return;
    AnimSection& first = sections[0];
    if (!first.matrices || !first.model || first.layerCount == 0) return;
    EvaluatePoses();
    AnimLayer& lead = first.layers[0];
    PoseRecord* pose = g_pose;
    if ((lead.flags & (kLayerRootStored | kLayerNoRootTranslation)) == kLayerRootStored) {
        first.rootMotionTranslation = lead.rootTranslation;
        // The motion is handed over and cleared in the layer, so it is not applied a second time.
        lead.rootTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        first.rootMotionTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if ((lead.flags & (kLayerRootStored | kLayerNoRootRotation)) == kLayerRootStored) {
        first.rootMotionRotation = lead.rootRotation;
        lead.rootRotation.SetIdentity();
    } else {
        first.rootMotionRotation.SetIdentity();
    }
    const Vector& t = first.rootMotionTranslation;
    if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f) first.flags |= kSectionRootMoved;
    // Replaces any decoded translation of segment 0. Without root motion the segment sits at the
    // instance's origin.
    pose[0].translation = t;
    if (!IsIdentity(first.rootMotionRotation)) {
        first.rootMotionRotation.ToRotationVector(&pose[0].rotation);
        pose[0].rotation.w = 0.0f;
        first.flags |= kSectionRootTurned;
    } else {
        pose[0].rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Must follow the root motion, which it overrides, and precede the composition, which reads
    // the pose and the instance matrix.
    ApplyRagdollPose();

    // The last parent starts as the instance matrix, so there is something valid to copy even if
    // segment 0 follows its parent.
    g_composer = Composer{&first, &first.matrices[-1], &first.matrices[-1], lead.flags};
    const ObjectModel* model = first.model;
    if (first.activeControllers != 0) {
        uint16_t next = first.activeControllers;
        for (int32_t s = 0; s < model->segmentCount; ++s) {
            AnimController* k = next ? ANIM_ControllerAt(next) : nullptr;
            // Passes over controllers of earlier segments, including those just used, as the
            // compose call does not advance next. This relies on the list being sorted by segment.
            while (k && k->segment < s) {
                next = k->next;
                k = next ? ANIM_ControllerAt(next) : nullptr;
            }
            if (k && k->segment == s)
                ANIM_ComposeSegmentWithControllers(&first, s, g_composer.instance, k);
            else
                ANIM_ComposeSegment(&first, s, g_composer.instance);
        }
    } else {
        for (int32_t s = 0; s < model->segmentCount; ++s) ANIM_ComposeSegment(&first, s, g_composer.instance);
    }
    first.UpdateControllerBlends();

    // The player's segment 1 turns smoothly while she holds a targetable object.
    PlayerData* player = gPlayer;
    Instance* grabbed = PLAYER_GetGrabbedObject();
    if (player && instance == g_gameTracker.playerInstance && grabbed && PLAYER_IsGrabbedObjectTargetable(grabbed) &&
        model->segmentCount > 1) {
        // Runs after the composition, so segments hanging from segment 1 keep the matrices built
        // on its unsmoothed turn.
        Matrix& m1 = first.matrices[1];
        Quaternion now;
        now.FromMatrix(m1);
        if (player->smoothSegment1) {
            // Closes a fixed share of the gap: with timeMult 1, a difference of 10 degrees shrinks
            // to 8.5 in one call.
            Quaternion::Slerp(&player->segment1Rotation, player->segment1Rotation, now, g_gameTracker.timeMult * 0.15f);
            const Vector keep(m1.m[3][0], m1.m[3][1], m1.m[3][2]);
            m1.FromQuaternion(player->segment1Rotation);
            m1.SetTranslation(keep);
        } else {
            // Without smoothing the stored rotation tracks the current one, so smoothing later
            // starts from there without a jump.
            player->segment1Rotation = now;
        }
    }

    first.rootMotionTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    first.rootMotionRotation.SetIdentity();
    for (int32_t i = 0; i < count; ++i) {
        AnimSection& section = sections[i];
        // Decoding has to set the flag again. When the cached pose is reused it stays clear and no
        // root motion is applied twice.
        if (section.layerCount > 0) section.layers[0].flags &= ~kLayerRootStored;
        // Moves the changed mark into the last-frame mark, so a change stays visible for one more
        // pass and then disappears.
        section.flags = uint16_t((section.flags & ~(kSectionPoseChanged | kSectionPoseChangedLast)) |
                                 ((section.flags & kSectionPoseChanged) ? kSectionPoseChangedLast : 0));
    }
}

// Prediction and planning.

void ANIM_PredictSegmentPosition(AnimSection* section, const AnimRequest& request, int32_t segment, float time,
                                 bool fromRoot, Vector* outPosition, Quaternion* outRotation) {
    *outPosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // Both outputs are set before the checks, so each early return leaves a zero position and no
    // turn.
    outRotation->SetIdentity();
    const ObjectModel* model = section->model;
    const AnimEntry* row = OBJECT_GetAnimTableRow(section->GetObjectData(), request.entry);
    if (!model || !row || segment < 0 || segment >= model->segmentCount) return;

    AnimComponent temporary{};
    if (!temporary.Init(section->GetInstance(), 1)) return;
    AnimSection& probe = temporary.sections[0];
    probe.SetModel(model);
    probe.weightParams[0] = section->weightParams[0];
    probe.weightParams[1] = section->weightParams[1];
    probe.weight = 1.0f;
    probe.blendMode = 0;
    probe.SetFlag20(false);

    // Weight 1 for the segment and its ancestors, 0 between them: as many
    // ranges as the chain needs.
    std::vector<int32_t> chain;
    // Lists the chain from the root down. The size limit ends the loop if parent indices form a
    // circle.
    for (int32_t s = segment; s >= 0 && chain.size() <= size_t(kAnimMaxSegments); s = ParentOf(model, s))
        chain.insert(chain.begin(), s);
    std::vector<BoneMask> mask;
    int32_t next = 0;
    for (int32_t s : chain) {
        // Ranges must rise, so an ancestor with a higher index than one already listed is left
        // out. A chain of 0, 1, 4 gives weight 1 to 0 and 1, weight 0 to 2 through 3, and weight 1
        // to 4.
        if (s < next) continue;
        if (s > next) mask.push_back(BoneMask{0.0f, int16_t(next), int16_t(s - 1)});
        mask.push_back(BoneMask{1.0f, int16_t(s), int16_t(s)});
        next = s + 1;
    }
    mask.push_back(BoneMask{0.0f, -1, -1});

    AnimEntry copy = *row;
    // The table row is copied so that it stays untouched, and without blend frames the pose is the
    // animation's own rather than a mixture.
    copy.blendFrames = 0;
    if (request.startFrame >= 0) copy.startFrame = uint8_t(request.startFrame);
    probe.PlayAnim(section->GetObjectData(), &copy, 0);
    // The probe keeps a pointer into the local vector, so the vector must not change or go away
    // before the pose is evaluated.
    probe.boneMask = mask.data();
    const float length = probe.layerCount > 0 ? probe.layers[0].Length() : 0.0f;
    // A length of 0 would make fmodf return NaN.
    if (length > 0.0f) {
        if ((request.flags & kRequestWrapStart) || copy.playMode == ANIM_PLAY_LOOP)
            time = fmodf(time, length);
        else if (time > length)
            time = length;
    }
    // Applied after wrapping and limiting, so a time that wraps to 40 is evaluated at 100.
    if (time < 100.0f) time = 100.0f;
    probe.SetTimeAll(time);

    PoseRecord* previous = ANIM_GetPoseBuffer();
    PoseRecord* pose = static_cast<PoseRecord*>(MEM_ScratchAlloc(kAnimPoseBlockSize));
    ANIM_SetPoseBuffer(pose);
    // The scratch buffer has no valid content, so the first layer must initialise it. Only
    // segments of the chain are read below, which is why masked ones may be skipped.
    probe.EvaluatePose(true, true);
    Vector position(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    // Climbs from the segment towards the root, turning the position by each segment's rotation
    // and then adding its translation; scale is not taken into account. Without fromRoot it stops
    // short of segment 1, so the result is relative to that segment.
    for (int32_t s = segment; s >= 0 && (fromRoot || s != 1); s = ParentOf(model, s)) {
        Quaternion own;
        own.FromRotationVector(pose[s].rotation);
        const Vector moved = Rotated(own, position);
        position = Vector(moved.x + pose[s].translation.x, moved.y + pose[s].translation.y,
                          moved.z + pose[s].translation.z, 0.0f);
        MATH_QuaternionMultiply(&q, own, q);
    }
    ANIM_SetPoseBuffer(previous);
    MEM_ScratchFree(kAnimPoseBlockSize);
    // The probe plays unmirrored, so the finished position gets the same flip of x that
    // ANIM_MirrorPose gives translations.
    if (section->flags & kSectionMirrored) position.x = -position.x;
    *outPosition = position;
    *outRotation = q;
    temporary.Destroy();
}

bool ANIM_PlanRequestList(AnimRequestList* list, Instance* instance, const Vector& target) {
    // With nothing to plan this still reports success and leaves the list as it was.
    if (!list || !instance) return true;
    Vector position = instance->position;
    Matrix matrix;
    matrix.FromEulerZYX(instance->rotation);
    AnimSection* section = instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
    if (list->count > 0 && section && section->layerCount > 0 && section->layers[0].anim) {
        const uint16_t mode = list->requests[0].flags & kRequestModeMask;
        if (mode == 0 || mode == 3) {
            // The rest of the current animation comes first.
            AnimLayer& lead = section->layers[0];
            Vector rest;
            Quaternion turn;
            lead.RootMotionBetween(lead.time, lead.Length(), &rest, &turn);
            Vector moved;
            matrix.MulDirection(&moved, rest);
            position.Add(moved);
            Matrix r;
            r.FromQuaternion(turn);
            // The turn goes first in the product, so it acts in the instance's own axes.
            Multiply(&matrix, r, matrix);
        }
    }
    bool stretched = false;
    for (int32_t i = 0; i < list->count; ++i) {
        AnimRequest& request = list->requests[i];
        Vector d;
        matrix.MulDirection(&d, ANIM_GetTotalDisplacement(instance, request.entry));
        Matrix turn;
        turn.FromQuaternion(ANIM_GetTotalRotation(instance, request.entry));
        int32_t repeats = 1;
        if (request.flags & 1) {
            // Only the first request marked with this bit is stretched to reach the target. Later
            // marked ones get 0 repeats and add no movement.
            if (stretched) {
                repeats = 0;
            } else {
                stretched = true;
                const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
                float n = 0.0f;
                if (length > 0.0f) {
                    const Vector to(target.x - position.x, target.y - position.y, target.z - position.z, 0.0f);
                    // Projects the way to the target onto one step and rounds to whole steps. A
                    // step of (2, 0, 0) and a way of (7, 5, 0) give 14 / 4 = 3.5, so 4 repeats. A
                    // target behind gives 0.
                    n = roundf(fmaxf(0.0f, MATH_DotProduct(to, d) / length / length));
                }
                // Capped because the repeat count is stored in 16 bits.
                repeats = n < 32767.0f ? int32_t(n) : 32767;
            }
            request.repeat = int16_t(repeats);
        }
        for (int32_t k = 0; k < repeats; ++k) {
            position.Add(d);
            Multiply(&matrix, turn, matrix);
            // Each repeat may turn the instance, so the next step is worked out again in the new
            // orientation.
            matrix.MulDirection(&d, ANIM_GetTotalDisplacement(instance, request.entry));
        }
    }
    // The list receives the foreseen end position and orientation; the instance itself is not
    // moved.
    list->vector = position;
    list->matrix = matrix;
    list->matrix.SetTranslation(position);
    return true;
}
