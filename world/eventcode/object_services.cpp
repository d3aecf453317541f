/*
 * Carries out level code's requests on instances, objects and markers. Pointers that level code
 * supplies are checked before they are followed, and a refused one usually ends the service with
 * 0, null or no effect. The births all end in EVENT_BirthObjectAt, and two of them share one
 * static birth record. Messages with a code chosen by level code pass through the message guard,
 * while those with a fixed code are posted directly. Full and light-weight instances take separate
 * attachment calls, picked by the instance's own flag.
 */
#include "world/eventcode/object_services.h"

#include "ai/enemy_records.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/character_proxy.h"
#include "physics/rigid_body.h"
#include "platform/guest/guest.h"
#include "world/eventcode/checked_service.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_fades.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/instance/object_names.h"
#include "world/markers/attack_waves.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_guard.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

// The enemy birth record of level code's births. Born instances keep its
// address as their intro block, so it lives as long as they do; every birth
// fills it with the same defaults.
alignas(16) uint8_t s_birthRecord[kEnemyBirthRecordSize];

// Hands out the one shared buffer, not a copy. A value that differed from birth to birth would
// therefore also change for the instances born earlier that still point here.
void* DefaultBirthRecord() {
    // Level code reads a born instance's intro block by position; the
    // enemies born from it read it too, so level code may not write it.
    GUEST_Grant(s_birthRecord, sizeof s_birthRecord, GUEST_READ_ONLY);
    AI_InitSpawnPlacement(s_birthRecord);
    return s_birthRecord;
}

// Each out pointer is judged on its own, so a refused one loses only its own value.
void PutOut(int32_t* out, int32_t value, const char* service) {
    if (int32_t* o = EVENT_Readable(out, service)) *o = value;
}

Vector DirectionOf(int32_t dx, int32_t dy) {
    return Vector(float(dx), float(dy), 0.0f, 0.0f);
}

// The fourth row of the segment's matrix is its translation, which serves as the point's position.
Vector PointPosition(Instance* instance, int32_t point) {
    Matrix m;
    INSTANCE_GetSegmentMatrix(instance, point, &m, 0);
    return m.Row(3);
}

template <auto entry>
int32_t PostToIntro(Instance* sender, int32_t a, int32_t targetIntroId, int32_t b, const char* service) {
    // The target comes from the engine's own lookup and needs only a null test, while the sender
    // is level code's pointer and is checked. A result of 1 says that the target was found and the
    // message posted, not that the target acted on it.
    Instance* target = INSTANCE_FindByIntroId(targetIntroId);
    if (!target) return 0;
    MSG_Post<entry>(target, MSG_PushInstanceInts(EVENT_Instance(sender, service), a, b));
    return 1;
}

// Level code's message to one receiver, through the catalogue's guard.
uint64_t PostFromLevelCode(Instance* target, uint32_t code, uint32_t payload, const char* service) {
    // What is posted is the guard's word, not the raw payload. A refused message returns 0, which
    // the caller can't tell from a handler that answered 0.
    const OutsideMessage message(code, payload, target, service);
    return message.Accepted() ? INSTANCE_Post(target, code, message.Word()) : 0;
}

void ChangeLayerFlags(Instance* instance, int32_t layer, int32_t mask, bool on, const char* service) {
    if ((instance = EVENT_AnyInstance(instance, service)))
        INSTANCE_ChangeAnimLayerFlags(instance, layer, uint32_t(mask), on);
}

}  // namespace

// An unknown name and an object that isn't loaded both leave born null, and outIntroId is then set
// to 0. outIntroId is written without a check here, so a caller that got it from level code must
// check it first.
Instance* EVENT_BirthObjectAt(const char* name, int32_t unitId, const Vector& position, const Vector& direction,
                              void* birthRecord, int32_t* outIntroId) {
    const int32_t objectId = name ? OBJECT_GetIdByName(name) : 0;
    ObjectData* object = objectId ? OBJECT_GetLoadedData(objectId) : nullptr;
    Instance* born = nullptr;
    if (object) {
        // Only the heading about z is taken from the direction; the other two angles stay 0, so a
        // born instance starts upright.
        const Vector rotation(0.0f, 0.0f, MATH_HeadingOfVector(direction), 0.0f);
        born = INSTANCE_BirthObject(unitId, position, rotation, birthRecord, object, 0, 1);
    }
    if (outIntroId) *outIntroId = born ? born->introId : 0;
    return born;
}

