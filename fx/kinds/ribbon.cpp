/*
 * Turns the path of two segments into a trail of fading quads. FX_StartRibbon reads a row and
 * hands it to FX_CreateRibbon, which allocates, fills and inserts the ribbon. Each update then
 * stores a pair of positions in the ring and lays one record between an older pair and the new
 * one; a long record is later replaced by spline pieces. The records age through their own
 * callback, so they need no further work from the ribbon. The ribbon's brightness carries one
 * record's new edge over to the next record's old edge.
 */
#include "fx/kinds/ribbon.h"

#include <algorithm>
#include <cmath>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "fx/effect_manager.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "render/port/mode_word.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Full scale of the brightness and phase values and the limit they are held to. Half of it, 4096,
// is a whole colour blend.
constexpr int32_t kFull = 8192;
// The edge length that earns one piece: a span of 100 gives 2.
constexpr float kSubdivisionSpacing = 35.0f;
constexpr uint32_t kTrailSegmentFlags = FXR_QUAD | FXR_QUAD_FADE;
constexpr uint16_t kMarkedSegment = 0x8000;
constexpr uint16_t kDistanceFadeDraw = 0x80;
// The second flag word's bit that keeps an instance's effects off.
constexpr uint32_t kEffectsOff = INSTANCE_FLAG2_POST_MOVE_OFF;

// A trail segment keeps what the quad drawing reads where it reads it: the
// brightness pair (8192 transparent) in the corner weights, the brightness
// phase and the colour phase in the two texture values. Its brightness step
// has a word of its own.
int16_t& BrightnessStep(EffectRecord* r) {
    return r->trailValues[0];
}

// Counts 0 ticks as 1, so a new segment's old edge is always a step ahead of its new one.
int32_t TicksOrOne() {
    const int32_t ticks = FX_GetFrameTicks();
    return ticks >= 2 ? ticks : 1;
}

// The remainder keeps the sign in C++, so -2 in a ring of 8 needs n added to become 6.
int32_t Wrap(int32_t i, int32_t n) {
    i %= n;
    return i < 0 ? i + n : i;
}

int32_t Lerp(int32_t a, int32_t b, int32_t k, int32_t n) {
    return a + (b - a) * k / n;
}

// The previous segment record replaced by j pieces along the spline through
// the history, its brightness and phases spread over them.
void Subdivide(Ribbon* ribbon, EffectRecord* previous, int32_t j, int32_t previousIndex) {
    const int32_t n = ribbon->historyLength;
    Vector first[2], last[2];
    // At t = 0 the spline gives the pair a quarter ring before previousIndex, the old edge of the
    // record being replaced. Piece k then covers k / j to (k + 1) / j and hands its end to the
    // next as its start.
    FX_TrailSpline(0.0f, ribbon->history, n, previousIndex, &first[0]);
    FX_TrailSpline(0.0f, ribbon->history, n, Wrap(previousIndex + 1, n), &last[0]);
    const int32_t w0 = previous->cornerWeights[0], w1 = previous->cornerWeights[1];
    const int32_t p0 = previous->texV[0], p1 = previous->texV[1];
    for (int32_t k = 0; k < j; ++k) {
        const float t = float(k + 1) / float(j);
        FX_TrailSpline(t, ribbon->history, n, previousIndex, &first[1]);
        FX_TrailSpline(t, ribbon->history, n, Wrap(previousIndex + 1, n), &last[1]);
        const Vector corners[4] = {first[0], last[0], first[1], last[1]};
        first[0] = first[1];
        last[0] = last[1];
        EffectRecord* r = FX_AllocEffect();
        // When records run out, the pieces laid so far stay and the previous record is still ended
        // below.
        if (!r) break;
        const uint16_t slot = r->slot;
        const EffectRecord* keep = previous;
        *r = *keep;
        // The copy brought along the previous record's slot and list links. The new record must
        // keep its own slot and start unlinked, or the list would be damaged on insertion.
        r->slot = slot;
        r->prev = r->next = nullptr;
        r->nextSlot = -1;
        for (int c = 0; c < 4; ++c) r->corners[c] = corners[c];
        r->position = Vector((corners[0].x + corners[3].x) / 2.0f, (corners[0].y + corners[3].y) / 2.0f,
                             (corners[0].z + corners[3].z) / 2.0f);
        // A piece's second value equals the next piece's first, so brightness has no step at a
        // joint: 1000 to 2000 over 4 pieces starts with 1000 to 1250.
        r->cornerWeights[0] = uint16_t(Lerp(w0, w1, k, j));
        r->cornerWeights[1] = uint16_t(Lerp(w0, w1, k + 1, j));
        r->texV[0] = uint16_t(Lerp(p0, p1, k, j));
        r->texV[1] = uint16_t(Lerp(p0, p1, k + 1, j));
        FX_SlotCallback(r) = FX_UpdateTrailSegment;
        FX_AddToList(&g_effectManager.lastingList, r);
    }
    // Comes last, as each piece is copied from this record.
    FX_KillEffect(previous);
}

