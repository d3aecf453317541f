/*
 * Turns small command records into calls on effects, camera, rumble, weather and instances. Script
 * commands are first repacked into the four-byte form; one switch on the type then gives the
 * parameter bytes their meaning and calls mostly through g_effectCommandCalls, a replaceable table
 * that begins as a copy of the real one. Starters hand back their primitive, which the cinematic
 * entry points mark as owned, while commands that only change state answer null. The splash state
 * and its clock persist between commands.
 */
#include "fx/effect_commands.h"

#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "fx/cine_fx_calls.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/instance_commands.h"
#include "fx/kinds/ambience.h"
#include "fx/kinds/beam.h"
#include "fx/kinds/emitter.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/light_beam.h"
#include "fx/kinds/ribbon.h"
#include "fx/kinds/ring.h"
#include "fx/mesh_burn.h"
#include "fx/object_effects.h"
#include "fx/player_overlay.h"
#include "fx/weather.h"
#include "platform/pc/clock.h"
#include "platform/pc/force_feedback.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

ScreenSplashState g_screenSplash;

namespace {

// The effect data of a loaded object is its own writable memory: a start may
// write back into its row.
ObjectData* Writable(const ObjectData* object) {
    return const_cast<ObjectData*>(object);
}

uint32_t HostClockMs() {
    return uint32_t(PC_GetTimeMs());
}
EffectCommandClock s_clock = HostClockMs;

constexpr uint32_t kSplashPeriodMs = 928;
constexpr int32_t kRumbleRange = 8000;

// Rumbles asked with paramC set reach the pad only from the player or what
// hangs on it.
bool RumbleAllowed(const Instance* instance, int32_t paramC) {
    // With paramC zero anyone may rumble. Otherwise a missing player refuses the rumble, and only
    // direct children of the player count, not their children.
    if (!paramC) return true;
    const Instance* player = g_gameTracker.playerInstance.Get();
    return player && (instance == player || instance->parent == player);
}

void StirScreenSplash(int32_t paramA) {
    g_screenSplash.mode = paramA ? 6 : 1;
    const uint32_t now = FX_EffectCommandNowMs();
    // Unsigned subtraction stays right when the 32-bit clock wraps: a stamp of 0xFFFFFF00 and a
    // now of 0x100 give 512.
    const uint32_t passed = now - g_screenSplash.stampMs;
    g_screenSplash.stampMs = now;
    if (passed > kSplashPeriodMs) {
        // The level drops by one for each whole period since the last stir and stops at 0: after
        // 2000 ms that is 2 periods, so 5 becomes 3 and 1 becomes 0. The stamp has already moved
        // to now, so the leftover 144 ms are not carried over, and stirs closer together than a
        // period never lower the level.
        const uint32_t periods = passed / kSplashPeriodMs;
        g_screenSplash.level = periods >= uint32_t(g_screenSplash.level) ? 0 : g_screenSplash.level - int32_t(periods);
    }
}

}  // namespace

// Entries fill the struct's fields by position, so a new one must take the same place in both.
// Neighbours such as setSnow and setRain share a signature, and swapping them would still compile.
// The lambdas capture nothing, which is what lets them convert to plain function pointers.
const EffectCommandCalls kEffectCommandCalls{
    [](Instance* i, int32_t s, const uint32_t* c, int32_t n, int32_t f, int32_t w, int32_t h) -> EffectPrimitive* {
        return FX_StartGlow(i, s, c, n, f, w, h);
    },
    [](Instance* i, int32_t s, int32_t k, const uint32_t* c, int32_t n, int32_t f, int32_t w) -> EffectPrimitive* {
        return FX_StartGlowChain(i, s, k, c, n, f, w);
    },
    [](Instance* i, ObjectData* o, int32_t r, int32_t s, int32_t l, int32_t s2, Instance* a,
       bool b) -> EffectPrimitive* { return FX_StartObjectEffect(i, o, r, s, l, s2, a, b); },
    [](Instance* i, ObjectData* o, int32_t r, int32_t f, int32_t l, int32_t t, int32_t n,
       bool c) -> EffectPrimitive* { return FX_StartRibbon(i, o, r, f, l, t, n, c); },
    [](Instance* i, ObjectData* o, int32_t r, int32_t s, int32_t s2, Instance* a, bool b) -> EffectPrimitive* {
        return FX_StartObjectGlow(i, o, r, s, s2, a, b);
    },
    [](Instance* i, ObjectData* o, int32_t r, int32_t a, int32_t b, int32_t l, bool birth) -> EffectPrimitive* {
        return FX_StartBeam(i, o, r, a, b, l, birth);
    },
    [](Instance* i, ObjectData* o, int32_t r, int32_t s, int32_t s2, bool c) -> EffectPrimitive* {
        return FX_StartRingFromRow(i, o, r, s, s2, c);
    },
    [](Instance* i, ObjectData* o, int32_t r, bool b) -> EffectPrimitive* { return FX_StartAmbienceLevel(i, o, r, b); },
    [](Instance* i, ObjectData* o, int32_t r, int32_t s, bool b) -> EffectPrimitive* {
        return FX_StartLight(i, o, r, s, b);
    },
    FX_StartMeshBurn,
    FX_SetSnow,
    FX_SetRain,
    PADSHOCK_SetDirectMotor1,
    PADSHOCK_SetDirectMotor2,
    CAMERA_ShakeWithRumble,
    CAMERA_StartShake,
    GFX_StartFade,
    FX_EndInstanceEffects,
    FX_KillInstanceEffects,
    INSTANCE_SetSecondFilterMaskBit,
    FX_ResetThunderTimer,
    FX_SetInstanceFade,
    FX_SetInstanceFadeFromRow,
    FX_SpawnModelInstance,
    FX_AddSparkleTrailPoint,
    FX_SetBurnVertex,
    FX_SetSegmentVertexBytes,
    FX_SetAmbientSounds,
    FX_KillBoundEffectsOfInstance,
    FX_KillEffectsByTag,
    FX_StainPlayer,
    FX_SoakPlayer,
    FX_SetInstanceTexture,
};
// Must stay below the constant table, since it is copied from it and initialisation within a file
// follows the order of definition.
EffectCommandCalls g_effectCommandCalls = kEffectCommandCalls;

