/*
 * Two handlers turn physics results into enemy behaviour. The collide handler reads the contact in
 * instance->currentCollision and sorts it by the kinds of the two shapes: a melee strike is passed
 * on to whoever was struck, a box touch is reported to the enemy, and a hard enough blow requests
 * the directional death. The post-move handler brings the instance to the base of its character
 * proxy and reports one of the contacts the proxy made. Both send the enemy its own messages
 * through Deliver.
 */
#include "ai/enemy/enemy_physics.h"

#include <cmath>
#include <cstring>

#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/state_registry.h"
#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/rigid_body.h"
#include "world/instance/model_queries.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

// The request record of a directional death: the direction it falls from
// (none here) and its flag.
struct DirectionalDeath {
    Vector direction;
    uint8_t flag;
};

// An instance without a parent is its own top; null stays null.
Instance* TopOf(Instance* instance) {
    while (instance && instance->parent) instance = instance->parent;
    return instance;
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Deliver(Instance* instance, uint32_t id, const void* data) {
    // The message is two 32-bit words, the id and the payload's address, so the payload has to lie
    // where 32 bits can address it; null arrives as 0.
    const uint32_t message[2] = {id, uint32_t(reinterpret_cast<uintptr_t>(data))};
    ENEMY_DeliverMessage(instance, message);
}

// Segment matrices of the instance and of everything attached below it.
void TranslateAttached(Instance* instance, const Vector& delta) {
    INSTANCE_TranslateSegments(instance, delta);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) TranslateAttached(child, delta);
}

Instance* GeometryInstance(const CollisionGeometry* g) {
    const auto* owner = g ? static_cast<const GeomOwner*>(g->userData) : nullptr;
    return owner ? owner->instance.Get() : nullptr;
}

}  // namespace

void ENEMY_FamilyCollide(Instance* instance, GameTracker*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* record = static_cast<const CollisionRecord*>(instance->currentCollision);
    if (!r || !record) return;
    const uint8_t kind = record->otherKind;
    Instance* other = record->otherInstance.Get();
    const uint8_t otherPart = PHYS_GetShapeHitKind(record->otherKind, record->otherShape.Get());
    // 1.
    if (PHYS_GetShapeHitKind(record->ownKind, record->ownShape.Get()) == kPartKindStrike) {
        if (kind == kItemSphere && otherPart == kPartKindStruck && other &&
            r->stateMachine.channels[0].current == kStateRowAttackMelee)
            MSG_Post<kMsgNoInput>(other);
        // This return stands outside the condition: contact through the enemy's own striking shape
        // ends here even when nobody is told, so its own blow is not tested as an impact on it.
        return;
    }
    if (kind == kItemBox) {
        // 2.
        Vector point;
        void* data = nullptr;
        if (INSTANCE_GetContactPoint(record, &point) && other)
            data = MSG_PushContactHit(PHYS_MessageInstance(other), &other->position, &point);
        // Without a contact point or another instance data stays null and the message still goes
        // out. A box does not return here but goes on to the impact test.
        Deliver(instance, kMsgProxyTouchedObject, data);
    } else if (kind == kItemSphere && otherPart == kPartKindStrike) {
        // 3.
        return;
    }
    // 4.
    const ContactPoint* contact = record->contact.Get();
    if (!other || !contact || !other->physicsBody) return;
    // Hit from the other side, the body that struck is the contact's other
    // one; none means the enemy touched still geometry.
    RigidBody* hitter = contact->secondBody == other->physicsBody ? contact->secondBody : contact->firstBody;
    if (hitter != other->physicsBody) return;
    // What hangs in the enemy's own hierarchy (its weapon, what it rides
    // with) never kills it.
    if (TopOf(other) == TopOf(instance)) return;
    Instance* parent = r->follow.GetValidParent();
    if (!parent || other == parent) return;
    // The normal runs from the first geometry to the second: towards the
    // enemy when the hitter is the first.
    const bool hitterFirst = hitter == contact->firstBody;
    // Example: a hitter that is the second body falls at 60 along -z onto the enemy; the normal
    // (0, 0, 1) is turned to (0, 0, -1) and the speed comes out as +60.
    const Vector towards = hitterFirst ? contact->normal : Vector(-contact->normal.x, -contact->normal.y, -contact->normal.z);
    float speed = Dot(PHYS_GetBodyPointVelocity(hitter, contact->position), towards);
    if (speed < 0.0f) speed = 0.0f;
    // Both limits are strict. At speed 60 a mass of 10 gives 600 and does nothing, a mass of 20
    // gives 1200 and kills; at speed 50 no mass is enough.
    if (!(speed > kDeadlyImpactSpeed && speed * PHYS_GetBodyMass(hitter) > kDeadlyImpactMomentum)) return;
    const DirectionalDeath death{Vector(0.0f, 0.0f, 0.0f, 0.0f), 1};
    if (ENEMY_RequestStateKind11(instance, kStateRowDieDirectional, &death)) return;
    // The first request was turned down, so channel 0 is opened to any request and the same death
    // is asked for once more.
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ENEMY_RequestStateKind11(instance, kStateRowDieDirectional, &death);
}

void ENEMY_FamilyPostMove(Instance* instance, GameTracker*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    CharacterProxy* proxy = instance->characterProxy;
    if (!r || instance->bodyParts || !proxy || instance->parent) return;
    // 1.
    const Vector base = PHYS_GetCharacterProxyBase(proxy);
    Vector delta(base.x - instance->position.x, base.y - instance->position.y, base.z - instance->position.z, 0.0f);
    // With followsHeight 0 the instance keeps its own height: a delta of (3, 0, 5) becomes (3, 0,
    // 0). Without this tuning the height follows too.
    if (const auto* t = reinterpret_cast<const TuningProxyShape*>(ENEMY_FindProxyShapeTuning(r));
        t && t->followsHeight == 0)
        delta.z = 0.0f;
    // 2.
    if (delta.IsNearZero()) return;
    // 3. The normal of the last contact scanned; the first with another
    // body names the owner and ends the scan.
    Vector normal(0.0f, 0.0f, 0.0f, 0.0f);
    ContactPayload touched{};
    const int32_t count = proxy->contactCount < kProxyContacts ? proxy->contactCount : kProxyContacts;
    for (int32_t i = 0; i < count; ++i) {
        const ProxyContact& c = proxy->contacts[i];
        normal = c.normal;
        if (c.other) {
            touched = ContactPayload{c.normal, c.position, c.velocity, GeometryInstance(c.other), {}};
            break;
        }
    }
    // 4.
    instance->position.x += delta.x;
    instance->position.y += delta.y;
    instance->position.z += delta.z;
    // While the follow job is queued only position changes here; the segment matrices of the
    // instance and its attachments are left alone.
    if (!r->follow.job.Queued()) TranslateAttached(instance, delta);
    // 5.
    if (count == 0 || delta.Length() <= 1.0f || !proxy->geometry || PHYS_GetGeomFlags(proxy->geometry) == 0) return;
    // 6.
    if (!touched.instance) {
        // A contact with another body also lands here when its geometry leads to no instance. The
        // payload is then just the normal, four floats in 16 bytes.
        void* payload = MSG_Alloc(16);
        if (!payload) return;
        memcpy(payload, &normal, 16);
        Deliver(instance, kMsgProxyTouchedWorld, payload);
    } else {
        touched.first = normal;
        void* payload = MSG_Alloc(sizeof touched);
        memcpy(payload, &touched, sizeof touched);
        Deliver(instance, kMsgProxyTouchedObject, payload);
    }
}
