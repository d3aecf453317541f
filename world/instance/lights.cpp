/*
 * Keeps a fixed table of dynamic lights owned by instances and hands them to the scene. A slot is
 * in use while it has an owner; its base colour and position are what the setters and animations
 * write. LIGHT_UpdateAll derives the shown colour from them with fades applied, and ends lights
 * whose life has run out. LIGHT_AddSceneLights then turns the remaining slots into scene lights
 * for the frame. LIGHT_InitAll has to run first, because it gives each slot the index that ties it
 * to the byte and shape arrays.
 */
#include "world/instance/lights.h"

#include <algorithm>
#include <cstring>

#include "core/resources/section_format.h"
#include "core/resources/section_resolver.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "render/light_description.h"
#include "render/pc/render_interface.h"
#include "render/scene/scene.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"

DynamicLight g_dynamicLights[kDynamicLightCount];
// Indexed by slotIndex. Zero keeps a light out of the scene although its slot goes on ageing.
uint8_t g_dynamicLightBytes[kDynamicLightCount];
// Recounted by LIGHT_UpdateAll, and includes lights that expire during that same update.
int32_t g_dynamicLightCount;
DynamicLightShape g_dynamicLightShapes[kDynamicLightCount];

namespace {

// Starts at 1, so the zero that clearing leaves in a slot differs from the first serials given
// out.
uint32_t s_nextSerial = 1;

constexpr float kMinRadius = 1.0f;
constexpr float kCarriedProjectorBack = 570.0f;
// Compared with a squared length, so it stands for a length of 0.01.
constexpr float kNearZeroSq = 0.0001f;
// Compared with the z of a unit vector: directions within about 2.6 degrees of straight up or down
// count as vertical.
constexpr float kVerticalSpot = 0.999f;

Vector ToVector(const float v[3]) {
    return Vector(v[0], v[1], v[2]);
}

void Store(float out[3], const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The pointer is nulled after the release, so a second call does nothing.
void ReleaseRendererLight(DynamicLight* slot) {
    if (RenderLightSource* light = slot->rendererLight) light->Release();
    slot->rendererLight = nullptr;
}

// A slot made free or ready for a new light: only its index stays.
void Clear(DynamicLight* slot) {
    // Must come before the memset, which would wipe the pointer and leave the renderer light
    // unreleased. The memset also nulls the owner, which is what makes the slot free.
    ReleaseRendererLight(slot);
    const uint8_t index = slot->slotIndex;
    memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->slotIndex = index;
    if (index < kDynamicLightCount) g_dynamicLightShapes[index] = DynamicLightShape{};
}

// Changes the base colour only; the shown colour follows at the next LIGHT_UpdateAll.
void Recolour(DynamicLight* slot, int32_t r, int32_t g, int32_t b, float radius) {
    slot->radius = std::max(radius, kMinRadius);
    slot->baseColour[0] = float(r);
    slot->baseColour[1] = float(g);
    slot->baseColour[2] = float(b);
}

DynamicLightShape* ShapeOf(DynamicLight* slot) {
    return slot && slot->slotIndex < kDynamicLightCount ? &g_dynamicLightShapes[slot->slotIndex] : nullptr;
}

// The matrix of an owner's segment (segment >= 0) or attachment point
// -segment; false for a segment its matrices do not hold.
bool OwnerMatrix(Instance* owner, int32_t segment, Matrix* m) {
    // Negative numbers name attachment points, so -3 asks for point 3.
    if (segment < 0) return INSTANCE_GetSegmentMatrix(owner, -segment, m, 0) != 0;
    const Matrix* held = INSTANCE_SegmentMatrixAt(owner, segment, nullptr);
    if (held) *m = *held;
    return held != nullptr;
}

// Where the owner holds the light: a segment's translation, an attachment
// point's, or (for a fixed light at creation, and a segment it does not
// have) its position.
Vector OwnerPoint(Instance* owner, int32_t segment) {
    Matrix m;
    // The fixed value is tested first so that it is not looked up as a segment or attachment
    // point.
    if (segment == kLightFixed || !OwnerMatrix(owner, segment, &m)) return owner->position;
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Lower numbers matter more. A free slot is preferred, then the first slot with a higher number,
// then the last slot with an equal one. With every slot taken by priorities 1, 3 and 5, a request
// of 2 gets the first 3 or 5 in table order, and a request of 0 gets the first slot; if all hold
// 1, a request of 2 gets null. The slot may still hold its old light, which the caller must clear.
DynamicLight* TakeSlot(int32_t priority) {
    for (DynamicLight& slot : g_dynamicLights)
        if (!slot.owner) return &slot;
    for (DynamicLight& slot : g_dynamicLights)
        if (slot.priority > priority) return &slot;
    for (int32_t i = kDynamicLightCount - 1; i >= 0; --i)
        if (g_dynamicLights[i].priority == priority) return &g_dynamicLights[i];
    return nullptr;
}

void Scale(float colour[3], float s) {
    for (int i = 0; i < 3; ++i) colour[i] *= s;
}

bool Picks(const DynamicLight& slot, const Instance* owner, int16_t tag) {
    return slot.owner == owner && (tag == kLightAnyTag || slot.tag == tag);
}

Vector Normalised(Vector v) {
    v.Normalize();
    return v;
}

Vector Cross(const Vector& u, const Vector& v) {
    Vector out;
    MATH_CrossProduct(&out, u, v);
    return out;
}

// A placement whose z axis is the normalised direction f, its x axis
// horizontal.
void Orient(Matrix* m, const Vector& f, const Vector& translation) {
    // f must be of unit length and not vertical, since its cross product with the z axis would
    // then be zero. For f = (0, 1, 0), right is (-1, 0, 0) and up is (0, 0, 1).
    const Vector right = Normalised(Cross(Vector(0.0f, 0.0f, 1.0f), f));
    const Vector up = Normalised(Cross(f, right));
    m->SetRows(right, up, f, Vector(translation.x, translation.y, translation.z, 1.0f));
}

// The projection of a slot's renderer light, when its settings allow one.
void GetProjectedLight(const DynamicLight& slot, StreamUnit* unit, DynamicSceneLight* out) {
    RenderLightSource* source = slot.rendererLight;
    const LightDescription& settings = source->GetDescription();
    // Returning here leaves the kind at SCENELIGHT_NONE, so nothing is added to the scene for this
    // slot.
    if (!settings.enabled[0] && !settings.enabled[1]) return;
    const Instance* owner = slot.owner;
    const bool carried = settings.kind == LIGHTKIND_SPOT && owner->parent &&
                         owner->parent == g_gameTracker.playerInstance.Get();
    if (carried) {
        // Only units whose settings allow it show the projector of an item
        // the player carries.
        const UnitRenderSettings* record = unit->data->settings;
        if (!record || !record->projectorAllowed) return;
        out->handUnitValue = true;
        out->unitValue = record->projectorValue;
    }
    Vector d(slot.cone[0], slot.cone[1], slot.cone[2]);
    // The stored direction is made of whole numbers, so any nonzero component gives at least 1.
    // Only a direction that was not set falls through to the owner's segment, whose negative y
    // axis is used instead.
    if (MATH_VectorLengthSquared(d) < kNearZeroSq) {
        Matrix m;
        if (!OwnerMatrix(slot.owner, slot.segment, &m)) m.SetIdentity();
        d = Vector(-m.m[1][0], -m.m[1][1], -m.m[1][2]);
    }
    Vector p = ToVector(slot.basePosition);
    out->matrix.SetIdentity();
    // Other kinds keep the identity rotation and take only the translation below.
    if (settings.kind == LIGHTKIND_SPOT) {
        if (carried) p = Vector(p.x - kCarriedProjectorBack * d.x, p.y - kCarriedProjectorBack * d.y,
                                p.z - kCarriedProjectorBack * d.z);
        Orient(&out->matrix, Normalised(d), p);
    }
    out->matrix.SetTranslation(p);
    out->source = source;
    out->kind = SCENELIGHT_PROJECTED;
}

// How far a fade of that many ticks has come, in 4096ths, at a tick count
// below it. Lives and fades come from level code: a fade of no ticks (or
// fewer) is no fade, and a count past either end is worked out in 64 bits.
float FadeFraction(int32_t ticks, int16_t fadeTicks) {
    if (fadeTicks <= 0) return 1.0f;
    // For 5 ticks of 20 this gives 5 * 4096 / 20 = 1024, a fraction of 0.25.
    return float(int64_t(ticks) * 4096 / fadeTicks) / 4096.0f;
}

}  // namespace

// The serial counter is not restarted, so a serial kept from before does not match the first
// lights added afterwards.
void LIGHT_InitAll() {
    TRACE_NoteCall("LIGHT_InitAll");
    for (int32_t i = 0; i < kDynamicLightCount; ++i) {
        ReleaseRendererLight(&g_dynamicLights[i]);
        memset(static_cast<void*>(&g_dynamicLights[i]), 0, sizeof g_dynamicLights[i]);
        g_dynamicLights[i].slotIndex = uint8_t(i);
    }
    memset(g_dynamicLightBytes, 0, sizeof g_dynamicLightBytes);
    for (DynamicLightShape& shape : g_dynamicLightShapes) shape = DynamicLightShape{};
    g_dynamicLightCount = 0;
}

// Answers null without an owner or when TakeSlot finds nothing to replace. Only the base colour is
// filled in; the shown colour stays black until LIGHT_UpdateAll runs, so a plain light added after
// that update first appears a frame later.
DynamicLight* INSTANCE_AddDynamicLight(Instance* owner, int32_t segment, int32_t r, int32_t g, int32_t b, float radius,
                                       int32_t priority, int32_t life, uint8_t rendererByte, uint8_t kind,
                                       bool testPlayer) {
    DynamicLight* slot = owner ? TakeSlot(priority) : nullptr;
    if (!slot) return nullptr;
    // A slot taken from another light gives up its renderer light and shape here.
    Clear(slot);
    slot->radius = slot->radiusCopy = std::max(radius, kMinRadius);
    slot->priority = int8_t(priority);
    slot->life = life;
    slot->kind = kind;
    // Callers can find the light again by this number; once the slot is reused, the old serial no
    // longer matches.
    slot->serial = s_nextSerial++;
    slot->owner = owner;
    slot->baseColour[0] = float(r);
    slot->baseColour[1] = float(g);
    slot->baseColour[2] = float(b);
    slot->segment = int16_t(segment);
    const Vector at = OwnerPoint(owner, segment);
    Store(slot->basePosition, at);
    uint8_t byte = rendererByte;
    const Instance* player = g_gameTracker.playerInstance;
    // Decided once, at creation: a player already within the radius keeps the light out of the
    // scene, and walking away later does not bring it back here.
    if (testPlayer && player && MATH_Distance(at, player->position) <= slot->radius) byte = 0;
    g_dynamicLightBytes[slot->slotIndex] = byte;
    return slot;
}

void LIGHT_SetFades(DynamicLight* slot, int16_t fadeInTicks, int16_t fadeOutTicks) {
    if (!slot) return;
    slot->fadeInTicks = fadeInTicks;
    slot->fadeOutTicks = fadeOutTicks;
}

void LIGHT_SetPosition(DynamicLight* slot, const Vector& position) {
    if (slot) Store(slot->basePosition, position);
}

// A light that is replaced or cleared gives its renderer light back.
void LIGHT_AttachRendererLight(DynamicLight* slot, const LightDescription* description) {
    if (!slot) return;
    ReleaseRendererLight(slot);
    // A null description only removes the present renderer light.
    if (!description) return;
    // The renderer makes the source from a copy whose texture id has become
    // a texture slot; a renderer without light sources gives none.
    LightDescription copy = *description;
    SectionResolver* textures = SECTION_GetResolver(SECTIONTYPE_TEXTURE);
    copy.textureId = textures ? textures->Lookup(copy.textureId) : 0;
    copy.runtimeSource = nullptr;
    RenderInterface* renderer = SCENE_GetRenderer();
    slot->rendererLight = renderer ? renderer->CreateLightSource(copy) : nullptr;
}

void INSTANCE_FadeOutLights(Instance* owner, int32_t ticks, int16_t tag) {
    for (DynamicLight& slot : g_dynamicLights) {
        if (!Picks(slot, owner, tag)) continue;
        // Given ticks become both the life and the fade length, so the fade starts at full colour;
        // they must fit in 16 bits. With zero ticks the light uses its own fade length, and one
        // already inside its fade is not prolonged.
        if (ticks != 0) {
            slot.fadeOutTicks = int16_t(ticks);
            slot.life = ticks;
        } else if (slot.life == kLightLifeUnlimited || slot.life > slot.fadeOutTicks) {
            slot.life = slot.fadeOutTicks;
        }
    }
}

void INSTANCE_FadeOutAllLights(Instance* owner, int32_t ticks) {
    INSTANCE_FadeOutLights(owner, ticks, kLightAnyTag);
}

DynamicLight* LIGHT_SetWorldLight(uint32_t serial, int32_t r, int32_t g, int32_t b, float radius) {
    for (DynamicLight& slot : g_dynamicLights) {
        // Unlike INSTANCE_UpdateDynamicLight, this refuses a light carried by a segment even if
        // the serial matches.
        if (!slot.owner || slot.serial != serial || slot.segment != kLightFixed) continue;
        Recolour(&slot, r, g, b, radius);
        return &slot;
    }
    return nullptr;
}

DynamicLight* INSTANCE_UpdateDynamicLight(uint32_t serial, int32_t r, int32_t g, int32_t b, float radius) {
    for (DynamicLight& slot : g_dynamicLights) {
        if (!slot.owner || slot.serial != serial) continue;
        Recolour(&slot, r, g, b, radius);
        return &slot;
    }
    return nullptr;
}

void INSTANCE_SetDynamicLightShape(DynamicLight* slot, int16_t a, int16_t b) {
    if (DynamicLightShape* shape = ShapeOf(slot)) {
        shape->shape[0] = a;
        shape->shape[1] = b;
    }
}

void INSTANCE_SetDynamicLightRecord(DynamicLight* slot, const void* record) {
    // Only the pointer is kept, so the record has to outlive its use by the slot.
    if (DynamicLightShape* shape = ShapeOf(slot)) shape->record = record;
}

void LIGHT_SetOrigin(DynamicLight* slot, const Vector& origin) {
    if (DynamicLightShape* shape = ShapeOf(slot)) Store(shape->origin, origin);
}

// Stored in 4096ths, so 0.5 becomes 2048. Components of a unit vector fit easily in 16 bits.
void LIGHT_SetDirection(DynamicLight* slot, const Vector& unit) {
    if (!slot) return;
    slot->cone[0] = int16_t(unit.x * 4096.0f);
    slot->cone[1] = int16_t(unit.y * 4096.0f);
    slot->cone[2] = int16_t(unit.z * 4096.0f);
}

// An outer value of zero makes LIGHT_GetSceneLight treat the slot as a point light.
void LIGHT_SetCone(DynamicLight* slot, int16_t inner, int16_t outer) {
    if (!slot) return;
    slot->cone[3] = inner;
    slot->cone[4] = outer;
}

void LIGHT_Animate(const LightAnimTable* table, DynamicLight* slot, int32_t a, int32_t b) {
    if (!table || !slot || table->keyCount == 0 || !table->keys) return;
    const int32_t n = table->keyCount;
    const int32_t frames = int32_t((g_gameTracker.timeTicks / 4096) % 65536);
    // The position in the loop, in 4096ths of a key. With 4 keys, speed 1024 and frame 14, 14336
    // stays below 16384, giving key 3 and a fraction of 0.5.
    int32_t c = frames * table->speed % (n * 4096);
    // A negative speed plays the keys backwards instead of reading before
    // the first.
    if (c < 0) c += n * 4096;
    const int32_t k = c / 4096;
    // The last key blends back into the first, which closes the loop.
    const int32_t next = k + 1 < n ? k + 1 : 0;
    const float f = float(c % 4096) / 4096.0f;
    const LightAnimKey& now = table->keys[k];
    const LightAnimKey& then = table->keys[next];
    const auto blend = [f](int16_t x, int16_t y) { return float(x) + f * float(y - x); };
    // The table also decides where the light sits; the position follows at the next
    // LIGHT_UpdateAll.
    slot->segment = table->segment;
    // Both scales are in 4096ths: a works on the radius, b on the colour, and 4096 leaves the key
    // values as they are.
    slot->radius = std::max(kMinRadius, float(a) / 4096.0f * blend(now.radius, then.radius));
    slot->baseColour[0] = float(b) / 4096.0f * blend(now.r, then.r);
    slot->baseColour[1] = float(b) / 4096.0f * blend(now.g, then.g);
    slot->baseColour[2] = float(b) / 4096.0f * blend(now.b, then.b);
}

// Animates only the first slot the owner holds. That slot is returned even if the table was null
// and nothing changed.
DynamicLight* LIGHT_AnimateByOwner(const LightAnimTable* table, Instance* owner, int32_t a, int32_t b) {
    if (!owner) return nullptr;
    for (DynamicLight& slot : g_dynamicLights) {
        if (slot.owner != owner) continue;
        LIGHT_Animate(table, &slot, a, b);
        return &slot;
    }
    return nullptr;
}

void LIGHT_MoveWorldLights(const Vector& offset) {
    for (DynamicLight& slot : g_dynamicLights) {
        // Lights on a segment are skipped because LIGHT_UpdateAll places them from their owner
        // again.
        if (!slot.owner || slot.segment != kLightFixed) continue;
        slot.basePosition[0] += offset.x;
        slot.basePosition[1] += offset.y;
        slot.basePosition[2] += offset.z;
    }
}

void LIGHT_RemoveBySerial(uint32_t serial) {
    for (DynamicLight& slot : g_dynamicLights)
        if (slot.owner && slot.serial == serial) Clear(&slot);
}

void INSTANCE_RemoveLights(Instance* owner, int16_t tag) {
    // Free slots have a null owner and would match a null argument.
    if (!owner) return;
    for (DynamicLight& slot : g_dynamicLights)
        if (Picks(slot, owner, tag)) Clear(&slot);
}

void INSTANCE_RemoveAllLights(Instance* owner) {
    INSTANCE_RemoveLights(owner, kLightAnyTag);
}

void LIGHT_UpdateAll() {
    TRACE_NoteCall("LIGHT_UpdateAll");
    const int32_t ticks = FX_GetFrameTicks();
    g_dynamicLightCount = 0;
    for (DynamicLight& slot : g_dynamicLights) {
        Instance* owner = slot.owner;
        if (!owner) continue;
        ++g_dynamicLightCount;
        // Fixed lights keep the position they were given or moved to.
        if (slot.segment != kLightFixed) Store(slot.basePosition, OwnerPoint(owner, slot.segment));
        memcpy(slot.position, slot.basePosition, sizeof slot.position);
        memcpy(slot.colour, slot.baseColour, sizeof slot.colour);
        // Both fades start from the fresh copy of the base colour and multiply, so a short light
        // may be fading in and out at once. With a fade-in of 20 ticks and an age of 5, a quarter
        // of the colour remains.
        if (slot.age < slot.fadeInTicks) Scale(slot.colour, FadeFraction(slot.age, slot.fadeInTicks));
        if (slot.life != kLightLifeUnlimited && slot.life < slot.fadeOutTicks)
            Scale(slot.colour, FadeFraction(slot.life, slot.fadeOutTicks));
        // An owner fade of 0.25 leaves three quarters of the colour; the fade of a lite instance
        // is not read.
        if (!(owner->flags & INSTANCE_FLAG_LITE) && owner->fade != 0.0f) Scale(slot.colour, 1.0f - owner->fade);
        if (owner->flags & INSTANCE_FLAG_HIDDEN) Scale(slot.colour, 0.0f);
        // Advanced after the colour is worked out, so a light with a fade-in is black at its first
        // update.
        slot.age += ticks;
        if (slot.life == kLightLifeUnlimited) continue;
        slot.life -= ticks;
        // Happens before the scene lights are made, so the colour computed in this last update is
        // not shown.
        if (slot.life <= 0) Clear(&slot);
    }
}

void LIGHT_NormaliseColour(const float colour[3], float out[3], float* intensity) {
    const float m = std::max({colour[0], colour[1], colour[2]});
    // Colours above 255 are scaled by their largest channel and the excess goes to the intensity:
    // (510, 255, 0) becomes (1, 0.5, 0) at intensity 2. Otherwise the division is by 255 and the
    // intensity is 1.
    const float scale = m > 255.0f ? 1.0f / m : 1.0f / 255.0f;
    for (int i = 0; i < 3; ++i) out[i] = colour[i] * scale;
    *intensity = m > 255.0f ? m / 255.0f : 1.0f;
}

void LIGHT_GetSceneLight(const DynamicLight& slot, DynamicSceneLight* out) {
    *out = DynamicSceneLight{};
    // Set first, so that each early return below means no light.
    out->kind = SCENELIGHT_NONE;
    const Instance* owner = slot.owner;
    if (!owner || !g_dynamicLightBytes[slot.slotIndex]) return;
    const bool dark = slot.colour[0] == 0.0f && slot.colour[1] == 0.0f && slot.colour[2] == 0.0f;
    // A renderer light is kept even when black, because its projection does not use the slot's
    // colour.
    if (dark && !slot.rendererLight) return;
    StreamUnit* unit = STREAM_FindUnit(owner->unitId);
    if (!unit || unit->hidden) return;
    out->unit = unit;
    if (slot.rendererLight) {
        GetProjectedLight(slot, unit, out);
        return;
    }
    LIGHT_NormaliseColour(slot.colour, out->colour, &out->intensity);
    out->range = slot.radius;
    const Vector at = ToVector(slot.basePosition);
    out->matrix.SetIdentity();
    out->matrix.SetTranslation(at);
    if (slot.cone[4] == 0) {
        out->kind = SCENELIGHT_POINT;
        return;
    }
    out->kind = SCENELIGHT_SPOT;
    out->cone[0] = float(slot.cone[3]);
    out->cone[1] = float(slot.cone[4]);
    const Vector f = Normalised(Vector(slot.cone[0], slot.cone[1], slot.cone[2]));
    // Orient would get a zero cross product from a vertical direction, so fixed x and y axes stand
    // in.
    if (f.z > kVerticalSpot || f.z < -kVerticalSpot)
        out->matrix.SetRows(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), f,
                            Vector(at.x, at.y, at.z, 1.0f));
    else
        Orient(&out->matrix, f, at);
}

void LIGHT_AddSceneLights() {
    TRACE_NoteCall("LIGHT_AddSceneLights");
    for (const DynamicLight& slot : g_dynamicLights) {
        DynamicSceneLight s;
        LIGHT_GetSceneLight(slot, &s);
        if (s.kind == SCENELIGHT_NONE) continue;
        // The owner is known to be set here, since a slot without one yields SCENELIGHT_NONE.
        const int32_t unitId = slot.owner->unitId;
        if (s.kind == SCENELIGHT_PROJECTED) {
            if (SceneLight* light = SCENE_MakeFrameProjectedLight(unitId, s.source)) light->SetMatrix(s.matrix);
            continue;
        }
        SceneLight* light = SCENE_MakeFrameLight(unitId, s.kind == SCENELIGHT_SPOT);
        if (!light) continue;
        const Vector colour(s.colour[0], s.colour[1], s.colour[2], 1.0f);
        light->SetRange(s.range);
        if (RendererLight* renderer = light->GetRendererLight()) {
            renderer->SetColours(colour, colour);
            renderer->SetIntensity(s.intensity);
            if (s.kind == SCENELIGHT_SPOT) renderer->SetCone(s.cone[0], s.cone[1]);
        }
        light->SetMatrix(s.matrix);
    }
}

void LIGHT_ApplyFlicker(const LightFlicker* flicker, DynamicLight* light, int32_t radiusScale, int32_t colourScale) {
    if (!flicker || !light || flicker->keyCount == 0) return;
    // The keys lie in memory directly behind the header.
    const auto* keys = reinterpret_cast<const LightFlickerKey*>(flicker + 1);
    // A hold of zero counts as one frame, which keeps the divisions below valid.
    const uint32_t hold = flicker->framesPerKey ? flicker->framesPerKey : 1;
    const uint32_t frame = g_gameTracker.frameCount;
    // With 3 keys held 4 frames each, frame 10 gives key 2 and t = 0.5, halfway from key 2 back to
    // key 0.
    const uint32_t k = (frame / hold) % flicker->keyCount;
    const LightFlickerKey& a = keys[k];
    const LightFlickerKey& b = keys[(k + 1) % flicker->keyCount];
    const float t = float(frame % hold) / float(hold);
    const float radius = (float(a.radius) + (float(b.radius) - float(a.radius)) * t) * float(radiusScale) / 4096.0f;
    light->radius = std::max(radius, kMinRadius);
    for (int c = 0; c < 3; ++c)
        light->baseColour[c] =
            (float(a.colour[c]) + (float(b.colour[c]) - float(a.colour[c])) * t) * float(colourScale) / 4096.0f;
}

int32_t INSTANCE_ApplyLightFlicker(const LightFlicker* flicker, Instance* instance, int32_t radiusScale,
                                   int32_t colourScale) {
    for (DynamicLight& slot : g_dynamicLights) {
        // A null instance would equal the owner of a free slot, hence the second test. Only the
        // first matching light flickers.
        if (slot.owner.Get() != instance || !instance) continue;
        LIGHT_ApplyFlicker(flicker, &slot, radiusScale, colourScale);
        return 1;
    }
    return 0;
}
