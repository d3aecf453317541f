#include "ai/behaviour/nodes/node_classes.h"

#include <new>

#include "ai/behaviour/nodes/composite_nodes.h"

namespace {

template <class T>
BehaviourNode* Construct(void* at) {
    return at ? new (at) T() : nullptr;
}

template <class T>
constexpr BTNodeClass Class() {
    return BTNodeClass{uint32_t(sizeof(T)), &Construct<T>};
}

}  // namespace

BTNodeClass BT_GetNodeClass(int32_t type) {
    switch (type) {
        case 1: return Class<BTNodeGroup>();
        default: return Class<BTNodeStandIn>();
    }
}

BTNodeClass BT_GetInertClass() {
    return Class<BTNodeInert>();
}
