#include "tools/player/jump_kit.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/blend/blend_graph.h"
#include "player/jump_kind_record.h"
#include "player/player_tuning.h"
#include "tools/input/input_script_writer.h"
#include "tools/player/hang_kit.h"
#include "tools/anim/anim_writer.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

// A pose held or moved through: her thighs drawn up by `knees` radians
// (her shins back by as much), her arms raised by `arms`; over the frames
// each goes from its first to its second value.
struct Pose {
    float knees[2];
    float arms[2];
};

AnimBlockDesc Posed(int32_t segments, uint16_t frames, const Pose& p) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> thigh, shin, arm;
    for (uint16_t f = 0; f < frames; ++f) {
        const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
        const float k = p.knees[0] + (p.knees[1] - p.knees[0]) * s;
        thigh.push_back(k);
        shin.push_back(-k);
        arm.push_back(p.arms[0] + (p.arms[1] - p.arms[0]) * s);
    }
    const auto put = [&](int32_t segment, const std::vector<float>& values) {
        if (segment < segments) d.segments[size_t(segment)].channels[ANIMCH_ROT_X] = AnimChannelDesc{values, {}};
    };
    put(PLAYERKIT_LEFT_THIGH, thigh);
    put(PLAYERKIT_RIGHT_THIGH, thigh);
    put(PLAYERKIT_LEFT_SHIN, shin);
    put(PLAYERKIT_RIGHT_SHIN, shin);
    put(PLAYERKIT_LEFT_UPPER_ARM, arm);
    put(PLAYERKIT_RIGHT_UPPER_ARM, arm);
    return d;
}

KitBlendRecord JumpRecord(int32_t set, int16_t row, std::vector<KitBlendTransition> transitions) {
    KitBlendRecord r;
    r.set = set;
    r.animation = row;
    r.flags = kBlendPreferred | kBlendNoFallback;
    r.transitions = std::move(transitions);
    return r;
}

constexpr uint32_t kJumpKitStandingKind = 2;

// Her reach of a ledge, as the jump's search reads it: the fields of the
// kind's record by their places.
constexpr size_t kReachApexMargin = 48;
constexpr size_t kReachFlags = 53;
constexpr uint8_t kReachToleranceFixed = 0x80;
constexpr size_t kReachOverEdgeLow = 56;
constexpr size_t kReachOverEdgeMiddle = 60;
constexpr size_t kReachOverEdgeHigh = 62;
constexpr uint32_t kLedgeKind = 0x40000000;

// The ledge's numbers: her hands pass within kLedgeMiss of its edge (the
// level's tolerance), the apex of their flight at most kLedgeApexUnder
// under it; they cross its face from kLedgeOverLow to kLedgeOverHigh, and
// the middle of that window is its top, so that no grab is of class 2. The
// level's margins under and over an edge: the broad phase keeps the one
// under below the one over.
constexpr float kLedgeMiss = 60.0f;
constexpr float kLedgeApexUnder = 40.0f;
constexpr int16_t kLedgeOverLow = -100, kLedgeOverHigh = 150;
constexpr float kLedgeBelow = 200.0f, kLedgeAbove = 201.0f;