// The previous segment record is still the one laid last frame (it may have
// run out and its record gone to another use): its new edge is this one's
// old edge.
bool StillJoins(const EffectRecord* previous, const Vector corners[4]) {
    // The callback is tested before the corners, since a record in other use holds unrelated ones.
    // Exact comparison works because both edges are copies of the same history entries. After
    // frames without a new segment the edges differ, and the old record is left whole.
    if (!previous || FX_SlotCallback(previous) != FX_UpdateTrailSegment) return false;
    const auto same = [](const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return same(previous->corners[2], corners[0]) && same(previous->corners[3], corners[1]);
}

// A ribbon row's host: 0 the instance; negative its parent; 2 the instance
// query 84 names; other its first attached instance. Light-weight
// instances are their own host.
Instance* RibbonHost(Instance* instance, int8_t selector) {
    if (selector == 0 || (instance->flags & INSTANCE_FLAG_LITE)) return instance;
    if (selector < 0) return instance->parent;
    if (selector == 2) return MSG_Query<kQueryEffectSource>(instance);
    return instance->firstChild;
}

}  // namespace

// The ribbon owns its history array.
Ribbon::~Ribbon() {
    delete[] history;
}

// A sample writes two entries, so a shorter ring is refused. The caller must check for null and
// insert the ribbon itself.
Ribbon* FX_AllocRibbon(Instance* instance, int32_t historyLength) {
    if (historyLength < 2) return nullptr;
    auto* ribbon = new Ribbon;
    ribbon->instance = instance;
    ribbon->kind = FXK_RIBBON;
    // No segment id of its own: its segments come from the caller.
    ribbon->segmentId = 0;
    ribbon->remaining = -1;
    ribbon->callback = FX_UpdateRibbon;
    ribbon->historyLength = int16_t(historyLength);
    ribbon->history = new Vector[size_t(historyLength)]{};
    return ribbon;
}

void FX_TrailSpline(float t, const Vector* h, int32_t capacity, int32_t index, Vector* out) {
    // Steps of a quarter ring: with capacity 8 and index 4 the points are entries 0, 2, 4 and 6.
    // The curve passes through the middle two, at t = 0 and t = 1; the outer two only shape it.
    const int32_t q = capacity / 4;
    const Vector& p0 = h[Wrap(index - 2 * q, capacity)];
    const Vector& p1 = h[Wrap(index - q, capacity)];
    const Vector& p2 = h[Wrap(index, capacity)];
    const Vector& p3 = h[Wrap(index + q, capacity)];
    const float t2 = t * t, t3 = t2 * t;
    const auto f = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 +
                       (3.0f * b - a - 3.0f * c + d) * t3);
    };
    *out = Vector(f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y), f(p0.z, p1.z, p2.z, p3.z));
}

