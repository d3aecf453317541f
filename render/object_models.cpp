#include "render/object_models.h"

// Until the model renderer exists objects have nothing to prepare.

void GFX_PrepareObjectModels(ObjectData*) {}

void GFX_ReleaseObjectModels(ObjectData*) {}
