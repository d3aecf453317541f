#include "tools/player/pole_kit.h"

#include <cstring>
#include <functional>
#include <string>

#include "player/markup_slots.h"
#include "player/player_tuning.h"
#include "player/states/pole/pole_frames.h"
#include "tools/anim/anim_writer.h"
#include "tools/input/input_script_writer.h"
#include "tools/player/hang_kit.h"
#include "tools/player/rope_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"
#include "tools/units/unit_writer.h"

namespace {

// Her arms straight up over her head, holding the pole.
constexpr float kArmsUp = 2.9f;

// Her body from 400 under the pole to 100 over it, within 60 of it: a jump
// from under the pole reaches it, one passing beside it does not.
constexpr float kMarginBelow = 400.0f, kMarginAbove = 100.0f, kMarginAround = 60.0f;
constexpr float kApexMargin = 300.0f;

}  // namespace

UnitMarkupDesc PLAYERKIT_HallPole() {
    UnitMarkupDesc pole;
    pole.flags = kMarkupKindPath;
    pole.position = {kPoleKitX, 0.5f * (kPoleKitSouthY + kPoleKitNorthY), kPoleKitHeight};
    pole.points = {{kPoleKitX, kPoleKitSouthY, kPoleKitHeight}, {kPoleKitX, kPoleKitNorthY, kPoleKitHeight}};
    return pole;
}

PlayerKitMarkupReach PLAYERKIT_PoleReach() {
    return PLAYERKIT_FlightReach(kMarkupKindPath, kApexMargin);
}

GeneralMarkupMarginsDesc PLAYERKIT_PoleMargins() {
    return {kMarkupKindPath, kMarginBelow, kMarginAbove, kMarginAround};
}

PlayerStickPreset PLAYERKIT_PoleStickPreset() {
    PlayerStickPreset p = PLAYERKIT_GroundStickPreset();
    p.mode = PLAYERSTICK_FIXED;
    return p;
}

int16_t PLAYERKIT_AddPoleAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const AnimBlockDesc blocks[POLEKIT_ANIMS] = {
        PLAYERKIT_HangingPose(segments, 10, {{kArmsUp, kArmsUp}, {0.8f, 0.1f}}),
        PLAYERKIT_HangingPose(segments, 40, {{kArmsUp, kArmsUp}, {0.1f, 0.1f}, 0.05f}),
        PLAYERKIT_HangingPose(segments, kPoleKitSwingFrames, {{kArmsUp, kArmsUp}, {0.1f, 0.1f}, 0.6f}),
        PLAYERKIT_HangingPose(segments, 12, {{kArmsUp, kArmsUp}, {0.3f, 0.3f}, 0.0f, 0.2f}),
        PLAYERKIT_HangingPose(segments, 10, {{kArmsUp, 1.0f}, {0.1f, 0.3f}})};
    const uint8_t modes[POLEKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_ONCE, ANIM_PLAY_ONCE,
                                         ANIM_PLAY_ONCE};
    return PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, POLEKIT_ANIMS, 3);
}

PlayerKitTuning PLAYERKIT_PoleTuning(int16_t firstRow) {
    const auto row = [firstRow](PoleKitAnim a) { return int16_t(firstRow + a); };
    const int16_t catchRow = row(POLEKIT_ANIM_CATCH), idle = row(POLEKIT_ANIM_IDLE), swing = row(POLEKIT_ANIM_SWING),
                  turn = row(POLEKIT_ANIM_TURN), letGo = row(POLEKIT_ANIM_LET_GO);
    PlayerKitTuning t;
    // Swing, idle, side swing, swing against, half turn, quarter turn,
    // catch, the two flips, side swing turning, let-go, assisted catch.
    const int16_t anims[12] = {swing, idle, swing, swing, turn, turn, catchRow, swing, swing, swing, letGo, catchRow};
    memcpy(t.poleAnims, anims, sizeof anims);
    // The press arms the release anywhere in the swing; the release comes
    // as her legs reach forward.
    const uint16_t swingId = uint16_t(swing);
    t.poleWindows[0] = {FrameWindow{swingId, 0, uint16_t(kPoleKitSwingFrames - 1)}};
    t.poleWindows[1] = {FrameWindow{swingId, kPoleKitReleaseFirst, kPoleKitReleaseLast}};
    t.poleWindows[2] = t.poleWindows[3] = t.poleWindows[4] = {FrameWindow{swingId, 0, 10}};
    // The swing's bands: the back swing, the forward swing and her forward
    // reach.
    t.poleBandThresholds = {0.0f, 10.0f, float(kPoleKitReleaseFirst), float(kPoleKitSwingFrames - 1)};
    return t;
}

void PLAYERKIT_AddPole(ObjectDesc* o, int16_t firstAnimId) {
    const int16_t firstRow = PLAYERKIT_AddPoleAnimations(o, o->segments, firstAnimId);
    // The catch from the air plays through the alignment record the jump
    // leaves, which carries her onto the pole.
    PLAYERKIT_AddRowPrograms(o, firstRow, POLEKIT_ANIMS, int16_t(firstRow + POLEKIT_ANIM_CATCH));
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    const PlayerKitTuning tuning = PLAYERKIT_PoleTuning(firstRow);
    o->dataBlock = [own, tuning](SectionBuilder& b) {
        const uint32_t block = own(b);
        PLAYERKIT_PutPoleTuning(b, block, tuning);
        // Her feet hang her grip's height under the pole.
        const float reach = kPoleKitGrip;
        memcpy(b.At(block + kTuningHangReach.offset), &reach, sizeof reach);
        return block;
    };
}

namespace {

// The script's steps, in frames from its first. While the hall's level code
// rides its cameras the arrows take her south-west to the hall's south wall
// (Down), west along it (Left), turn her north-west (Up) to the south
// pillar, a step north past its face (Right) and turn her east (Down), across
// the pole above her. There she waits while the level code sets her down
// before the crate and, its movie played, back where she stood; then she
// jumps (E) and catches the pole. Once she hangs still the stick toward her
// facing (Down) swings her, and E in the swing arms the release, which lets
// her go as her legs reach forward.
struct Step {
    int32_t frame;
    const char* what;
};
constexpr Step kSteps[] = {
    {0, "key-down Down"},   {30, "key-up Down"},  {60, "key-down Left"},  {90, "key-up Left"},
    {120, "key-down Up"},   {150, "key-up Up"},   {180, "key-down Right"}, {190, "key-up Right"},
    {200, "key-down Down"}, {203, "key-up Down"}, {450, "key-down E"},     {454, "key-up E"},
    {500, "key-down Down"}, {512, "key-down E"},  {516, "key-up E"},      {540, "key-up Down"}};
constexpr int32_t kEnd = 700;

}  // namespace

int32_t PLAYERKIT_PoleScriptEnd(int32_t first) {
    return first + kEnd;
}

std::string PLAYERKIT_PoleScript(int32_t first) {
    std::string s = "# From her start in the hall she runs to the south pillar and turns east under the hall's pole;\n";
    s += "# once the level code has set her back there she jumps onto it (E), swings (Down, toward her\n";
    s += "# facing) and lets go (E) as her legs reach forward.\n";
    for (const Step& step : kSteps) s += std::to_string(first + step.frame) + " " + step.what + "\n";
    return s;
}

bool PLAYERKIT_WritePoleScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "pole.input", PLAYERKIT_PoleScript(first), error);
}