EffectRecord* FX_AddTrailSegment(Ribbon* ribbon, const Vector corners[4], uint32_t colour, uint32_t colour2) {
    EffectRecord* r = FX_AllocEffect();
    if (!r) return nullptr;
    const int32_t ticks = TicksOrOne();
    // What the old edge has faded since it was laid as the last record's new edge.
    const int32_t d = ribbon->widthStep * ticks;
    int32_t g = ribbon->startWidth;
    // Goes from transparent at m = 0 to startWidth at 4096. With startWidth 2048, m = 1024 gives
    // 512 + 6144 = 6656.
    const auto ramp = [ribbon](int32_t m) { return m * ribbon->startWidth / 4096 + (4096 - m) * kFull / 4096; };
    // A fade of 0 never enters its branch, as neither the age nor the tested remaining time can be
    // below 0, so there is no division by zero. Fade-in wins where the two overlap.
    if (ribbon->age < ribbon->fadeIn)
        g = ramp(ribbon->age * 4096 / ribbon->fadeIn);
    else if (ribbon->remaining >= 0 && ribbon->remaining < ribbon->fadeOut)
        g = ramp(ribbon->remaining * 4096 / ribbon->fadeOut);
    for (int c = 0; c < 4; ++c) r->corners[c] = corners[c];
    r->position = Vector((corners[0].x + corners[3].x) / 2.0f, (corners[0].y + corners[3].y) / 2.0f,
                         (corners[0].z + corners[3].z) / 2.0f);
    r->textureFrame = int16_t(ribbon->texture);
    r->colour = r->startColour = colour;
    r->endColour = colour2;
    // Twice the length in ticks, while the steps set by FX_CreateRibbon bring the phases to full
    // in about one length.
    r->lifetime = int16_t(2 * ribbon->length);
    r->colourPhase = 0;
    r->colourStep = ribbon->phaseStep;
    r->cornerWeights[0] = uint16_t(std::min(d + ribbon->brightness, kFull));
    r->cornerWeights[1] = uint16_t(std::clamp(g, 0, kFull));
    r->texV[0] = uint16_t(std::clamp(ribbon->phaseStep * ticks, 0, kFull));
    r->texV[1] = 0;
    BrightnessStep(r) = ribbon->widthStep;
    // Equal colours leave the fade flag off, which spares the update its blend.
    r->flags = kTrailSegmentFlags | (colour != colour2 ? uint32_t(FXR_COLOUR_FADE) : 0u);
    r->drawFlags = ribbon->drawMode;
    if (ribbon->segmentId & 0x8000) r->drawFlags |= kMarkedSegment;
    if (ribbon->distanceFade) {
        r->drawFlags |= kDistanceFadeDraw;
        r->distanceFade = uint8_t(ribbon->distanceFade);
    }
    r->instance = ribbon->instance;
    // Stored only after the old value went into cornerWeights[0] above. The next record starts
    // from it, which keeps the trail even across the joint.
    ribbon->brightness = int16_t(g);
    FX_SlotCallback(r) = FX_UpdateTrailSegment;
    FX_AddToList(&g_effectManager.lastingList, r);
    return r;
}

// A negative lifetime never runs out. The record must not be touched once it is killed, hence the
// return.
void FX_UpdateTrailSegment(EffectRecord* r, int32_t, int32_t ticks) {
    if (r->lifetime >= 0) {
        if (r->lifetime - ticks <= 0) {
            FX_KillEffect(r);
            return;
        }
        r->lifetime = int16_t(r->lifetime - ticks);
    }
    const int32_t step = BrightnessStep(r);
    for (int32_t t = 0; t < ticks; ++t)
        for (uint16_t& w : r->cornerWeights) w = uint16_t(std::min(int32_t(w) + step, kFull));
    const int32_t grow = ticks * r->colourStep;
    // The phase runs to 8192 but the blend weight to 4096, so it is halved for the colour below.
    r->colourPhase = int16_t(std::min(r->colourPhase + grow, kFull));
    r->texV[0] = uint16_t(std::min(int32_t(r->texV[0]) + grow, kFull));
    r->texV[1] = uint16_t(r->colourPhase);
    if (r->flags & FXR_COLOUR_FADE) r->colour = GFX_BlendColors(r->startColour, r->endColour, r->colourPhase / 2);
}

