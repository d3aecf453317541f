/*
 * Implements the events a cinematic fires, the game-instance side of a cine entity, and the
 * registries that create both by name. CINE_LoadEvent matches a type name in the block to a
 * loader, which must consume exactly its payload, because the next read starts where it stops.
 * Fire acts later: many types do nothing outside CINEFIRE_PLAY, while some that set plain state
 * ignore the mode. Screen-effect and time-scale ramps keep their progress in the event itself and
 * advance through CINE_StepEventRamps, until they finish or CINE_DispatchEndEvents stops them.
 * GameCineEntity holds its instance by pointer and serial, and checks both before touching it.
 */
#include "cine/cine_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cine/cine_data.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/fade_channels.h"
#include "core/util/text.h"
#include "fx/effect_commands.h"
#include "fx/cine_fx_calls.h"
#include "fx/effect_primitives.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

using LoadEvent = CineEvent* (*)(CineReader* reader);

// Pairs the name stored in a block with the loader that reads the payload behind it.
struct EventType {
    const char* name;
    LoadEvent load;
};

// Both registries are null until created, and lookups treat null as having no types.
std::vector<EventType>* s_events;
std::vector<const char*>* s_entityTypes;

constexpr uint32_t kCineFloorProbeMask = 513;

// A payload's float scaled to a whole number within [low, high]; not a
// number gives low.
int32_t Scaled(float value, float scale, int32_t low, int32_t high) {
    // Seconds become frames this way: 2.5 scaled by 30 gives 75. Clamping happens while the value
    // is still a float, because converting one that does not fit an int32_t is undefined.
    const float v = value * scale;
    // Written as a negated comparison so that a NaN, which compares false, also lands on low.
    if (!(v > float(low))) return low;
    if (v >= float(high)) return high;
    return int32_t(v);
}

GameCineEntity* EntityOf(CineBinding* b) {
    return b ? b->gameEntity : nullptr;
}

// Null without a binding, without a game entity, or once the instance is no longer live, so
// callers need one test.
Instance* BoundInstance(CineBinding* b) {
    GameCineEntity* e = EntityOf(b);
    return e ? e->Live() : nullptr;
}

// --- The event types --------------------------------------------------------------------

class CameraSelectEvent final : public CineEvent {
public:
    int32_t entityIndex = 0;
    const char* TypeName() const override { return "CameraSelect"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        // The fire mode is not checked, so the selected camera follows in other modes than play
        // too. The context may come without a camera slot.
        if (c.cameraEntity) *c.cameraEntity = entityIndex;
        CINE_EnterCameraMode();
    }
    static CineEvent* Load(CineReader* r) {
        r->Align4();
        const int32_t index = r->S32("CameraSelect entity");
        auto* e = new CameraSelectEvent;
        e->entityIndex = index;
        return e;
    }
};

class HideEvent final : public CineEvent {
public:
    bool hidden = false;
    const char* TypeName() const override { return "Hide"; }
    void Fire(CineBinding* b, const CineFireContext&) override {
        // Not limited to play mode, so visibility is also set when events fire in another mode.
        if (GameCineEntity* e = EntityOf(b)) e->SetHidden(hidden);
    }
    static CineEvent* Load(CineReader* r) {
        const bool hidden = r->U8("Hide flag") != 0;
        auto* e = new HideEvent;
        e->hidden = hidden;
        return e;
    }
};

class HideActorEvent final : public CineEvent {
public:
    int32_t introId = 0;
    bool hidden = false;
    const char* TypeName() const override { return "HideActor"; }
    // Addresses an instance by intro id, so it works without a binding.
    void Fire(CineBinding*, const CineFireContext&) override { CINE_SetIntroHidden(introId, hidden); }
    static CineEvent* Load(CineReader* r) {
        r->Align4();
        const int32_t id = r->S32("HideActor intro");
        const bool hidden = r->U8("HideActor flag") != 0;
        auto* e = new HideActorEvent;
        e->introId = id;
        e->hidden = hidden;
        return e;
    }
};

