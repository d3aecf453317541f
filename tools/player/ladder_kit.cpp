#include "tools/player/ladder_kit.h"

#include "tools/player/hang_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "player/player_tuning.h"
#include "tools/anim/anim_assembler.h"
#include "tools/anim/anim_writer.h"
#include "tools/input/input_script_writer.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"
#include "world/markup/markup_format.h"

namespace {

constexpr uint32_t kLadderKind = 0x400000;

// Her arms up to the rungs, her thighs drawn up by `knees` radians (her
// shins back by as much), each from its first to its second value over the
// frames; her root moves `rise` up and `forward` toward her front, evenly.
// A loop carries the motion it makes in its frames but one as its
// displacement, as her walk does.
struct Pose {
    float arms[2];
    float knees[2];
    float rise = 0.0f;
    float forward = 0.0f;
};

AnimBlockDesc Posed(int32_t segments, uint16_t frames, const Pose& p, bool loop) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> arm, thigh, shin, y, z;
    // A loop's frames are stations of one step, the last short of the
    // next loop's first; a once-played move ends where it goes.
    const float span = loop ? float(frames) : float(frames > 1 ? frames - 1 : 1);
    for (uint16_t f = 0; f < frames; ++f) {
        const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
        arm.push_back(p.arms[0] + (p.arms[1] - p.arms[0]) * s);
        const float k = p.knees[0] + (p.knees[1] - p.knees[0]) * s;
        thigh.push_back(k);
        shin.push_back(-k);
        y.push_back(-p.forward * float(f) / span);
        z.push_back(p.rise * float(f) / span);
    }
    const auto put = [&](int32_t segment, const std::vector<float>& values) {
        if (segment < segments) d.segments[size_t(segment)].channels[ANIMCH_ROT_X] = AnimChannelDesc{values, {}};
    };
    put(PLAYERKIT_LEFT_UPPER_ARM, arm);
    put(PLAYERKIT_RIGHT_UPPER_ARM, arm);
    put(PLAYERKIT_LEFT_THIGH, thigh);
    put(PLAYERKIT_RIGHT_THIGH, thigh);
    put(PLAYERKIT_LEFT_SHIN, shin);
    put(PLAYERKIT_RIGHT_SHIN, shin);
    if (segments > 0 && p.forward != 0.0f) {
        d.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{y, {}};
        d.displacement[1] = y.back();
    }
    if (segments > 0 && p.rise != 0.0f) {
        d.segments[0].channels[ANIMCH_MOVE_Z] = AnimChannelDesc{z, {}};
        d.displacement[2] = z.back();
    }
    return d;
}

constexpr float kArmsUp = 2.9f;

template <typename T>
void Put(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

// The ladder's probes: the floor under her from this far over her root, and
// over the top, one rung up, this far toward the ladder (past its face).
constexpr int16_t kFloorProbe = 50;
constexpr int16_t kExitDepth = 2 * kLadderKitOut;
// Her stick on the ladder reads as on the ground (preset 0).
constexpr int8_t kLadderStickPreset = 0;

// The sweep's reach: a ladder this near her flight horizontally, her flight
// between this far under the ladder's foot and this far over it, the
// broad phase's boxes grown by as much.
constexpr float kReachAround = 150.0f;
constexpr float kReachBelow = 100.0f;
constexpr float kReachAbove = 500.0f;
// Her record's fields the sweep reads: a fixed tolerance (the margins'
// around) and how far over her flight's top the rung she takes may lie.
constexpr size_t kReachApexMarginAt = 48;
constexpr size_t kReachFlagsAt = 53;
constexpr uint8_t kReachToleranceFixed = 0x80;
constexpr float kApexMargin = 60.0f;

}  // namespace

int16_t PLAYERKIT_AddLadderAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const float step = float(kLadderKitStep);
    const AnimBlockDesc blocks[LADDERKIT_ANIMS] = {
        Posed(segments, 8, {{kArmsUp, kArmsUp}, {0.5f, 0.2f}}, false),
        Posed(segments, 30, {{kArmsUp, kArmsUp}, {0.2f, 0.2f}}, true),
        Posed(segments, kLadderKitStepFrames, {{kArmsUp, kArmsUp}, {0.2f, 0.6f}, step}, true),
        Posed(segments, kLadderKitStepFrames, {{kArmsUp, kArmsUp}, {0.6f, 0.2f}, -step}, true),
        Posed(segments, kLadderKitOffTopFrames,
              {{kArmsUp, 0.0f}, {0.8f, 0.0f}, float(kLadderKitHandsAbove), kLadderKitOffTopForward}, false),
        Posed(segments, 8, {{kArmsUp, 0.0f}, {0.2f, 0.0f}}, false),
        Posed(segments, 6, {{kArmsUp, kArmsUp}, {0.2f, 0.4f}}, false)};
    const uint8_t modes[LADDERKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_LOOP, ANIM_PLAY_LOOP,
                                            ANIM_PLAY_ONCE, ANIM_PLAY_ONCE, ANIM_PLAY_ONCE};
    const int16_t firstRow = PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, LADDERKIT_ANIMS, 3);
    // The climbs name the catch and the let-go as anim-graph states; a catch
    // from the air plays through the alignment record it has left.
    PLAYERKIT_AddRowPrograms(o, firstRow, LADDERKIT_ANIMS, int16_t(firstRow + LADDERKIT_ANIM_CATCH));
    return firstRow;
}

