#include "tools/player/hang_kit.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "tools/anim/anim_assembler.h"
#include "tools/anim/anim_writer.h"
#include "tools/input/input_script_writer.h"
#include "tools/player/player_kit.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

// A pose held or moved through over `frames` frames: her arms raised by
// `arms` radians, her thighs drawn up by `knees` (her shins back by as
// much), each from its first to its second value; `swing` sways her legs
// once round the loop; `side` moves her root that far sideways (+x) a frame;
// `climb` carries it that far toward her front (-y) and up (+z) over the
// whole, evenly.
struct Pose {
    float arms[2];
    float knees[2];
    float swing = 0.0f;
    float side = 0.0f;
    float climb[2] = {0.0f, 0.0f};
};

AnimBlockDesc Posed(int32_t segments, uint16_t frames, const Pose& p) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> arm, thigh, shin, root, ahead, up;
    for (uint16_t f = 0; f < frames; ++f) {
        const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
        ahead.push_back(-p.climb[0] * s);
        up.push_back(p.climb[1] * s);
        const float sway = p.swing * sinf(kTwoPi * float(f) / float(frames));
        arm.push_back(p.arms[0] + (p.arms[1] - p.arms[0]) * s);
        const float k = p.knees[0] + (p.knees[1] - p.knees[0]) * s + sway;
        thigh.push_back(k);
        shin.push_back(-k);
        root.push_back(p.side * float(f));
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
    if (p.side != 0.0f && segments > 0) {
        d.segments[0].channels[ANIMCH_MOVE_X] = AnimChannelDesc{root, {}};
        d.displacement[0] = p.side * float(frames - 1);
    }
    if ((p.climb[0] != 0.0f || p.climb[1] != 0.0f) && segments > 0) {
        d.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{ahead, {}};
        d.segments[0].channels[ANIMCH_MOVE_Z] = AnimChannelDesc{up, {}};
        d.displacement[1] = -p.climb[0];
        d.displacement[2] = p.climb[1];
    }
    return d;
}

template <typename T>
void Put(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

// Her arms straight up over her head, as she hangs.
constexpr float kArmsUp = 2.9f;

// Her hang in world units: her body (her root) from her hands along her
// facing and down; the bracing probe 100 under her hands (its height counts
// from her body); a path end this near stops her shimmy; corners within
// reach; the side probe level with her body; the room over her head she
// needs to climb.
constexpr int16_t kBodyForward = int16_t(-kHangKitBodyOut), kBodyDown = int16_t(kHangKitBodyDown);
constexpr int16_t kBracingHeight = int16_t(kHangKitBodyDown - 100.0f), kBracingReach = 60;
constexpr int16_t kEndReach = 40, kLookAhead = 100, kTurnReach = 40, kCornerAngle = 45;
constexpr int16_t kSideHeight = 0, kSideDistance = 40, kHeadroom = 150;
constexpr float kCrouchRoom = 150.0f;
constexpr int16_t kClimbDelay = 8;  // frames the held climb key waits
// Her collision shape in a flight to a grab and while she hangs: as tall as
// her standing one (a capsule 236 high about her hips), slim enough that
// her body comes as near the wall as she hangs.
constexpr float kShapeRadius = 25.0f, kShapeLength = 236.0f - 2.0f * kShapeRadius;

// The flight's reach for a ledge it passes: from her hips this far along
// her facing and up, catching an edge this near that line. Her standing
// jump at the block's face (her proxy keeps her 100 off it) carries her hips
// past its top.
constexpr float kReachAhead = 160.0f, kReachUp = 120.0f, kReachMiss = 60.0f;
// A jump that carries her farther than this before she catches the edge
// leaves her holding on by a prompt; the demo's jumps are all short.
constexpr float kLongGrab = 1000.0f;
// The room she needs to climb up: clear of walls 20 over the ledge and as
// far into it as she stands, the ledge's top within 30 of her hands there.
constexpr int16_t kRoomDepth = int16_t(kHangKitStandBehind), kRoomHeight = 20;

}  // namespace

