/*
 * Manages two index pools, one of segment controllers and one of snapshot blocks, both made at
 * first use. A blend takes a chain of blocks, attaches it to its record together with the current
 * generation, and releases it later. A reset empties both pools and raises the generation, which
 * makes chains attached earlier stale without having to find their records.
 */
#include "anim/anim_pools.h"

#include <cstring>

#include "anim/anim_controller.h"
#include "world/instance/index_pool.h"

namespace {

IndexPool g_controllers;
IndexPool g_snapshots;
bool g_made;
uint32_t g_generation = 1;

// Has to be the first allocation after Init or Reset, so that the zeroed record gets index 0.
void TakeEndMarker() {
    void* marker = g_controllers.Alloc();
    if (marker) memset(marker, 0, sizeof(AnimController));
}

}  // namespace

void ANIM_InitControllerPools() {
    if (g_made) return;
    g_made = true;
    g_controllers.Init(kAnimControllerPoolSize, uint16_t(sizeof(AnimController)));
    g_snapshots.Init(kAnimSnapshotPoolSize, uint16_t(sizeof(SnapshotBlock)));
    TakeEndMarker();
}

void ANIM_ResetControllerPools() {
    ANIM_InitControllerPools();
    g_controllers.Reset();
    g_snapshots.Reset();
    ++g_generation;
    TakeEndMarker();
}

IndexPool* ANIM_ControllerPool() {
    ANIM_InitControllerPools();
    return &g_controllers;
}

AnimController* ANIM_ControllerAt(uint16_t index) {
    ANIM_InitControllerPools();
    return index < g_controllers.capacity ? static_cast<AnimController*>(g_controllers.At(index)) : nullptr;
}

SnapshotBlock* ANIM_TakeSnapshots(int32_t segments) {
    ANIM_InitControllerPools();
    // Rounds up: 5 segments take 2 blocks.
    const int32_t blocks = (segments + 3) / 4;
    // Testing for the whole chain first means the loop never has to give back a partial one.
    if (blocks > g_snapshots.capacity - g_snapshots.used) return nullptr;
    SnapshotBlock* first = nullptr;
    SnapshotBlock** link = &first;
    for (int32_t b = 0; b < blocks; ++b) {
        SnapshotBlock* block = static_cast<SnapshotBlock*>(g_snapshots.Alloc());
        // A reused block keeps old contents; zeroing also ends the chain by clearing next.
        memset(static_cast<void*>(block), 0, sizeof(SnapshotBlock));
        *link = block;
        link = &block->next;
    }
    return first;
}

void ANIM_AttachSnapshots(AnimBlendRecord* blend, SnapshotBlock* chain) {
    blend->snapshots = chain;
    blend->generation = g_generation;
}

bool ANIM_HoldsSnapshots(const AnimBlendRecord& blend) {
    return blend.snapshots && blend.generation == g_generation;
}

void ANIM_ReleaseSnapshots(AnimBlendRecord* blend) {
    // The blocks of a stale chain may already belong to another blend, so they are not freed; the
    // pointer is cleared either way.
    if (ANIM_HoldsSnapshots(*blend)) {
        for (SnapshotBlock* chain = blend->snapshots; chain;) {
            SnapshotBlock* next = chain->next;
            g_snapshots.Free(chain);
            chain = next;
        }
    }
    blend->snapshots = nullptr;
}

SnapshotSegment* ANIM_SnapshotSegment(SnapshotBlock* chain, int32_t i) {
    // Segment 6 follows one link and takes record 2.
    for (int32_t b = i / 4; chain && b > 0; --b) chain = chain->next;
    return chain ? &chain->segments[i % 4] : nullptr;
}

uint16_t ANIM_FreeSnapshotBlocks() {
    ANIM_InitControllerPools();
    return uint16_t(g_snapshots.capacity - g_snapshots.used);
}
