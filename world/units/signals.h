#pragma once
#include <cstdint>

struct Instance;
struct StreamPortal;
struct StreamSignal;
struct StreamUnit;
struct StreamUnitData;

// The signal with that id, or null. The second and third forms stop the
// program when it is missing.
StreamSignal* SIGNAL_Find(StreamUnitData* data, int32_t id);
StreamSignal* SIGNAL_FindForStreaming(StreamUnitData* data, int32_t id);
StreamSignal* SIGNAL_FindForEventCode(StreamUnitData* data, int32_t id);
// The unit's signals: as many as its id list holds.
uint32_t SIGNAL_Count(const StreamUnitData* data);
bool SIGNAL_HasHandOver(const StreamSignal* signal);
// The camera settings the signal's state byte chooses (its high four bits):
// 0 or 1; any other is bad data and ends the game.
int32_t SIGNAL_CameraSettingsIndex(const StreamUnitData* data, const StreamSignal* signal);
// The portal of a hand-over signal of the unit in the slot; a signal without
// one stops the program.
StreamPortal* SIGNAL_GetPortal(StreamUnit* slot, const StreamSignal* signal);

// The two crossing actions; value goes to the camera settings.
void SIGNAL_Fire(Instance* instance, StreamUnitData* data, StreamSignal* signal, int32_t value);
void SIGNAL_Leave(Instance* instance, StreamUnitData* data, StreamSignal* signal, int32_t value);
// Moves the instance into the unit behind the signal's portal.
void SIGNAL_HandOver(Instance* instance, StreamSignal* signal);
// Fires the unit's first (which 0) or second signal for an instance in it.
void SIGNAL_FireUnitSignal(Instance* instance, int32_t which);

// The signals the player fired: each carries kSignalFiredByPlayer until the
// count-down after the next frame's. At most kFiredSignalCount a frame.
constexpr int kFiredSignalCount = 48;
void SIGNAL_NoteFired(StreamSignal* signal);
void SIGNAL_CountDownFired();
void SIGNAL_ClearFired();
int32_t SIGNAL_GetFiredCount();
