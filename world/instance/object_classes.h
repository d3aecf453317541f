#pragma once
#include <cstdint>

#include "world/instance/instance.h"

struct ObjectData;

// The object classes: a fixed table of handler rows found by name when an
// object has loaded. An instance copies its row's handlers into its five
// slots at birth; objects whose name matches no row get the defaults here.
struct ObjectClass {
    const char* name;  // compared without regard to case; null ends the table
    InstanceInitHandler init;
    InstanceProcessHandler process;
    InstanceProcessHandler collide;
    InstanceQueryHandler query;
    InstanceMessageHandler message;
    InstanceProcessHandler postMove;
};

constexpr int32_t kObjectClassCount = 16;
extern const ObjectClass g_objectClassTable[kObjectClassCount + 1];

// Binds a loaded object to its class row (its name from the object name
// list first); null is ignored. Physical objects bind to "physical" and
// enemy objects to "enemy" whatever their names, the heroine's other
// carried items (EQUIP_IsItemName) to "equipment"; -1 when no row matches.
void OBJECT_BindClass(ObjectData* object);
// Whether the object's class is the player's (the heroine or a costume).
bool OBJECT_IsPlayerClass(const ObjectData* object);
bool OBJECT_IsEnemyClass(const ObjectData* object);
// Sets bit 0x80 of the second flag word when the object has no animations.
void OBJECT_MarkNoAnimations(ObjectData* object);

// The instance's kind list, its five handler slots, its collision geometry
// of model 0, then its class init.
void INSTANCE_InstallClass(Instance* instance);
// The class init, or de-init while `deinit` is set.
void INSTANCE_InitClass(Instance* instance);
// One installer per slot, from the object's class row.
void INSTANCE_InstallProcess(Instance* instance);
void INSTANCE_InstallCollide(Instance* instance);
void INSTANCE_InstallPostMove(Instance* instance);
void INSTANCE_InstallQuery(Instance* instance);
void INSTANCE_InstallMessage(Instance* instance);

// The least a class init does: the first call marks the class initialised,
// so that the removal makes the second, de-init call. Both calls are noted
// for tests, the second as `deinitName`.
void INSTANCE_NoteClassInit(Instance* instance, const char* name, const char* deinitName);

// The handlers of objects without a class row.
void INSTANCE_DefaultInit(Instance* instance, GameTracker* tracker);
void INSTANCE_DefaultProcess(Instance* instance, GameTracker* tracker);
uint64_t INSTANCE_DefaultQuery(Instance* instance, uint32_t code);
uint64_t INSTANCE_DefaultMessage(Instance* instance, uint32_t code, uint32_t payload);

// The table of named objects that effects, weapons and inventory read by
// row: 51 rows of {fixed name, object data}, the data null while no loaded
// object has the name.
struct NamedObject {
    const char* name;
    ObjectData* data;
};
constexpr int32_t kNamedObjectCount = 51;
extern NamedObject g_namedObjects[kNamedObjectCount + 1];
// Fills the row named like the object (without regard to case); 0 when no
// row has its name.
int32_t OBJECT_RegisterNamedObject(ObjectData* object);
// Clears the first row pointing at the object.
void OBJECT_UnregisterNamed(ObjectData* object);
void OBJECT_ClearNamed();
