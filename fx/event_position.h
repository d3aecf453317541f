#pragma once

#include "core/math/vector.h"

// Where the event being fired happens: an object event given a position
// stores it here, and the effect commands that event runs read it. One
// record, overwritten by each such event.
extern Vector FX_EventPosition;