template <typename T>
void PutAt(PlayerMarkupReach* record, size_t offset, T value) {
    memcpy(reinterpret_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

// The take-off's and the landing's sets: the ground states they pair with.
constexpr int32_t kTakeoffSet = 7;
constexpr int32_t kLandingSet = 8;

}  // namespace

PlayerKitMarkupReach PLAYERKIT_LedgeJumpReach() {
    PlayerKitMarkupReach reach;
    reach.kind = kLedgeKind;
    PutAt(&reach.record, kReachApexMargin, kLedgeApexUnder);
    PutAt(&reach.record, kReachFlags, kReachToleranceFixed);
    PutAt(&reach.record, kReachOverEdgeLow, kLedgeOverLow);
    PutAt(&reach.record, kReachOverEdgeMiddle, kLedgeOverHigh);
    PutAt(&reach.record, kReachOverEdgeHigh, kLedgeOverHigh);
    return reach;
}

GeneralMarkupMarginsDesc PLAYERKIT_LedgeJumpMargins() {
    return GeneralMarkupMarginsDesc{kLedgeKind, kLedgeBelow, kLedgeAbove, kLedgeMiss};
}

void PLAYERKIT_SetJumpTuning(PlayerKitTuning* heroine) {
    heroine->markupReach.push_back(PLAYERKIT_LedgeJumpReach());
    heroine->fallHeights[0] = 200.0f;
    heroine->fallHeights[1] = 400.0f;
    heroine->fallHeights[2] = 700.0f;
}

int16_t PLAYERKIT_AddJumpAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const AnimBlockDesc blocks[JUMPKIT_ANIMS] = {
        Posed(segments, kJumpKitTakeoffFrames, {{0.0f, 0.6f}, {0.0f, 0.4f}}),
        Posed(segments, 20, {{0.6f, 0.6f}, {0.4f, 0.4f}}),
        Posed(segments, 20, {{0.2f, 0.2f}, {2.8f, 2.8f}}),
        Posed(segments, kJumpKitLandingFrames, {{0.8f, 0.0f}, {0.4f, 0.0f}})};
    const uint8_t modes[JUMPKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_LOOP, ANIM_PLAY_ONCE};
    return PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, JUMPKIT_ANIMS, 2);
}

KitBlendGraph PLAYERKIT_JumpBlendGraph(int16_t walkFirstRow, int16_t jumpFirstRow) {
    KitBlendGraph g = PLAYERKIT_NyraBlendGraph(walkFirstRow);
    g.resize(JUMPKIT_BLEND_RECORDS);
    const auto row = [jumpFirstRow](JumpKitAnim a) { return int16_t(jumpFirstRow + a); };
    // A fresh jump press, whichever way the stick points, comes before her
    // bands: standing, walking or running she takes off.
    KitBlendTransition press;
    press.index = JUMPKIT_BLEND_TAKEOFF;
    press.conditions = kCondButton0New;
    for (int32_t moving : {NYRA_BLEND_STAND, NYRA_BLEND_RUN, NYRA_BLEND_WALK})
        g[size_t(moving)]->transitions.insert(g[size_t(moving)]->transitions.begin(), press);
    // The take-off's end launches her (the state hears the animation end).
    g[JUMPKIT_BLEND_TAKEOFF] = JumpRecord(kTakeoffSet, row(JUMPKIT_ANIM_TAKEOFF), {});
    // Once the landing may end she stands.
    KitBlendTransition stand;
    stand.index = NYRA_BLEND_STAND;
    stand.conditions = kCondAnimMayEnd;
    g[JUMPKIT_BLEND_LANDING] = JumpRecord(kLandingSet, row(JUMPKIT_ANIM_LANDING), {stand});
    return g;
}

void PLAYERKIT_AddJump(ObjectDesc* o, int16_t firstAnimId, int16_t walkFirstRow, KitBlendExtension more) {
    const int16_t firstRow = PLAYERKIT_AddJumpAnimations(o, o->segments, firstAnimId);
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    o->dataBlock = [own, firstRow, walkFirstRow, more](SectionBuilder& b) {
        const uint32_t block = own(b);
        // Her pull down in the air: the flight's own gravity of 5.72 units
        // a frame squared, in hundredths.
        const int16_t airDrag = kJumpKitAirDrag;
        memcpy(b.At(block + kTuningAirDrag.offset), &airDrag, sizeof airDrag);
        // Her standing jump (kind 2) goes straight up: it keeps no forward
        // launch of the kit's records.
        uint32_t standing = 0;
        memcpy(&standing, b.At(block + kTuningJumpKindRecords + 4u * kJumpKitStandingKind), sizeof standing);
        if (standing) {
            const float none = 0.0f;
            memcpy(b.At(standing + offsetof(JumpKindRecord, launch) + sizeof(float)), &none, sizeof none);
        }
        // Every kind's search follows her hands.
        for (int32_t kind = kJumpKindFirst; kind <= kJumpKindLast; ++kind) {
            uint32_t record = 0;
            memcpy(&record, b.At(block + kTuningJumpKindRecords + 4u * uint32_t(kind)), sizeof record);
            if (!record) continue;
            const float reach = kJumpKitHandReach;
            memcpy(b.At(record + offsetof(JumpKindRecord, sweepStartHeight)), &reach, sizeof reach);
        }
        KitBlendGraph graph = PLAYERKIT_JumpBlendGraph(walkFirstRow, firstRow);
        if (more) more(&graph);
        PLAYERKIT_PutNyraBlendData(b, block, walkFirstRow, &graph);
        return block;
    };
}

