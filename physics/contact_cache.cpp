#include "physics/contact_cache.h"

#include "physics/contact.h"

// Nothing is remembered yet: every point starts from zero.

void PHYS_UpdateContactCache(PhysicsWorld*) {
}

void PHYS_LookupContactCache(PhysicsWorld*, ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) points[i].cachedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}
