/*
 * Decides, for pairs of geometry classes, whether two overlapping geometries may touch and what
 * follows when they do. The function at the end installs one table row per class pair in the
 * physics world, each with an optional filter and an optional handler. Filters look at terrain
 * flags, object flags, instance relations and collision items; handlers receive the contact points
 * and pass them on as instance messages, contact sounds, damage, knock-back, character proxy
 * contacts or direct calls of an instance's collide handler. Everything a rule knows about a
 * geometry comes from the owner record in its user data or from its body's instance. Handlers read
 * points[0] without looking at the count, so they need at least one point.
 */
#include "physics/collision_classes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/effects/contact_sounds.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "core/math/angles.h"
#include "physics/vector_ops.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Both values are masks of which a single set bit is enough to refuse. The second holds every bit
// of the first plus 0x04000000, so an instance refused by the attack test is refused by the hit
// volume test as well.
constexpr uint32_t kInstanceFlag2NoAttacks = 0x20040000;
constexpr uint32_t kInstanceFlag2NoHitVolumes = 0x24040000;
constexpr uint32_t kObjectFlagHitVolumesOnTerrain = 0x20;
// Compared squared with a point's relative velocity in PropPropHandler, where the bound itself
// counts as fast: a velocity of (3, 4, 0) has squared length 25 and passes.
constexpr float kSoundlessSpeed = 5.0f;

// Both orders of a pair reach the filters and handlers; these helpers find
// the side of a class.
GeomOwner* OwnerOf(const CollisionGeometry* g) {
    // The user data of a geometry must be a GeomOwner or null, since the cast is unchecked.
    return g ? static_cast<GeomOwner*>(g->userData) : nullptr;
}

// Null both for a geometry without an owner record and for an owner without an item, so callers
// can't tell the two apart.
CollisionItem* ItemOf(const CollisionGeometry* g) {
    GeomOwner* owner = OwnerOf(g);
    return owner ? owner->item.Get() : nullptr;
}

// The instance a geometry stands for: its owner record's, else its body's.
Instance* InstanceOf(const CollisionGeometry* g) {
    // An owner record settles the answer even when its instance is null; the body is asked only
    // when there is no record at all.
    if (!g) return nullptr;
    if (GeomOwner* owner = OwnerOf(g)) return owner->instance;
    return g->body ? static_cast<Instance*>(g->body->userData) : nullptr;
}

Instance* BodyInstance(const RigidBody* body) {
    return body ? static_cast<Instance*>(body->userData) : nullptr;
}

bool IsLite(const Instance* instance) {
    return instance && (instance->flags & INSTANCE_FLAG_LITE);
}

// The message goes to whatever PHYS_MessageInstance names for the instance, which may be another
// one, and is dropped when it names none. The payload travels as a 32-bit address, so the receiver
// sees the sender's own memory.
void Post(Instance* instance, uint32_t code, const void* payload) {
    if (Instance* target = PHYS_MessageInstance(instance)) INSTANCE_Post(target, code, PTR32_Address(payload));
}

// Like Post, but the data is the word itself and not an address.
void PostWord(Instance* instance, uint32_t code, uint32_t data) {
    if (Instance* target = PHYS_MessageInstance(instance)) INSTANCE_Post(target, code, data);
}

// The record is {first point, count}, the order every receiver reads.
void PostContacts(Instance* instance, uint32_t code, ContactPoint* points, int32_t count) {
    // Tested before the allocation so that no message memory is taken for an instance nobody
    // listens for. The points are not copied: the record holds their address, and every receiver
    // of the same contact shares the one array.
    if (!PHYS_MessageInstance(instance)) return;
    auto* record = static_cast<uint32_t*>(MSG_Alloc(16));
    if (!record) return;
    record[0] = MSG_Word(points);
    record[1] = uint32_t(count);
    Post(instance, code, record);
}

// Kept apart from the sphere tests below, which don't look at the enable bits; a handler that
// needs both has to ask both.
bool Enabled(const CollisionItem* item) {
    return item && (item->enable & kItemEnabled);
}

// Kinds 7 and 9 strike, while VulnerableSphere takes 6 and 8. The sets don't meet, so a sphere is
// never on both sides of the attack test in HitVolumePairHandler.
bool AttackingSphere(const CollisionItem* item) {
    const uint8_t kind = PHYS_GetItemHitKind(item);
    return item && item->kind == kItemSphere && (kind == 7 || kind == 9);
}

bool VulnerableSphere(const CollisionItem* item) {
    const uint8_t kind = PHYS_GetItemHitKind(item);
    return item && item->kind == kItemSphere && (kind == 6 || kind == 8);
}

uint32_t ObjectFlags(const Instance* instance) {
    return instance && instance->object ? instance->object->flags : 0;
}

uint32_t Flags2(const Instance* instance) {
    return instance ? instance->flags2 : 0;
}

// A point for which no sound record is handed out is skipped, and the following points are still
// tried.
void ContactSoundsOf(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (ContactSoundRecord* record =
                ContactSounds::AddContact(&g_contactSounds, points[i].firstBody, points[i].secondBody, nullptr))
            ContactSounds::FromContactPoint(record, &points[i]);
}

// Pairs reach a handler with their classes in either order.
bool FirstIs(const ContactPoint* points, uint8_t geomClass) {
    // The first geometry may be null, in which case the answer is no and Sides takes the second as
    // its own.
    return points[0].firstGeometry && points[0].firstGeometry->geomClass == geomClass;
}