class DebugTextEvent final : public CineEvent {
public:
    const char* text = "";
    uint32_t frames = 60;
    const char* TypeName() const override { return "DebugText"; }
    // Firing has no effect, but the payload must still be loaded to bring the cursor to the next
    // event.
    void Fire(CineBinding*, const CineFireContext&) override {}
    static CineEvent* Load(CineReader* r) {
        const char* text = r->Text("DebugText text");
        r->Align4();
        const uint32_t frames = r->U32("DebugText frames");
        auto* e = new DebugTextEvent;
        e->text = text;
        e->frames = frames;
        // The slot is the address of the member inside the allocated event, which stays put until
        // CINE_CopyNames repoints it. The address of the local would be gone by then.
        r->nameSlots.push_back(&e->text);
        return e;
    }
};

class AnimateEvent final : public CineEvent {
public:
    int32_t mode = 1, anim = 0, blend = 0, startFrame = 0, reserved = 4096;
    bool motionRate = false;
    const char* TypeName() const override { return "Animate"; }
    void Fire(CineBinding* b, const CineFireContext& c) override {
        // Outside play mode nothing is started, and the entity's motion-rate flag stays as it was.
        if (c.mode != CINEFIRE_PLAY) return;
        GameCineEntity* e = EntityOf(b);
        if (!e || !e->Live()) return;
        CINE_PlayInstanceAnim(e->Live(), mode, anim, blend, startFrame);
        // The flag is only ever raised here; an event without it leaves an earlier setting in
        // place.
        if (motionRate) e->motionRate = true;
    }
    static CineEvent* Load(CineReader* r) {
        r->Align4();
        int32_t v[5];
        // Five words in stored order: mode, anim, blend, start frame and a reserved one that is
        // kept but not used when firing.
        for (int32_t& x : v) x = r->S32("Animate values");
        const bool rate = r->U8("Animate motion rate") != 0;
        auto* e = new AnimateEvent;
        e->mode = v[0];
        e->anim = v[1];
        e->blend = v[2];
        e->startFrame = v[3];
        e->reserved = v[4];
        e->motionRate = rate;
        return e;
    }
};

class CinematicEvent final : public CineEvent {
public:
    CineCinematicFields f;
    const char* TypeName() const override { return "Cinematic"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY) return;
        // Kind 0 runs a named stream and kind 1 a playback from a unit; other kinds do nothing.
        if (f.kind == 0) {
            // A stream of this name that is already active is not started again, just played.
            if (!QENCine_IsNamedStreamActive(f.streamName))
                QENCine_StartStream(f.streamName, int32_t(f.unitId), f.takeCamera != 0, f.placeAtEnd == 0,
                                    int32_t(f.endTrigger), c.time);
            // Asked again because the start above may not have left the stream active.
            if (QENCine_IsNamedStreamActive(f.streamName)) QENCine_PlayStream();
            QENCine_SetStreamDrivesTime(true);
        } else if (f.kind == 1) {
            CINE_StartPlaybackFromUnit(f.streamName, int32_t(f.unitId), f.takeCamera != 0, f.placeAtEnd == 0,
                                       int32_t(f.endTrigger), f.image);
        }
    }
    static CineEvent* Load(CineReader* r) {
        CineCinematicFields v;
        r->Align4();
        v.unitId = r->U32("Cinematic unit");
        r->Align2();
        v.kind = r->S16("Cinematic kind");
        v.takeCamera = r->S16("Cinematic camera");
        v.reserved = r->S16("Cinematic reserved");
        v.placeAtEnd = r->S16("Cinematic place");
        r->Align4();
        v.endTrigger = r->U32("Cinematic trigger");
        v.image = r->U32("Cinematic image");
        v.reserved2 = r->U32("Cinematic reserved");
        v.streamName = r->Text("Cinematic stream name");
        auto* e = new CinematicEvent;
        e->f = v;
        // Registered on the event's own copy of the fields, since v ends with this function.
        r->nameSlots.push_back(&e->f.streamName);
        return e;
    }
};

