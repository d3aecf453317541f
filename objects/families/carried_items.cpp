/*
 * Runs items that can be picked up, carried, used and dropped, from their creation to their
 * removal. ItemInit builds a zeroed record in classData and installs ItemState, which deals with
 * placement and state entry itself and passes other messages to the handler of the item's
 * ItemTable row, or to ItemMessage. The row handlers fall back on ItemMessage for codes they don't
 * treat. ItemProcess advances cooldown, energy and animation each step and carries out what the
 * messages left behind in the record's flags and currentAnim. Calls that launch or post messages
 * may end the instance, so the code looks the record up again after them.
 */
#include "objects/families/carried_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy/carried_objects.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/anim_sets.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/projectiles/projectile.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/player_data.h"
#include "player/player_object.h"
#include "render/port/font.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Either of the two bits in the kind answer is enough, since Qualified tests the mask for
// non-zero.
constexpr uint32_t kQualifiedHolder = 0x300;
constexpr uint32_t kInstanceHidden = 0x800;
constexpr uint32_t kSecondHidden = 0x2;
constexpr uint32_t kSecondShownHidden = 0x20000000;
constexpr uint32_t kSecondItemCarried = 0x40;
constexpr uint32_t kSecondItemDropped = 0x100;
constexpr uint32_t kObjectMakesBody = 0x200000;
constexpr float kNameFrames = 15.0f;
constexpr int32_t kModePlaying = 1;
// ItemTable row 5 is "Key01"; rows from here on are keys, and ItemQuery relies on that order for
// query 2.
constexpr int32_t kFirstKeyRow = 5;
constexpr uint8_t kNoSlot = 255;
constexpr float kNameLineY = 400.0f;

// Returns null for an instance of another family or one without a header, so a caller can also use
// it to find out whether the item still exists after a call that may have removed it.
CarriedItemRecord* Item(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyCarriedItem) && PHYSOB_Header(instance)
               ? static_cast<CarriedItemRecord*>(instance->classData)
               : nullptr;
}

const CarriedItemData* Data(const Instance* instance) {
    return reinterpret_cast<const CarriedItemData*>(PHYSOB_Data(instance));
}