// Only points[0] is consulted, and the second geometry is assumed to be of the class whenever the
// first isn't. With both of the class, the first becomes `mine`.
void Sides(const ContactPoint* points, uint8_t geomClass, CollisionGeometry** mine, CollisionGeometry** other) {
    const bool first = FirstIs(points, geomClass);
    *mine = first ? points[0].firstGeometry : points[0].secondGeometry;
    *other = first ? points[0].secondGeometry : points[0].firstGeometry;
}

// The points into the character proxy the geometry stands for, if any.
void Gather(const CollisionGeometry* g, const ContactPoint* points, int32_t count) {
    // Geometries without a proxy pass through silently, so handlers can call this for a side
    // without first asking what it is.
    const GeomOwner* owner = OwnerOf(g);
    if (owner && owner->proxy) PHYS_GatherCharacterProxyContacts(owner->proxy, points, count);
}

// Contact damage to the receiving geometry's instance from the toucher.
void ContactDamage(CollisionGeometry* receiver, CollisionGeometry* toucher, const ContactPoint* points, int32_t count) {
    // Starts from the toucher's own geometry damage, which a fast body can raise. With geometry
    // damage 5 and a largest impulse of 12.7 the amount becomes 12; a fixedDamage of 3 on that
    // body then replaces it, giving 3 even though it is lower.
    int32_t amount = PHYS_GetGeomDamage(OwnerOf(toucher));
    const RigidBody* body = toucher ? toucher->body : nullptr;
    // Speeds are compared squared to spare the root: a damageSpeed of 10 needs a squared speed
    // above 100, and exactly 10 is not enough.
    if (body && body->damageSwitch &&
        PHYS_LengthSquared(body->linearVelocity) > body->damageSpeed * body->damageSpeed) {
        float largest = 0.0f;
        // The points are not summed: the hardest one alone counts, so a pair touching at four
        // points does no more damage than one touching at the worst of them.
        for (int32_t i = 0; i < count; ++i)
            largest = std::max(largest, fabsf(PHYS_ContactImpulseForBody(&points[i], body)));
        amount = std::max(amount, int32_t(largest));
        if (body->fixedDamage > 0.0f) amount = int32_t(body->fixedDamage);
    }
    Instance* source = InstanceOf(toucher);
    Instance* target = InstanceOf(receiver);
    // Both instances are needed, as the hit message names its source and its target.
    if (amount <= 0 || !source || !target) return;
    if (PHYS_MessageInstance(source)->status & INSTANCE_STATUS_NO_CONTACT_DAMAGE) return;
    // The hit is placed at the first point, whichever point gave the largest impulse.
    const Vector at = points[0].position;
    Post(target, kMessageContactHit,
         MSG_NewHit(PHYS_MessageInstance(source), PHYS_MessageInstance(target), 0, float(amount), 0, 0, 0, -1,
                    toucher->surface, 0, -1, 0, &at, nullptr, 255, -1, 0, nullptr, 0, 1.0f));
}

// Message fields of the reaction are integers, so floats are carried as their bit patterns and not
// converted; 1.0f goes out as 0x3F800000.
int32_t Bits(float value) {
    return std::bit_cast<int32_t>(value);
}

// A touching object with a knock-back strength knocks the player of the side
// back, away from itself; the carrier she rides does not while she rides it.
void KnockBack(CollisionGeometry* player, CollisionGeometry* other) {
    Instance* target = InstanceOf(player);
    Instance* pusher = PHYS_MessageInstance(InstanceOf(other));
    if (!target || !pusher) return;
    // The exemption ends as soon as ridingTime is no longer above zero, even if the carrier is
    // still set.
    if (gPlayer && pusher == gPlayer->carrier && gPlayer->ridingTime > 0.0f) return;
    const ObjectTuning* tuning = pusher->object ? pusher->object->tuning.Get() : nullptr;
    const float strength = tuning ? tuning->knockBackStrength : 0.0f;
    // Written as a negated comparison so that a NaN strength is refused together with zero and
    // negative ones.
    if (!(strength > 0.0f)) return;
    // With no horizontal distance there is no heading from one to the other, so the pusher's own
    // facing serves as the direction. Height is ignored: standing exactly above counts as
    // coinciding.
    const bool coincide = pusher->position.x == target->position.x && pusher->position.y == target->position.y;
    const float yaw = coincide ? pusher->rotation.z : MATH_HeadingBetweenPoints(pusher->position, target->position);
    Post(target, kMessageKnockBack,
         MSG_NewReaction(pusher, Bits(strength), Bits(yaw), Bits(1.0f / 6.0f), -1, 0, 0, 0, 0, Bits(0.125f),
                         Bits(400.0f), Bits(400.0f), Bits(0.25f), Bits(32000.0f), Bits(-32000.0f), Bits(32000.0f), 0,
                         0));
}

// Lite and null instances are never queried and rank as 0, which PushOf reads as not to be pushed.
int32_t PushPriority(Instance* instance) {
    return instance && !IsLite(instance) ? int32_t(INSTANCE_Query(instance, kQueryPushPriority)) : 0;
}

