// Compiled once per MISUSE value by catalogue_misuse.cmake: 0 must compile,
// every other value must not. Each is a message posted, read or asked with
// another type than the catalogue's.
#include "world/messages/message_catalogue.h"

void Uses(Instance* target, const ProxyContact* contact, const StateMessage& message, StateMessageQueue* queue) {
#if MISUSE == 0
    MSG_Post<kMsgProxyContact>(target, const_cast<ProxyContact*>(contact));
    MSG_Post<kMsgAnimEnd>(target, 3);
    MSG_Post<kMsgGoLimp>(target);
    const ReactionPayload* push = MSG_Read<kMsgKnockBack>(message);
    (void)push;
    ModelPointRequest request{};
    const Vector* point = MSG_Query<kQueryModelPoint>(target, &request);
    (void)point;
    MSG_QueueAdd<kMsgLatch>(queue, 1, 0);
#elif MISUSE == 1  // an instance posted as the proxy's contact record
    MSG_Post<kMsgProxyContact>(target, target);
#elif MISUSE == 2  // a record posted where a value goes
    MSG_Post<kMsgAnimEnd>(target, contact);
#elif MISUSE == 3  // a knock-back read as a hit
    const HitPayload* hit = MSG_Read<kMsgKnockBack>(message);
    (void)hit;
#elif MISUSE == 4  // the untyped post with an entry
    INSTANCE_Post(target, kMsgHit, 0);
#elif MISUSE == 5  // query 215 asked with a part number, not its request record
    MSG_Query<kQueryModelPoint>(target, 3);
#elif MISUSE == 6  // data for a code that carries none
    MSG_Post<kMsgGoLimp>(target, 1);
#elif MISUSE == 7  // the untyped queue with an entry
    MSG_QueueAdd(queue, kMsgLatch, 1, 0);
#elif MISUSE == 8  // an answer that is a record read untyped
    INSTANCE_Query(target, kQueryModelPoint);
#elif MISUSE == 9  // a ground probe's record read as a vector
    const Vector* carrier = MSG_Read<kMsgGroundPlain>(message);
    (void)carrier;
#endif
    (void)target;
    (void)contact;
    (void)message;
    (void)queue;
}