const char* NameOf(const Instance* instance) {
    return instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

void Event(const Instance* instance, const char* text) {
    // snprintf cuts an overlong name or text to the buffer and still terminates it, so a long
    // event loses its end, including the newline.
    char line[200];
    snprintf(line, sizeof line, "Object event: %s#%d %s\n", NameOf(instance), instance->introId, text);
    HOST_DebugOutput(line);
}

Instance* Holder(CarriedItemRecord* r) {
    return INSTANCE_RefGet(&r->holder);
}

// A null holder counts as not qualified. PickUp and Drop both use this test, and must agree on it,
// because one makes the uses unlimited and the other puts a finite count back.
bool Qualified(Instance* holder) {
    return holder && (uint32_t(MSG_Query<kQueryKind>(holder)) & kQualifiedHolder);
}

// A negative index means the data has no such animation: the current one goes on and currentAnim
// keeps its value. Otherwise currentAnim is recorded, because kMsgAnimEnd and ItemProcess compare
// it with the data's indices to choose what follows.
void Play(Instance* instance, CarriedItemRecord* r, int8_t anim, bool looped) {
    if (anim < 0) return;
    r->currentAnim = anim;
    if (looped)
        PHYSOB_PlayAnimLooped(instance, anim);
    else
        PHYSOB_PlayAnimOnce(instance, anim);
}

// Sets or clears the hidden bits of both flag words together. ItemProcess hides a carried item
// only while both are clear, so changing one alone would upset that test.
void Hide(Instance* instance, bool hidden) {
    if (hidden) {
        instance->flags |= kInstanceHidden;
        instance->flags2 |= kSecondHidden;
    } else {
        instance->flags &= ~kInstanceHidden;
        instance->flags2 &= ~kSecondHidden;
    }
}

// Needs a body description in the item data and the object's own flag; without either the item
// simply stays bodiless. Creation may also leave no body, hence the check before enabling it.
void BuildBody(Instance* instance) {
    const CarriedItemData* d = Data(instance);
    if (!d->body || !instance->object || !(instance->object->flags2 & kObjectMakesBody)) return;
    PHYS_CreateInstanceBody(instance, 0, d->body.Get(), nullptr);
    if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
}

// Starts the cooldown and takes one use. Only counts above 0 go down, so -1 stays -1 and serves as
// unlimited, and 0 never slips below zero into that meaning.
void TakeUse(CarriedItemRecord* r, const CarriedItemData* d) {
    r->cooldown = float(d->cooldown);
    if (r->uses > 0) --r->uses;
    PLAYER_UpdateAmmoGameVariables();
}

// Any non-zero count passes, including the unlimited -1. ItemProcess brings the cooldown down to
// exactly 0.
bool CanUse(const CarriedItemRecord* r) {
    return r->cooldown <= 0.0f && r->uses != 0;
}

void ReportUse(Instance* instance, const CarriedItemRecord* r) {
    char text[80];
    snprintf(text, sizeof text, "used, %d left", r->uses);
    Event(instance, text);
}

const ItemUseRecord* UseRecord(const Instance* instance, uint32_t code, uint32_t data) {
    return reinterpret_cast<const ItemUseRecord*>(PHYSOB_Payload(instance, code, data, sizeof(ItemUseRecord)));
}

// The attach record names the holder and its attach point.
void PickUp(Instance* instance, CarriedItemRecord* r, uint32_t data) {
    const InstancePairPayload* attach = MSG_Read<kMsgAttach>(kMsgAttach, uintptr_t(data));
    if (!attach) return;
    const int32_t point = attach->c;
    Instance* holder = PHYSOB_PayloadInstance(attach->other.Raw());
    const CarriedItemData* d = Data(instance);
    // The old parent link goes first, so that the item is not attached to two instances when it
    // passes straight from one holder to another.
    if (instance->parent) INSTANCE_Detach(instance);
    INSTANCE_RefSet(&r->holder, holder);
    // With no holder the serial is cleared as well, so no old serial stays beside the empty
    // reference.
    if (!holder) r->holder.serial = 0;
    if (d->flags & kItemAttachToPoint) {
        if (holder) {
            INSTANCE_AttachAtPoint(instance, holder, int32_t(point));
            // In the hands of a qualified holder the item never runs out: TakeUse leaves -1 alone.
            // Drop later replaces it with pickupUses.
            if (Qualified(holder)) r->uses = -1;
        }
        // The body made for the lying item is released, since from now on the attach point moves
        // it.
        PHYS_FreeInstancePhysics(instance);
        Play(instance, r, d->restAnim, false);
    } else {
        PHYS_FreeInstancePhysics(instance);
        // Without a carry animation the item is attached and hidden at once. With one it stays
        // visible while that plays, and ItemProcess does the attaching and hiding when it ends.
        if (d->carryAnim < 0) {
            if (holder) INSTANCE_Attach(instance, holder, 0);
            Hide(instance, true);
        } else {
            Play(instance, r, d->carryAnim, true);
        }
    }
    // kMsgPickupAbsorbed acts only on a dropped item, so clearing this keeps it from consuming one
    // that is already held.
    r->dropped = 0;
    AI_RemoveFromObjectTable(instance);
    char text[96];
    snprintf(text, sizeof text, "picked up by %s#%d", NameOf(holder), holder ? holder->introId : 0);
    Event(instance, text);
}

// Undoes PickUp: detaches, gives the item a body again and marks it as lying free. It does not
// touch the hidden flags; handlers that hide their item show it again themselves.
void Drop(Instance* instance, CarriedItemRecord* r) {
    const CarriedItemData* d = Data(instance);
    if (instance->parent) INSTANCE_Detach(instance);
    instance->flags2 &= ~kSecondItemCarried;
    // Must run before the holder reference is cleared, as it asks the holder's kind. It turns the
    // unlimited -1 from PickUp back into a finite count for whoever picks the item up next.
    if (Qualified(Holder(r))) r->uses = d->pickupUses;
    INSTANCE_RefSet(&r->holder, nullptr);
    r->holder.serial = 0;
    Play(instance, r, d->pickupAnim, false);
    BuildBody(instance);
    r->dropped = 1;
}

// Use steps 1 to 5 of the generic item.
void Use(Instance* instance, CarriedItemRecord* r, uint32_t data) {
    const CarriedItemData* d = Data(instance);
    if (!CanUse(r)) return;
    bool switchedOff = false;
    // For energy items a data value of 1 always switches on, while other values toggle. The
    // outcome is kept in switchedOff because it decides which animation plays at the end.
    if (d->flags & kItemEnergy) {
        if (data == 1)
            r->frameFlags |= kItemFrameEnergyOn;
        else
            r->frameFlags ^= kItemFrameEnergyOn;
        switchedOff = !(r->frameFlags & kItemFrameEnergyOn);
    }
    // The same bit serves in the data flags, where it says the item has this mark, and in
    // frameFlags, where it holds the mark's current state. kItemSetMark works the same way.
    if (d->flags & kItemToggleMark) r->frameFlags ^= kItemToggleMark;
    if (d->useType == 2 || d->useType == 3) {
        if (const ItemUseRecord* use = UseRecord(instance, kMessageItemUse, data)) {
            r->frameFlags |= kItemFrameLaunched;
            Instance* target = INSTANCE_Validate(use->target.Get());
            if (d->useType == 2)
                PHYSOB_ItemLaunch(instance, use->aim, target, float(d->launchSpeed), use->damage, use->hitType,
                                  use->flightTime, -1);
            else
                PHYSOB_ItemLaunchB(instance, target, use->hasAim ? &use->aim : nullptr, use->speed, use->damage,
                                   use->hitType, use->flightTime, -1);
            // The launch may have removed the item, so the record is fetched again before the
            // cooldown and the count are written to it.
            if (!(r = Item(instance))) return;
        }
    }
    if (d->flags & kItemSetMark) r->frameFlags |= kItemSetMark;
    // Reached when toggling off too, so switching an energy item off also costs a use and restarts
    // the cooldown.
    TakeUse(r, d);
    ReportUse(instance, r);
    // An item just switched off returns to its carried look, or to rest if it has no carry
    // animation, instead of playing the use animation.
    if (!switchedOff)
        Play(instance, r, d->useAnim, true);
    else if (d->carryAnim >= 0)
        Play(instance, r, d->carryAnim, true);
    else
        Play(instance, r, d->restAnim, false);
}

// Common end of both launch paths: adds the item's own radius, reaction, gravity and homing values
// to the caller's and launches in the holder's name. The projectile is remembered in the record so
// that query 50 can answer with it.
void LaunchWith(Instance* instance, CarriedItemRecord* r, const Vector* aim, Instance* target, float speed,
                float damage, int32_t hitType, float flightTime, int32_t steerFlags, bool dataDamage) {
    const CarriedItemData* d = Data(instance);
    int32_t segment = d->launchSegment;
    if (d->kind == 4) {
        const bool aiming = gPlayer && (gPlayer->contactFlags & 0x800);
        segment = aiming ? -d->restSegment : -d->aimSegment;
    }
    Instance* projectile = PHYSOB_LaunchProjectile(
        Holder(r), instance, aim, segment, d->projectileObject, speed, damage, hitType, d->radius, d->reactionStrength,
        d->reactionAngle, d->gravity, d->kind, dataDamage ? 1 : 0, flightTime, target, d->homingStrength, steerFlags,
        -1, -1, d->kind == 4 ? 1 : 0, -1.0f);
    // The record is looked up again because the launch ran other code; if the item is gone there
    // is nowhere to keep the projectile.
    if ((r = Item(instance))) {
        INSTANCE_RefSet(&r->projectile, projectile);
        if (!projectile) r->projectile.serial = 0;
    }
}

}  // namespace