// How far the receiver should move out of the contact, or zero if it should stay. It moves when
// its priority is nonzero, at least the other's, and the other's isn't 2: 1 against 1 and 2
// against 1 move, 1 against 2 and 2 against 2 don't.
Vector PushOf(Instance* receiver, Instance* other, const ContactPoint& p, bool byDepth) {
    const int32_t pr = PushPriority(receiver), po = PushPriority(other);
    if (!(pr != 0 && pr >= po && po != 2)) return Vector(0.0f, 0.0f, 0.0f);
    // The depth form goes back along the normal by the overlap: a normal of (0, 0, 1) and a depth
    // of 2 give (0, 0, -2).
    if (byDepth) return PHYS_Scale(p.normal, -p.depth);
    // The other form is measured from the point's first geometry, whoever the receiver is, and
    // extends the offset from its centre to the contact by one radius along the normal. A contact
    // at the centre itself gives no push.
    const CollisionGeometry* g = p.firstGeometry;
    const Vector off = PHYS_Sub(p.position, g->worldPosition);
    if (off.IsNearZero()) return Vector(0.0f, 0.0f, 0.0f);
    return PHYS_Add(off, PHYS_Scale(p.normal, g->radius));
}

// The handler's arguments don't include the record, which reaches it through currentCollision;
// that must therefore be set before the call. The call is made at once, not posted, so it runs
// while the caller's record and points still exist.
void Collide(Instance* instance, CollisionRecord* record) {
    if (!instance || IsLite(instance) || !instance->collideHandler) return;
    instance->currentCollision = record;
    instance->collideHandler(instance, &g_gameTracker);
}

// A record for the receiver `own` of point p; the sphere-box case carries
// the normal as the own position.
void RecordFor(CollisionRecord* r, CollisionGeometry* own, CollisionGeometry* other, ContactPoint* p, bool byDepth) {
    *r = CollisionRecord{};
    // The record is cleared first, as HitVolumePairHandler fills the same one twice. Items may be
    // missing on either side: kinds and segment then read 0 and shapes null, while instances and
    // positions are still filled in.
    const CollisionItem* ownItem = ItemOf(own);
    const CollisionItem* otherItem = ItemOf(other);
    // Holds only with the sphere as the receiver. For the box's own record of the same pair both
    // positions are the geometries' world positions; in the sphere's record otherPosition keeps
    // its cleared value.
    const bool sphereBox = ownItem && otherItem && ownItem->kind == kItemSphere && otherItem->kind == kItemBox;
    if (sphereBox) {
        r->ownPosition = p->normal;
    } else {
        r->ownPosition = own->worldPosition;
        r->otherPosition = other->worldPosition;
    }
    r->ownInstance = InstanceOf(own);
    r->otherInstance = InstanceOf(other);
    r->push = PushOf(r->ownInstance, r->otherInstance, *p, byDepth);
    r->segment = ownItem ? ownItem->segment : 0;
    r->ownKind = ownItem ? ownItem->kind : 0;
    r->otherKind = otherItem ? otherItem->kind : 0;
    r->ownShape = ownItem ? static_cast<const void*>(ownItem->shape.Get()) : nullptr;
    r->otherShape = otherItem ? static_cast<const void*>(otherItem->shape.Get()) : nullptr;
    r->contact = p;
}

// Reports a strike to the attacker, not to the one struck. The other item may be null when the
// target is known by its instance alone.
void AttackHit(Instance* attacker, const CollisionItem* item, Instance* other, const CollisionItem* otherItem) {
    AttackRecord record{item, other, PTR32_Address(otherItem)};
    Post(attacker, kMessageAttackHit, &record);
}

// Filters.

int32_t NeverFilter(const CollisionMesh*, CollisionGeometry*, CollisionGeometry*) {
    // A filter's result of 0 refuses the pair and nonzero lets it through. Rows with this filter
    // carry no handler.
    return 0;
}

int32_t AlwaysFilter(const CollisionMesh*, CollisionGeometry*, CollisionGeometry*) {
    return 1;
}

// The blocking flags are tested first and win over everything else; after them kTerrainPropsPass
// alone decides.
int32_t TerrainPropRule(const CollisionMesh* mesh, CollisionGeometry*, CollisionGeometry*) {
    const uint32_t t = COLL_TerrainFlags(mesh);
    if (t & (kTerrainNoCollide | kTerrainSpecial)) return 0;
    return !(t & kTerrainPropsPass);
}

// The comparison ignores case, and an object without a name matches nothing.
bool Named(const ObjectData* object, const char* name) {
    const char* own = object ? object->name.Get() : nullptr;
    return own && strcasecmp(own, name) == 0;
}

// The moving geometry is the last argument. An object without the tested bit is accepted before
// the terrain's pass flags are read, so those flags, and the exception by name, concern only
// objects that carry it.
int32_t TerrainHitVolumeRule(const CollisionMesh* mesh, CollisionGeometry*, CollisionGeometry* g) {
    const uint32_t t = COLL_TerrainFlags(mesh);
    if (t & (kTerrainNoCollide | kTerrainSpecial)) return 0;
    const Instance* instance = InstanceOf(g);
    const ObjectData* object = instance ? instance->object : nullptr;
    if (!(ObjectFlags(instance) & kTerrainPropsPass)) return 1;
    if (t & kTerrainPropsPass) return 0;
    if ((t & kTerrainPlayerPasses) && Named(object, "grapplingmagnet")) return 0;
    return 1;
}