int16_t PLAYERKIT_AddHangAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const AnimBlockDesc blocks[HANGKIT_ANIMS] = {
        Posed(segments, kHangKitGrabFrames, {{kArmsUp, kArmsUp}, {0.6f, 0.0f}}),
        Posed(segments, 30, {{kArmsUp, kArmsUp}, {0.0f, 0.0f}, 0.05f}),
        // Facing the wall her right (the edge's own direction) is her -x.
        Posed(segments, 20, {{kArmsUp, kArmsUp}, {0.1f, 0.1f}, 0.1f, -kHangKitShimmySpeed}),
        Posed(segments, 30, {{kArmsUp, kArmsUp}, {0.0f, 0.0f}, 0.15f}),
        // From under the edge up onto the ledge's top, behind her hands.
        Posed(segments, kHangKitClimbUpFrames,
              {{kArmsUp, 0.0f}, {0.0f, 1.2f}, 0.0f, 0.0f, {kHangKitClimbAhead, kHangKitClimbRise}}),
        Posed(segments, kHangKitDropFrames, {{kArmsUp, kArmsUp}, {0.0f, 0.3f}})};
    const uint8_t modes[HANGKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_LOOP,
                                          ANIM_PLAY_LOOP, ANIM_PLAY_ONCE, ANIM_PLAY_ONCE};
    return PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, HANGKIT_ANIMS, 3);
}

void PLAYERKIT_PutHangTuning(SectionBuilder& b, uint32_t block, int16_t firstRow) {
    const auto row = [firstRow](HangKitAnim a) { return int16_t(firstRow + a); };
    // Every way onto the edge grabs alike; looking up or down she hangs on.
    for (TuningField<int16_t> grab : {kTuningHangAnimDirectGrab, kTuningHangAnimGrab, kTuningHangAnimJumpGrab})
        Put(b, block, grab, row(HANGKIT_ANIM_GRAB));
    for (TuningField<int16_t> idle : {kTuningHangAnimIdle, kTuningHangAnimLookUp, kTuningHangAnimLookDown})
        Put(b, block, idle, row(HANGKIT_ANIM_IDLE));
    Put(b, block, kTuningHangAnimShimmy, row(HANGKIT_ANIM_SHIMMY));
    Put(b, block, kTuningHangAnimCornerA, row(HANGKIT_ANIM_SHIMMY));
    Put(b, block, kTuningHangAnimCornerB, row(HANGKIT_ANIM_SHIMMY));
    Put(b, block, kTuningHangAnimEdgeEnd, row(HANGKIT_ANIM_EDGE_END));
    Put(b, block, kTuningHangAnimClimbUp, row(HANGKIT_ANIM_CLIMB_UP));
    Put(b, block, kTuningHangAnimDrop, row(HANGKIT_ANIM_DROP));
    Put(b, block, kTuningHandForwardLedge, kBodyForward);
    Put(b, block, kTuningProbeHeightB, kBodyDown);
    Put(b, block, kTuningProbeHeightA, kBracingHeight);
    Put(b, block, kTuningProbeDistance, kBracingReach);
    Put(b, block, kTuningHangCrouchRoom, kCrouchRoom);
    Put(b, block, kTuningHangEndReach, kEndReach);
    Put(b, block, kTuningHangClimbDelay, kClimbDelay);
    Put(b, block, kTuningHangLookAhead, kLookAhead);
    Put(b, block, kTuningHangSideHeight, kSideHeight);
    Put(b, block, kTuningHangSideDistance, kSideDistance);
    Put(b, block, kTuningHangTurnReachLeft, kTurnReach);
    Put(b, block, kTuningHangTurnReachRight, kTurnReach);
    Put(b, block, kTuningHangCornerAngle, kCornerAngle);
    Put(b, block, kTuningHangHeadroom, kHeadroom);
    Put(b, block, kTuningLateReachAhead, kReachAhead);
    Put(b, block, kTuningLateReachUp, kReachUp);
    Put(b, block, kTuningLateLedgeDistance, kReachMiss);
    Put(b, block, kTuningGrabClassDistance, kLongGrab);
    Put(b, block, kTuningGrabRoomDepth, kRoomDepth);
    Put(b, block, kTuningGrabRoomHeight, kRoomHeight);
    const PlayerProxyShape shape{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, kShapeLength, kShapeRadius};
    const uint32_t at = b.Reserve(sizeof shape, 4);
    memcpy(b.At(at), &shape, sizeof shape);
    for (TuningField<Ptr32<PlayerProxyShape>> field : {kTuningTargetShape, kTuningHangBracedShape, kTuningHangFreeShape})
        b.Point(block + field.offset, at);
}