namespace {

constexpr int32_t kTapFrames = 4;
// She runs a second before the running jump, curving east across the hall's
// open floor past the pistol's reach (pressed within it, the key would pick
// the pistol up), and a second and a half after it.
constexpr int32_t kRunUp = 30;
constexpr int32_t kRunOn = 45;

}  // namespace

int32_t PLAYERKIT_JumpStandingPress(int32_t first) {
    return first;
}

int32_t PLAYERKIT_JumpRunningPress(int32_t first) {
    return first + 90 + kRunUp;
}

int32_t PLAYERKIT_JumpScriptEnd(int32_t first) {
    return PLAYERKIT_JumpRunningPress(first) + kRunOn;
}

std::string PLAYERKIT_JumpScript(int32_t first) {
    std::string s = "# She taps the jump key (E) standing; three seconds later she runs to her right (Right),\n";
    s += "# taps it again running, and lets Right go once she has landed.\n";
    const auto at = [&s](int32_t frame, const char* what) { s += std::to_string(frame) + " " + what + "\n"; };
    const int32_t standing = PLAYERKIT_JumpStandingPress(first), running = PLAYERKIT_JumpRunningPress(first);
    at(standing, "key-down E");
    at(standing + kTapFrames, "key-up E");
    at(running - kRunUp, "key-down Right");
    at(running, "key-down E");
    at(running + kTapFrames, "key-up E");
    at(PLAYERKIT_JumpScriptEnd(first), "key-up Right");
    return s;
}

bool PLAYERKIT_WriteJumpScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "jump.input", PLAYERKIT_JumpScript(firstFrame), error);
}

namespace {

// The ramp drop's times after the standing jump's press: three seconds on
// she runs right, along the hall's east wall up its ramp into the platform's
// corner; three seconds on she turns back left, and a quarter second into the
// turn, still on the platform, she jumps off its edge over the ramp.
constexpr int32_t kRampClimb = 90;
constexpr int32_t kRampTurn = 180;
constexpr int32_t kRampLeap = 187;
constexpr int32_t kRampRunOff = 255;

}  // namespace

int32_t PLAYERKIT_RampLeapPress(int32_t first) {
    return first + kRampLeap;
}

int32_t PLAYERKIT_RampScriptEnd(int32_t first) {
    return first + kRampRunOff;
}

std::string PLAYERKIT_RampScript(int32_t first) {
    std::string s = "# She taps the jump key (E) standing; three seconds later she runs to her right (Right) up the\n";
    s += "# hall's ramp onto its platform, turns back left (Left) and taps it again to jump off the platform.\n";
    const auto at = [&s](int32_t frame, const char* what) { s += std::to_string(frame) + " " + what + "\n"; };
    const int32_t leap = PLAYERKIT_RampLeapPress(first);
    at(PLAYERKIT_JumpStandingPress(first), "key-down E");
    at(PLAYERKIT_JumpStandingPress(first) + kTapFrames, "key-up E");
    at(first + kRampClimb, "key-down Right");
    at(first + kRampTurn, "key-up Right");
    at(first + kRampTurn, "key-down Left");
    at(leap, "key-down E");
    at(leap + kTapFrames, "key-up E");
    at(PLAYERKIT_RampScriptEnd(first), "key-up Left");
    return s;
}

