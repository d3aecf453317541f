#pragma once
#include <cstdint>
#include <string>

#include "tools/player/blend_kit.h"

class SectionBuilder;
struct ObjectDesc;

// The demo heroine's animations and blend graph: idle, walk and run loops
// whose root motion carries her forward along her facing, and a quarter
// turn; the costume table that names them by tuning index; a graph that
// stands her, walks her at the second speed band (in the walking state),
// runs her at the third and fourth and stands her again at the first.

enum NyraTuningAnim : int16_t {
    NYRA_ANIM_IDLE = 0,
    NYRA_ANIM_WALK = 1,
    NYRA_ANIM_RUN = 2,
    NYRA_ANIM_TURN = 3,
};
// Her forward speeds, world units per frame of 1/30 s.
constexpr float kNyraWalkSpeed = 8.0f;
constexpr float kNyraRunSpeed = 20.0f;

// Records of her graph.
enum NyraBlendRecord : int16_t {
    NYRA_BLEND_DEFAULT = 0,
    NYRA_BLEND_STAND = 1,
    NYRA_BLEND_RUN = 2,
    NYRA_BLEND_WALK = 3,
};

// Appends her animations (over `segments` segments, the root carrying the
// motion) and one animation-table row each, in NyraTuningAnim order from
// row `firstRow` on.
void PLAYERKIT_AddNyraAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId, int32_t leftThigh = -1,
                                 int32_t rightThigh = -1);
KitBlendGraph PLAYERKIT_NyraBlendGraph(int16_t firstRow);
// Her costume table and graph in her data block.
void PLAYERKIT_PutNyraBlendData(SectionBuilder& builder, uint32_t block, int16_t firstRow);
// All of it on her object: her animations after its own (ids from
// firstAnimId on), her legs swinging when two thigh segments are named (-1
// none), and the blend data after whatever its data block lays out.
void PLAYERKIT_AddNyraBlend(ObjectDesc* object, int16_t firstAnimId, int32_t leftThigh = -1, int32_t rightThigh = -1);

// The heroine's demo script from a first frame (frames of 1/30 s): 2 s
// standing; the Up arrow with the slow-stick key R for 3 s (a walk); Up
// alone for 3 s (a run); Up with the Left arrow for 2 s (a turn); then every
// key up. Written as `heroine.input` into a folder.
std::string PLAYERKIT_HeroineScript(int32_t firstFrame);
// The frames the walk starts, the Left arrow goes down and up (with it the
// script's last release).
int32_t PLAYERKIT_HeroineWalkStart(int32_t firstFrame);
int32_t PLAYERKIT_HeroineLeftDown(int32_t firstFrame);
int32_t PLAYERKIT_HeroineLeftUp(int32_t firstFrame);
int32_t PLAYERKIT_HeroineScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteHeroineScript(const std::string& folder, int32_t firstFrame, std::string* error);
