// The model preview element: an instance of a named object, born in the
// current unit and kept in front of the camera where the element is drawn.
#include "ui/elements/model_preview.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "audio/driver/sound_driver.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/euler.h"
#include "physics/instance_physics.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/element_records.h"
#include "ui/elements/keyframes.h"
#include "ui/hud/fade_groups.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/object_names.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"

namespace {

// Puts a live object instance behind a UI element. Opening the element allocates a counted state;
// the instance itself is born later, by Show or, for records flagged to create at draw, by Draw.
// Draw runs the track player and copies the resulting draw state into the preview's own state, and
// PlacePreview works from that copy, so it can run again between draws from Show, Update or
// UI_UpdatePreviews. A countdown keeps a new instance hidden for its first draws. The instance is
// reached through a serial check, because its storage may come to hold another one.
constexpr int32_t kGoldenShotgunVariable = 45;
constexpr int32_t kChromeUzisVariable = 44;
constexpr int32_t kCountdownStart = 4;
constexpr int32_t kVisibleBelow = 3;
// Turns a record's rotation value into radians, with 255 as the full turn: 51 gives a fifth of it,
// 72 degrees.
constexpr float kTurnUnits = 2.0f * float(M_PI) / 255.0f;

// The placement record a preview's instance is born with: model settings
// that pick the model by the record's byte.
struct PreviewPlacement {
    uint32_t type;
    float activeRangeSeen;
    float activeRangeUnseen;
    uint8_t model;
    uint8_t unused[3];
    uint32_t tail[2];
};

// The player has to stay the last member: its sound handles begin right behind it, in the extra
// bytes Open allocates.
struct PreviewState {
    int32_t openCount;
    uint32_t colour;
    Ptr32<Instance> instance;
    uint32_t serial;  // the instance's, while it is ours
    // The draw state as the last Draw left it, the player's own level included; PlacePreview reads
    // this and not the live stack.
    DrawStateStack kept;
    // Draws left until Show stops placing. It starts at 4 and the instance becomes visible once it
    // is below 3.
    int32_t countdown;
    float turn;
    PreviewPlacement placement;
    TrackPlayer player;  // followed by its sound handles
};

// Elements with a created instance, in no fixed order; null marks a free slot. When all slots are
// taken, Register leaves the element out.
UIElement* s_table[kUIPreviewTableSize];

UIModelRecord* AsModel(UIElement* e) {
    return reinterpret_cast<UIModelRecord*>(e);
}
PreviewState* PreviewStateOf(UIElement* e) {
    return reinterpret_cast<PreviewState*>(AsModel(e)->state.Get());
}

// The instance while it is still the one this preview made.
Instance* InstanceOf(PreviewState* state) {
    // The pointer alone proves nothing: a differing serial means the storage now belongs to
    // another instance.
    Instance* instance = state ? state->instance.Get() : nullptr;
    return instance && instance->serial == state->serial ? instance : nullptr;
}

// The upgraded or plain weapon by its game variable; the record keeps the
// name it shows.
void SwapWeaponName(UIModelRecord* model) {
    struct Pair {
        const char* plain;
        const char* upgraded;
        int32_t variable;
    };
    static constexpr Pair kPairs[] = {{"shotgun_rbweapon", "Golden_shotgun_rbweapon", kGoldenShotgunVariable},
                                      {"Ui_uzis", "Chrome_uzi_rbweapon", kChromeUzisVariable}};
    // The record's name may fill its field with no terminator, so it is compared through a copy
    // one byte longer.
    char name[kPreviewNameSize + 1];
    memcpy(name, model->name, kPreviewNameSize);
    name[kPreviewNameSize] = 0;
    // Works in both directions because the record itself is rewritten: with variable 45 set,
    // "shotgun_rbweapon" becomes "Golden_shotgun_rbweapon", and a later creation with the variable
    // at 0 turns it back. Other names pass unchanged.
    for (const Pair& pair : kPairs) {
        const bool upgraded = GAMEVAR_Get(pair.variable) != 0.0f;
        const char* replacement = nullptr;
        if (upgraded && strcasecmp(name, pair.plain) == 0) replacement = pair.upgraded;
        if (!upgraded && strcasecmp(name, pair.upgraded) == 0) replacement = pair.plain;
        if (!replacement) continue;
        // The field is cleared first because the copy brings no terminator; a replacement must fit
        // in kPreviewNameSize bytes.
        memset(model->name, 0, kPreviewNameSize);
        memcpy(model->name, replacement, strlen(replacement));
        return;
    }
}

void Register(UIElement* e) {
    for (UIElement*& slot : s_table)
        if (!slot) {
            slot = e;
            return;
        }
}

void Unregister(UIElement* e) {
    for (UIElement*& slot : s_table)
        if (slot == e) slot = nullptr;
}

// The object's data once it is loaded: the file system is pumped until it
// is, or until it has nothing more to do and the object is still missing.
ObjectData* LoadObject(const char* name) {
    // An id of 0 means the name is unknown, so nothing is requested or waited for.
    if (OBJECT_GetIdByName(name) == 0) return nullptr;
    ObjectTrackerEntry* entry = OBJECT_RequestByName(name);
    if (!entry) return nullptr;
    while (entry->state != OBJSTATE_LOADED) {
        // Idleness is sampled before the update and the state is tested after it, so a load that
        // completes during that last update still counts as a success.
        const bool idle = STREAM_IsFileSystemIdle();
        SNDDRV_Update(0.0f);
        if (idle && entry->state != OBJSTATE_LOADED) return nullptr;
    }
    return OBJECT_GetLoadedData(entry->objectId);
}

// Loads the object and births its instance, blocking until the load ends. On failure the state
// keeps a null instance, so the next Show or Draw tries again. The birth position is only a
// placeholder, since PlacePreview sets the real one.
bool CreateInstance(UIElement* e) {
    UIModelRecord* model = AsModel(e);
    PreviewState* state = PreviewStateOf(e);
    SwapWeaponName(model);
    char name[kPreviewNameSize + 1];
    memcpy(name, model->name, kPreviewNameSize);
    name[kPreviewNameSize] = 0;
    ObjectData* object = LoadObject(name);
    if (!object) return false;
    state->placement = PreviewPlacement{1, 0.0f, 0.0f, model->placementByte, {}, {}};
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    Instance* instance =
        INSTANCE_BirthObject(g_gameTracker.currentUnitId, zero, zero, &state->placement, object, 0, 0);
    if (!instance) return false;
    // A preview is placed by the UI alone: no processing, no physics, and
    // it is never saved.
    instance->flags |= INSTANCE_FLAG_NO_PROCESS;
    instance->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    PHYS_FreeInstancePhysics(instance);
    // A negative entry means the record asks for no animation.
    if (instance->anim && model->animEntry >= 0)
        if (const AnimEntry* entry = ANIM_GetAnimEntry(instance, model->animEntry))
            instance->anim->PlayEntryOnSection(entry, 0, 0);
    INSTANCE_UpdateMatrices(instance);
    // Stays hidden until Show's countdown has let it be placed from a kept draw state.
    instance->flags |= INSTANCE_FLAG_HIDDEN;
    state->instance = instance;
    // Stored together with the pointer; InstanceOf needs both to recognise the instance.
    state->serial = instance->serial;
    Register(e);
    SNDDRV_Update(0.0f);
    return true;
}

// Removes the instance only while it is still ours, but clears the link and the table slot either
// way, so UI_UpdatePreviews stops visiting the element.
void RemoveInstance(UIElement* e) {
    PreviewState* state = PreviewStateOf(e);
    if (Instance* instance = InstanceOf(state)) INSTANCE_Remove(instance, 0, 0);
    state->instance = nullptr;
    state->serial = 0;
    Unregister(e);
}

bool Held(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

// Computes position, colour, scale and rotation from the record, the kept draw state and the
// current camera. Animation and turning advance by one step per call.
void PlacePreview(UIElement* e) {
    UIModelRecord* model = AsModel(e);
    PreviewState* state = PreviewStateOf(e);
    Instance* instance = InstanceOf(state);
    if (!instance) return;
    const DrawStateStack& kept = state->kept;
    const uint16_t flags = e->header.flags;
    float x = model->x, y = model->y, depth = float(model->distance);
    e->ResolvePosition(&x, &y, &kept);
    if (!(flags & kElemNoPositionLevels)) kept.ApplyPosition(&x, &y, &depth);
    if (!(flags & kElemNoBaseOffset)) kept.AddBaseOffset(&x, &y, &depth);
    // A relative element whose kept x and y are both exactly 0 is hidden, and the rest of its
    // placement is skipped.
    if ((flags & kElemRelative) && kept.x == 0.0f && kept.y == 0.0f) {
        instance->flags |= INSTANCE_FLAG_HIDDEN;
        return;
    }
    const float timeFactor = g_gameTracker.timeMult;
    // The instance is flagged for no processing, so its animation is advanced here, by half the
    // time factor.
    if (instance->anim) instance->anim->AdvanceAllBy(timeFactor * 0.5f);

    const float level = HUD_GetFadeLevel(model->fadeGroup);
    float transparency = 1.0f - level;
    const uint32_t colour = kept.ApplyColour(state->colour, level, !(flags & kElemNoColourLevels));
    // An alpha of 128 is opaque and leaves the fade level in charge; another value replaces it.
    // Alpha 96 gives 1 - 96/128 = 0.25 transparency, and one above 128 goes negative and counts as
    // opaque below.
    if ((colour >> 24) != 128) transparency = 1.0f - float(colour >> 24) / 128.0f;
    if (transparency > 0.0f) {
        instance->flags |= INSTANCE_FLAG_FADING;
        instance->fade = transparency;
    } else {
        // Showing is the countdown's: an opaque preview only stops fading.
        instance->flags &= ~INSTANCE_FLAG_FADING;
        instance->fade = 0.0f;
    }
    instance->tint[0] = uint8_t(colour >> 16);
    instance->tint[1] = uint8_t(colour >> 8);
    instance->tint[2] = uint8_t(colour);

    const float d = float(model->distance);
    const float p = g_camera.projectionDistance;
    // Maps screen fractions onto a 512 by 384 plane at the projection distance, then scales by d /
    // p to reach depth d. The screen centre (0.5, 0.5) gives (0, 0, d); x = 1 with d equal to p
    // gives 256.
    const Vector view(d * (x * 512.0f - 256.0f) / p, d * (y * 384.0f - 192.0f) / p, d, 1.0f);
    Vector world;
    MATH_TransformPoint(&world, g_camera.viewToWorld, view);
    instance->position = world;

    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    if (!(flags & kElemNoScaleLevels)) kept.ApplyScale(&sx, &sy, &sz);
    // Depends on the projection distance but not on the preview's own: at p = 512 the record's
    // scale is used as it is.
    const float toScreen = 512.0f / p;
    instance->scale = Vector(model->scale * sx * toScreen, model->scale * sy * toScreen,
                             model->depthScale * sz * toScreen, 1.0f);

    Matrix own, camera = g_camera.viewToWorld, turned;
    // Only the camera's orientation may enter the product, so its translation is dropped.
    // Multiplying by it makes the record's rotation relative to the view.
    camera.SetTranslation(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    own.FromEulerZYX(Vector(model->rotation[0] * kTurnUnits, model->rotation[1] * kTurnUnits,
                            model->rotation[2] * kTurnUnits, 0.0f));
    MATH_MatrixMultiply(&turned, camera, own);
    Vector euler;
    MATH_MatrixToEuler(&euler, turned, EULER_ORDER_ZYX);
    if (model->previewFlags & kPreviewQuarterTurn) euler.z += float(M_PI) * 0.5f;
    // The speed is in degrees per unit of time factor: speed 2 at factor 1 turns 2 degrees, about
    // 0.035 radians. Holding both actions cancels out.
    const float step = model->turnSpeed * timeFactor * float(M_PI) / 180.0f;
    if (Held(kPreviewTurnBackAction)) state->turn -= step;
    if (Held(kPreviewTurnOnAction)) state->turn += step;
    float baseTurn = 0.0f;
    kept.AddBaseTurn(&baseTurn);
    euler.z += state->turn + baseTurn;
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    kept.ApplyRotation(&ax, &ay, &az, true);
    euler.x += ax;
    euler.y += ay;
    euler.z += az;
    // The fourth component carries the axis order, which must match the order used in the
    // extraction above.
    euler.w = float(EULER_ORDER_ZYX);
    instance->rotation = euler;
    // Has to follow the writes to position, scale and rotation, because the matrices are built
    // from them.
    INSTANCE_UpdateMatrices(instance);
    instance->flags |= INSTANCE_FLAG_DRAWN;
}

class ModelClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override {
        UIModelRecord* model = AsModel(e);
        // A repeated open only raises the count; Close has to be called as often.
        if (PreviewState* state = PreviewStateOf(e)) {
            ++state->openCount;
            return true;
        }
        const UIElementStyle* style = model->style;
        if (!style) return false;
        const KeyframeSetList* keys = style->keyframes;
        const int32_t soundKeys = keys ? keys->MaxSoundKeys() : 0;
        constexpr uint32_t kHead = sizeof(PreviewState) - sizeof(TrackPlayer);
        PreviewState* state =
            static_cast<PreviewState*>(UI_Alloc(kHead + TrackPlayer::SizeFor(soundKeys), kUIAllocRecord));
        if (!state) return false;
        // The memory comes raw from UI_Alloc and no constructor runs, so each field is set by hand
        // before the record is linked.
        state->openCount = 1;
        state->colour = style->colour;
        state->instance = nullptr;
        state->serial = 0;
        state->kept.Init();
        state->countdown = 0;
        state->turn = 0.0f;
        state->placement = PreviewPlacement{};
        state->player.Init(soundKeys);
        model->state = reinterpret_cast<UIPreviewState*>(state);
        return true;
    }
    void Close(UIElement* e) const override {
        PreviewState* state = PreviewStateOf(e);
        if (!state) return;
        // Tested before the count drops, because RemoveInstance still reads the state through the
        // element.
        if (state->openCount == 1 && state->instance) RemoveInstance(e);
        if (--state->openCount <= 0) AsModel(e)->state = nullptr;
    }
    // With the countdown at 0 this hides the instance and starts over at 4. Further calls lower it
    // and place the preview: 3 is still hidden, 2 is visible. Draw keeps calling until it is 0
    // again.
    void Show(UIElement* e) const override {
        PreviewState* state = PreviewStateOf(e);
        if (!state) return;
        if (!state->instance && !(AsModel(e)->previewFlags & kPreviewCreateAtDraw) && !CreateInstance(e)) return;
        Instance* instance = InstanceOf(state);
        if (!instance) return;
        INSTANCE_SetUnit(instance, g_gameTracker.currentUnitId);
        if (state->countdown > 0) {
            --state->countdown;
            PlacePreview(e);
            if (state->countdown < kVisibleBelow) instance->flags &= ~INSTANCE_FLAG_HIDDEN;
        } else {
            state->countdown = kCountdownStart;
            instance->flags |= INSTANCE_FLAG_HIDDEN;
            INSTANCE_UpdateMatrices(instance);
        }
    }
    // Does nothing for a flag of 0. Otherwise it hides the instance, and removes it too when a
    // single open remains; a shared preview keeps its instance.
    void Deactivate(UIElement* e, int32_t flag) const override {
        PreviewState* state = PreviewStateOf(e);
        Instance* instance = InstanceOf(state);
        if (!flag || !instance) return;
        INSTANCE_SetUnit(instance, g_gameTracker.currentUnitId);
        instance->flags |= INSTANCE_FLAG_HIDDEN;
        if (state->openCount == 1) RemoveInstance(e);
    }
    void Draw(UIElement* e, DrawStateStack* drawState) const override {
        PreviewState* state = PreviewStateOf(e);
        if (e->IsHidden() || !state) return;
        if (!state->instance && (AsModel(e)->previewFlags & kPreviewCreateAtDraw)) {
            if (!CreateInstance(e)) return;
            // From a countdown of 0 this sets 4, and the call further down lowers it to 3 within
            // the same draw.
            Show(e);
        }
        state->player.Apply(drawState, true);
        // Must sit between Apply and Leave: earlier it would miss the level the player pushes,
        // later that level is already popped.
        state->kept = *drawState;
        if (state->countdown > 0) Show(e);
        state->player.Leave(drawState);
    }
    // Repositions the preview and reports no input as handled.
    int32_t Update(UIElement* e, UIPage*, int32_t) const override {
        if (InstanceOf(PreviewStateOf(e))) PlacePreview(e);
        return 0;
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (!(e->header.flags & kElemFixedColour) && PreviewStateOf(e)) PreviewStateOf(e)->colour = colour;
    }
    void ClearFocusColour(UIElement* e) const override {
        if (PreviewStateOf(e) && AsModel(e)->style) PreviewStateOf(e)->colour = AsModel(e)->style->colour;
    }
    TrackPlayer* GetTrackPlayer(UIElement* e) const override {
        return PreviewStateOf(e) ? &PreviewStateOf(e)->player : nullptr;
    }
    KeyframeSetList* GetTrackSet(UIElement* e) const override {
        const UIElementStyle* style = AsModel(e)->style;
        return style ? style->keyframes.Get() : nullptr;
    }
};

const ModelClass kModel{};

}  // namespace

void UI_UpdatePreviews() {
    // The instance test skips elements whose instance has been replaced since they registered.
    for (UIElement* preview : s_table)
        if (preview && InstanceOf(PreviewStateOf(preview))) PlacePreview(preview);
}

void UI_ResetPreviews() {
    for (UIElement*& slot : s_table) slot = nullptr;
}

Instance* UI_GetPreviewInstance(UIElement* preview) {
    return InstanceOf(PreviewStateOf(preview));
}

float UI_GetPreviewTurn(UIElement* preview) {
    const PreviewState* state = PreviewStateOf(preview);
    return state ? state->turn : 0.0f;
}

const UIElementClass* UI_ModelClass() {
    return &kModel;
}