void EVENT_BirthObjectAtOffset(Instance* instance, const BirthOffsetRequest* request, int32_t* outIntroId) {
    const char* service = "EVENT_BirthObjectAtOffset";
    instance = EVENT_Instance(instance, service);
    request = EVENT_Readable(request, service);
    outIntroId = EVENT_Readable(outIntroId, service);
    // The id is cleared on refusal too, so level code doesn't read a stale one as a birth.
    if (!instance || !request) return PutOut(outIntroId, 0, service);
    // dx and dy only choose the heading; dz alone moves the birth. From an instance at z 100, a dz
    // of 50 gives a birth at z 150 with the same x and y.
    const Vector& at = instance->position;
    EVENT_BirthObjectAt(EVENT_Text(request->name, service), instance->unitId,
                        Vector(at.x, at.y, at.z + float(request->dz), at.w), DirectionOf(request->dx, request->dy),
                        nullptr, outIntroId);
}

Instance* EVENT_BirthObjectNear(Instance* instance, const BirthNearRequest* request, int32_t* outIntroId) {
    const char* service = "EVENT_BirthObjectNear";
    instance = EVENT_Instance(instance, service);
    request = EVENT_Readable(request, service);
    outIntroId = EVENT_Readable(outIntroId, service);
    if (!instance || !request) {
        PutOut(outIntroId, 0, service);
        return nullptr;
    }
    Instance* born = EVENT_BirthObjectAt(EVENT_Text(request->name, service), instance->unitId,
                                         PointPosition(instance, request->point), DirectionOf(request->dx, request->dy),
                                         DefaultBirthRecord(), outIntroId);
    if (!born) return nullptr;
    // The creator fields are emptied before the parent is attached, so that nothing the attachment
    // sets up is wiped afterwards.
    born->creator = nullptr;
    born->creatorIntroId = 0;
    ENEMY_AttachSpawnedToParent(instance, instance, born);
    return born;
}

Instance* EVENT_BirthObjectAtMarker(const char* name, int32_t markerId, int32_t unitId, int32_t* outIntroId) {
    const char* service = "EVENT_BirthObjectAtMarker";
    outIntroId = EVENT_Readable(outIntroId, service);
    Vector position, rotation, direction;
    // Both the position and the rotation must be found; if either is missing, nothing is born and
    // the id is set to 0.
    if (!MARKER_GetWorldPosition(&position, markerId, unitId) || !MARKER_GetRotation(&rotation, markerId, unitId)) {
        PutOut(outIntroId, 0, service);
        return nullptr;
    }
    // The common birth takes a direction, so the marker's z angle is turned into one here and back
    // into a heading there. The marker's other two angles are dropped.
    MATH_DirectionFromHeading(&direction, rotation.z);
    Instance* born =
        EVENT_BirthObjectAt(EVENT_Text(name, service), unitId, position, direction, DefaultBirthRecord(), outIntroId);
    // There is no instance to act as parent for a birth at a marker, so the creator fields are
    // just left empty.
    if (born) {
        born->creator = nullptr;
        born->creatorIntroId = 0;
    }
    return born;
}

bool EVENT_GetMarkerPosition(Vector* out, int32_t markerId, int32_t unitId) {
    out = EVENT_Readable(out, "EVENT_GetMarkerPosition");
    Vector position;
    // The lookup goes to a local first, so the answer is still right when out is refused, and out
    // never receives a half-filled position.
    const bool found = MARKER_GetWorldPosition(&position, markerId, unitId);
    if (out) *out = found ? position : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return found;
}

