/*
 * Reads packed shape records by byte offset, with the item's kind choosing the layout, to validate
 * them and to fetch hit kinds and contact damage; a separate helper picks the instance that
 * messages go to.
 */
#include "physics/collision_items.h"

#include <cmath>
#include <cstring>

#include "world/instance/instance.h"

namespace {

template <class T>
T Read(const uint8_t* shape, uint32_t offset) {
    // Copying the bytes keeps the read valid at any alignment, but the record must reach at least
    // offset + sizeof(T), since no length is checked.
    T value;
    memcpy(&value, shape + offset, sizeof value);
    return value;
}

bool AllFinite(const uint8_t* shape, uint32_t offset, int count) {
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(Read<float>(shape, offset + 4 * uint32_t(k)))) return false;
    return true;
}

}  // namespace

const char* PHYS_CheckShape(uint8_t kind, const uint8_t* shape) {
    if (kind == kItemBox) {
        for (uint32_t k = 0; k < 3; ++k) {
            const float side = Read<float>(shape, kBoxSides + 4 * k);
            // The comparison is negated so that NaN is refused along with zero and negative sides;
            // the finite test adds infinity.
            if (!(std::isfinite(side) && side > 0.0f)) return "has a box side that is not finite and positive";
        }
        if (!AllFinite(shape, kBoxCentre, 3) || !AllFinite(shape, kBoxQuaternion, 4))
            return "has a box centre or orientation that is not finite";
    } else if (kind == kItemCapsule) {
        if (!AllFinite(shape, kCapsuleCentre, 3) || !AllFinite(shape, kCapsuleQuaternion, 4))
            return "has a capsule centre or orientation that is not finite";
    }
    // Spheres and unknown kinds get here without shape being read.
    return nullptr;
}

uint8_t PHYS_GetItemHitKind(const CollisionItem* item) {
    return item ? PHYS_GetShapeHitKind(item->kind, item->shape.Get()) : 0;
}

uint8_t PHYS_GetShapeHitKind(uint8_t kind, const void* shape) {
    return kind == kItemSphere && shape ? static_cast<const uint8_t*>(shape)[kSphereHitKind] : 0;
}

int32_t PHYS_GetGeomDamage(const GeomOwner* owner) {
    const CollisionItem* item = owner ? owner->item.Get() : nullptr;
    if (!item || !item->shape) return 0;
    switch (item->kind) {
        case kItemSphere:
            // The value is signed, so the bytes FF FF give -1, not 65535.
            return Read<int16_t>(item->shape, kSphereDamage);
        case kItemBox:
            return Read<int16_t>(item->shape, kBoxDamage);
        case kItemCapsule:
            return Read<int16_t>(item->shape, kCapsuleDamage);
        default:
            return 0;
    }
}

Instance* PHYS_MessageInstance(Instance* instance) {
    // Goes up one level only: the parent's own flag is not tested, and a null parent is returned
    // as null.
    if (instance && (instance->flags & INSTANCE_FLAG_LITE)) return instance->parent;
    return instance;
}
