#pragma once
#include <cstdint>

class DrawItem;
class TransientHeap;
class TransientList;

// The full-screen effect set as the renderer sees it so far: it is told of
// every drawable the renderer routes, and keeps them for the frame.
class PCFullscreenEffectSet {
public:
    explicit PCFullscreenEffectSet(TransientHeap* heap);
    ~PCFullscreenEffectSet();
    PCFullscreenEffectSet(const PCFullscreenEffectSet&) = delete;
    PCFullscreenEffectSet& operator=(const PCFullscreenEffectSet&) = delete;

    // The drawables told of this frame, newest first.
    TransientList& GetNoted() { return *m_noted; }
    // Forgets them (their heap is emptied at the frame's end).
    void EndFrame();

private:
    TransientList* m_noted;
};

// Tells the set of a drawable.
void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item);