// The items' kinds; rows without handlers of their own use the generic ones.
const ItemTableRow ItemTable[kItemTableRows] = {
    {"", nullptr, nullptr, nullptr},
    {"Binoculars", nullptr, PHYSOB_BinocularsMessage, nullptr},
    {"Healthpack", nullptr, PHYSOB_HealthpackMessage, nullptr},
    {"Small Healthpack", nullptr, PHYSOB_HealthpackMessage, nullptr},
    {"Grappling Gun", nullptr, PHYSOB_GrapplingGunMessage, nullptr},
    {"Key01", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key02", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key03", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key04", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key05", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key06", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key07", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key08", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key09", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key10", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key11", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key12", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key13", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key14", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key15", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key16", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key17", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key18", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key19", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key20", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key21", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key22", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key23", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key24", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key25", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key26", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key27", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key28", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key29", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key30", nullptr, PHYSOB_KeyMessage, nullptr},
    {"Key31", nullptr, PHYSOB_KeyMessage, nullptr}, {"Key32", nullptr, PHYSOB_KeyMessage, nullptr},
};

void PHYSOB_ItemInit(Instance* instance, GameTracker*) {
    // The same entry point also serves removal: with this flag set only the object table entry is
    // withdrawn, and no new record may be allocated.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        AI_RemoveFromObjectTable(instance);
        return;
    }
    auto* r = static_cast<CarriedItemRecord*>(MEM_Alloc(sizeof(CarriedItemRecord)));
    if (!r) return;
    // The zeroes matter: they give an empty holder and projectile, no cooldown, no name timer and
    // clear frame flags. Only fields that start otherwise are set below.
    memset(static_cast<void*>(r), 0, sizeof(CarriedItemRecord));
    PHYS_FreeInstancePhysics(instance);
    r->header.flags = kPhysObInitialFlags;
    // Has to be in place before the calls below that look the record up through the instance.
    instance->classData = r;
    PHYSOB_UnmarkFaceGroups(instance, 7);
    const CarriedItemData* d = Data(instance);
    instance->flags2 = (instance->flags2 & ~kSecondItemCarried) | kSecondItemDropped;
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
    PHYSOB_SetPlayMode(instance, kModePlaying);
    // The smaller of the two counts wins: 5 per pickup with a maximum of 3 starts at 3. A pickup
    // count of -1 stays -1, which means unlimited.
    r->uses = d->pickupUses < d->maxUses ? d->pickupUses : d->maxUses;
    r->dropped = 1;
    r->energy = 1.0f;
    PLAYER_UpdateAmmoGameVariables();
    // A free item shows its pickup animation, or the rest animation if the data has none. Play
    // ignores the call if both are negative.
    Play(instance, r, d->pickupAnim >= 0 ? d->pickupAnim : d->restAnim, false);
    PHYSOB_SetState(instance, PHYSOB_ItemState, 0);
}