PlayerStickPreset PLAYERKIT_HangStickPreset() {
    PlayerStickPreset p{};
    p.weights1[1] = 1.0f;
    p.weights2[0] = 1.0f;
    p.mode = PLAYERSTICK_FIXED;
    p.fromFramePoint[0] = p.fromFramePoint[1] = 1;
    for (uint8_t i = 0; i < 4; ++i) p.setupBytes[i] = i;
    return p;
}

void PLAYERKIT_AddRowPrograms(ObjectDesc* o, int16_t firstRow, int16_t count, int16_t alignedRow, int16_t recordRow,
                              int32_t record) {
    // States name her animations as anim-graph states; the state of each of
    // the rows carries that row's number and, entered, queues it, so that
    // the end of a grab or a climb-up reaches her states as the end of the
    // request queue. States below hold nothing (a state the object has no
    // program for plays nothing either).
    const size_t end = size_t(firstRow) + size_t(count);
    if (o->programs.size() < end) o->programs.resize(end);
    for (int16_t n = 0; n < count; ++n) {
        const int16_t row = int16_t(firstRow + n);
        // The record row's state queues a blend record of her graph (flag
        // 0x80) rather than its row: the record plays the row and takes
        // charge of her until its end.
        const std::string play =
            row == recordRow ? "push " + std::to_string(record) + " push 128 push -1.0 push -1.0 native 0 "
                             : "push " + std::to_string(row) + " push 0 push -1.0 push -1.0 native 0 ";
        // A grab from the air has left an alignment record on her section:
        // the grab is recorded into it and played through it, which carries
        // her onto the edge, square to it.
        const std::string text =
            row == alignedRow
                ? "@enter native 17 push 0 eq jumpf aligned " + play + "return\n" +
                      "aligned: native 18 native 20 " + play + "native 21 native 19 return\n@update @exit return"
                : "@enter " + play + "return\n@update @exit return";
        std::string error;
        ANIMASM_Assemble(text, &o->programs[size_t(row)], &error);
    }
    for (size_t p = 0; p < end; ++p)
        if (o->programs[p].code.empty()) {
            std::string error;
            ANIMASM_Assemble("@enter @update @exit return", &o->programs[p], &error);
        }
}

void PLAYERKIT_AddHangPrograms(ObjectDesc* o, int16_t firstRow) {
    // The climb-up plays as her graph's climb-up record, whose end stands her.
    PLAYERKIT_AddRowPrograms(o, firstRow, HANGKIT_ANIMS, int16_t(firstRow + HANGKIT_ANIM_GRAB),
                             int16_t(firstRow + HANGKIT_ANIM_CLIMB_UP), HANGKIT_BLEND_CLIMB_UP);
}

int16_t PLAYERKIT_AddHang(ObjectDesc* o, int16_t firstAnimId) {
    const int16_t firstRow = PLAYERKIT_AddHangAnimations(o, o->segments, firstAnimId);
    PLAYERKIT_AddHangPrograms(o, firstRow);
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    o->dataBlock = [own, firstRow](SectionBuilder& b) {
        const uint32_t block = own(b);
        PLAYERKIT_PutHangTuning(b, block, firstRow);
        return block;
    };
    return firstRow;
}

