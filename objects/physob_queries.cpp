/*
 * Answers numbered queries about a physical object from its header flags, data block, model and
 * rigid body, and passes codes it doesn't know to the instance's default. Each answer is one
 * 64-bit word holding a number or an address. Some codes also read the query data word, which must
 * be set before the query is made. Two answers point into static storage shared by all instances,
 * so they don't belong to the object asked. PHYSOB_HookPoint works the other way round: it sends a
 * query and unpacks the result.
 */
#include "objects/physob_queries.h"

#include <cmath>
#include <cstring>

#include "core/math/matrix.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Radians a frame to degrees a second at 30 frames a second.
constexpr float kTurnRateToDegrees = 1718.8733f;
constexpr uint32_t kSecondFlagsPlainQuery = 0x8;
constexpr int32_t kPlainObjectFamily = 4;

SaveRecordBuffer s_saveBuffer;
// Query 318 answers the address of a cell holding the instance.
Ptr32<Instance> s_bodyCell;

uint64_t Address(const void* p) {
    return MSG_Word(p);
}

// An instance without a record reads as flags 0, so query 24 answers 1 and query 25 answers 0 for
// it.
uint32_t Flags(const Instance* instance) {
    const PhysObHeader* header = PHYSOB_Header(instance);
    return header ? header->flags : 0;
}

// A component (0 x, 1 y, 2 z) selected by the query data word.
float Component(const Vector& v) {
    switch (INSTANCE_GetQueryData()) {
        case 0:
            return v.x;
        case 1:
            return v.y;
        case 2:
            return v.z;
        default:
            return 0.0f;
    }
}

// Drops the fraction towards zero and keeps the sign across 64 bits: -2.7 becomes -2, answered as
// 0xFFFFFFFFFFFFFFFE.
uint64_t Truncated(float value) {
    return uint64_t(int64_t(int32_t(value)));
}

float Length(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

uint64_t ModelPoint(Instance* instance) {
    // The request is both input and output: it brings the marker's id and gets the point written
    // back, hence the const_cast.
    auto* request = reinterpret_cast<ModelPointRequest*>(
        const_cast<uint8_t*>(PHYSOB_Payload(instance, 215, INSTANCE_GetQueryData(), sizeof(ModelPointRequest))));
    const ObjectData* object = instance->object;
    if (!request || !object || !instance->matrices) return 0;
    const ObjectModel* current = OBJECT_GetModel(object, instance->model);
    // The matrices are used with the current model's segment count, though the search below covers
    // the markers of every model of the object.
    const int32_t segments = current ? current->segmentCount : 0;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const ObjectModel* model = OBJECT_GetModel(object, m);
        if (!model || !model->markers) continue;
        for (int32_t k = 0; k < model->markerCount; ++k) {
            const ModelMarker& marker = model->markers[k];
            if (marker.key != request->id) continue;
            // A marker found in another model may name a segment the current one lacks. The search
            // then ends with 0 and doesn't try later markers with the same key.
            if (marker.segment < 0 || marker.segment >= segments) return 0;
            Vector world;
            MATH_TransformPoint(&world, instance->matrices[marker.segment],
                                Vector(marker.point[0], marker.point[1], marker.point[2]));
            request->point[0] = world.x;
            request->point[1] = world.y;
            request->point[2] = world.z;
            request->point[3] = world.w;
            return 1;
        }
    }
    return 0;
}

uint64_t AskPlayer(Instance* instance) {
    Instance* player = g_gameTracker.playerInstance;
    auto* query = static_cast<PlayerContactQuery*>(MSG_Alloc(sizeof(PlayerContactQuery)));
    auto* answer = static_cast<uint32_t*>(MSG_Alloc(sizeof(uint32_t)));
    // The allocations are made before the player is checked, so any of the three being null gives
    // 0.
    if (!player || !query || !answer) return 0;
    *answer = 0;
    query->instance = instance;
    query->out = answer;
    MSG_Post<kMsgAskContacts>(player, query);
    // Read as soon as the post returns, so the player has to write it while handling the message;
    // otherwise the 0 set above is the answer.
    return *answer;
}

}  // namespace

