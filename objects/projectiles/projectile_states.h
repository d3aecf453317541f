#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;
struct MessagePair;

// The projectile's life as a set of states run by the framework's state
// switch, the frame's process callback that drives them and the handling
// every state shares.

void PHYSOB_ProjectileProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_ProjectileAnimEvent(struct AnimSection* section, int32_t layer, int32_t messageKind, intptr_t info,
                                intptr_t payload, void* instance);
MessagePair* PHYSOB_ProjectileCommonMessage(Instance* instance, MessagePair* message);

MessagePair* PHYSOB_ProjStateReady(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateFlight(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateReleased(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateArc(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateHit(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateTumble(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateLanded(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateRest(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateAttached(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateReturn(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateExpire(Instance* instance, MessagePair* message);
MessagePair* PHYSOB_ProjStateSpent(Instance* instance, MessagePair* message);

// The state's name in the trace ("ready", "flight", ...), "removed" for
// none.
const char* PHYSOB_ProjStateName(MessagePair* (*state)(Instance*, MessagePair*));
// Enters the state, printing the change.
void PHYSOB_ProjEnter(Instance* instance, MessagePair* (*state)(Instance*, MessagePair*));

void PHYSOB_ProjBeginRest(Instance* instance, int32_t anim);
void PHYSOB_ProjLifetime(Instance* instance);
void PHYSOB_ProjFlightTimer(Instance* instance, float dt);
bool PHYSOB_ProjIsInFlight(Instance* instance);
void PHYSOB_ProjStop(Instance* instance);
void PHYSOB_ProjResolveHit(Instance* instance);
// Whether the instance is a target the player's grapple may hook: in her
// target categories 3 or 8 while she aims, else in category 2.
bool PHYSOB_ProjIsGrappleTarget(Instance* instance);
// Fires the object's event-table entries of the key (19 released flight,
// 20 impact in released flight, 127 blocked).
void PHYSOB_TriggerAnimEventsByKey(Instance* instance, int32_t key, int32_t value, int32_t selector);