int32_t EVENT_AttachToIntroInstance(Instance* child, int32_t parentIntroId, int32_t point) {
    child = EVENT_AnyInstance(child, "EVENT_AttachToIntroInstance");
    Instance* parent = INSTANCE_FindByIntroId(parentIntroId);
    if (!child || !parent) return 0;
    const bool lite = child->flags & INSTANCE_FLAG_LITE;
    // Only segments are tested beforehand; a negative point skips this test. The sign picks the
    // kind of place: -3 means attachment point 3, while 0 and 3 mean segments 0 and 3. Attachment
    // point 0 therefore can't be asked for.
    if (point >= 0 && !INSTANCE_SegmentMatrixAt(parent, point, "EVENT_AttachToIntroInstance")) return 0;
    if (point < 0) {
        if (lite)
            LITE_AttachAtPoint(child, parent, -point);
        else
            INSTANCE_AttachAtPoint(child, parent, -point);
    } else if (lite) {
        LITE_AttachToSegment(child, parent, point);
    } else {
        INSTANCE_Attach(child, parent, point);
    }
    return 1;
}

int32_t EVENT_AttachKeepPlacement(Instance* child, int32_t parentIntroId, int32_t segment) {
    child = EVENT_AnyInstance(child, "EVENT_AttachKeepPlacement");
    Instance* parent = INSTANCE_FindByIntroId(parentIntroId);
    // Keeping the child in place depends on the matrices of both instances, so the attachment is
    // refused when either has none.
    if (!child || !parent || !child->matrices || !parent->matrices) return 0;
    const bool attached = (child->flags & INSTANCE_FLAG_LITE) ? LITE_AttachKeepPlacement(child, parent, segment)
                                                              : INSTANCE_AttachKeepPlacement(child, parent, segment);
    return attached ? 1 : 0;
}

// False has two meanings: no live instance of the intro was found, or there is one without the
// flag.
bool EVENT_IsIntroRemovalRecorded(int32_t introId) {
    const Instance* instance = INSTANCE_FindByIntroId(introId);
    return instance && (instance->flags & INSTANCE_FLAG_RECORD_DEATH);
}

uint64_t EVENT_PostMessage(Instance* instance, int32_t code, int32_t payload) {
    instance = EVENT_Instance(instance, "INSTANCE_Post");
    return instance ? PostFromLevelCode(instance, uint32_t(code), uint32_t(payload), "INSTANCE_Post") : 0;
}

// The sender is only compared by address and never followed, so it needs no check, and a null
// sender leaves nobody out.
void EVENT_BroadcastMessage(Instance* sender, int32_t kindMask, int32_t code, int32_t payload) {
    for (Instance* instance = g_instanceActiveList; instance;) {
        // Taken first: a handler may remove its own instance.
        Instance* next = instance->next;
        // One shared bit is enough: a kind of 4 meets a mask of 6, a kind of 1 does not. Instances
        // without a message handler are passed over.
        if (instance != sender && (MSG_Query<kQueryKind>(instance) & uint32_t(kindMask)) && instance->messageHandler)
            PostFromLevelCode(instance, uint32_t(code), uint32_t(payload), "INSTANCE_Broadcast");
        instance = next;
    }
}

void EVENT_PostToPlayerObjects(int32_t code, int32_t payload) {
    for (Instance* instance = g_instanceActiveList; instance;) {
        // Taken first: a handler may remove its own instance.
        Instance* next = instance->next;
        // The choice goes by the object's character flag, not by the player instance, so enemies
        // get the message as well. No sender is left out here, unlike in the broadcast.
        if (instance->object && (instance->object->flags & kObjectCharacter))
            PostFromLevelCode(instance, uint32_t(code), uint32_t(payload), "EVENT_PostToPlayerObjects");
        instance = next;
    }
}

int32_t EVENT_PostToIntroA(Instance* sender, int32_t a, int32_t targetIntroId, int32_t b) {
    return PostToIntro<kMsgIntroA>(sender, a, targetIntroId, b, "EVENT_PostToIntroA");
}

int32_t EVENT_PostToIntroB(Instance* sender, int32_t a, int32_t targetIntroId, int32_t b) {
    return PostToIntro<kMsgIntroB>(sender, a, targetIntroId, b, "EVENT_PostToIntroB");
}

int32_t EVENT_PostHit(Instance* instance, int32_t payload) {
    instance = EVENT_Instance(instance, "EVENT_PostHit");
    // The handler's 64-bit answer is cut to its low 32 bits.
    return instance ? int32_t(MSG_Post<kMsgLevelHit>(instance, payload)) : 0;
}

int32_t EVENT_PostWaveHit(StreamUnitData* unit, int32_t waveId, int32_t payload) {
    unit = EVENT_Readable(unit, "EVENT_PostWaveHit");
    return unit ? ATTACKWAVE_PostById(unit, waveId, kMsgLevelHit, uint32_t(payload), 1) : 0;
}