void PLAYERKIT_PutLadderTuning(SectionBuilder& b, uint32_t block, int16_t firstRow) {
    Put(b, block, kTuningLadderAnimEntry, int16_t(firstRow + LADDERKIT_ANIM_CATCH));
    Put(b, block, kTuningLadderAnimLetGo, int16_t(firstRow + LADDERKIT_ANIM_LET_GO));
    Put(b, block, kTuningClimbStep, kLadderKitStep);
    // Her root hangs kLadderKitOut out from the ladder along its normal and
    // kLadderKitHandsAbove under the rung in her hands: where a jump carries
    // her root for a grab point, and where the climb holds it.
    Put(b, block, kTuningHandBarOut, kLadderKitOut);
    Put(b, block, kTuningHandBarDown, kLadderKitHandsAbove);
    Put(b, block, kTuningRootBarOut, kLadderKitOut);
    Put(b, block, kTuningRootBarDown, kLadderKitHandsAbove);
    Put(b, block, kTuningLadderExitDepth, kExitDepth);
    Put(b, block, kTuningLadderFloorProbe, kFloorProbe);
    Put(b, block, kTuningStickPresetStateB, kLadderStickPreset);
}

PlayerKitMarkupReach PLAYERKIT_LadderReach() {
    PlayerKitMarkupReach reach;
    reach.kind = kLadderKind;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&reach.record);
    raw[kReachFlagsAt] = kReachToleranceFixed;
    memcpy(raw + kReachApexMarginAt, &kApexMargin, sizeof kApexMargin);
    return reach;
}

GeneralMarkupMarginsDesc PLAYERKIT_LadderMargins() {
    return {kLadderKind, kReachBelow, kReachAbove, kReachAround};
}

namespace {

KitBlendTransition To(int16_t record, uint32_t direction = 0, uint32_t conditions = 0) {
    KitBlendTransition t;
    t.index = record;
    t.directionMask = direction;
    t.conditions = conditions;
    return t;
}

// The climb's request of transition n.
KitBlendTransition Asked(int16_t record, int32_t n) {
    KitBlendTransition t = To(record, 0, kCondRequest);
    t.rangeKind = 5;
    t.rangeMin = t.rangeMax = float(n);
    return t;
}

// What the climb asks for: at the foot with no floor (40), at the top
// where she cannot go on (42), over the top (44), on the floor (45).
constexpr int32_t kAskFoot = 40, kAskTop = 42, kAskOver = 44, kAskFloor = 45;
constexpr int32_t kLadderSet = 16;

KitBlendRecord Ladder(int16_t row, uint32_t flags, std::vector<KitBlendTransition> transitions) {
    KitBlendRecord r;
    r.set = kLadderSet;
    r.animation = row;
    // The climb holds her on the ladder: no record turns her.
    r.flags = flags | kBlendNoFallback;
    // Ahead is a wide front (60 degrees either way), back the same behind:
    // an arrow a little off her facing still climbs.
    r.sectors = {60, 100, 260, 300};
    r.transitions = std::move(transitions);
    return r;
}

}  // namespace

