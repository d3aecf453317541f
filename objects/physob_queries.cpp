#include "objects/physob_queries.h"

#include "world/instance/object_classes.h"

// The physical families come with their own subsystem; until then their
// default query is the plain instance's.
uint64_t PHYSOB_DefaultQuery(Instance* instance, uint32_t code) {
    return INSTANCE_DefaultQuery(instance, code);
}