// Entry point for the item's messages. Null means the message was dealt with; returning the
// message itself means it was not. Placement and state changes are the same for every row, so they
// are taken here and a row's handler never sees them.
MessagePair* PHYSOB_ItemState(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    if (!r) return message;
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMsgSetPosition:
            if (const auto* p = reinterpret_cast<const Vector*>(
                    PHYSOB_Payload(instance, message->code, message->data, sizeof(Vector))))
                INSTANCE_SetPosition(instance, *p);
            return nullptr;
        case kMsgSetRotation:
            if (const auto* p = reinterpret_cast<const Vector*>(
                    PHYSOB_Payload(instance, message->code, message->data, sizeof(Vector))))
                instance->rotation = *p;
            return nullptr;
        case kPhysObEnterState:
            BuildBody(instance);
            // An item that got no body can be made to fade out by bit 0 of the entry data. One
            // with a body stays, whatever the bit says.
            if (!instance->physicsBody && (message->data & 1)) {
                r->header.flags |= kPhysObFadingOut;
                // A negative delay counts as 0, and the fade timer then starts without a wait.
                r->header.timer = d->fadeDelay > 0.0f ? d->fadeDelay : 0.0f;
            }
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        default:
            break;
    }
    const uint16_t row = d->row;
    // The load checked the row against the table.
    if (const ItemMessageFn own = ItemTable[row].message) return own(instance, message);
    return PHYSOB_ItemMessage(instance, message);
}

