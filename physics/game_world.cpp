/*
 * Owns the game's single physics world and drives it once per frame. Creation configures the world
 * and hooks its joint callbacks up to the contact sounds; reset and destruction clear both sides
 * together. The frame step refreshes the debug drawing switches, picks one whole step, two halves
 * or a slowed step, and after each step destroys the physics that instances let go of meanwhile.
 * The half-step state lives in globals and carries over from frame to frame.
 */
#include "physics/game_world.h"

#include <cmath>

#include "audio/effects/contact_sounds.h"
#include "core/trace/call_record.h"
#include "physics/collision_classes.h"
#include "physics/instance_physics.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/game_tracker.h"

PhysicsWorld* g_gameWorld;
bool g_halfStepMode;
float g_halfStepTime;
Vector g_physicsRayColour;

namespace {

constexpr PhysicsLimits kGameLimits{135, 350, 100, 75, 15, 10, 100};
constexpr ContactSoundLimits kContactSoundLimits{nullptr, 175, 100, 0};

constexpr uint32_t kDebugDrawContacts = 0x80;
constexpr uint32_t kDebugSlowMotion = 0x100;
constexpr uint32_t kDebugDrawRays = 0x800000;

// A frame longer than 1/26 s.
constexpr float kLongFrame = 1.1538461f;
// Summed frame time, not a count of calls: at 60 frames per second dt is 0.5, so it takes 180
// frames.
constexpr float kHalfStepSpan = 90.0f;
constexpr float kLongestStep = 2.0f;
constexpr int32_t kWarningSteps = 300;

void ForwardJointLimit(JointLimitEvent* event) {
    ContactSounds::FromJoint(&g_contactSounds, event);
}

void ForwardJointRemoved(PhysicsJoint* joint) {
    ContactSounds::ClearBodyEntry(&g_contactSounds, PHYS_GetJointIndex(g_gameWorld, joint));
}

// What instances let go of during the step goes as soon as it is over.
void Step(PhysicsWorld* w, float dt, int32_t keepForces) {
    PHYS_StepWorld(w, dt, keepForces);
    PHYS_DestroyHeldPhysics();
}

}  // namespace

void PHYS_CreateGameWorld() {
    TRACE_NoteCall("PHYS_CreateGameWorld");
    // The settings below are applied only to a newly made world; one already present keeps its
    // own.
    if (!g_gameWorld) {
        g_gameWorld = PHYS_CreateWorld(kGameLimits);
        if (PhysicsWorld* w = g_gameWorld) {
            PHYS_SetLimitCallback(w, ForwardJointLimit);
            PHYS_SetJointRemovedCallback(w, ForwardJointRemoved);
            PHYS_SetGravity(w, Vector(0.0f, 0.0f, -3.0f));
            PHYS_SetContactSoftness(w, 0.0f);
            PHYS_SetErrorReduction(w, 0.1f);
            PHYS_SetIterations(w, 5);
            PHYS_SetCacheMatchDistance(w, 10.0f);
            PHYS_SetDepthAllowance(w, 1.0f);
            PHYS_SetBounceThreshold(w, 5.0f);
            PHYS_SetSleepTime(w, 30.0f);
            PHYS_SetGameCollisionClasses(w);
        }
    }
    ContactSounds::Init(&g_contactSounds, kContactSoundLimits);
}

void PHYS_DestroyGameWorld() {
    TRACE_NoteCall("PHYS_DestroyGameWorld");
    PHYS_ForgetHeldPhysics();
    // The global is cleared, and the sounds released, only after this call, because
    // ForwardJointRemoved uses both if a joint's removal is reported meanwhile.
    PHYS_DestroyWorld(g_gameWorld);
    g_gameWorld = nullptr;
    ContactSounds::Release(&g_contactSounds);
}

void PHYS_ResetWorld() {
    TRACE_NoteCall("PHYS_ResetWorld");
    // Forgotten before the pools are emptied, so that the next step does not try to destroy what
    // is already gone.
    PHYS_ForgetHeldPhysics();
    PHYS_ClearWorld(g_gameWorld);
    ContactSounds::ResetRows(&g_contactSounds);
}

void PHYS_StepGameWorld(float dt) {
    TRACE_NoteCall("PHYS_StepGameWorld");
    PhysicsWorld* w = g_gameWorld;
    if (!w) return;
    const uint32_t debug = g_gameTracker.debugFlags;
    PHYS_SetDrawContacts(w, (debug & kDebugDrawContacts) ? 1 : 0);
    PHYS_SetDrawRays(w, (debug & kDebugDrawRays) ? 1 : 0, g_physicsRayColour);
    // A counter set above 0 advances once per call, goes from 299 to 0 and then rests there until
    // it is set again.
    if (g_physicsWarningCounter > 0) g_physicsWarningCounter = (g_physicsWarningCounter + 1) % kWarningSteps;
    // A frame time that is not a number counts as the longest step; left as
    // it is, the half-step time would never reach its end.
    if (std::isnan(dt)) dt = kLongestStep;
    if (dt > kLongFrame) {
        g_halfStepMode = true;
        g_halfStepTime = 0.0f;
    } else {
        // The cap makes the sum land exactly on the span, which the equality test below relies on.
        g_halfStepTime = std::fmin(g_halfStepTime + dt, kHalfStepSpan);
        if (g_halfStepMode && g_halfStepTime == kHalfStepSpan) g_halfStepMode = false;
    }
    // Capped only after the long-frame test: a dt of 5 turns half-stepping on, becomes 2 and runs
    // as two steps of 1.
    if (!(dt < kLongestStep)) dt = kLongestStep;
    if (debug & kDebugSlowMotion) {
        Step(w, dt * 0.05f, 0);
    } else if (g_halfStepMode) {
        Step(w, dt * 0.5f, 1);
        Step(w, dt * 0.5f, 0);
    } else {
        Step(w, dt, 0);
    }
}

void PHYS_ShiftWorld(const Vector& offset) {
    if (g_gameWorld) PHYS_ShiftWorld(g_gameWorld, offset);
}

// Lasts until the next PHYS_StepGameWorld, which sets the switch again from the debug flags.
void PHYS_SetDrawRays(uint8_t on) {
    if (g_gameWorld) PHYS_SetDrawRays(g_gameWorld, on, g_physicsRayColour);
}
