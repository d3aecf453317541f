#pragma once
#include <cstdint>

#include "anim/anim_layer.h"

struct AnimController;
struct IndexPool;

// The animation system's two pools, made at the first use and emptied when
// a level is torn down: 768 segment controllers handed out by 16-bit index
// (index 0 is taken at creation: its all-zero record ends every list), and
// 256 snapshot blocks for layer blends.
constexpr uint16_t kAnimControllerPoolSize = 768;
constexpr uint16_t kAnimSnapshotPoolSize = 256;

void ANIM_InitControllerPools();
void ANIM_ResetControllerPools();

IndexPool* ANIM_ControllerPool();
// The controller at a pool index (index 0 is the end marker).
AnimController* ANIM_ControllerAt(uint16_t index);

// A chain of blocks for that many segments, or null when the pool cannot
// give them all (then it gives none).
SnapshotBlock* ANIM_TakeSnapshots(int32_t segments);
// Attaches a chain to a blend record, and gives a record's chain back. A
// chain taken before the pool was last emptied is not the record's any more:
// it is neither read nor given back.
void ANIM_AttachSnapshots(AnimBlendRecord* blend, SnapshotBlock* chain);
void ANIM_ReleaseSnapshots(AnimBlendRecord* blend);
bool ANIM_HoldsSnapshots(const AnimBlendRecord& blend);
// Segment i of a chain (its block i / 4, record i % 4), or null past its end.
SnapshotSegment* ANIM_SnapshotSegment(SnapshotBlock* chain, int32_t i);
uint16_t ANIM_FreeSnapshotBlocks();
