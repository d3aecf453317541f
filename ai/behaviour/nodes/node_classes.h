#pragma once
#include <cstdint>

class BehaviourNode;

// A node class by type: its size in the pool and its constructor at an
// address (null for a null address).
struct BTNodeClass {
    uint32_t size;
    BehaviourNode* (*construct)(void* at);
};

// Types 0 to 61; any other type (refused by the loader) is the inert class.
BTNodeClass BT_GetNodeClass(int32_t type);
BTNodeClass BT_GetInertClass();
