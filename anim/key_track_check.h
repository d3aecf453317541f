#pragma once

class SectionBounds;
struct SectionFile;
struct StreamUnitData;

// Checks every key-track set a loaded unit names (from its intros, the
// geometry's placed records and its terrain objects) before anything plays
// them: the set, each track and its keys must lie in the unit's sections,
// lengths and key times must be finite, not negative and below 2^24 frames
// (where whole-frame sampling stops advancing), key values and handles
// finite, and a cursor past its
// track's keys starts at key 0. A bad set is dropped with a warning naming
// the unit and its owner has none; a track without keys is dropped alone.
// The sets and tracks kept are recorded with the bounds for the overlap
// check. A terrain object's run-time attachment is cleared.
void SPLINE_CheckUnitSets(const SectionBounds& b, const SectionFile* file, StreamUnitData* data, const char* unitName);
