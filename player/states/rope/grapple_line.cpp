/*
 * Finds or births the rope of a grabbed grapple target, hands it to her grab data, and answers for
 * the line while she hangs on it. PLAYER_AttachGrappleRope starts from the grabbed object, gets
 * the rope through PLAYER_FindGrappleRope and writes the grab fields, among them the rope
 * reference that PlayerStateRopeGrab takes up on Enter. PLAYER_PullRopeTowardGrab works on the
 * rope's particles directly. The last two functions read the base state and give 0 or false when
 * no grapple hangs there.
 */
#include <cmath>
#include <cstring>

#include "objects/families/ropes.h"
#include "objects/physical_objects.h"
#include "physics/rope_proxy.h"
#include "player/equipment/equipment.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/states/jump_flight.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/rope/rope_states.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kKindRope = 0x80000;
constexpr uint32_t kInstancePart = 0x400000;

Instance* LinkedNode(Instance* item) {
    return INSTANCE_Validate(MSG_Query<kQueryLinked>(item));
}

}  // namespace

Instance* PLAYER_FindGrappleRope(Instance* item) {
    if (!item) return nullptr;
    for (Instance* child = item->firstChild; child; child = child->nextSibling)
        if (PHYSOB_IsFamily(child, kFamilyRope)) return child;
    // A rope already hanging from the item has been returned above, so a second call reuses it.
    // Only an item with a linked node and object data gets a new one.
    if (!LinkedNode(item) || !item->object) return nullptr;
    const uint16_t* ids = item->object->dependencies.Get();
    // The id list ends at a zero. Objects not loaded or of another family are passed over, and the
    // first rope object settles the search, even if its birth fails.
    for (; ids && *ids; ++ids) {
        ObjectData* object = OBJECT_GetLoadedData(*ids);
        if (!object || !PHYSOB_IsObjectFamily(object, kFamilyRope)) continue;
        Instance* rope = INSTANCE_BirthFromParent(item, object, 0, 0);
        if (!rope) return nullptr;
        INSTANCE_Attach(rope, item, -1);
        // The line runs from the hook back toward the tool in her hand.
        Instance* tool = PLAYER_GetSlotInstance(kRopeGrappleSlot, 0);
        const Instance* toward = tool ? tool : item->parent;
        Vector bottom = item->position;
        if (toward) {
            Vector d(toward->position.x - item->position.x, toward->position.y - item->position.y,
                     toward->position.z - item->position.z);
            d.Normalize();
            bottom = RopeAdd(item->position, RopeScale(d, RopeTuning().Get(kTuningGrappleLineLength)));
        }
        PHYSOB_RopeBuildBetween(rope, item->position, bottom);
        return rope;
    }
    return nullptr;
}

int32_t PLAYER_GrappleHoldPhase(const Instance* hooked) {
    constexpr uint32_t kPhaseOffset = 8;
    int32_t word = 0;
    // The word sits at bytes 8 to 11, so a block shorter than 12 bytes gives phase 0, as does a
    // null instance.
    if (hooked && hooked->objectBlock && OBJECT_DataBlockBytes(hooked->object) >= kPhaseOffset + sizeof word)
        memcpy(&word, hooked->objectBlock + kPhaseOffset, sizeof word);
    return word;
}

bool PLAYER_AttachGrappleRope(PlayerObject* owner) {
    Instance* item = PLAYER_GetGrabbedObject();
    Instance* node = item ? LinkedNode(item) : nullptr;
    Instance* rope = node ? PLAYER_FindGrappleRope(item) : nullptr;
    if (!owner || !rope) return false;
    PlayerData& d = owner->data;
    if (owner->instance) d.grabPoint = owner->instance->position;
    d.grabKind = kKindRope;
    INSTANCE_RefSet(&d.grabRope, rope);
    d.grabMarkup = reinterpret_cast<MarkupLink*>(uintptr_t(MSG_Query<kQueryRopeMarkup>(rope)));
    // A node that is a part of something bigger does not take the message itself; its parent does.
    Instance* to = (node->flags & kInstancePart) && node->parent ? node->parent : node;
    MSG_Post<kMsgLineTaken>(to);
    return true;
}

void PLAYER_PullRopeTowardGrab(float timeLeft, const MarkupLink*, Instance* rope, const Vector& grabPoint,
                               float window) {
    RopeProxy* proxy = rope ? MSG_Query<kQueryRopeProxy>(rope) : nullptr;
    if (!proxy || !(timeLeft < window) || !(window > 0.0f)) return;
    RopeChain& chain = proxy->chain;
    const int32_t count = chain.particleCount;
    if (count < 2) return;
    // The share of the way each point moves this call. With a window of 10, a timeLeft of 4 gives
    // (10 - 3) / 10 = 0.7, and a timeLeft of 1 gives the full 1.
    const float fraction = fmaxf(0.0f, (window - (timeLeft - 1.0f)) / window);
    const Vector e = chain.particles[count - 1].position;
    Vector u(grabPoint.x - e.x, grabPoint.y - e.y, grabPoint.z - e.z);
    const float reach = u.Length();
    if (reach <= 0.1f) return;
    u = RopeScale(u, 1.0f / reach);
    const float dt = RopeFrameTime();
    float sum = 0.0f;
    Vector after = e;  // the next point as it lay before this pull
    for (int32_t i = count - 2; i >= 0; --i) {
        RopeParticle& p = chain.particles[i];
        sum += MATH_Distance(p.position, after);
        // The sum is the rope length back from the last particle, measured on the places before
        // the pull so that points already moved do not shorten it. Particles further along the
        // rope than the grab point is away stay as they are.
        if (sum > reach) break;
        after = p.position;
        const Vector goal = RopeAdd(e, RopeScale(u, sum));
        const Vector move = RopeScale(Vector(goal.x - p.position.x, goal.y - p.position.y, goal.z - p.position.z),
                                      fraction);
        p.position = Vector(p.position.x + move.x, p.position.y + move.y, p.position.z + move.z, p.position.w);
        p.velocity = RopeScale(move, dt);
    }
}

int32_t PLAYER_GrappleLineState() {
    const PlayerStateRopeGrab* base = PLAYER_RopeBase();
    if (!base || !base->grapple) return 0;
    const int32_t top = RopeTopIndex();
    return top == kRopeStateMoveB ? 8 : top == kRopeStateGrappleSwing ? 9 : 0;
}

bool PLAYER_GetGrappleAnchor(Vector* anchor) {
    const PlayerStateRopeGrab* base = PLAYER_RopeBase();
    const RopeProxy* proxy = base && base->grapple ? PLAYER_RopeProxy(base) : nullptr;
    if (!proxy) return false;
    *anchor = ROPE_GetEndA(proxy);
    return true;
}