class ScreenWipeEvent final : public CineEvent {
public:
    int16_t channel = 0, preset = 0, frames = 0;
    const char* TypeName() const override { return "ScreenWipe"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY || preset == 0) return;
        // Preset 1 stands for -30 frames and preset 2 for 30; other nonzero presets use the stored
        // count. The sign picks the value passed on and the size gives the length: -45 passes 100
        // over 45 frames, 45 passes 0 over 45.
        const int32_t f = preset == 1 ? -30 : preset == 2 ? 30 : frames;
        GAMELOOP_SetFadeChannel(channel, f <= 0 ? 100 : 0, std::abs(f));
    }
    static CineEvent* Load(CineReader* r) {
        r->Align2();
        auto* e = new ScreenWipeEvent;
        int16_t v[3];
        for (int16_t& x : v) x = r->S16("ScreenWipe values");
        e->channel = v[0];
        e->preset = v[1];
        e->frames = v[2];
        return e;
    }
};

class SoundEvent final : public CineEvent {
public:
    int16_t start = 1, entry = 0;
    const char* TypeName() const override { return "Sound"; }
    void Fire(CineBinding* b, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY) return;
        // Skipped when the binding has no live instance to carry the sound.
        if (Instance* i = BoundInstance(b)) CINE_InstanceSound(i, start, entry);
    }
    static CineEvent* Load(CineReader* r) {
        r->Align2();
        const int16_t start = r->S16("Sound start");
        const int16_t entry = r->S16("Sound entry");
        auto* e = new SoundEvent;
        e->start = start;
        e->entry = entry;
        return e;
    }
};

class Sound2DEvent final : public CineEvent {
public:
    uint32_t soundId = 0;
    const char* TypeName() const override { return "Sound2D"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode == CINEFIRE_PLAY && QENCine_IsEnabled()) CINE_PlaySound2D(int32_t(soundId));
    }
    static CineEvent* Load(CineReader* r) {
        r->Align2();
        // Two unused bytes, read to move past them before the aligned sound id.
        r->S16("Sound2D reserved");
        r->Align4();
        const uint32_t id = r->U32("Sound2D sound");
        auto* e = new Sound2DEvent;
        e->soundId = id;
        return e;
    }
};

class ScriptMessageEvent final : public CineEvent {
public:
    uint32_t unitId = 0, trigger = 0;
    const char* TypeName() const override { return "ScriptMessage"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode == CINEFIRE_PLAY) CINE_CallUnitTrigger(int32_t(unitId), int32_t(trigger));
    }
    static CineEvent* Load(CineReader* r) {
        r->Align4();
        const uint32_t unit = r->U32("ScriptMessage unit");
        const uint32_t trigger = r->U32("ScriptMessage trigger");
        auto* e = new ScriptMessageEvent;
        e->unitId = unit;
        e->trigger = trigger;
        return e;
    }
};

class FloorEvent final : public CineEvent {
public:
    bool snap = false;
    const char* TypeName() const override { return "Floor"; }
    void Fire(CineBinding* b, const CineFireContext&) override {
        // Nothing moves yet; the flag takes effect in the next SetPosition.
        if (GameCineEntity* e = EntityOf(b)) e->floorSnap = snap;
    }
    static CineEvent* Load(CineReader* r) {
        const bool snap = r->U8("Floor flag") != 0;
        auto* e = new FloorEvent;
        e->snap = snap;
        return e;
    }
};