void PLAYERKIT_AddHangBlendRecords(KitBlendGraph* g, int16_t firstRow, int16_t stand) {
    if (g->size() <= size_t(HANGKIT_BLEND_CLIMB_UP)) g->resize(size_t(HANGKIT_BLEND_CLIMB_UP) + 1);
    const auto record = [firstRow](int32_t set, int32_t anim, uint32_t flags) {
        KitBlendRecord r;
        r.set = set;
        r.animation = anim < 0 ? int16_t(-1) : int16_t(firstRow + anim);
        r.flags = flags | kBlendNoFallback;
        return r;
    };
    // The grab's set: no animation of its own, the grab state's carries her
    // onto the edge; its end hands her back to no set.
    (*g)[HANGKIT_BLEND_GRAB] = record(kHangKitGrabSet, -1, kBlendPreferred);
    // Hanging, shimmying and turning corners belong to no set: those states
    // play their rows themselves.
    (*g)[HANGKIT_BLEND_IDLE] = record(0, HANGKIT_ANIM_IDLE, 0);
    (*g)[HANGKIT_BLEND_SHIMMY] = record(0, HANGKIT_ANIM_SHIMMY, 0);
    (*g)[HANGKIT_BLEND_CORNER_A] = record(0, HANGKIT_ANIM_SHIMMY, 0);
    (*g)[HANGKIT_BLEND_CORNER_B] = record(0, HANGKIT_ANIM_SHIMMY, 0);
    // The climb-up: once its animation may end, she stands; standing is a
    // record of her ground set, whose state the controller asks for.
    KitBlendRecord climb = record(0, HANGKIT_ANIM_CLIMB_UP, 0);
    KitBlendTransition end;
    end.index = stand;
    end.conditions = kCondAnimMayEnd;
    climb.transitions = {end};
    (*g)[HANGKIT_BLEND_CLIMB_UP] = climb;
}

namespace {

// The script's steps, in frames from its first: north a little (Left), east
// along the pool's north side to the yard's north-east corner (Up), south
// down its east side until the block's north face stops her (Right); then
// the jump. Hanging, she shimmies east (Left: facing the wall, east is her
// left) and, still again, taps the climb key (E).
constexpr int32_t kNorthEnd = 20;
constexpr int32_t kEastEnd = 140;
constexpr int32_t kSouthEnd = 270;
constexpr int32_t kJump = 280;
constexpr int32_t kTapFrames = 4;
// The hall's movie plays some seconds after she catches the ledge, and
// the frames it shows are no frames of play: she waits it out hanging.
constexpr int32_t kShimmy = kJump + 250;
constexpr int32_t kShimmyFrames = 30;
constexpr int32_t kClimb = kShimmy + kShimmyFrames + 20;

}  // namespace

int32_t PLAYERKIT_HangJumpPress(int32_t first) {
    return first + kJump;
}

int32_t PLAYERKIT_HangClimbPress(int32_t first) {
    return first + kClimb;
}

std::string PLAYERKIT_HangScript(int32_t first) {
    std::string s = "# From her start in the yard she walks round the pool's north side to the yard's north-east\n";
    s += "# corner (Left, then Up) and down its east side to the block's north face (Right), and jumps (E):\n";
    s += "# she catches the block's ledge on the way down, shimmies east along it (Left) and, hanging\n";
    s += "# still, climbs up onto the block (E).\n";
    const auto at = [&s, first](int32_t frame, const char* what) {
        s += std::to_string(first + frame) + " " + what + "\n";
    };
    at(0, "key-down Left");
    at(kNorthEnd, "key-up Left");
    at(kNorthEnd + 1, "key-down Up");
    at(kEastEnd, "key-up Up");
    at(kEastEnd + 1, "key-down Right");
    at(kSouthEnd, "key-up Right");
    at(kJump, "key-down E");
    at(kJump + kTapFrames, "key-up E");
    at(kShimmy, "key-down Left");
    at(kShimmy + kShimmyFrames, "key-up Left");
    at(kClimb, "key-down E");
    at(kClimb + kTapFrames, "key-up E");
    return s;
}

bool PLAYERKIT_WriteHangScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "hang.input", PLAYERKIT_HangScript(first), error);
}