// The player's markup target does not exist yet: only the terrain flags
// decide.
int32_t TerrainProxyRule(const CollisionMesh* mesh, CollisionGeometry*, CollisionGeometry*) {
    // A single test is enough, since any one of the three flags refuses the pair.
    return !(COLL_TerrainFlags(mesh) & (kTerrainNoCollide | kTerrainSpecial | kTerrainPlayerPasses));
}

int32_t TerrainEnemyRule(const CollisionMesh* mesh, CollisionGeometry*, CollisionGeometry*) {
    const uint32_t t = COLL_TerrainFlags(mesh);
    if (t & (kTerrainNoCollide | kTerrainSpecial)) return 0;
    return !(t & kTerrainEnemiesPass);
}

// Returns b unchecked when a isn't of the class, so a caller must know that one of the two is. If
// both are, a is returned.
CollisionGeometry* OfClass(CollisionGeometry* a, CollisionGeometry* b, uint8_t geomClass) {
    return a && a->geomClass == geomClass ? a : b;
}
CollisionGeometry* Other(CollisionGeometry* a, CollisionGeometry* b, const CollisionGeometry* one) {
    return one == a ? b : a;
}

// The enemy's object decides by its flag; the player's side isn't asked.
int32_t EnemyPlayerRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    return (ObjectFlags(InstanceOf(OfClass(a, b, kClassEnemy))) & 0x4) != 0;
}

// Needs the full chain of owner, item and instance, then an enabled item and object flag 0x10. The
// tested instance bit is one of those in both masks at the top, but here it stands alone.
int32_t HitVolumePropRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    const CollisionGeometry* hv = OfClass(a, b, kClassHitVolume);
    const GeomOwner* owner = OwnerOf(hv);
    if (!owner || !owner->item || !owner->instance) return 0;
    const Instance* instance = owner->instance;
    if (instance->flags2 & 0x20000000) return 0;
    return Enabled(owner->item) && (ObjectFlags(instance) & 0x10);
}

// The flag is read from the object on the far side of the player, and an object that can't be
// found has flags 0 and refuses the pair.
int32_t PlayerPropRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    CollisionGeometry* player = OfClass(a, b, kClassPlayer);
    return (ObjectFlags(InstanceOf(Other(a, b, player))) & 0x4) != 0;
}

int32_t RagdollHitVolumeRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    const Instance* x = InstanceOf(a);
    const Instance* y = InstanceOf(b);
    // Also true when neither geometry has an instance, so two unowned geometries are refused.
    if (x == y) return 0;
    if ((x && x->parent == y) || (y && y->parent == x)) return 0;
    return 1;
}

// Refuses an instance against itself and any pair in which either side has attacks switched off;
// then the hit volume's item must be enabled and its object must carry flag 0x4.
// HitVolumeEnemyRule differs in leaving out the object flag.
int32_t HitVolumeProxyRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    CollisionGeometry* hv = OfClass(a, b, kClassHitVolume);
    const Instance* x = InstanceOf(a);
    const Instance* y = InstanceOf(b);
    if (x == y || (Flags2(x) & kInstanceFlag2NoAttacks) || (Flags2(y) & kInstanceFlag2NoAttacks)) return 0;
    if (!Enabled(ItemOf(hv)) || !(ObjectFlags(InstanceOf(hv)) & 0x4)) return 0;
    return 1;
}

int32_t HitVolumeEnemyRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    const Instance* x = InstanceOf(a);
    const Instance* y = InstanceOf(b);
    if (x == y || (Flags2(x) & kInstanceFlag2NoAttacks) || (Flags2(y) & kInstanceFlag2NoAttacks)) return 0;
    return Enabled(ItemOf(OfClass(a, b, kClassHitVolume)));
}

// Whether p may strike q, with p as the attacker; the answer can differ with the sides exchanged,
// so HitVolumePairRule asks both ways.
bool OneSided(CollisionGeometry* p, CollisionGeometry* q) {
    const Instance* P = InstanceOf(p);
    const Instance* Q = InstanceOf(q);
    if (!P || !Q || P == Q) return false;
    if ((!IsLite(P) && P->parent == Q) || (!IsLite(Q) && Q->parent == P)) return false;
    if (!P->matrices || !Q->matrices) return false;
    // Walks both parent chains to the top, so that parts hanging from one common root don't strike
    // each other however deep they are attached. The earlier parent test covers only direct
    // attachment.
    const Instance* rootP = P;
    while (rootP->parent) rootP = rootP->parent;
    const Instance* rootQ = Q;
    while (rootQ->parent) rootQ = rootQ->parent;
    if (rootP == rootQ) return false;
    const CollisionItem* pi = ItemOf(p);
    const CollisionItem* qi = ItemOf(q);
    if (!Enabled(pi) || !(pi->role & kItemCanAttack) || pi->kind != kItemSphere) return false;
    // Masking and comparing requires both bits: a target that is enabled but not hittable, or the
    // reverse, is refused.
    if (!qi || (qi->enable & (kItemEnabled | kItemHittable)) != (kItemEnabled | kItemHittable)) return false;
    const uint8_t pk = PHYS_GetItemHitKind(pi), qk = PHYS_GetItemHitKind(qi);
    // Two spheres must both have the sphere-on-sphere role. A shielded kind cancels kinds 7 and 9
    // whichever side it is on, and kHitKindNeverHitVolumes on the target refuses every attacker.
    if (qi->kind == kItemSphere && (pi->role & kItemSphereOnSphere) && (qi->role & kItemSphereOnSphere)) {
        if (qk == kHitKindNeverHitVolumes) return false;
        if ((pk == 7 || pk == 9) && qk == kHitKindShielded) return false;
        if ((qk == 7 || qk == 9) && pk == kHitKindShielded) return false;
        return true;
    }
    // Sphere targets lacking the role also arrive here and fail on the kind. A box target needs
    // kItemSphereOnSphere in its own role too, besides the attacker's right to strike boxes.
    return qi->kind == kItemBox && (pi->role & kItemAttacksBoxes) && (qi->role & kItemSphereOnSphere);
}