void FX_UpdateRibbon(EffectPrimitive* primitive, EffectManager*) {
    auto* ribbon = static_cast<Ribbon*>(primitive);
    Instance* instance = ribbon->instance;
    const int32_t n = ribbon->historyLength;
    Vector first, last;
    // Both ends must resolve, or nothing is stored this frame; age and lifetime still go on.
    const bool sampled = instance && FX_SegmentPoint(instance, ribbon->firstSegment, nullptr, &first) &&
                         FX_SegmentPoint(instance, ribbon->lastSegment, nullptr, &last);
    if (sampled) {
        const bool firstSample = ribbon->writeIndex == -1;
        const int32_t w = firstSample ? 0 : ribbon->writeIndex;
        ribbon->history[w] = first;
        ribbon->history[Wrap(w + 1, n)] = last;
        ribbon->writeIndex = int16_t(w + 2 >= n ? 0 : w + 2);
        // One pair has nothing to join to, so this frame only records it and leaves age and
        // lifetime as they are.
        if (firstSample) return;
        ++ribbon->sampleCount;
        // A hidden instance still records its positions, so when it shows again the trail starts
        // from its recent place and not from where it vanished.
        if (!(instance->flags & INSTANCE_FLAG_HIDDEN) && !(instance->flags2 & kEffectsOff)) {
            // With 8 entries this is the pair before: w = 0 gives -2, which wraps to 6.
            const int32_t q = Wrap(w - n / 4, n);
            const Vector corners[4] = {ribbon->history[q], ribbon->history[Wrap(q + 1, n)], first, last};
            EffectRecord* previous = ribbon->lastSegmentRecord;
            EffectRecord* added = FX_AddTrailSegment(ribbon, corners, ribbon->colour, ribbon->colour2);
            if (ribbon->subdivisions >= 2) {
                const float spread = std::max(FX_PointDistance(corners[0], first), FX_PointDistance(corners[1], last));
                // Limited before the conversion, so a huge jump stays in range: with subdivisions
                // 3, a spread of 100 gives 2 and one of 500 gives 3.
                const int32_t j = MATH_TruncateToInt32(std::min(spread / kSubdivisionSpacing, float(ribbon->subdivisions)));
                ribbon->lastSegmentRecord = added;
                // The spline needs a point beyond the span it bends, so a record is divided one
                // frame late, once the new pair is known. In a ring of 8 it reads all four pairs,
                // hence the wait for sampleCount to pass 3.
                if (added && j > 1 && ribbon->sampleCount > 3 && StillJoins(previous, corners))
                    Subdivide(ribbon, previous, j, q);
            }
        }
    }
    ribbon->age = uint16_t(ribbon->age + FX_GetWholeTicks());
    // Only a positive count runs down; a negative one keeps the ribbon going.
    if (ribbon->remaining > 0) {
        ribbon->remaining = int16_t(std::max(0, ribbon->remaining - FX_GetWholeTicks()));
        if (ribbon->remaining == 0) FX_EndPrimitive(ribbon);
    }
}