// Generic handling, used directly by rows without a handler and as the fallback of the others. It
// changes the record, and ItemProcess acts on the result in its next step.
MessagePair* PHYSOB_ItemMessage(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    if (!r) return message;
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMsgAttach:
            PickUp(instance, r, message->data);
            return nullptr;
        // Moves a held item to another attach point of the same holder. Only the point is taken
        // from the payload; without a current holder the message is swallowed.
        case kMsgAttachAlso: {
            const InstancePairPayload* attach = MSG_Read<kMsgAttachAlso>(message->code, message->data);
            Instance* holder = Holder(r);
            if (!attach || !holder) return nullptr;
            if (instance->parent) INSTANCE_Detach(instance);
            INSTANCE_AttachAtPoint(instance, holder, attach->c);
            return nullptr;
        }
        case kMsgDrop:
            Drop(instance, r);
            return nullptr;
        case kMsgResume:
            Hide(instance, false);
            r->header.flags &= ~kPhysObPaused;
            return nullptr;
        case kMsgPause:
            Hide(instance, true);
            r->header.flags |= kPhysObPaused;
            return nullptr;
        // This mark and the next one last until the start of the next ItemProcess, which clears
        // both. Queries 183 and 184 report them in the meantime.
        case kMsgActivate:
            r->frameFlags |= 0x1;
            return nullptr;
        case kMsgActionDone:
            r->frameFlags |= 0x2;
            return nullptr;
        case kMsgKeepBody:
            r->keepBody = uint8_t(message->data);
            return nullptr;
        case kMsgSetVelocity:
            if (instance->physicsBody) {
                const auto* v = reinterpret_cast<const Vector*>(
                    PHYSOB_Payload(instance, message->code, message->data, sizeof(Vector)));
                if (v) {
                    Vector velocity = *v;
                    // The payload's velocity is divided by 30 for the body, so 300 arrives as 10.
                    // A copy is scaled because the payload belongs to the sender.
                    velocity.Scale(1.0f / 30.0f);
                    PHYS_SetBodyLinearVel(instance->physicsBody, velocity);
                }
            }
            return nullptr;
        case kMsgWakeBody:
            if (instance->physicsBody) {
                if (message->data)
                    PHYS_EnableBody(instance->physicsBody);
                else
                    PHYS_DisableBody(instance->physicsBody);
            }
            return nullptr;
        case kMsgPhysicsImpulse:
            PHYSOB_ApplyShove(instance, message->data);
            return nullptr;
        case kMessageItemUse:
            Use(instance, r, message->data);
            return nullptr;
        // Switches energy and the toggle mark off, but only for items whose data has them, then
        // goes back to the carry or rest animation. ItemProcess posts this when the energy runs
        // out.
        case kMsgItemEnergyOff:
            if (d->flags & kItemEnergy) r->frameFlags &= ~kItemFrameEnergyOn;
            if (d->flags & kItemToggleMark) r->frameFlags &= ~kItemToggleMark;
            if (d->carryAnim >= 0)
                Play(instance, r, d->carryAnim, true);
            else
                Play(instance, r, d->restAnim, false);
            return nullptr;
        case kMsgReload:
        case kMsgItemOneMore: {
            // Added in 32 bits and capped before narrowing, so the sum can't wrap: 8 held plus 5
            // per pickup with a maximum of 10 gives 13, stored as 10.
            const int32_t uses = int32_t(r->uses) + d->pickupUses;
            r->uses = int16_t(uses > d->maxUses ? d->maxUses : uses);
            PLAYER_UpdateAmmoGameVariables();
            return nullptr;
        }
        case kMsgItemSetCount: {
            // Read as signed, so 0xFFFFFFFF becomes -1, passes under the cap and makes the item
            // unlimited.
            const int32_t uses = int32_t(message->data);
            r->uses = int16_t(uses > d->maxUses ? d->maxUses : uses);
            PLAYER_UpdateAmmoGameVariables();
            return nullptr;
        }
        case kMsgSelectItem:
            // Selecting starts the time for which ItemProcess prints the name. Deselecting ends
            // the lasting effects, so a put-away item doesn't keep draining energy.
            if (message->data)
                r->nameTimer = kNameFrames;
            else
                r->frameFlags &= ~(kItemFrameEnergyOn | kItemSetMark);
            return nullptr;
        case kMsgKill:
            INSTANCE_KillIfAlive(instance);
            return nullptr;
        case kMsgPickupAbsorbed:
            // Guards against a second absorption: the first clears dropped, so a repeat neither
            // restarts the animation nor removes the item early.
            if (!r->dropped) return nullptr;
            r->dropped = 0;
            // With a last animation ItemProcess removes the item when it ends, recognising it by
            // currentAnim. The carry animation normally ends in hiding, so it needs the extra flag
            // to end in removal. With neither, the item goes at once.
            if (d->lastAnim >= 0) {
                Play(instance, r, d->lastAnim, true);
            } else if (d->carryAnim >= 0) {
                Play(instance, r, d->carryAnim, true);
                r->frameFlags |= kItemFrameRemoveAtEnd;
            } else {
                INSTANCE_KillIfAlive(instance);
            }
            return nullptr;
        case kMsgAnimEnd:
            // After the use animation comes the after-use one if there is one. When that ends,
            // currentAnim no longer equals useAnim, so the second pass falls through to rest.
            if (r->currentAnim == d->useAnim && d->afterUseAnim >= 0)
                Play(instance, r, d->afterUseAnim, false);
            else
                Play(instance, r, d->restAnim, false);
            return nullptr;
        case MSG_ActionReleased(98):
        case MSG_ActionReleased(210):
        case MSG_ActionReleased(211):
        case MSG_ActionReleased(212):
            if (d->flags & kItemSetMark) r->frameFlags &= ~kItemSetMark;
            return nullptr;
        default:
            return message;
    }
}

// Runs only through ItemState, which has already found the record; that is why it is not checked
// for null here. The same holds for the other row handlers.
MessagePair* PHYSOB_BinocularsMessage(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMsgSelectItem:
            if (message->data) {
                r->nameTimer = kNameFrames;
            } else {
                // Putting them away also ends the camera's override mode, which would otherwise
                // outlast the item's selection.
                r->frameFlags &= ~kItemFrameEnergyOn;
                r->cooldown = float(d->cooldown);
                CAMERA_CancelOverrideMode();
            }
            return nullptr;
        case kMsgEquipmentNoted:
            r->frameFlags &= ~(kItemFrameEnergyOn | kItemSetMark | kItemToggleMark);
            return nullptr;
        case kMessageItemUse:
            // Only the count is checked, not the cooldown, and energy is switched on rather than
            // toggled, so a second use doesn't switch it off. Leaving the view is the work of the
            // deselect branch.
            if (r->uses != 0) {
                r->frameFlags |= kItemFrameEnergyOn;
                TakeUse(r, d);
                ReportUse(instance, r);
            }
            return nullptr;
        default:
            return PHYSOB_ItemMessage(instance, message);
    }
}