int32_t HitVolumePairRule(const CollisionMesh*, CollisionGeometry* a, CollisionGeometry* b) {
    // One flagged side is enough to refuse the pair, before any item is looked at.
    if ((Flags2(InstanceOf(a)) & kInstanceFlag2NoHitVolumes) || (Flags2(InstanceOf(b)) & kInstanceFlag2NoHitVolumes))
        return 0;
    return OneSided(a, b) || OneSided(b, a);
}

// Handlers.

int32_t RagdollHandler(ContactPoint* points, int32_t count) {
    ContactSoundsOf(points, count);
    return 1;
}

// The terrain is the first side of these points, so the body to inform is the second.
int32_t PropTerrainHandler(ContactPoint* points, int32_t count) {
    PostContacts(BodyInstance(points[0].secondBody), kMessagePhysicalContact, points, count);
    ContactSoundsOf(points, count);
    return 1;
}

int32_t PickupNotice(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& p = points[i];
        // Without a first body the word is 0 and neither geometry is read for this point.
        // Otherwise the word is the class of what was touched, or 0 if that has no body.
        if (!p.firstBody) {
            PostWord(BodyInstance(p.secondBody), kMessagePickupTouched, 0);
            continue;
        }
        const CollisionGeometry* g[2] = {p.firstGeometry, p.secondGeometry};
        // Both sides are examined, so when two pickups meet each is told of the other.
        for (int s = 0; s < 2; ++s) {
            if (g[s]->geomClass != kClassPickup) continue;
            const CollisionGeometry* other = g[1 - s];
            PostWord(BodyInstance(g[s]->body), kMessagePickupTouched, other->body ? other->geomClass : 0);
        }
    }
    return 1;
}

// Sounds are made at any speed, but messages and damage need one fast point among them. That one
// point releases the whole array, slow points included.
int32_t PropPropHandler(ContactPoint* points, int32_t count) {
    ContactSoundsOf(points, count);
    bool fast = false;
    for (int32_t i = 0; i < count; ++i)
        fast = fast || PHYS_LengthSquared(points[i].relativeVelocity) >= kSoundlessSpeed * kSoundlessSpeed;
    Instance* first = BodyInstance(points[0].firstBody);
    Instance* second = BodyInstance(points[0].secondBody);
    // Equal instances cover a body touching its own kind and also two bodies without an instance.
    if (!fast || first == second) return 1;
    PostContacts(first, kMessagePhysicalContact, points, count);
    // Damage runs both ways, each side once as the receiver and once as the toucher, and each is
    // told of the contact before its damage is posted.
    ContactDamage(points[0].firstGeometry, points[0].secondGeometry, points, count);
    PostContacts(second, kMessagePhysicalContact, points, count);
    ContactDamage(points[0].secondGeometry, points[0].firstGeometry, points, count);
    return 1;
}

int32_t HitVolumePropHandler(ContactPoint* points, int32_t count) {
    ContactSoundsOf(points, count);
    CollisionGeometry *hv, *prop;
    Sides(points, kClassHitVolume, &hv, &prop);
    Instance* hvInstance = InstanceOf(hv);
    PostContacts(hvInstance, kMessagePhysicalContact, points, count);
    PostContacts(InstanceOf(prop), kMessagePhysicalContact, points, count);
    // Both sides have had their contact message by now; only the collide handler needs the prop's
    // item.
    if (!ItemOf(prop)) return 1;
    for (int32_t i = 0; i < count; ++i) {
        CollisionRecord record;
        RecordFor(&record, hv, prop, &points[i], false);
        Collide(hvInstance, &record);
    }
    // The result is 1 when the hit volume has no push priority, which includes a null or lite
    // instance, and 0 when it has one and may have been given a push in its record.
    return PushPriority(hvInstance) == 0;
}

int32_t HitVolumePairHandler(ContactPoint* points, int32_t count) {
    CollisionGeometry* a = points[0].firstGeometry;
    CollisionGeometry* b = points[0].secondGeometry;
    // Each point calls both collide handlers, a's with the offset push and b's with the depth
    // push. The record is refilled in between, so b doesn't see a's values.
    for (int32_t i = 0; i < count; ++i) {
        CollisionRecord record;
        RecordFor(&record, a, b, &points[i], false);
        Collide(InstanceOf(a), &record);
        RecordFor(&record, b, a, &points[i], true);
        Collide(InstanceOf(b), &record);
    }
    const CollisionItem* ai = ItemOf(a);
    const CollisionItem* bi = ItemOf(b);
    if (ai && bi && ai->kind == kItemSphere && bi->kind == kItemSphere) {
        // At most one attack is reported for the pair, however many points there are. A kind 7
        // sphere on a kind 6 one reports for the striker; 7 on 9 or 6 on 8 reports nothing.
        if (AttackingSphere(ai) && VulnerableSphere(bi))
            AttackHit(InstanceOf(a), ai, InstanceOf(b), bi);
        else if (AttackingSphere(bi) && VulnerableSphere(ai))
            AttackHit(InstanceOf(b), bi, InstanceOf(a), ai);
    }
    return 0;
}