class CameraShakeEvent final : public CineEvent {
public:
    float duration = 0, intensity = 0, fadeIn = 0, fadeOut = 0;
    bool rumble = true, envelope = false;
    const char* TypeName() const override { return "CameraShake"; }
    // Times become frames at 30 per second, and an intensity of 1.0 becomes 4096, its upper limit.
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY) return;
        const int32_t i = Scaled(intensity, 4096.0f, 0, 4096);
        const int32_t d = Scaled(duration, 30.0f, 0, 32767);
        if (!envelope) {
            CINE_CameraShake(d, i, rumble);
            return;
        }
        // The hold is what the fades leave of the duration: 2 s with fades of 0.5 s and 1 s gives
        // 15 frames in, 15 held and 30 out.
        const int32_t in = Scaled(fadeIn, 30.0f, 0, 32767);
        const int32_t out = Scaled(fadeOut, 30.0f, 0, 32767);
        // Fades longer than the whole shake leave no frames to hold.
        CINE_CameraShakeEnvelope(in, std::max(0, d - out - in), out, i, rumble);
    }
    static CineEvent* Load(CineReader* r) {
        CameraShakeEvent v;
        r->Align4();
        v.duration = r->F32("CameraShake duration");
        r->Align4();
        v.intensity = r->F32("CameraShake intensity");
        v.rumble = r->U8("CameraShake rumble") != 0;
        v.envelope = r->U8("CameraShake envelope") != 0;
        // The two fades are in the block only when the envelope flag is set, so reading them
        // regardless would take bytes of the next event.
        if (v.envelope) {
            r->Align4();
            v.fadeIn = r->F32("CameraShake fade-in");
            r->Align4();
            v.fadeOut = r->F32("CameraShake fade-out");
        }
        return new CameraShakeEvent(v);
    }
};

// A ramp's curve follows the flag that says whether it runs.
struct Ramp {
    bool enabled = false;
    float time = 0.0f;
    float curve[kCineRampCurvePoints] = {};
    // Progress of a running ramp; it is not part of the block and changes as the event fires and
    // steps.
    bool running = false;
    float elapsed = 0.0f;

    static void Read(CineReader* r, Ramp* ramp, const char* field) {
        ramp->enabled = r->U8(field) != 0;
        // A disabled ramp is a single byte in the block, with no time or curve behind it.
        if (!ramp->enabled) return;
        r->Align4();
        ramp->time = r->F32(field);
        for (float& f : ramp->curve) {
            r->Align4();
            f = r->F32(field);
        }
    }
};

// Null while the unit is not loaded or has no data yet.
UnitRenderSettings* LoadedUnitSettings(int32_t unitId) {
    StreamUnit* slot = STREAM_FindUnit(unitId);
    return slot && slot->data ? slot->data->settings.Get() : nullptr;
}

class FsfxEvent final : public CineEvent {
public:
    int16_t on = 1;
    int32_t effectId = -1;
    float strength = 1.0f;
    uint32_t unitId = 0;
    Ramp ramp;

    const char* TypeName() const override { return "FSFX"; }