MessagePair* PHYSOB_HealthpackMessage(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMsgAttach:
            // Hidden at once, even if a carry animation exists. ItemProcess then skips its own
            // late attach and hide, which requires the item to be visible.
            Hide(instance, true);
            return PHYSOB_ItemMessage(instance, message);
        case kMsgDrop:
            Hide(instance, false);
            return PHYSOB_ItemMessage(instance, message);
        case kMessageItemUse:
        case MSG_ActionPressed(98):
        case MSG_ActionPressed(211):
        case MSG_ActionPressed(212): {
            Instance* player = g_gameTracker.playerInstance.Get();
            // Checked before anything is charged: at full health, during the cooldown or with no
            // uses left the pack keeps its count and the message is swallowed.
            if (r->cooldown > 0.0f || (player && MSG_Query<kQueryHealthFull>(player) != 0) || r->uses == 0)
                return nullptr;
            TakeUse(r, d);
            ReportUse(instance, r);
            // The amount travels as a whole number, so its fraction is cut off: 25.5 heals 25.
            if (player) MSG_Post<kMsgHeal>(player, uint32_t(int32_t(d->healAmount)));
            Play(instance, r, d->useAnim, true);
            return nullptr;
        }
        default:
            return PHYSOB_ItemMessage(instance, message);
    }
}

// Firing goes through ItemLaunch, which does nothing unless the data's use type is 2. Unlike the
// generic use it takes no use from the count; it only starts the cooldown.
MessagePair* PHYSOB_GrapplingGunMessage(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMessageItemUse: {
            const ItemUseRecord* use = UseRecord(instance, message->code, message->data);
            if (!use) return nullptr;
            float speed = float(d->launchSpeed);
            // While this contact flag is set the speed follows the distance: half of it, so an aim
            // point 600 away gives 300 in place of the data's launch speed.
            if (gPlayer && (gPlayer->contactFlags & 0x800)) {
                Vector to = use->aim;
                to.Sub(instance->position);
                speed = to.Length() * 0.5f;
            }
            r->frameFlags |= kItemFrameLaunched;
            PHYSOB_ItemLaunch(instance, use->aim, INSTANCE_Validate(use->target.Get()), speed, use->damage,
                              use->hitType, -1.0f, use->steer);
            if (!(r = Item(instance))) return nullptr;
            // Set directly instead of through TakeUse, which would also lower the count.
            r->cooldown = float(d->cooldown);
            if (d->useAnim >= 0) {
                r->currentAnim = d->useAnim;
                // An ended flag left from the previous animation would keep ItemProcess from
                // updating the new one, so it is cleared first.
                r->header.flags &= ~kPhysObAnimEnded;
                PHYSOB_PlayAnimLooped(instance, d->useAnim);
            }
            return nullptr;
        }
        case kMsgItemEnergyOff:
            // For this item, switching off means the holder must let go. The generic animation
            // change is skipped, because the message is not passed on.
            if (Instance* holder = Holder(r)) MSG_Post<kMsgLetGo>(holder, 0);
            return nullptr;
        // The press only asks the player to select the gun when another slot is active. It never
        // fires: that comes with kMessageItemUse.
        case MSG_ActionPressed(98):
        case MSG_ActionPressed(210):
            // Using or readying the gun selects it first.
            if (gPlayer && gPlayer->itemSlot != kPlayerGrappleSlot)
                if (Instance* player = g_gameTracker.playerInstance.Get())
                    MSG_Post<kMsgSelectItem>(player, uint32_t(kPlayerGrappleSlot));
            return nullptr;
        default:
            return PHYSOB_ItemMessage(instance, message);
    }
}