// Each point is judged by itself and a failing one is passed over. The record is built here and
// not by RecordFor, because the terrain side has no item or instance to take values from.
int32_t HitVolumeTerrainHandler(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        ContactPoint& p = points[i];
        CollisionGeometry* g = p.secondGeometry;
        Instance* instance = InstanceOf(g);
        const CollisionItem* item = ItemOf(g);
        if (!instance || IsLite(instance) || !(ObjectFlags(instance) & kObjectFlagHitVolumesOnTerrain)) continue;
        if (!instance->collisionGeometry || (instance->flags2 & kInstanceFlag2NoHitVolumes)) continue;
        if (!Enabled(item) || !(item->role & kItemHitsTerrain) || item->kind != kItemSphere) continue;
        CollisionRecord record{};
        record.segment = item->segment;
        record.ownKind = kItemSphere;
        // Stands for terrain in a record; INSTANCE_GetContactPoint accepts the same number.
        record.otherKind = 3;
        record.ownShape = item->shape.Get();
        // A negative face index means the point names no face, and it must not be used to index
        // the mesh.
        record.otherShape = p.mesh && p.face >= 0 ? &p.mesh->faces[p.face] : nullptr;
        record.ownInstance = instance;
        record.contact = &p;
        record.terrainOwner = p.mesh ? p.mesh->owner.Get() : nullptr;
        const float radius = g->radius;
        // The move that takes the instance's position to a place on the normal beyond the contact:
        // with radius 10 and depth 2 it lies 9 units from the contact point, the extra 1 keeping
        // it a little clear of the surface.
        record.push = PHYS_Sub(PHYS_Add(p.position, PHYS_Scale(p.normal, radius + 1.0f - p.depth)), instance->position);
        Collide(instance, &record);
    }
    return 0;
}

// Only feeds the proxy; no message or sound comes from the player touching terrain here.
int32_t PlayerTerrainHandler(ContactPoint* points, int32_t count) {
    Gather(points[0].secondGeometry, points, count);
    return 0;
}

int32_t ProxyPropHandler(ContactPoint* points, int32_t count) {
    // Either side may be the proxy, so both are tried, and each one found takes the points, damage
    // and knock-back from the other.
    for (CollisionGeometry* g : {points[0].firstGeometry, points[0].secondGeometry}) {
        const GeomOwner* owner = OwnerOf(g);
        if (!owner || !owner->proxy) continue;
        CollisionGeometry* other = Other(points[0].firstGeometry, points[0].secondGeometry, g);
        Gather(g, points, count);
        ContactDamage(g, other, points, count);
        KnockBack(g, other);
    }
    // This second pass goes by bodies, not geometries, and informs both instances, the proxy's own
    // included if its body has one.
    for (RigidBody* body : {points[0].firstBody, points[0].secondBody}) {
        Instance* instance = BodyInstance(body);
        if (instance && !IsLite(instance)) PostContacts(instance, kMessageProxyContact, points, count);
    }
    return 0;
}

// An enemy geometry with a proxy only collects the points. Without one, it is an item that may
// strike: an attacking sphere of a valid instance reports the terrain hit with the whole point
// array.
int32_t EnemyTerrainSide(ContactPoint* points, int32_t count, CollisionGeometry* enemy) {
    const GeomOwner* owner = OwnerOf(enemy);
    if (owner && owner->proxy) {
        Gather(enemy, points, count);
        return 1;
    }
    const CollisionItem* item = ItemOf(enemy);
    Instance* instance = InstanceOf(enemy);
    if (AttackingSphere(item) && INSTANCE_Validate(instance)) {
        AttackRecord record{item, points, uint32_t(count)};
        Post(instance, kMessageAttackTerrain, &record);
    }
    return 1;
}

int32_t EnemyTerrainHandler(ContactPoint* points, int32_t count) {
    return EnemyTerrainSide(points, count, points[0].secondGeometry);
}

// Only the second geometry is served, as if the first were terrain. Parts of one enemy touching
// each other end here with 0.
int32_t EnemyEnemyHandler(ContactPoint* points, int32_t count) {
    if (!OwnerOf(points[0].firstGeometry) ||
        InstanceOf(points[0].firstGeometry) == InstanceOf(points[0].secondGeometry))
        return 0;
    return EnemyTerrainSide(points, count, points[0].secondGeometry);
}

int32_t EnemyPropHandler(ContactPoint* points, int32_t count) {
    CollisionGeometry *enemy, *prop;
    Sides(points, kClassEnemy, &enemy, &prop);
    Gather(enemy, points, count);
    const CollisionItem* item = ItemOf(enemy);
    // The prop's item is left null, so the receiver learns only which instance was struck.
    if (Enabled(item) && AttackingSphere(item)) AttackHit(InstanceOf(enemy), item, InstanceOf(prop), nullptr);
    for (RigidBody* body : {points[0].firstBody, points[0].secondBody}) {
        Instance* instance = BodyInstance(body);
        if (instance && !IsLite(instance)) PostContacts(instance, kMessageProxyContact, points, count);
    }
    return 1;
}

