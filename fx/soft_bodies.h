#pragma once
#include <cstdint>

struct Instance;

// Steps every soft part of the instance whose first flag bit is set; answers
// the number of soft parts.
int32_t SOFTBODY_StepParts(Instance* instance);
