#include "render/object_models.h"

// Until the model renderer exists objects have nothing to resolve or prepare.
void GFX_ResolveObjectTextures(ObjectData*) {}

void GFX_PrepareObjectModels(ObjectData*) {}

void GFX_ReleaseObjectModels(ObjectData*) {}