int32_t EnemyPlayerHandler(ContactPoint* points, int32_t count) {
    CollisionGeometry *enemy, *player;
    Sides(points, kClassEnemy, &enemy, &player);
    Instance* enemyInstance = InstanceOf(enemy);
    Instance* playerInstance = InstanceOf(player);
    const CollisionItem* item = ItemOf(enemy);
    if (Enabled(item) && AttackingSphere(item)) AttackHit(enemyInstance, item, playerInstance, nullptr);
    // Each side that has a proxy and a valid instance is told of the other. The enemy is always
    // the message's first instance, while the later one is whichever side the receiver isn't.
    for (CollisionGeometry* side : {enemy, player}) {
        const GeomOwner* owner = OwnerOf(side);
        Instance* instance = InstanceOf(side);
        if (owner && owner->proxy && INSTANCE_Validate(instance))
            Post(instance, kMessageEnemyTouch,
                 MSG_PushInstanceData(enemyInstance, points,
                                      PTR32_Address(side == enemy ? playerInstance : enemyInstance), count));
    }
    const GeomOwner* enemyOwner = OwnerOf(enemy);
    const GeomOwner* playerOwner = OwnerOf(player);
    // Points are gathered only between two proxies; a limb or weapon geometry touching the player
    // doesn't reach either proxy's contacts.
    if (enemyOwner && enemyOwner->proxy && playerOwner && playerOwner->proxy) {
        Gather(enemy, points, count);
        Gather(player, points, count);
    }
    // The player's instance has the last word by its answer to the query; without an instance the
    // result is 0.
    return playerInstance && INSTANCE_Query(playerInstance, kQueryPlayerSolid) != 0;
}

int32_t HitVolumePlayerHandler(ContactPoint* points, int32_t count) {
    CollisionGeometry *hv, *player;
    Sides(points, kClassHitVolume, &hv, &player);
    // Done before the attack test, since that branch returns early and would otherwise leave the
    // proxy without its contacts.
    Gather(player, points, count);
    const CollisionItem* item = ItemOf(hv);
    // A striking sphere reports its hit and nothing more; contact damage and knock-back are for
    // the other hit volumes.
    if (AttackingSphere(item)) {
        AttackHit(InstanceOf(hv), item, InstanceOf(player), nullptr);
        return 0;
    }
    if (BodyInstance(points[0].secondBody)) {
        ContactDamage(points[0].secondGeometry, points[0].firstGeometry, points, count);
        KnockBack(points[0].secondGeometry, points[0].firstGeometry);
    }
    return 0;
}

int32_t HitVolumeEnemyHandler(ContactPoint* points, int32_t count) {
    CollisionGeometry *hv, *enemy;
    Sides(points, kClassHitVolume, &hv, &enemy);
    const CollisionItem* item = ItemOf(hv);
    const CollisionItem* enemyItem = ItemOf(enemy);
    if (AttackingSphere(item)) {
        // Two spheres are handled like any pair of hit volumes, which brings the collide handlers
        // and the vulnerable kind test. Against anything else the hit is reported without asking
        // the target's kind.
        if (enemyItem && enemyItem->kind == kItemSphere) return HitVolumePairHandler(points, count);
        AttackHit(InstanceOf(hv), item, InstanceOf(enemy), nullptr);
        return 0;
    }
    // Here the hit volume isn't the striker, so the enemy's item may be. Damage and gathering
    // follow whether it struck or not.
    if (Enabled(enemyItem) && AttackingSphere(enemyItem))
        AttackHit(InstanceOf(enemy), enemyItem, InstanceOf(hv), nullptr);
    if (BodyInstance(points[0].secondBody))
        ContactDamage(points[0].secondGeometry, points[0].firstGeometry, points, count);
    Gather(enemy, points, count);
    return 1;
}

// The pickup is told first, then the contact goes on as for an ordinary prop, whose result is the
// one returned.
int32_t PickupTerrainHandler(ContactPoint* points, int32_t count) {
    PickupNotice(points, count);
    return PropTerrainHandler(points, count);
}

int32_t PickupPropHandler(ContactPoint* points, int32_t count) {
    PickupNotice(points, count);
    return PropPropHandler(points, count);
}

int32_t HitVolumePickupHandler(ContactPoint* points, int32_t count) {
    PickupNotice(points, count);
    return HitVolumePropHandler(points, count);
}

}  // namespace

// Gives a point only for contacts with terrain or a box; for other kinds, or a record without a
// contact, it returns false and leaves `out` untouched.
bool INSTANCE_GetContactPoint(const CollisionRecord* record, Vector* out) {
    if (!record || (record->otherKind != 3 && record->otherKind != kItemBox)) return false;
    const ContactPoint* contact = record->contact.Get();
    if (!contact) return false;
    *out = contact->position;
    return true;
}

