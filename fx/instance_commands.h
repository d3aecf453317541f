#pragma once
#include <cstdint>

struct Instance;
struct ObjectData;
struct ObjectModel;

// What effect commands change on an instance itself: its fade, the model
// instances it spawns, its per-vertex bytes and its texture override.

// The instance's current model, or null when its object has none at that
// index.
const ObjectModel* FX_InstanceModel(const Instance* instance);

// Fade from 0 (fully visible) to 1 (gone), reached over frames (0: at once).
// With useChild the first attached instance takes it (none: nothing).
void FX_SetInstanceFade(Instance* instance, float fade, int32_t frames, int32_t useChild);
// From a 12-byte row of block 7 of the object's effect data: start and
// target fade (signed, 1/4096), frames, filter bit, tint and mode byte.
void FX_SetInstanceFadeFromRow(Instance* instance, const ObjectData* object, int32_t row, int32_t useChild);
constexpr uint32_t kFadeRowSize = 12;
// A child of the instance from the object at position `model` of its
// object's model-object list (its dependency list), playing `animation`
// once through and dying at its animation's end event. Nothing when the
// position is past the list or that object is not loaded.
Instance* FX_SpawnModelInstance(Instance* instance, int32_t model, int32_t animation);
// The per-vertex byte of every vertex of the current model that belongs to
// the segment := value; nothing without per-vertex bytes.
void FX_SetSegmentVertexBytes(Instance* instance, int32_t segment, int32_t value);
// Word `index` of block 10 of the object's effect data becomes the
// instance's override texture (0 clears the override); an index past the
// block does nothing.
void FX_SetInstanceTexture(Instance* instance, const ObjectData* object, int32_t index);