    // Visits the entries for this effect in the unit's render settings. The settings are looked up
    // anew on each call instead of being kept, so a unit that has gone between two steps simply
    // yields no entries.
    template <class F>
    void ForEntries(F f) {
        UnitRenderSettings* s = LoadedUnitSettings(int32_t(unitId));
        if (!s) return;
        for (uint32_t i = 0; i < s->effectCount; ++i)
            if (int32_t(s->effects[i].effectId) == effectId) f(s->effects[i]);
    }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY || !STREAM_FindUnit(int32_t(unitId))) return;
        // A ramp starts the effect even when switching it off, because a fade-out needs the effect
        // present while its strength falls.
        if (ramp.enabled) {
            ramp.running = true;
            ramp.elapsed = 0.0f;
            ForEntries([](UnitScreenEffect& e) { e.enabled = 1; });
            FSFX_Start(effectId, int32_t(unitId), -1.0f);
            // A step of no time applies the first curve point at once. With a ramp time of 0 it
            // goes straight to the end state.
            Step(0.0f);
        } else if (on) {
            ForEntries([this](UnitScreenEffect& e) {
                e.enabled = 1;
                e.weight = strength;
            });
            FSFX_Start(effectId, int32_t(unitId), -1.0f);
            FSFX_SetStrength(effectId, int32_t(unitId), strength);
        } else {
            ForEntries([](UnitScreenEffect& e) { e.enabled = 0; });
            FSFX_Stop(effectId, int32_t(unitId));
        }
    }
    void Step(float dt) {
        if (!ramp.running) return;
        ramp.elapsed += dt;
        // Passing this test with a non-negative elapsed time means ramp.time is above 0, so the
        // division below is defined.
        if (ramp.elapsed < ramp.time) {
            // The curve index rounds to the nearest of its 64 points.
            const int32_t k = Scaled(ramp.elapsed / ramp.time * 63.0f + 0.5f, 1.0f, 0, 63);
            // Switching off uses the complement of the same curve: with strength 0.8 and a curve
            // value of 0.25, on gives 0.2 and off gives 0.6. Halfway through, 0.5 * 63 + 0.5 picks
            // point 32.
            const float value = on ? strength * ramp.curve[k] : strength * (1.0f - ramp.curve[k]);
            ForEntries([value](UnitScreenEffect& e) { e.weight = value; });
            FSFX_SetStrength(effectId, int32_t(unitId), value);
            return;
        }
        // A finished switch-on settles at the full strength whatever the last curve point holds; a
        // finished switch-off disables the entries and stops the effect.
        ramp.running = false;
        if (on) {
            ForEntries([this](UnitScreenEffect& e) { e.weight = strength; });
            FSFX_SetStrength(effectId, int32_t(unitId), strength);
        } else {
            End();
        }
    }
    // Serves both a completed fade-out and a ramp cut short by CINE_DispatchEndEvents.
    void End() {
        ramp.running = false;
        ForEntries([](UnitScreenEffect& e) { e.enabled = 0; });
        FSFX_Stop(effectId, int32_t(unitId));
    }
    static CineEvent* Load(CineReader* r) {
        // Filled as a local and copied to the heap once the payload is read in full.
        FsfxEvent t;
        r->Align2();
        t.on = r->S16("FSFX on");
        r->Align4();
        t.effectId = r->S32("FSFX effect");
        t.strength = r->F32("FSFX strength");
        t.unitId = r->U32("FSFX unit");
        Ramp::Read(r, &t.ramp, "FSFX ramp");
        return new FsfxEvent(t);
    }
};

class EffectOnceEvent final : public CineEvent {
public:
    uint32_t count = 0;
    uint8_t records[kCineEffectOnceMax][4] = {};
    const char* TypeName() const override { return "EffectOnce"; }
    void Fire(CineBinding* b, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY) return;
        Instance* i = BoundInstance(b);
        if (!i) return;
        // Runs the records in stored order. The effects that come back are marked as owned by the
        // cinematic, which sets them apart from those the instance has otherwise.
        for (uint32_t n = 0; n < count; ++n)
            if (EffectPrimitive* p = FX_RunEffectCommand(i, i->object, reinterpret_cast<const EffectCommand*>(records[n]), nullptr, 0,
                                                                kNoSegmentOverride))
                p->segmentId |= kFxCineOwnedSegment;
    }
    static CineEvent* Load(CineReader* r) {
        r->Align4();
        const uint32_t count = r->U32("EffectOnce count");
        // Tested before the copy, because records is a fixed array; Fail does not return.
        if (count > kCineEffectOnceMax) r->Fail("is above 64", "EffectOnce count");
        // The records are copied straight from the cursor, so their bytes must be checked here
        // instead of by the typed reads.
        r->Need(size_t(count) * 4, "EffectOnce records");
        auto* e = new EffectOnceEvent;
        e->count = count;
        memcpy(e->records, r->cursor, size_t(count) * 4);
        r->cursor += size_t(count) * 4;
        return e;
    }
};

class CineractiveEvent final : public CineEvent {
public:
    bool holdCamera = false;
    float a = 0, b = 0;
    const char* TypeName() const override { return "Cineractive"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        // The values go to the cinematic now playing, so without a player or a current instance
        // there is nothing to set.
        if (c.mode != CINEFIRE_PLAY || !c.player || !c.player->current) return;
        c.player->current->cameraHold = holdCamera;
        // The first stored value becomes z and the second x.
        c.player->current->lookVector = Vector(b, 0, a, 0);
    }
    static CineEvent* Load(CineReader* r) {
        CineractiveEvent v;
        v.holdCamera = r->U8("Cineractive flag") != 0;
        r->Align4();
        v.a = r->F32("Cineractive values");
        v.b = r->F32("Cineractive values");
        return new CineractiveEvent(v);
    }
};