Ribbon* FX_CreateRibbon(Instance* instance, int32_t first, int32_t last, int32_t type, int32_t lifetime,
                              int32_t length, int32_t width, uint32_t colour, uint32_t colour2) {
    if (type == 1 && last <= first) return nullptr;
    if (lifetime == 0 || length == 0) return nullptr;
    // A type-1 ribbon from segment 2 to 5 gets 16 entries; others get 8, which is four pairs.
    Ribbon* r = FX_AllocRibbon(instance, type == 1 ? 4 * (last - first + 1) : 8);
    if (!r) return nullptr;
    FX_SetPrimitiveHeader(r, FXK_RIBBON, FX_UpdateRibbon, instance, lifetime);
    r->mode = int8_t(type);
    r->firstSegment = int8_t(first);
    r->lastSegment = int8_t(last);
    r->colour = colour;
    r->colour2 = colour2;
    r->phaseStep = int16_t(0x2000 / length);
    r->length = int16_t(length);
    r->startWidth = int16_t(2 * width);
    // Width 1024 and length 16 give startWidth 2048 and a step of 384, transparent after 16 ticks.
    // Type 2 cuts the step to 288, which takes about 21.
    r->widthStep = int16_t((0x2000 - 2 * width) / length);
    if (type == 2) r->widthStep = int16_t(r->widthStep * 6 / 8);
    const ObjectData* particle = FX_ParticleObject();
    r->texture = particle ? FX_GetModelTextureFrame(particle, 0, 4) : 0;
    r->brightness = int16_t(2 * width);
    // With the first pair stored here the first update can lay a segment at once; otherwise it
    // only records.
    if (instance && instance->matrices && FX_SegmentPoint(instance, first, nullptr, &r->history[0]) &&
        FX_SegmentPoint(instance, last, nullptr, &r->history[1])) {
        r->writeIndex = 2;
    } else {
        r->writeIndex = -1;
    }
    FX_AddPrimitive(r);
    return r;
}

Ribbon* FX_StartRibbon(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t first, int32_t last,
                             int32_t lifetime, int32_t length, bool conditional) {
    auto* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[1]) return nullptr;
    const uint8_t* row = data->Block(1) + uint32_t(rowIndex) * kEffectRowSizes[1];
    const auto s8 = [row](uint32_t o) { return int8_t(row[o]); };
    const auto s16 = [row](uint32_t o) { return int32_t(FX_RowField<int16_t>(row, o)); };
    if (conditional && !(row[1] & 0x01)) return nullptr;
    Instance* host = RibbonHost(instance, s8(5));
    if (!host) return nullptr;
    // Zeros in the arguments stand for the row's own values, here for the segments and below for
    // lifetime and length.
    if (first == 0 && last == 0) {
        first = s8(2);
        last = s8(3);
    }
    if (lifetime == 0) lifetime = s16(6);
    if (length == 0) length = s16(8);
    Ribbon* r = FX_CreateRibbon(host, first, last, s8(4), lifetime, length, FX_RowField<uint16_t>(row, 10),
                                      FX_RowField<uint32_t>(row, 12), FX_RowField<uint32_t>(row, 16));
    if (!r) return nullptr;
    r->subdivisions = s8(23);
    r->distanceFade = s8(28);
    const uint32_t id = FX_RowField<uint32_t>(row, 24);
    // A texture id in the row wins over a frame looked up from a model.
    if (id) {
        r->texture = int32_t(id);
    } else {
        const ObjectData* textureObject = row[22] ? object : FX_ParticleObject();
        if (textureObject) r->texture = FX_GetModelTextureFrame(textureObject, s8(21), s8(20));
    }
    // The top two bits choose the draw mode; 0 keeps the ribbon's default of 2.
    if (row[1] >> 6) r->drawMode = uint8_t(row[1] >> 6);
    // Set after creation, because the header clears it.
    r->segmentId = row[0];
    r->fadeIn = row[29];
    r->fadeOut = row[30];
    // A fading-in ribbon starts transparent, so its first old edge must too; FX_CreateRibbon had
    // set it to the full-strength value.
    if (r->fadeIn) r->brightness = 0x2000;
    FX_NoteEffectStart(object, rowIndex, r->kind);
    return r;
}
