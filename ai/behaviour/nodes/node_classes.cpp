/*
 * Maps a behaviour node's type number to what is needed to build it in storage the caller
 * provides: a byte count and a function that constructs the node there. The switch picks a class
 * at run time, and the two templates derive both values from that class at compile time. Nothing
 * is allocated or constructed during the lookup, so the caller reserves the size first and then
 * calls the constructor function on that address.
 */
#include "ai/behaviour/nodes/node_classes.h"

#include <new>

#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/behaviour/nodes/combat_nodes.h"
#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/enemy_type_nodes.h"
#include "ai/behaviour/nodes/guard_nodes.h"
#include "ai/behaviour/nodes/marker_nodes.h"
#include "ai/behaviour/nodes/move_nodes.h"
#include "ai/behaviour/nodes/pursuit_nodes.h"
#include "ai/behaviour/nodes/search_nodes.h"
#include "ai/behaviour/nodes/station_nodes.h"

namespace {

// A constructor's address cannot be taken, so each class gets an instantiation of this function
// with the one signature the table stores. The address must hold sizeof(T) bytes and be aligned
// for T; BTNodeClass carries no alignment, so the storage has to suit whichever class is asked
// for.
template <class T>
BehaviourNode* Construct(void* at) {
    // Placement new does not test its address, so without this check a null one would be
    // constructed into. The node does not own its storage: ending it takes a destructor call, not
    // delete.
    return at ? new (at) T() : nullptr;
}

// Size and constructor come from the same T, so they cannot disagree when a class gains fields.
template <class T>
constexpr BTNodeClass Class() {
    return BTNodeClass{uint32_t(sizeof(T)), &Construct<T>};
}

}  // namespace

// A number decides which class is built, so changing a case changes what existing nodes of that
// type become.
BTNodeClass BT_GetNodeClass(int32_t type) {
    switch (type) {
        case 0: return Class<BTNodeSpawnObjects>();
        case 1: return Class<BTNodeGroup>();
        case 2: return Class<BTNodeCombatA>();
        case 3: return Class<BTNodeCombatReady>();
        case 4: return Class<BTNodeTacticalMove04>();
        case 5: return Class<BTNodeInvestigate>();
        case 6: return Class<BTNodeIdle>();
        case 7: return Class<BTNodeCombatB>();
        case 8: return Class<BTNodeCooldownGate>();
        case 9: return Class<BTNodeMarkerRoute>();
        case 10: return Class<BTNodeGoToMarker>();
        case 11: return Class<BTNodeAim>();
        case 12: return Class<BTNodeAimHold>();
        case 13: return Class<BTNodeTacticalMove13>();
        case 14: return Class<BTNodeTacticalMove14>();
        case 15: return Class<BTNodeTacticalMove15>();
        case 16: return Class<BTNodeTacticalMove16>();
        case 17: return Class<BTNodeTimer17>();
        case 18: return Class<BTNodeHurtRedirect>();
        case 19: return Class<BTNodeTacticalMove19>();
        case 20: return Class<BTNodeTacticalMove20>();
        case 21: return Class<BTNodeMarkerIdle>();
        case 22: return Class<BTNodeMarkerWait>();
        case 23: return Class<BTNodeMarkerPose>();
        case 24: return Class<BTNodeTacticalMove24>();
        case 25: return Class<BTNodeDodge>();
        case 26: return Class<BTNodeTaunt>();
        case 27: return Class<BTNodeTacticalMove27>();
        case 28: return Class<BTNodeSequence>();
        case 29: return Class<BTNodeNextStation>();
        case 30: return Class<BTNodeTacticalMove30>();
        case 31: return Class<BTNodeStandTurnA>();
        case 32: return Class<BTNodeStandTurnB>();
        case 33: return Class<BTNodePlayAnim>();
        case 34: return Class<BTNodeTargetGuard>();
        case 35: return Class<BTNodeWait35>();
        case 36: return Class<BTNodeTacticalMove36>();
        case 37: return Class<BTNodeWait37>();
        case 38: return Class<BTNodeTimedSequence>();
        case 39: return Class<BTNodeWait39>();
        case 40: return Class<BTNodeTacticalMove40>();
        case 41: return Class<BTNodeWander>();
        case 42: return Class<BTNodeTacticalMove42>();
        case 43: return Class<BTNodeMarkerMove>();
        case 44: return Class<BTNodeTacticalMove44>();
        case 45: return Class<BTNodeTacticalMove45>();
        case 46: return Class<BTNodeTacticalMove46>();
        case 47: return Class<BTNodeReaction>();
        case 48: return Class<BTNodeType9Action>();
        case 49: return Class<BTNodeType10Action>();
        case 50: return Class<BTNodeType10Attack>();
        case 51: return Class<BTNodeType10Control>();
        case 52: return Class<BTNodeType11Combat>();
        case 53: return Class<BTNodeType11Idle>();
        case 54: return Class<BTNodeType11Guard>();
        case 55: return Class<BTNodeType11Guard55>();
        case 56: return Class<BTNodeTimedHold>();
        case 57: return Class<BTNodeTacticalMove57>();
        case 58: return Class<BTNodeType12Action>();
        case 59: return Class<BTNodeType12Combat>();
        case 60: return Class<BTNodeType12Combat60>();
        case 61: return Class<BTNodeTacticalMove61>();
        // Both -1 and 62 end here, so the result has a usable size and constructor for any input.
        default: return Class<BTNodeInert>();
    }
}

// Gives the same pair as the default case, without needing an out-of-range type number.
BTNodeClass BT_GetInertClass() {
    return Class<BTNodeInert>();
}