void PLAYERKIT_AddLadderBlendRecords(KitBlendGraph* g, int16_t firstRow, int16_t stand) {
    if (g->size() <= size_t(LADDERKIT_BLEND_DOWN)) g->resize(size_t(LADDERKIT_BLEND_DOWN) + 1);
    const auto row = [firstRow](LadderKitAnim a) { return int16_t(firstRow + a); };
    // The stick pushed ahead (toward the ladder) climbs, back descends,
    // let go she hangs on.
    const KitBlendTransition up = To(LADDERKIT_BLEND_UP, kDirFront), down = To(LADDERKIT_BLEND_DOWN, kDirBack);
    const KitBlendTransition still = To(LADDERKIT_BLEND_HOLD, kDirAlways);
    (*g)[LADDERKIT_BLEND_HOLD] =
        Ladder(row(LADDERKIT_ANIM_HOLD), kBlendPreferred, {Asked(LADDERKIT_BLEND_OFF_BOTTOM, kAskFloor), up, down});
    (*g)[LADDERKIT_BLEND_UP] = Ladder(row(LADDERKIT_ANIM_UP), 0,
                                      {Asked(LADDERKIT_BLEND_OFF_TOP, kAskOver), Asked(LADDERKIT_BLEND_HOLD, kAskTop),
                                       up, down, still});
    (*g)[LADDERKIT_BLEND_DOWN] = Ladder(row(LADDERKIT_ANIM_DOWN), 0,
                                        {Asked(LADDERKIT_BLEND_OFF_BOTTOM, kAskFloor),
                                         Asked(LADDERKIT_BLEND_HOLD, kAskFoot), down, up, still});
    // Off the ladder she stands once the move may end.
    (*g)[LADDERKIT_BLEND_OFF_TOP] = Ladder(row(LADDERKIT_ANIM_OFF_TOP), 0, {To(stand, 0, kCondAnimMayEnd)});
    (*g)[LADDERKIT_BLEND_OFF_BOTTOM] = Ladder(row(LADDERKIT_ANIM_OFF_BOTTOM), 0, {To(stand, 0, kCondAnimMayEnd)});
}

namespace {

// The script's steps, in frames from its first: as the hang script, north a
// little (Left), east along the pool's north side to the yard's north-east
// corner (Up) and south down its east side until the block's north face
// stops her (Right). The yard's opening scene holds her until about frame
// 320 and leaves its camera looking north-east, by which the arrows go:
// walking (R), Down slides her west along the face and past its corner,
// Right south-east along the west face to the yard's south wall, and Up
// with Right turns her square to the ladder. Then the jump; Down held, then
// Up held until she is climbing over the top: let go while the climb over
// plays, since on the block the key would walk her on and off its far edge.
constexpr int32_t kNorthEnd = 20;
constexpr int32_t kEastEnd = 140;
constexpr int32_t kSouthEnd = 270;
constexpr int32_t kWestStart = 420;
constexpr int32_t kWestEnd = kWestStart + 35;
constexpr int32_t kAlongStart = kWestEnd;
constexpr int32_t kAlongEnd = kAlongStart + 52;
constexpr int32_t kFaceStart = kAlongEnd + 5;
constexpr int32_t kFaceEnd = kFaceStart + 10;
constexpr int32_t kJump = kFaceEnd + 15;
constexpr int32_t kTapFrames = 4;
constexpr int32_t kDown = kJump + 60;
constexpr int32_t kDownFrames = 40;
constexpr int32_t kUp = kDown + kDownFrames + 20;
constexpr int32_t kUpFrames = 50;

}  // namespace

int32_t PLAYERKIT_LadderJumpPress(int32_t first) {
    return first + kJump;
}

int32_t PLAYERKIT_LadderDownStart(int32_t first) {
    return first + kDown;
}

int32_t PLAYERKIT_LadderUpStart(int32_t first) {
    return first + kUp;
}

int32_t PLAYERKIT_LadderScriptEnd(int32_t first) {
    return first + kUp + kUpFrames;
}

std::string PLAYERKIT_LadderScript(int32_t first) {
    std::string s = "# From her start in the yard she runs round the pool's north side and down the yard's east side\n";
    s += "# to the block's north face (Left, Up, Right); after the yard's opening scene she walks (R) west\n";
    s += "# along the face (Down), south along its west face (Right), turns to the ladder (Up with Right)\n";
    s += "# and jumps (E): she catches the ladder. Down takes her down it, Up back up and over the top.\n";
    const auto at = [&s, first](int32_t frame, const char* what) {
        s += std::to_string(first + frame) + " " + what + "\n";
    };
    at(0, "key-down Left");
    at(kNorthEnd, "key-up Left");
    at(kNorthEnd + 1, "key-down Up");
    at(kEastEnd, "key-up Up");
    at(kEastEnd + 1, "key-down Right");
    at(kSouthEnd, "key-up Right");
    at(kWestStart, "key-down R");
    at(kWestStart, "key-down Down");
    at(kWestEnd, "key-up Down");
    at(kAlongStart, "key-down Right");
    at(kAlongEnd, "key-up Right");
    at(kFaceStart, "key-down Up");
    at(kFaceStart, "key-down Right");
    at(kFaceEnd, "key-up Up");
    at(kFaceEnd, "key-up Right");
    at(kFaceEnd, "key-up R");
    at(kJump, "key-down E");
    at(kJump + kTapFrames, "key-up E");
    at(kDown, "key-down Down");
    at(kDown + kDownFrames, "key-up Down");
    at(kUp, "key-down Up");
    at(kUp + kUpFrames, "key-up Up");
    return s;
}

bool PLAYERKIT_WriteLadderScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "ladder.input", PLAYERKIT_LadderScript(first), error);
}
