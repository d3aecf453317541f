#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CharacterProxy;
struct Instance;

// What level code asks of bodies and character proxies: pushes, throws,
// and proxies switched off and on. Until the physics engine provides
// them each call is noted and the last one kept for tests.

// Pushes bodies in a cube around the point.
void PHYS_ApplyRadialImpulse(Instance* instance, const Vector& point, float range, float strength, int32_t a, int32_t b,
                             int32_t c);
// Puts the body 200 units above the player and throws it along her heading.
void PHYS_ThrowBodyFromPlayer(void* body, float speed);
// Switch the proxy's collision off and on.
void PHYS_SuspendCharacterProxy(CharacterProxy* proxy);
void PHYS_ResumeCharacterProxy(CharacterProxy* proxy);

struct BodyPush {
    const char* call;    // the operation's name
    const void* target;  // instance, body or proxy
    Vector point;
    float values[2];
    int32_t words[3];
};
const BodyPush& PHYS_LastBodyPush();
void PHYS_ForgetBodyPushes();
