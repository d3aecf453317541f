/*
 * Defines the shared event position, kept until the next write.
 */
#include "fx/event_position.h"

Vector FX_EventPosition;
