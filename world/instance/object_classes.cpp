#include "world/instance/object_classes.h"

#include "world/instance/object_names.h"
#include "world/units/object_format.h"

// Classes and the named-object table come with the instances; an object
// gets its name but no class row until then.
void OBJECT_BindClass(ObjectData* object) {
    if (!object) return;
    const ObjectNameEntry* entry = OBJECT_GetNameEntry(object->objectId);
    object->name = entry ? entry->name.Get() : nullptr;
    object->classIndex = -1;
}

void OBJECT_MarkNoAnimations(ObjectData* object) {
    if (object->animCount == 0) object->flags2 |= kObjectNoAnimations;
}

void OBJECT_RegisterNamed(ObjectData*) {}

void OBJECT_UnregisterNamed(ObjectData*) {}

void OBJECT_ClearNamed() {}
