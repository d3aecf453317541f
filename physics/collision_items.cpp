#include "physics/collision_items.h"

#include <cstring>

#include "world/instance/instance.h"

namespace {

template <class T>
T Read(const uint8_t* shape, uint32_t offset) {
    T value;
    memcpy(&value, shape + offset, sizeof value);
    return value;
}

}  // namespace

uint8_t PHYS_GetItemHitKind(const CollisionItem* item) {
    return item && item->kind == kItemSphere && item->shape ? item->shape[kSphereHitKind] : 0;
}

int32_t PHYS_GetGeomDamage(const GeomOwner* owner) {
    const CollisionItem* item = owner ? owner->item.Get() : nullptr;
    if (!item || !item->shape) return 0;
    switch (item->kind) {
        case kItemSphere:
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
    if (instance && (instance->flags & INSTANCE_FLAG_LITE)) return instance->parent;
    return instance;
}