uint64_t EVENT_QueryWithData(Instance* instance, int32_t code, int32_t data) {
    instance = EVENT_Instance(instance, "EVENT_QueryWithData");
    if (!instance) return 0;
    // The guard is given the code and the data word but no receiver, unlike for a posted message.
    // The query then carries the guard's word in place of the raw data.
    const OutsideMessage query = OutsideMessage::Query(uint32_t(code), uint32_t(data), "EVENT_QueryWithData");
    return query.Accepted() ? INSTANCE_QueryWithData(instance, uint32_t(code), query.Word()) : 0;
}

void EVENT_DamagePlayer(int32_t amount, int32_t kind) {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    // The player is passed as both parties of the hit. Without a player instance nothing is
    // posted.
    MSG_Post<kMsgHit>(player, MSG_NewHit(player, player, 0, float(amount), 0, 0, 0, -1, kind, 0, -1, 0, nullptr,
                                         nullptr, 255, -1, 0, nullptr, 0, 1.0f));
}

// Level code counts bits from 1 and the masks from 0, so bit 1 becomes index 0. The second mask is
// touched only when value is nonzero: a later call with 0 sets the bit again in the first mask but
// leaves the second as it was.
void EVENT_SetFilterBits(Instance* instance, int32_t bit, int32_t value) {
    if (!(instance = EVENT_Instance(instance, "EVENT_SetFilterBits"))) return;
    INSTANCE_SetFilterMaskBit(instance, bit - 1, value);
    if (value) INSTANCE_SetSecondFilterMaskBit(instance, bit - 1, value);
}

void EVENT_ClearAnimLayerFlags(Instance* instance, int32_t layer, int32_t mask) {
    ChangeLayerFlags(instance, layer, mask, false, "EVENT_ClearAnimLayerFlags");
}

void EVENT_SetAnimLayerFlags(Instance* instance, int32_t layer, int32_t mask) {
    ChangeLayerFlags(instance, layer, mask, true, "EVENT_SetAnimLayerFlags");
}

// Characters answer through their message handler, other instances from the layer itself. A
// refused instance gives false, the same answer as a marked layer.
bool EVENT_IsAnimLayerUnmarked(Instance* instance, int32_t layer) {
    if (!(instance = EVENT_AnyInstance(instance, "EVENT_IsAnimLayerUnmarked"))) return false;
    if (instance->object && (instance->object->flags & kObjectCharacter))
        return MSG_Query<kQueryLayerUnmarked>(instance) != 0;
    return INSTANCE_IsAnimLayerBitClear(instance, layer) != 0;
}

// A refused instance answers 0, which is also the mode of a held layer.
int32_t EVENT_GetAnimLayerMode(Instance* instance, int32_t layer) {
    instance = EVENT_AnyInstance(instance, "INSTANCE_GetAnimLayerMode");
    return instance ? INSTANCE_GetAnimLayerMode(instance, layer) : 0;
}

int32_t EVENT_GetAnimFrameCount(Instance* instance, int32_t layer) {
    instance = EVENT_AnyInstance(instance, "INSTANCE_GetAnimFrameCount");
    return instance ? INSTANCE_GetAnimFrameCount(instance, layer) : 0;
}

void EVENT_ClearAnimLayerBit(Instance* instance, int32_t layer) {
    if ((instance = EVENT_AnyInstance(instance, "INSTANCE_ClearAnimLayerBit")))
        INSTANCE_ClearAnimLayerBit(instance, layer);
}

void EVENT_StartInstanceFade(Instance* instance) {
    if ((instance = EVENT_Instance(instance, "INSTANCE_StartFade"))) INSTANCE_StartFade(instance);
}

void EVENT_SetInstanceFadeNow(Instance* instance, float value) {
    if ((instance = EVENT_Instance(instance, "INSTANCE_SetFadeNow"))) INSTANCE_SetFadeNow(instance, value);
}

