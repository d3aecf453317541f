#include "physics/contact_cache.h"

#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/physics_world.h"
#include "physics/vector_ops.h"

namespace {

CacheSlot* Row(PhysicsWorld* world, const CollisionGeometry* g) {
    return &world->cacheSlots[int64_t(g->index) * world->limits.cacheSlots];
}

// The slot of g's row for this step's pair with partner: the live one
// already kept for it, or the first stale one, taken over; the first of
// either kind in row order. Null when every slot is live for other partners.
CacheSlot* SlotFor(PhysicsWorld* world, const CollisionGeometry* g, CollisionGeometry* partner) {
    CacheSlot* row = Row(world, g);
    for (int32_t i = 0; i < world->limits.cacheSlots; ++i) {
        CacheSlot& slot = row[i];
        if (slot.stamp != world->cacheStamp) {
            slot.partner = partner;
            slot.entries = nullptr;
            return &slot;
        }
        if (slot.partner == partner) return &slot;
    }
    return nullptr;
}

}  // namespace

void PHYS_UpdateContactCache(PhysicsWorld* world) {
    if (!world->cacheSlots) return;
    if (world->cacheStamp == 0xFFFFFFFFu) {
        world->cacheStamp = 1;
        const int64_t slots = int64_t(world->limits.geometries) * world->limits.cacheSlots;
        for (int64_t i = 0; i < slots; ++i) world->cacheSlots[i].stamp = 0;
    } else {
        ++world->cacheStamp;
    }
    world->cacheEntryCount = 0;
    for (int32_t c = 0; c < world->contactCount; ++c) {
        const PhysicsContact& contact = world->contacts[c];
        const int32_t count = PHYS_ContactPointCount(&contact);
        const Vector& n = contact.normal;
        Vector t1, t2;
        PHYS_ContactTangents(n, &t1, &t2);
        // Only a contact with friction rows has a tangential impulse; for a
        // sliding one the rows after the normals are its twist row or none.
        const bool frictionRows = contact.frictionLimit > 0.0f && !(contact.countFlags & kContactSliding);
        const Vector tangential = frictionRows ? PHYS_Add(PHYS_Scale(t1, contact.warmStart[count]),
                                                          PHYS_Scale(t2, contact.warmStart[count + 1]))
                                               : Vector(0.0f, 0.0f, 0.0f);
        CacheSlot* slotA = nullptr;
        CacheSlot* slotB = nullptr;
        for (int32_t j = 0; j < count; ++j) {
            CacheEntry& entry = world->cacheEntries[world->cacheEntryCount];
            entry.position = contact.points[j];
            entry.impulse = PHYS_Add(PHYS_Scale(n, contact.warmStart[j]), tangential);
            entry.owner = contact.secondGeometries[j];
            entry.used = 0;
            CollisionGeometry* a = contact.firstGeometries[j];
            CollisionGeometry* b = contact.secondGeometries[j];
            // The points of one pair find the same slots: look once.
            if (j == 0 || a != contact.firstGeometries[j - 1] || b != contact.secondGeometries[j - 1]) {
                slotA = a ? SlotFor(world, a, b) : nullptr;
                slotB = b ? SlotFor(world, b, a) : nullptr;
            }
            if (a && b && slotA && slotB) {
                // The two slots share one chain.
                entry.next = slotA->entries;
                slotA->entries = &entry;
                slotA->stamp = slotB->stamp = world->cacheStamp;
                slotB->entries = &entry;
            } else if ((a && !b && slotA) || (b && !a && slotB)) {
                CacheSlot* slot = a ? slotA : slotB;
                entry.next = slot->entries;
                slot->entries = &entry;
                slot->stamp = world->cacheStamp;
            } else {
                PHYS_Warning("WARNING: Multibody Contact Cache Full!\n");
                continue;
            }
            ++world->cacheEntryCount;
        }
    }
}

void PHYS_LookupContactCache(PhysicsWorld* world, ContactPoint* points, int32_t count) {
    CacheSlot* found = nullptr;
    if (world->cacheSlots && count > 0) {
        CollisionGeometry* a = points[0].firstGeometry;
        CollisionGeometry* b = points[0].secondGeometry;
        const CollisionGeometry* owner = a ? a : b;
        CollisionGeometry* partner = a ? b : nullptr;
        CacheSlot* row = Row(world, owner);
        for (int32_t i = 0; i < world->limits.cacheSlots && !found; ++i)
            if (row[i].partner == partner && row[i].stamp == world->cacheStamp) found = &row[i];
    }
    if (found) {
        PHYS_MatchCachedImpulses(found, points, count, world->cacheMatchDistance);
        return;
    }
    for (int32_t i = 0; i < count; ++i) points[i].cachedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}
