#include "render/pc/fullscreen_effects.h"

#include "render/pc/transient_heap.h"

PCFullscreenEffectSet::PCFullscreenEffectSet(TransientHeap* heap) : m_noted(new TransientList(heap)) {}

PCFullscreenEffectSet::~PCFullscreenEffectSet() {
    delete m_noted;
}

void PCFullscreenEffectSet::EndFrame() {
    m_noted->Empty();
}

void FSEFFECT_NoteDrawnObject(PCFullscreenEffectSet* set, DrawItem* item) {
    if (set) set->GetNoted().Add(item);
}