// Object data is the engine's (level code is never granted it): the object
// must be a loaded one before its model pointers are followed, and an entry
// handed back must be one of a loaded object's.
ModelEntry* EVENT_FindModelEntry(ObjectData* object, int32_t id) {
    if (!eventarg::LoadedObject::Accept(object, "EVENT_FindModelEntry")) return nullptr;
    if (object->modelCount < 1 || !object->models) return nullptr;
    // Only the first model is searched, and the first entry with the id wins if ids repeat. The
    // result points into the object's own data, so it is good only while that object stays loaded.
    ObjectModel* model = object->models[0];
    for (int32_t k = 0; model && k < model->entryCount; ++k)
        if (model->entries[k].id == id) return &model->entries[k];
    return nullptr;
}

// The entry may have been kept since its object was unloaded, so it is read only after it has been
// found inside the entry array of an object that is loaded now.
int32_t EVENT_GetModelEntryValue(const ModelEntry* entry) {
    if (!entry) return 0;
    for (const ObjectTrackerEntry& tracked : g_objectTracker) {
        const ObjectData* object = tracked.data;
        if (tracked.state != OBJSTATE_LOADED || !object || object->modelCount < 1 || !object->models) continue;
        const ObjectModel* model = object->models[0];
        if (!model || model->entryCount < 1) continue;
        // The subtraction is unsigned, so an address below the array wraps to a huge offset and
        // one comparison covers both ends. With three entries, an offset of two entry sizes
        // passes, three is past the end, and two plus one byte fails the remainder test.
        const uintptr_t offset = uintptr_t(entry) - uintptr_t(model->entries.Get());
        if (offset < sizeof(ModelEntry) * uint32_t(model->entryCount) && offset % sizeof(ModelEntry) == 0)
            return MATH_TruncateToInt32(entry->value);
    }
    EVENT_Warn("EVENT_GetModelEntryValue was handed %p, which is no model entry of a loaded object; refused",
               static_cast<const void*>(entry));
    return 0;
}

void EVENT_PlaceInstance(Instance* instance, const Vector& position) {
    // The position keeps the instance's own w; the caller's is ignored, so callers may leave it
    // out.
    const Vector p(position.x, position.y, position.z, instance->position.w);
    if (instance->physicsBody) PHYS_SetBodyPosition(instance->physicsBody, p);
    INSTANCE_SetPosition(instance, p);
    // Her character proxy goes with her at once: driven there, its body
    // would cross the distance in a frame, far beyond any body's speed.
    if (instance->characterProxy) {
        // The proxy's base is read back from the instance, so this must come after
        // INSTANCE_SetPosition; earlier, it would put the proxy at the old place.
        PHYS_SetCharacterProxyBase(instance->characterProxy, instance->position);
        PHYS_SyncCharacterProxy(instance->characterProxy);
    }
}

void EVENT_SetInstancePosition(Instance* instance, int32_t x, int32_t y, int32_t z) {
    if ((instance = EVENT_Instance(instance, "EVENT_SetInstancePosition")))
        EVENT_PlaceInstance(instance, Vector(float(x), float(y), float(z)));
}

void EVENT_GetInstancePosition(Instance* instance, int32_t* x, int32_t* y, int32_t* z) {
    const char* service = "EVENT_GetInstancePosition";
    // On refusal the three outputs are left untouched, not zeroed.
    if (!(instance = EVENT_AnyInstance(instance, service))) return;
    // Truncation goes toward zero, so -3.7 is reported as -3. Passing the results back to
    // EVENT_SetInstancePosition can therefore shift the instance by up to a unit on each axis.
    PutOut(x, MATH_TruncateToInt32(instance->position.x), service);
    PutOut(y, MATH_TruncateToInt32(instance->position.y), service);
    PutOut(z, MATH_TruncateToInt32(instance->position.z), service);
}

// The instance is used without a check, so it must be a live one. A unit without data or geometry
// is left alone.
void EVENT_LinkGeometryGroups(Instance* instance) {
    const StreamUnitData* unit = STREAM_GetUnitData(instance->unit);
    UnitGeometry* geometry = unit ? unit->geometry.Get() : nullptr;
    if (!geometry) return;
    // The loop doesn't stop at the first match, because several groups may carry the same id.
    // Groups with other ids keep the instance they already ride on.
    for (int32_t g = 0; g < geometry->groupCount; ++g)
        if (geometry->groups[g].id == instance->introId) geometry->groups[g].rideInstance = instance;
}