bool PLAYERKIT_WriteRampScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "ramp.input", PLAYERKIT_RampScript(firstFrame), error);
}

namespace {

// The ledge jump's times from its first frame: north a little (Left), east
// along the pool's north side to the yard's north-east corner (Up), then
// south down its east side (Right), where the yard's east wall holds her
// turned a little east; a third of a second before the jump Down joins
// Right and turns her a little west, off the wall, so that she leaves the
// ground nearly square to the block's north face, far enough from it to
// rise over its top before she reaches it.
constexpr int32_t kLedgeNorthEnd = 20;
constexpr int32_t kLedgeEastEnd = 140;
constexpr int32_t kLedgeTurn = 164;
constexpr int32_t kLedgeJump = 175;
constexpr int32_t kLedgeRunOn = 60;

}  // namespace

int32_t PLAYERKIT_LedgeJumpPress(int32_t first) {
    return first + kLedgeJump;
}

int32_t PLAYERKIT_LedgeScriptEnd(int32_t first) {
    return PLAYERKIT_LedgeJumpPress(first) + kLedgeRunOn;
}

std::string PLAYERKIT_LedgeScript(int32_t first) {
    std::string s = "# From her start in the yard she runs round the pool's north side (Left, then Up) and south\n";
    s += "# down the yard's east side (Right) toward the block, turns a little west off the wall (Down with\n";
    s += "# Right) and jumps (E) for its ledge on the way.\n";
    const auto at = [&s, first](int32_t frame, const char* what) {
        s += std::to_string(first + frame) + " " + what + "\n";
    };
    at(0, "key-down Left");
    at(kLedgeNorthEnd, "key-up Left");
    at(kLedgeNorthEnd + 1, "key-down Up");
    at(kLedgeEastEnd, "key-up Up");
    at(kLedgeEastEnd + 1, "key-down Right");
    at(kLedgeTurn, "key-down Down");
    at(kLedgeJump, "key-down E");
    at(kLedgeJump + kTapFrames, "key-up E");
    at(kLedgeJump + kLedgeRunOn, "key-up Right");
    at(kLedgeJump + kLedgeRunOn, "key-up Down");
    return s;
}

bool PLAYERKIT_WriteLedgeScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "ledge.input", PLAYERKIT_LedgeScript(firstFrame), error);
}

namespace {

// The walk off the block's top: the climb-up (20 frames) has ended and she
// stands still when she sets off; the camera has come round behind her on
// the block, so north is Up. She walks on a little past its north edge and
// lets go while she falls, so that she stands where she lands.
constexpr int32_t kEdgeSetOff = 45;
constexpr int32_t kEdgeWalk = 30;

}  // namespace

int32_t PLAYERKIT_EdgeWalkPress(int32_t first) {
    return PLAYERKIT_HangClimbPress(first) + kEdgeSetOff;
}

int32_t PLAYERKIT_EdgeScriptEnd(int32_t first) {
    return PLAYERKIT_EdgeWalkPress(first) + kEdgeWalk;
}

std::string PLAYERKIT_EdgeScript(int32_t first) {
    std::string s = "# The hang script's keys take her onto the yard's block; standing on its top she walks north\n";
    s += "# (Up) off its north edge and falls to the yard's floor.\n";
    s += PLAYERKIT_HangScript(first);
    s += std::to_string(PLAYERKIT_EdgeWalkPress(first)) + " key-down Up\n";
    s += std::to_string(PLAYERKIT_EdgeScriptEnd(first)) + " key-up Up\n";
    return s;
}

bool PLAYERKIT_WriteEdgeScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    return INPUTKIT_WriteScript(folder, "edge.input", PLAYERKIT_EdgeScript(firstFrame), error);
}
