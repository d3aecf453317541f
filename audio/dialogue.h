#pragma once

// The queue of spoken lines: 32 nodes, reset at start-up and at every level
// start, updated once per frame.
class DialogueManager {
public:
    // Links the nodes into the free list and clears the counters.
    void Reset();
    // The per-frame update of every node.
    void Update();
};

extern DialogueManager g_dialogueManager;