uint64_t PHYSOB_DefaultQuery(Instance* instance, uint32_t code) {
    // May be null. The motion queries then answer 0, the same as for a body at rest; query 317
    // tells the two apart.
    const RigidBody* body = instance->physicsBody;
    switch (code) {
        case 1:
            // An instance with no data block also counts as valid, so it answers 32 here but 0 to
            // query 2.
            return PHYSOB_IsDataValid(instance) ? 32 : 0;
        case 2: {
            const PhysObData* data = PHYSOB_Data(instance);
            return data ? data->interactionFlags : 0;
        }
        case 3:
            return Flags(instance);
        case 5:
        case 100:
            return 0;
        case 7:
            return Address(&instance->rotation);
        case 11: {
            if (!instance->matrices) return 0;
            const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
            // The second segment's matrix when the model has at least two segments, else the
            // first, so the index stays inside a one-segment model.
            return Address(&instance->matrices[model && model->segmentCount >= 2 ? 1 : 0]);
        }
        case 12:
            return instance->matrices ? Address(instance->matrices) : 0;
        case 17:
            return uint64_t(int64_t(INSTANCE_GetAnimFrame(instance, 0)));
        case kQuerySavedData: {
            uint8_t* block = SAVE_GetRecordBuffer(&s_saveBuffer, 4);
            const uint32_t flags = Flags(instance);
            // The header flags are the only state written here; family 4's state takes them back
            // from the first saved word on a restore.
            memcpy(block + 16, &flags, 4);
            return Address(block);
        }
        case 24:
            return (Flags(instance) & kPhysObPaused) ? 0 : 1;
        case 25:
            return (Flags(instance) & kPhysObPaused) ? 1 : 0;
        case 29:
            return 1;
        case kQueryWantsRecord:
            // The conditional covers the whole "or": 1 for the second-flags bit or for family 4,
            // else 0.
            return (instance->flags2 & kSecondFlagsPlainQuery) || PHYSOB_IsFamily(instance, kPlainObjectFamily) ? 1 : 0;
        case 92:
            return AskPlayer(instance);
        case 103:
            return 100;
        case 215:
            return ModelPoint(instance);
        case 288:
            return body ? Truncated(Component(PHYS_GetBodyLinearVel(body))) : 0;
        case 289:
            return body ? Truncated(Length(PHYS_GetBodyLinearVel(body))) : 0;
        case 290:
            // Scaled before the fraction is dropped: 0.01 radians a frame gives 17, where
            // truncating first would give 0.
            return body ? Truncated(Component(PHYS_GetBodyAngularVel(body)) * kTurnRateToDegrees) : 0;
        case 291:
            return body ? Truncated(Length(PHYS_GetBodyAngularVel(body)) * kTurnRateToDegrees) : 0;
        case 292:
            return body ? Truncated(PHYS_GetBodyMass(body)) : 0;
        case 317:
            return body ? 1 : 0;
        case 318:
            if (!body) return 0;
            // One cell serves all instances, so the next query 318 that finds a body overwrites
            // what an earlier answer points to.
            s_bodyCell = instance;
            return Address(&s_bodyCell);
        default:
            return INSTANCE_DefaultQuery(instance, code);
    }
}

// Answers false without an instance, without message memory or when the query answers 0; out is
// left untouched in these cases. The point starts zeroed, so a handler that answers without
// filling it in gives the origin.
bool PHYSOB_HookPoint(Instance* instance, Vector* out) {
    auto* point = static_cast<Vector*>(MSG_Alloc(sizeof(Vector)));
    if (!instance || !point) return false;
    *point = Vector();
    if (!MSG_Query<kQueryHookPoint>(instance, point)) return false;
    *out = *point;
    return true;
}
