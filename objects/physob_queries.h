#pragma once
#include <cstdint>

struct Instance;

// The default query handler of physical objects, for the queries of objects
// built on them that they do not answer themselves.
uint64_t PHYSOB_DefaultQuery(Instance* instance, uint32_t code);
