#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct GameTracker;
struct Instance;
struct ProjectileImpact;

// How a projectile moves each frame, learns of its contacts and what it
// does when it strikes an instance or the world.

void PHYSOB_ProjMove(Instance* instance, GameTracker* tracker);
void PHYSOB_ProjGuidance(Instance* instance, float dt);
bool PHYSOB_ProjSteerToMarker(Instance* instance, int32_t marker);
bool PHYSOB_ProjHomingAccel(Instance* instance);
void PHYSOB_ProjHomingForce(Instance* instance);
void PHYSOB_ProjOrient(Instance* instance);
Vector PHYSOB_ProjGetVelocity(Instance* instance);
void PHYSOB_ProjFollowAttached(Instance* instance, float dt);
void PHYSOB_ProjWarnTargets(Instance* instance, const Vector& position, const Vector& velocity);
void PHYSOB_ProjDetonate(Instance* instance);
void PHYSOB_ProjectileCollide(Instance* instance, GameTracker* tracker);
void PHYSOB_ProjectilePostCollide(Instance* instance, GameTracker* tracker);
void PHYSOB_ProjImpact(Instance* instance, const ProjectileImpact* impact);
void PHYSOB_ProjBodyImpact(Instance* instance, Instance* struck);
// Body-mode contacts (0x800300, 0x800302): {contact records, count}.
void PHYSOB_ProjBodyContacts(Instance* instance, uint32_t code, uint32_t data);
// Sticking: the projectile turns its axis (0-5) onto the impact's normal
// over the blend time and keeps its shape's centre on the struck point.
void PHYSOB_ProjStickInto(Instance* instance, int32_t segment, int32_t axis, const Vector& normal, float blendTime,
                          const void* shape, const Vector& pushOut);
// The bounce of the projectile's record and velocity: the deflection's
// parameter set or the plain bounce's.
bool PHYSOB_ProjBounceRecord(Instance* instance, bool deflection, const Vector& normal);
// The gravity force of a body-mode projectile (once at launch and each
// frame of its flight): the physics world's own -3 made up to the record's.
void PHYSOB_ProjGravityForce(Instance* instance);