// Sets the current scale and its target together, so no difference is left between them. 100
// percent is a scale of 1.0.
void SetTimeScaleNow(int32_t percent) {
    g_gameTracker.timeScale = float(percent) * 0.01f;
    g_gameTracker.timeScaleTarget = g_gameTracker.timeScale;
}

class TimescaleEvent final : public CineEvent {
public:
    int32_t percent = 100;
    Ramp ramp;
    float start = 0, delta = 0;
    const char* TypeName() const override { return "Timescale"; }
    void Fire(CineBinding*, const CineFireContext& c) override {
        if (c.mode != CINEFIRE_PLAY) return;
        if (!ramp.enabled) {
            SetTimeScaleNow(percent);
            return;
        }
        // The ramp starts from whatever scale is in force now, so it does not jump when an earlier
        // change is still in effect. The scale first moves at the next step.
        start = g_gameTracker.timeScale;
        delta = float(percent) * 0.01f - start;
        ramp.elapsed = 0.0f;
        ramp.running = true;
    }
    void Step(float dt) {
        if (!ramp.running) return;
        ramp.elapsed += dt;
        if (ramp.elapsed >= ramp.time) {
            // The exact percentage is set at the end, whatever the last curve point holds.
            ramp.running = false;
            SetTimeScaleNow(percent);
            return;
        }
        // The curve index truncates.
        const int32_t k = Scaled(std::floor(ramp.elapsed / ramp.time * 64.0f), 1.0f, 0, 63);
        // The scale moves in whole percents: from 1.0 towards 25 percent, delta is -0.75, and a
        // curve value of 0.5 gives 0.625, which truncates to 62 percent.
        SetTimeScaleNow(Scaled(ramp.curve[k] * delta + start, 100.0f, INT32_MIN / 2, INT32_MAX / 2));
    }
    static CineEvent* Load(CineReader* r) {
        TimescaleEvent v;
        r->Align4();
        v.percent = r->S32("Timescale percent");
        Ramp::Read(r, &v.ramp, "Timescale ramp");
        return new TimescaleEvent(v);
    }
};

// Reaches the event keys of the instance's ramp track and no other track. The callback is a plain
// function pointer, so a lambda passed here cannot capture and takes its data through user.
void ForEachRampEvent(CineInstance* instance, void (*f)(CineEvent* e, void* user), void* user) {
    CineTrack* track = instance ? instance->RampTrack() : nullptr;
    if (!track) return;
    for (CineEventKey& key : track->eventKeys)
        for (CineEvent* e : key.events)
            if (e) f(e, user);
}

}  // namespace

// The event class is private to its source, so other code reads the fields through this. The
// answer points into the event and lasts as long as it does; a null event or another type gives
// null.
const CineCinematicFields* CINE_CinematicEventFields(const CineEvent* event) {
    const auto* e = dynamic_cast<const CinematicEvent*>(event);
    return e ? &e->f : nullptr;
}

// --- GameCineEntity ------------------------------------------------------------------------

GameCineEntity::~GameCineEntity() {
    // Gives the instance back even when nobody called Unbind.
    Unbind();
}

Instance* GameCineEntity::Live() const {
    // The pointer is validated before the serial is read through it. The serial then rejects a
    // valid instance that is not the one originally bound.
    return instance && INSTANCE_Validate(instance) && instance->serial == serial ? instance : nullptr;
}

// Key -1 binds the player, 0 nothing, and other keys an instance by intro id. An instance held
// before is not released here; Unbind does that.
bool GameCineEntity::Bind(int32_t key) {
    Instance* found = nullptr;
    if (key == -1) found = g_gameTracker.playerInstance;
    else if (key != 0) found = INSTANCE_FindByIntroId(key);
    instance = found;
    serial = found ? found->serial : 0;
    placed = false;
    if (!found) return false;
    MSG_Post<kMsgScriptControlB>(found, 1);
    // Remembered before the mark is set, so that Unbind can leave a mark that was there already.
    hadCineMark = (found->flags2 & kInstanceFlag2CineControl) != 0;
    found->flags2 |= kInstanceFlag2CineControl;
    return true;
}