void FX_SetEffectCommandClock(EffectCommandClock clock) {
    // Null restores the host clock, so s_clock can be called without a check.
    s_clock = clock ? clock : HostClockMs;
}

uint32_t FX_EffectCommandNowMs() {
    return s_clock();
}

uint32_t FX_EffectCommandColour(int32_t number) {
    return kEffectCommandColours[number >= 1 && number <= 5 ? number : 0];
}

Instance* FX_SelectCommandTarget(Instance* instance, int32_t selector) {
    if (!instance) return nullptr;
    switch (selector) {
        case 1:
            return instance->firstChild;
        case 2:
            return INSTANCE_Validate(MSG_Query<kQueryEffectSource>(instance));
        case 3:
            // The second attached instance is the first one's sibling, so the first must exist
            // before its link is read.
            return instance->firstChild ? instance->firstChild->nextSibling : nullptr;
        default:
            return instance;
    }
}

void FX_ConvertScriptCommand(const ScriptEffectCommand* script, EffectCommand* command) {
    // Only the low byte of the type counts: 0x0105 is handled as type 5, both here and when the
    // command runs.
    const uint8_t type = uint8_t(script->type);
    command->type = type;
    if (type == 5 || type == 12 || type == 34 || type == 37) {
        command->paramA = script->b;
        // Splits the row low byte first so that Row() can join it again: 0x0123 gives paramB 0x23
        // and paramC 0x01. The other types keep only the low byte of this field, as paramA.
        command->paramB = uint8_t(script->rowOrA);
        command->paramC = uint8_t(script->rowOrA >> 8);
    } else {
        command->paramA = uint8_t(script->rowOrA);
        command->paramB = script->b;
        command->paramC = script->c;
    }
}

void FX_StartFade(int32_t percent, int32_t frames, int32_t third) {
    // Calls the fade directly, so a replacement screenFade in g_effectCommandCalls is not reached
    // from here.
    GFX_StartFade(percent, frames, third);
}