MessagePair* PHYSOB_KeyMessage(Instance* instance, MessagePair* message) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    switch (message->code) {
        case kMsgDrop:
            return nullptr;  // a key is never dropped
        case kMessageItemUse:
        case MSG_ActionPressed(98): {
            // An unlimited key (-1 uses) opens nothing: it needs uses above 0.
            if (r->cooldown > 0.0f || r->uses <= 0) return nullptr;
            // The check above guarantees a count above 0, so this stops at 0 and never reaches the
            // unlimited -1. With 2 uses left, the first press leaves 1 and the second empties the
            // key's slot.
            --r->uses;
            ReportUse(instance, r);
            if (r->uses == 0)
                if (Instance* player = g_gameTracker.playerInstance.Get())
                    MSG_Post<kMsgRemoveSlot>(player, d->kind);
            // Done after every successful use, not just the last, and before the ammo variables
            // are refreshed from the new count.
            PLAYER_SetHudItemSlot(kNoSlot);
            PLAYER_UpdateAmmoGameVariables();
            return nullptr;
        }
        default:
            return PHYSOB_ItemMessage(instance, message);
    }
}

// Launch for use type 2, towards a point. The aim is pulled back to the launch range along the
// same line, starting from the item's position.
void PHYSOB_ItemLaunch(Instance* instance, const Vector& aimIn, Instance* target, float speed, float damage,
                       int32_t hitType, float flightTime, int32_t steerFlags) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    if (!r || d->useType != 2) return;
    Vector aim = aimIn;
    Vector to = aim;
    to.Sub(instance->position);
    const float distance = to.Length();
    // With a range of 1000 and an aim 2500 away the offset is scaled by 0.4, giving a point 1000
    // away in the same direction. The second test prevents a division by zero if the range is
    // negative.
    if (distance > d->launchRange && distance > 0.0f) {
        to.Scale(d->launchRange / distance);
        aim = instance->position;
        aim.Add(to);
    }
    LaunchWith(instance, r, &aim, target, speed, damage, hitType, flightTime, steerFlags, false);
}

// Launch for use type 3, where the item itself gives way to the projectile. A null aim is allowed
// and passed on, leaving the target to steer by.
void PHYSOB_ItemLaunchB(Instance* instance, Instance* target, const Vector* aim, float speed, float damage,
                        int32_t hitType, float flightTime, int32_t steerFlags) {
    CarriedItemRecord* r = Item(instance);
    const CarriedItemData* d = Data(instance);
    if (!r || d->useType != 3) return;
    // Energy goes off first, then the pause hides the item and makes query 2 answer 0, so it is
    // not seen beside its own projectile.
    MSG_Post<kMsgItemEnergyOff>(instance);
    MSG_Post<kMsgPause>(instance);
    if (!(r = Item(instance))) return;
    LaunchWith(instance, r, aim, target, speed, damage, hitType, flightTime, steerFlags, true);
}

// One step of the item. Timers and energy run first, then motion, then the decision on how a
// finished animation continues, and last the processing common to the family objects. Times count
// in units of f, so they follow the game's speed.
void PHYSOB_ItemProcess(Instance* instance, GameTracker* tracker) {
    CarriedItemRecord* r = Item(instance);
    if (!r) return;
    const CarriedItemData* d = Data(instance);
    const float f = tracker ? tracker->timeMult : g_gameTracker.timeMult;
    // Only the two marks behind queries 183 and 184 last a single step. The other bits of
    // frameFlags, such as energy and launch, persist until a message changes them.
    r->frameFlags &= ~0x3u;
    // A body that has come to be disabled is released to save its cost, unless kMsgKeepBody asked
    // to keep it.
    if (instance->physicsBody && PHYS_IsBodyDisabled(instance->physicsBody) && !r->keepBody)
        PHYS_FreeInstancePhysics(instance);
    r->cooldown -= f;
    if (r->cooldown < 0.0f) r->cooldown = 0.0f;
    // The name shows only while the item is the one she has selected.
    if (r->nameTimer > 0.0f && gPlayer && gPlayer->itemSlot == d->kind) {
        FONT_PrintLines(FONT_GetDefault(), ItemTable[d->row].name, kNameLineY, false);
        // Counts down only while the name is printed: at a step of 1 it shows for 15 steps. If
        // another item is selected meanwhile, the rest of the time waits.
        r->nameTimer -= f;
    }
    if (const ItemProcessFn own = ItemTable[d->row].process) own(instance);
    if (d->flags & kItemEnergy) {
        if (r->frameFlags & kItemFrameEnergyOn) {
            // Energy runs from 1 to 0. With drainFrames of 60 and a step of 1 it loses 1/60 each
            // time and lasts 60 steps; a drain time of 0 or less empties it in one.
            r->energy -= d->drainFrames > 0 ? f / float(d->drainFrames) : 1.0f;
            if (r->energy <= 0.0f) {
                r->energy = 0.0f;
                // Goes through the item's own handler rather than clearing the flag here, so that
                // marks and animation change with it. Recharging starts once the flag is off.
                MSG_Post<kMsgItemEnergyOff>(instance);
            }
        } else {
            r->energy += d->rechargeFrames > 0 ? f / float(d->rechargeFrames) : 1.0f;
            if (r->energy > 1.0f) r->energy = 1.0f;
        }
    }
    MSG_Post<kMsgAdvanceMotion>(instance);
    // The posted messages may have removed the item, so the record is fetched again before its
    // flags are read.
    if (!(r = Item(instance))) return;
    // While the animation runs it is just advanced. Once ended, removal is tested before the carry
    // case, so an absorbed item playing its carry animation is killed instead of being hidden on
    // its holder.
    if (!(r->header.flags & kPhysObAnimEnded)) {
        INSTANCE_UpdateAnimation(instance);
    } else if ((d->lastAnim >= 0 && r->currentAnim == d->lastAnim) || (r->frameFlags & kItemFrameRemoveAtEnd)) {
        INSTANCE_KillIfAlive(instance);
    } else if (d->carryAnim >= 0 && r->currentAnim == d->carryAnim && !(instance->flags & kInstanceHidden) &&
               !(instance->flags2 & kSecondHidden)) {
        // Completes the pickup that PickUp left open for an item with a carry animation. It
        // happens once, as the hidden flags set here fail the test from then on.
        if (Instance* holder = Holder(r)) INSTANCE_Attach(instance, holder, 0);
        Hide(instance, true);
    }
    PHYSOB_CommonProcess(instance, tracker);
}

