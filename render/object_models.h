#pragma once

struct ObjectData;

// The renderer's side of a loaded object.

// On the alternative path only: prepares the object's models once it has
// loaded and releases them when it is freed; otherwise nothing.
void GFX_PrepareObjectModels(ObjectData* object);
void GFX_ReleaseObjectModels(ObjectData* object);