void GameCineEntity::Unbind() {
    // Taken before the pointer is cleared, because Live reads it.
    Instance* i = Live();
    instance = nullptr;
    placed = false;
    if (!i) return;
    // A dead instance without class data gets no message; its mark is still restored below.
    if (!((i->flags & INSTANCE_FLAG_DEAD) && !i->classData)) MSG_Post<kMsgScriptControlB>(i, 0);
    if (!hadCineMark) i->flags2 &= ~kInstanceFlag2CineControl;
}

void GameCineEntity::SetPosition(const Vector& p) {
    Instance* instance = Live();
    if (!instance) return;
    // The first placement after a bind goes through INSTANCE_SetPosition; later ones write the
    // position directly.
    if (!placed) {
        INSTANCE_SetPosition(instance, p);
        placed = true;
    } else {
        instance->position = p;
    }
    if (instance->collisionGeometry) PHYS_UpdateInstanceGeoms(instance->collisionGeometry, instance);
    if (floorSnap) {
        ProbeResult probe{};
        probe.start = instance->position;
        probe.end = instance->position;
        // Probes straight down from the new position over 65536 units of z. A hit moves the
        // instance to the probe's end point; a miss leaves it where it was put.
        probe.end.z -= 65536.0f;
        PHYS_LineProbe(kCineFloorProbeMask, &probe, instance);
        if (probe.kind != 0) instance->position = probe.end;
    }
}

Vector GameCineEntity::GetPosition() const {
    const Instance* instance = Live();
    return instance ? instance->position : Vector(0, 0, 0, 0);
}

void GameCineEntity::SetRotation(const Vector& r) {
    // Stores the yaw with half a turn added, so z 0 is kept as about 3.14. GetRotation answers the
    // stored value with that half turn included.
    if (Instance* instance = Live()) instance->rotation = Vector(r.x, r.y, r.z + float(M_PI), 0);
}

Vector GameCineEntity::GetRotation() const {
    const Instance* instance = Live();
    return instance ? instance->rotation : Vector(0, 0, 0, 0);
}

void GameCineEntity::SetScale(const Vector& s) {
    if (Instance* instance = Live()) instance->scale = s;
}

Vector GameCineEntity::GetScale() const {
    const Instance* instance = Live();
    // Without a live instance the scale reads as 1 on each axis, unlike position and rotation,
    // which read as 0.
    return instance ? instance->scale : Vector(1, 1, 1, 0);
}

void GameCineEntity::SetHidden(bool hidden) {
    Instance* instance = Live();
    if (!instance) return;
    if (hidden) instance->flags |= INSTANCE_FLAG_HIDDEN;
    else instance->flags &= ~INSTANCE_FLAG_HIDDEN;
}

// --- Registries ----------------------------------------------------------------------------

void CINE_CreateEventRegistry() {
    // Repeated calls keep the existing registry, so CINE_RegisterEventTypes can call this whether
    // or not it was created earlier.
    if (s_events) return;
    s_events = new std::vector<EventType>;
    s_events->reserve(1);
    s_events->push_back({"CameraSelect", CameraSelectEvent::Load});
}

void CINE_RegisterEventTypes() {
    CINE_CreateEventRegistry();
    const EventType types[] = {
        {"Hide", HideEvent::Load},
        {"HideActor", HideActorEvent::Load},
        {"DebugText", DebugTextEvent::Load},
        {"Animate", AnimateEvent::Load},
        {"Cinematic", CinematicEvent::Load},
        {"ScreenWipe", ScreenWipeEvent::Load},
        {"Sound", SoundEvent::Load},
        {"Sound2D", Sound2DEvent::Load},
        {"ScriptMessage", ScriptMessageEvent::Load},
        {"Floor", FloorEvent::Load},
        {"CameraShake", CameraShakeEvent::Load},
        {"FSFX", FsfxEvent::Load},
        {"EffectOnce", EffectOnceEvent::Load},
        {"Cineractive", CineractiveEvent::Load},
        {"Timescale", TimescaleEvent::Load},
    };
    // Appends without looking for duplicates; CINE_LoadEvent takes the first match.
    for (const EventType& t : types) s_events->push_back(t);
}