// The impulse along the normal from masses alone, without turning. A missing first body counts as
// immovable, with inverse mass 0, but the second must exist. Two inverse masses of 0.5, a bounce
// of 0.5 and a closing speed of 4 give 1.5 / 1 * 4 = 6.
float PHYS_GetContactImpulse(const ContactPoint* p) {
    const float inverse = (p->firstBody ? p->firstBody->inverseMass : 0.0f) + p->secondBody->inverseMass;
    return (1.0f + p->bounce) / inverse * PHYS_Dot(p->relativeVelocity, p->normal);
}

namespace {

// n · ((I⁻¹ (r × n)) × r) of one body, with its world inverse inertia.
float TurningTerm(const RigidBody* body, const Vector& point, const Vector& n) {
    // An absent body doesn't turn and adds nothing to the denominator.
    if (!body) return 0.0f;
    const Vector r = PHYS_Sub(point, body->position);
    // The inverse inertia is kept in the body's own axes, so the arm's cross product is turned
    // into them, multiplied, and turned back before the last cross product in world axes.
    const Vector local = PHYS_WorldVectorToBody(body, PHYS_Cross(r, n));
    const Vector turned = PHYS_BodyVectorToWorld(body, PHYS_MulRows(body->inverseInertia, local));
    return PHYS_Dot(n, PHYS_Cross(turned, r));
}

float ImpulseWithTurning(const ContactPoint* p, float speed) {
    const float denominator = (p->firstBody ? p->firstBody->inverseMass : 0.0f) + p->secondBody->inverseMass +
                              TurningTerm(p->firstBody, p->position, p->normal) +
                              TurningTerm(p->secondBody, p->position, p->normal);
    // Two sides that can neither move nor turn leave almost nothing to divide by; the impulse is
    // then given as 0 and not as a huge or infinite number.
    if (fabsf(denominator) < 1.1920929e-7f) return 0.0f;
    return (1.0f + p->bounce) / denominator * speed;
}

}  // namespace

float PHYS_ContactImpulseAtBody(const ContactPoint* p) {
    return ImpulseWithTurning(p, PHYS_Dot(p->relativeVelocity, p->normal));
}

// Uses the body's own velocity in place of the relative one, so what the other side does has no
// influence on the speed. Movement against the normal gives 0, and the body must not be null.
float PHYS_ContactImpulseForBody(const ContactPoint* p, const RigidBody* body) {
    const float speed = PHYS_Dot(body->linearVelocity, p->normal);
    return speed < 0.0f ? 0.0f : ImpulseWithTurning(p, speed);
}

void PHYS_SetGameCollisionClasses(PhysicsWorld* w) {
    // The numbers are geomClass values and must agree with the class constants the rules search
    // for: a row's filter or handler that looks for kClassHitVolume belongs on a row that has that
    // class.
    struct Row {
        uint8_t a, b;
        PhysicsPairFilter filter;
        PhysicsPairHandler handler;
    };
    // No pair appears twice, in either order, so the order of the rows doesn't matter. A null
    // filter leaves the choice to the world's own treatment of unfiltered pairs, and a null
    // handler means nothing here reacts to the contact.
    const Row rows[] = {
        {0, 0, NeverFilter, nullptr},
        {1, 0, TerrainPropRule, PropTerrainHandler},
        {5, 0, TerrainPropRule, RagdollHandler},
        {6, 0, TerrainPropRule, nullptr},
        {8, 0, TerrainPropRule, PickupTerrainHandler},
        {3, 0, TerrainHitVolumeRule, HitVolumeTerrainHandler},
        {7, 0, TerrainProxyRule, PlayerTerrainHandler},
        {4, 0, TerrainProxyRule, nullptr},
        {9, 0, TerrainEnemyRule, EnemyTerrainHandler},
        {3, 1, HitVolumePropRule, HitVolumePropHandler},
        {7, 1, PlayerPropRule, ProxyPropHandler},
        {9, 1, nullptr, EnemyPropHandler},  // no enemy carries anything yet
        {3, 3, HitVolumePairRule, HitVolumePairHandler},
        {5, 3, RagdollHitVolumeRule, nullptr},
        {5, 5, AlwaysFilter, nullptr},
        {5, 1, nullptr, RagdollHandler},
        {5, 4, NeverFilter, nullptr},
        {8, 7, NeverFilter, nullptr},
        {8, 4, NeverFilter, nullptr},
        {9, 8, NeverFilter, nullptr},
        {9, 7, EnemyPlayerRule, EnemyPlayerHandler},
        {3, 4, HitVolumeProxyRule, nullptr},
        {3, 7, HitVolumeProxyRule, HitVolumePlayerHandler},
        {3, 9, HitVolumeEnemyRule, HitVolumeEnemyHandler},
        {1, 1, nullptr, PropPropHandler},
        {7, 6, nullptr, ProxyPropHandler},
        {8, 1, nullptr, PickupPropHandler},
        {3, 8, nullptr, HitVolumePickupHandler},
        {8, 5, nullptr, PickupNotice},
        {8, 6, nullptr, PickupNotice},
        {8, 8, nullptr, PickupNotice},
        {9, 6, nullptr, EnemyPropHandler},
        {9, 9, nullptr, EnemyEnemyHandler},
    };
    // Both slots are written for every row, nulls included, so an earlier filter or handler of a
    // listed pair doesn't survive.
    for (const Row& row : rows) {
        PHYS_SetPairFilter(w, row.a, row.b, row.filter);
        PHYS_SetPairHandler(w, row.a, row.b, row.handler);
    }
}
