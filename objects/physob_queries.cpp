#include "objects/physob_queries.h"

#include "world/instance/instance.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kQueryTargetable = 29;
// Object flags (the second word) that offer the object to the player's
// target categories: bits 24 and 25 the aim targets, 27, 28 and 29 the
// others.
constexpr uint32_t kObjectTargetCategories = 0x3B000000;

}  // namespace

// The physical families come with their own subsystem; until then their
// default query is the plain instance's, but for the targeting query: an
// object its flags offer to a target category may be targeted.
uint64_t PHYSOB_DefaultQuery(Instance* instance, uint32_t code) {
    if (code == kQueryTargetable)
        return instance->object && (instance->object->flags2 & kObjectTargetCategories) ? 1 : 0;
    return INSTANCE_DefaultQuery(instance, code);
}