EffectPrimitive* FX_RunEffectCommand(Instance* instance, const ObjectData* object, const EffectCommand* command,
                                     Instance* attachTo, int32_t birth, int32_t segmentOverride) {
    TRACE_NoteCall("FX_RunEffectCommand");
    if (!instance || !command) return nullptr;
    const EffectCommandCalls& call = g_effectCommandCalls;
    // The bytes widen unsigned, so a, b and c lie in 0 to 255. Cases that need negative values
    // cast back to int8_t, which turns 255 into -1.
    const int32_t type = command->type, a = command->paramA, b = command->paramB, c = command->paramC;
    const bool overridden = segmentOverride != kNoSegmentOverride;
    // The segment of the row commands: the override, else paramB.
    const int32_t segment = overridden ? segmentOverride : b;
    const bool isBirth = birth != 0;
    // Lite instances skip the fade and model-spawning commands (38, 39 and 40) and run the rest
    // normally.
    const bool lite = (instance->flags & INSTANCE_FLAG_LITE) != 0;
    ObjectData* data = Writable(object);
    switch (type) {
        case 2: {
            const uint32_t colour = FX_EffectCommandColour(b);
            // The glow commands hold their segment in paramA, so the override stands in for a here
            // and the shared segment value, built from b, does not fit.
            return call.startGlow(instance, overridden ? segmentOverride : a, &colour, 1, 1024, 50, 100);
        }
        case 3: {
            const uint32_t colour = FX_EffectCommandColour(c);
            // A segment count of 0 is raised to 1, so the chain covers at least one segment.
            return call.startGlowChain(instance, overridden ? segmentOverride : a, b ? b : 1, &colour, 1, 1024, 65);
        }
        case 5:
            // In the row types b and c are the two halves of the row, which leaves paramA for the
            // segment.
            return call.startObjectEffect(instance, data, command->Row(), overridden ? segmentOverride : a, 0, 0,
                                          attachTo, isBirth);
        case 6:
            // An override replaces only the first segment; the last still comes from paramC. The
            // object glow, beam and ring commands treat their second segment the same way.
            return call.startRibbon(instance, data, a, segment, c, 0, 0, isBirth);
        case 7:
            return call.startObjectGlow(instance, data, a, segment, c, attachTo, isBirth);
        case 10:
            call.setSnow(a);
            return nullptr;
        case 11:
            call.setRain(a);
            return nullptr;
        case 14:
            return call.startBeam(instance, data, a, segment, c, 0, isBirth);
        case 15:
        case 18:
            return call.startRing(instance, data, a, segment, c, isBirth);
        case 16:
            return call.startAmbienceLevel(instance, data, a, isBirth);
        case 19:
            if (RumbleAllowed(instance, c)) call.motor1(a, b * 4096);
            return nullptr;
        case 20:
            if (RumbleAllowed(instance, c)) call.motor2(a, b * 4096);
            return nullptr;
        case 21: {
            // Distance is measured to the camera, not to the player, and the strength falls in a
            // straight line to nothing at kRumbleRange.
            const float distance = MATH_Distance(instance->position, g_camera.position);
            // Out of range (or a broken position): INT32_MIN, no rumble.
            int32_t level = MATH_TruncateToInt32((float(kRumbleRange) - distance) * float(a) / float(kRumbleRange));
            if (level > 0) {
                // Adds 50 but never exceeds the requested strength. With a at 100, distance 4000
                // gives 50 and then the full 100, and distance 6000 gives 25 and then 75. The
                // check above comes before the addition, so a level of 0 is not lifted into a
                // rumble.
                level = level + 50 < a ? level + 50 : a;
                if (RumbleAllowed(instance, c)) call.motor2(level, b * 4096);
            }
            return nullptr;
        }
        case 22:
            return call.startLight(instance, data, a, 0, isBirth);
        case 23:
            if (!isBirth) call.shakeWithRumble(&g_camera, a, b * 16);
            return nullptr;
        case 24:
            call.screenFade(a, b, c);
            return nullptr;
        case 26:
        case 31:
            // Selectors 1 to 3 may find no instance, and then nothing is ended. The signed cast
            // lets byte 255 arrive as segment -1.
            if (Instance* target = FX_SelectCommandTarget(instance, b)) call.endEffects(target, int8_t(a));
            return nullptr;
        case 27:
            // This form gives paramB and paramC to lifetime and length, so both segments are fixed
            // at 0 and an override has no effect. Command 30 likewise spends paramB on the beam's
            // lifetime.
            return call.startRibbon(instance, data, a, 0, 0, int8_t(b), c, isBirth);
        // Bits are numbered from 1 in the command: a of 1 addresses bit 0, 32 addresses bit 31,
        // and 0 does nothing.
        case 28:
            // Bits past the 32-bit mask change nothing.
            if (a != 0 && a <= 32) call.setSecondFilterBit(instance, a - 1, b);
            return nullptr;
        case 29:
        case 32:
            if (Instance* target = FX_SelectCommandTarget(instance, b)) call.killEffects(target, int8_t(a));
            return nullptr;
        case 30:
            return call.startBeam(instance, data, a, 0, 0, b, isBirth);
        case 33:
            StirScreenSplash(a);
            return nullptr;
        case 34:
            // Here paramA is the lifetime, so the segment is 0 unless overridden.
            return call.startObjectEffect(instance, data, command->Row(), overridden ? segmentOverride : 0, a, 0,
                                          attachTo, isBirth);
        case 35:
            if (!isBirth) call.resetThunder();
            return nullptr;
        case 36:
            if (!isBirth) call.startShake(&g_camera, a, b * 16);
            return nullptr;
        case 37: {
            EffectPrimitive* p = call.startObjectEffect(instance, data, command->Row(), overridden ? segmentOverride : 0,
                                                        0, 0, attachTo, isBirth);
            // The start may answer null or another kind of primitive, so the kind must be checked
            // before the cast. Emitters and trails both go through EffectEmitter to take the
            // vertex index; other kinds ignore paramA.
            if (p && (p->Kind() == FXK_EMITTER || p->Kind() == FXK_TRAIL)) static_cast<EffectEmitter*>(p)->vertexIndex = int8_t(a);
            return p;
        }
        case 38:
            // Scales the byte to 0 to 1: 255 gives 1.0 and 51 gives 0.2.
            if (!lite) call.setInstanceFade(instance, float(a) / 255.0f, b, c);
            return nullptr;
        case 39:
            if (!lite) call.setInstanceFadeFromRow(instance, object, a, b);
            return nullptr;
        case 40:
            // The spawned instance is not a primitive, so it is not handed back and the command
            // answers null.
            if (!lite) call.spawnModelInstance(instance, a, b);
            return nullptr;
        case 42:
            return call.startMeshBurn(instance, object, a);
        case 43:
            call.addSparklePoint(instance, int8_t(a), b);
            return nullptr;
        case 44: {
            const ObjectModel* model = FX_InstanceModel(instance);
            // The instance's ownedBuffer serves as the intensity bytes, and without a model the
            // command does nothing.
            if (model) call.setBurnVertex(instance, model, static_cast<uint8_t*>(instance->ownedBuffer), a, b, 0);
            return nullptr;
        }
        case 45:
            call.setSegmentVertexBytes(instance, a, b);
            return nullptr;
        case 46:
            call.setAmbientSounds(object, a, b, c);
            return nullptr;
        case 47:
            call.killBoundEffects(instance);
            return nullptr;
        case 48:
            call.killByTag(uint8_t(a));
            return nullptr;
        case 49:
            // paramC is the number of repeats, so 0 leaves the player unstained.
            for (int32_t n = 0; n < c; ++n) call.stainPlayer(int8_t(a), int8_t(b), 0);
            return nullptr;
        case 50:
            call.soakPlayer(1);
            return nullptr;
        case 51:
            call.setInstanceTexture(instance, object, a);
            return nullptr;
        default:
            // Types without a case, 12 among them, do nothing and answer null.
            return nullptr;
    }
}

