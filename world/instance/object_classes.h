#pragma once

struct ObjectData;

// Binds a loaded object to its class row; null is ignored.
void OBJECT_BindClass(ObjectData* object);
// Sets bit 0x80 of the second flag word when the object has no animations.
void OBJECT_MarkNoAnimations(ObjectData* object);
// The table of named objects that effects, weapons and inventory reach by row.
void OBJECT_RegisterNamed(ObjectData* object);
void OBJECT_UnregisterNamed(ObjectData* object);
void OBJECT_ClearNamed();