void CINE_DestroyEventRegistry() {
    // Loaded events do not refer to the registry, so they stay usable after it goes.
    delete s_events;
    s_events = nullptr;
}

bool CINE_HasEventRegistry() {
    return s_events != nullptr;
}

CineEvent* CINE_LoadEvent(CineReader* r) {
    // Taken before the name is read, so the message gives the offset where the name starts.
    const uint32_t at = r->Offset();
    const char* name = r->Text("event type");
    // Names match without regard to case. With no registry, every name counts as unknown.
    if (s_events)
        for (const EventType& t : *s_events)
            if (UTIL_CompareNoCase(t.name, name) == 0) return t.load(r);
    // An unknown type's payload cannot be stepped over.
    PC_FatalError("LoadCineData() \"%s\": unknown event type \"%.64s\" at cine offset %u (0x%x)", r->blockName, name,
                  at, at);
}

void CINE_RegisterCineEntityTypes() {
    if (!s_entityTypes) s_entityTypes = new std::vector<const char*>;
    s_entityTypes->push_back("GameCineEntity");
}

void CINE_DestroyEntityRegistry() {
    delete s_entityTypes;
    s_entityTypes = nullptr;
}

CineEntity* CINE_CreateEntity(const char* type) {
    if (!s_entityTypes) return nullptr;
    // Unlike event names, entity types must match in case. Whichever registered name matches, the
    // result is a newly allocated GameCineEntity.
    for (const char* name : *s_entityTypes)
        if (strcmp(name, type) == 0) return new GameCineEntity;
    return nullptr;
}

// --- Ramps and the end -----------------------------------------------------------------------

void CINE_StepEventRamps(CineInstance* instance, float dt, float realDt) {
    // Bundles both times into one object for the callback's user pointer; it lives until the walk
    // returns.
    struct Steps {
        float dt, realDt;
    } steps{dt, realDt};
    ForEachRampEvent(
        instance,
        [](CineEvent* e, void* user) {
            const Steps& s = *static_cast<Steps*>(user);
            // Screen effects advance by dt and time-scale ramps by realDt, so the two kinds can
            // run at different rates.
            if (auto* f = dynamic_cast<FsfxEvent*>(e)) f->Step(s.dt);
            else if (auto* t = dynamic_cast<TimescaleEvent*>(e)) t->Step(s.realDt);
        },
        &steps);
}

// Events are wound down first, because they are reached through the instance that is unbound and
// perhaps deleted further down.
void CINE_DispatchEndEvents(CinePlayer* player) {
    CineInstance* instance = player->current;
    ForEachRampEvent(
        instance,
        [](CineEvent* e, void*) {
            if (auto* f = dynamic_cast<FsfxEvent*>(e)) {
                // Ends a ramp that is still under way. An effect whose ramp has finished, or that
                // had none, keeps its state.
                if (f->ramp.running) f->End();
            } else if (dynamic_cast<CameraShakeEvent*>(e)) {
                CINE_StopCameraShake();
            } else if (dynamic_cast<EffectOnceEvent*>(e)) {
                CINE_EndOwnedEffects();
            } else if (auto* t = dynamic_cast<TimescaleEvent*>(e)) {
                t->ramp.running = false;
                // One Timescale event on the track is enough to restore normal speed, whether or
                // not it has fired.
                SetTimeScaleNow(100);
            }
        },
        nullptr);
    // Done before the instance check, so the stream is released even when the player has no
    // current cinematic.
    if (QENCine_IsStreamSoundPlaying()) QENCine_ReleaseStream();
    if (!instance) return;
    instance->UnbindAll();
    // An instance the player does not own is only unbound and stays with its owner; in both cases
    // the player lets go of it.
    if (player->ownsCurrent) delete instance;
    player->current = nullptr;
}