EffectPrimitive* FX_RunInstanceEffectCommand(Instance* instance, const EffectCommand* command, Instance* attachTo,
                                             int32_t birth) {
    // The object is read from the instance to build the call, so the null check inside
    // FX_RunEffectCommand would come too late.
    if (!instance) return nullptr;
    return FX_RunEffectCommand(instance, instance->object, command, attachTo, birth, kNoSegmentOverride);
}

// --- Level code's entry points -----------------------------------------------------------

namespace {

// Shared path of the script entry points. The script must not be null, since it is converted
// before anything is checked; a null instance is allowed and makes the run answer null.
EffectPrimitive* RunScript(Instance* instance, const ObjectData* object, const ScriptEffectCommand* script,
                           Instance* attachTo, int32_t birth) {
    EffectCommand command;
    FX_ConvertScriptCommand(script, &command);
    return FX_RunEffectCommand(instance, object, &command, attachTo, birth, kNoSegmentOverride);
}

bool CinematicPlays() {
    return g_gameTracker.cinePlayback.Get() != nullptr;
}

void MarkCinematic(EffectPrimitive* p) {
    // Adds 0x8000 and leaves the other bits as they are, so segment 5 becomes 0x8005. The mark
    // goes on after the start has returned; null, from a failed start or a command that starts
    // nothing, is passed over.
    if (p) p->segmentId |= kFxCineOwnedSegment;
}

}  // namespace

void FX_ScriptInstanceEffect(Instance* instance, const ScriptEffectCommand* script, Instance* attachTo,
                             int32_t birth) {
    if (instance) RunScript(instance, instance->object, script, attachTo, birth);
}

void FX_ScriptCinematicInstanceEffect(Instance* instance, const ScriptEffectCommand* script, Instance* attachTo,
                                      int32_t birth) {
    // The cinematic test comes first, so without one the command does not run at all, not even for
    // types that start no primitive.
    if (instance && CinematicPlays()) MarkCinematic(RunScript(instance, instance->object, script, attachTo, birth));
}

void FX_ScriptPlayerEffect(int32_t, ObjectData* object, const ScriptEffectCommand* script) {
    // The rows come from the given object and not from the player's own; without a player nothing
    // runs.
    if (Instance* player = g_gameTracker.playerInstance.Get()) RunScript(player, object, script, nullptr, 0);
}

void FX_ScriptObjectEffect(Instance* instance, ObjectData* object, const ScriptEffectCommand* script) {
    RunScript(instance, object, script, nullptr, 0);
}

void FX_ScriptCinematicObjectEffect(Instance* instance, ObjectData* object, const ScriptEffectCommand* script) {
    // Needs no instance check of its own: a null instance makes the run answer null, which
    // MarkCinematic accepts.
    if (CinematicPlays()) MarkCinematic(RunScript(instance, object, script, nullptr, 0));
}
