#pragma once
#include <cstdint>
#include <string>

#include "tools/player/blend_kit.h"

class SectionBuilder;
struct ObjectDesc;

// The demo heroine's animations and blend graph: idle, walk and run loops
// whose root motion carries her forward along her facing, a quarter turn
// and a fidget (her weight shifting from leg to leg); the costume table
// that names the first four by tuning index; a graph that stands her,
// walks her at the second speed band (in the walking state), runs her at
// the third and fourth and stands her again at the first; and her idle
// variations while she stands.

enum NyraTuningAnim : int16_t {
    NYRA_ANIM_IDLE = 0,
    NYRA_ANIM_WALK = 1,
    NYRA_ANIM_RUN = 2,
    NYRA_ANIM_TURN = 3,
    // No role of hers plays it by tuning index: only her idle table names
    // its row.
    NYRA_ANIM_FIDGET = 4,
};
// Her swim animations follow hers, rows and ids.
constexpr int16_t kNyraSwimRows = NYRA_ANIM_FIDGET + 1;
// Her forward speeds, world units per frame of 1/30 s.
constexpr float kNyraWalkSpeed = 8.0f;
constexpr float kNyraRunSpeed = 20.0f;

// Records of her graph. The ground-move state plays her idle variations
// only while its current record is record 0, so standing is record 0.
enum NyraBlendRecord : int16_t {
    NYRA_BLEND_STAND = 0,
    NYRA_BLEND_DEFAULT = 1,
    NYRA_BLEND_RUN = 2,
    NYRA_BLEND_WALK = 3,
};

// Her idle variations, by place in her idle table: the plain idle starts at
// once and holds for kNyraPlainIdleTime, the fidget once the idle clock has
// run kNyraFidgetAfter and holds for its loop; they take turns while she
// stands (frames of 1/30 s).
enum NyraIdleVariation : int32_t {
    NYRA_IDLE_PLAIN = 0,
    NYRA_IDLE_FIDGET = 1,
};
constexpr float kNyraPlainIdleTime = 30.0f;
constexpr float kNyraFidgetAfter = 45.0f;
constexpr uint16_t kNyraFidgetFrames = 40;

// Appends her animations (over `segments` segments, the root carrying the
// motion) and one animation-table row each, in NyraTuningAnim order from
// row `firstRow` on.
void PLAYERKIT_AddNyraAnimations(ObjectDesc* object, int32_t segments, int16_t firstAnimId, int32_t leftThigh = -1,
                                 int32_t rightThigh = -1);
KitBlendGraph PLAYERKIT_NyraBlendGraph(int16_t firstRow);
// Her costume table, graph and idle table in her data block, in the
// section of her object file (whose object record comes first); `graph`,
// when given, is written in place of her walking graph.
void PLAYERKIT_PutNyraBlendData(SectionBuilder& builder, uint32_t block, int16_t firstRow,
                                const KitBlendGraph* graph = nullptr);
// All of it on her object: her animations after its own (ids from
// firstAnimId on), her legs swinging when two thigh segments are named (-1
// none), and the blend data after whatever its data block lays out.
void PLAYERKIT_AddNyraBlend(ObjectDesc* object, int16_t firstAnimId, int32_t leftThigh = -1, int32_t rightThigh = -1);

// The heroine's demo script from a first frame (frames of 1/30 s): 2 s
// standing; the Down arrow with the slow-stick key R for 2 s (a walk toward
// the camera); Up alone for 3 s (a run away from it); Up with the Left arrow
// for 2 s (a turn); every key up for 7 s; R with Down for 2.5 s (a walk down
// the ramp); R with Up and Left for 4 s (a walk into the west wall); then
// every key up. Written as `heroine.input` into a folder.
std::string PLAYERKIT_HeroineScript(int32_t firstFrame);
// The frames the walk and the run start, the Left arrow goes down and up.
int32_t PLAYERKIT_HeroineWalkStart(int32_t firstFrame);
int32_t PLAYERKIT_HeroineRunStart(int32_t firstFrame);
int32_t PLAYERKIT_HeroineLeftDown(int32_t firstFrame);
int32_t PLAYERKIT_HeroineLeftUp(int32_t firstFrame);
// Her walk down the ramp and then into the wall; the last release.
int32_t PLAYERKIT_HeroineDescentStart(int32_t firstFrame);
int32_t PLAYERKIT_HeroineWallWalkStart(int32_t firstFrame);
int32_t PLAYERKIT_HeroineScriptEnd(int32_t firstFrame);
bool PLAYERKIT_WriteHeroineScript(const std::string& folder, int32_t firstFrame, std::string* error);