// An instance without a record still gets the default answers. A row with its own query function
// takes over completely, with no fallback from here.
uint64_t PHYSOB_ItemQuery(Instance* instance, uint32_t code) {
    CarriedItemRecord* r = Item(instance);
    if (!r) return PHYSOB_DefaultQuery(instance, code);
    const CarriedItemData* d = Data(instance);
    if (const ItemQueryFn own = ItemTable[d->row].query) return own(instance, code);
    switch (code) {
        case 2:
            if (r->header.flags & kPhysObPaused) return 0;
            // Keys answer 1 without asking the default, but the pause test above comes first, so a
            // paused key answers 0.
            if (d->row >= kFirstKeyRow) return 1;
            return PHYSOB_DefaultQuery(instance, code);
        case 47:
            return MSG_Word(reinterpret_cast<const uint8_t*>(d) + 8);
        case 50:
            return d->useType == 2 || d->useType == 3 ? MSG_Word(INSTANCE_RefGet(&r->projectile)) : 0;
        case 73:
            return r->dropped;
        case 74:
            // Sign-extended, so an unlimited item answers -1 in all 64 bits and not 65535.
            return uint64_t(int64_t(r->uses));
        case 85:
            return instance->parent ||
                           ((instance->flags & kInstanceHidden) && (instance->flags2 & kSecondShownHidden))
                       ? 1
                       : 0;
        case 146:
            // The byte 255 stands for none and is answered as -1; other values pass unchanged.
            return uint64_t(int64_t(d->query146 == 255 ? -1 : d->query146));
        case 183:
            return r->frameFlags & 0x1;
        case 184:
            return (r->frameFlags >> 1) & 0x1;
        case 313:
            return r->cooldown <= 0.0f ? 1 : 0;
        case 314:
            return r->frameFlags & 0xD300 ? 1 : 0;
        case 316:
            // Whole percent, cut and not rounded: energy of 0.5 answers 50 and 0.999 answers 99.
            // Items without the flag answer 0 even when full.
            return d->flags & kItemEnergyPercent ? uint64_t(int64_t(MATH_TruncateToInt32(r->energy * 100.0f))) : 0;
        case 362:
            return d->flags & kItemQuery362 ? 1 : 0;
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

// Checks the item data at load, so that the code above can use it without checks of its own.
void PHYSOB_CheckItemData(const SectionBounds& bounds, const CarriedItemData* data) {
    bounds.Record(data->body.Get(), "item body description", true);
    // ItemState, ItemProcess and ItemQuery index ItemTable with this row directly; a row beyond
    // the table would make them call through whatever lies behind it.
    if (data->row >= kItemTableRows) bounds.Fail("item data", "names a row beyond the item table");
    // A value that is not a number makes comparisons false without notice: as launch range, for
    // instance, it would switch off the clamp in ItemLaunch.
    const float values[] = {data->gravity, data->launchRange, data->fadeDelay, data->homingStrength, data->healAmount};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("item data", "holds a range, gravity, delay or amount that is not finite");
}
