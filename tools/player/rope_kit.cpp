#include "tools/player/rope_kit.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/markup_slots.h"
#include "player/player_tuning.h"
#include "tools/anim/anim_writer.h"
#include "tools/input/input_script_writer.h"
#include "tools/units/object_writer.h"
#include "tools/units/section_builder.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

}  // namespace

AnimBlockDesc PLAYERKIT_HangingPose(int32_t segments, uint16_t frames, const PlayerKitHangingPose& p) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> left, right, thigh, shin;
    for (uint16_t f = 0; f < frames; ++f) {
        const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
        const float turn = sinf(kTwoPi * float(f) / float(frames));
        const float arm = p.arms[0] + (p.arms[1] - p.arms[0]) * s;
        left.push_back(arm + p.reach * turn);
        right.push_back(arm - p.reach * turn);
        const float k = p.knees[0] + (p.knees[1] - p.knees[0]) * s + p.sway * turn;
        thigh.push_back(k);
        shin.push_back(-k);
    }
    const auto put = [&](int32_t segment, const std::vector<float>& values) {
        if (segment < segments) d.segments[size_t(segment)].channels[ANIMCH_ROT_X] = AnimChannelDesc{values, {}};
    };
    put(PLAYERKIT_LEFT_UPPER_ARM, left);
    put(PLAYERKIT_RIGHT_UPPER_ARM, right);
    put(PLAYERKIT_LEFT_THIGH, thigh);
    put(PLAYERKIT_RIGHT_THIGH, thigh);
    put(PLAYERKIT_LEFT_SHIN, shin);
    put(PLAYERKIT_RIGHT_SHIN, shin);
    return d;
}

namespace {

// Her arms straight up over her head, holding the rope.
constexpr float kArmsUp = 2.9f;

// The rope kind's margins: her feet from 120 under the rope's lower end to
// 400 over it, the flight passing within 60 of the rope.
constexpr float kMarginBelow = 120.0f, kMarginAbove = 400.0f, kMarginAround = 60.0f;

// The reach record's flag byte and apex margin, by their place.
constexpr size_t kReachApexMarginAt = 48;
constexpr size_t kReachFlagsAt = 53;
constexpr uint8_t kReachToleranceFixed = 0x80;

}  // namespace

PlayerKitMarkupReach PLAYERKIT_FlightReach(uint32_t kind, float apexMargin) {
    PlayerKitMarkupReach reach;
    reach.kind = kind;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&reach.record);
    memcpy(bytes + kReachApexMarginAt, &apexMargin, sizeof apexMargin);
    bytes[kReachFlagsAt] = kReachToleranceFixed;
    return reach;
}

PlayerKitMarkupReach PLAYERKIT_RopeReach() {
    return PLAYERKIT_FlightReach(kMarkupKindRope, kRopeKitApexMargin);
}

PlayerStickPreset PLAYERKIT_RopeStickPreset() {
    PlayerStickPreset p = PLAYERKIT_GroundStickPreset();
    p.mode = PLAYERSTICK_FIXED;
    return p;
}

GeneralMarkupMarginsDesc PLAYERKIT_RopeMargins() {
    return {kMarkupKindRope, kMarginBelow, kMarginAbove, kMarginAround};
}

int16_t PLAYERKIT_AddRopeAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    const AnimBlockDesc blocks[ROPEKIT_ANIMS] = {
        PLAYERKIT_HangingPose(segments, kRopeKitCatchFrames, {{kArmsUp, kArmsUp}, {0.8f, 0.1f}}),
        PLAYERKIT_HangingPose(segments, 40, {{kArmsUp, kArmsUp}, {0.1f, 0.1f}, 0.1f}),
        PLAYERKIT_HangingPose(segments, 12, {{kArmsUp, kArmsUp}, {0.1f, 0.9f}}),
        PLAYERKIT_HangingPose(segments, 12, {{kArmsUp, kArmsUp}, {0.9f, 0.1f}}),
        PLAYERKIT_HangingPose(segments, 20, {{kArmsUp, kArmsUp}, {0.3f, 0.3f}, 0.2f, 0.3f}),
        PLAYERKIT_HangingPose(segments, 20, {{kArmsUp, kArmsUp}, {0.1f, 0.1f}, 0.0f, 0.1f})};
    const uint8_t modes[ROPEKIT_ANIMS] = {ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_ONCE,
                                         ANIM_PLAY_ONCE, ANIM_PLAY_LOOP, ANIM_PLAY_LOOP};
    return PLAYERKIT_AddAnimationRows(o, firstAnimId, blocks, modes, ROPEKIT_ANIMS, 3);
}

void PLAYERKIT_AddRope(ObjectDesc* o, int16_t firstAnimId) {
    const int16_t firstRow = PLAYERKIT_AddRopeAnimations(o, o->segments, firstAnimId);
    const std::function<uint32_t(SectionBuilder&)> own = o->dataBlock;
    o->dataBlock = [own, firstRow](SectionBuilder& b) {
        const uint32_t block = own(b);
        const auto row = [firstRow](RopeKitAnim a) { return uint16_t(firstRow + a); };
        // Costume 0's row of her costume table, laid out before: the rope's
        // indices name the rope rows.
        uint32_t table = 0, costume = 0;
        memcpy(&table, b.At(block + kTuningCostumeTable.offset), sizeof table);
        if (table) memcpy(&costume, b.At(table), sizeof costume);
        if (costume) {
            const auto name = [&b, costume](int32_t index, uint16_t value) {
                b.PutHalf(costume + 2 * uint32_t(index), value);
            };
            name(kRopeKitAnimCatch, row(ROPEKIT_ANIM_CATCH));
            for (int32_t side = 0; side < 2; ++side) {
                name(kRopeKitAnimSwing[side], row(ROPEKIT_ANIM_SWING));
                name(kRopeKitAnimTurn[side], row(ROPEKIT_ANIM_SWING));
                name(kRopeKitAnimPush[side], row(ROPEKIT_ANIM_PUSH));
            }
            name(kRopeKitAnimPushReturn, row(ROPEKIT_ANIM_PUSH_RETURN));
            name(kRopeKitAnimClimb[0], row(ROPEKIT_ANIM_CLIMB_UP));
            name(kRopeKitAnimClimb[1], row(ROPEKIT_ANIM_CLIMB_DOWN));
        }
        const int16_t down = kRopeKitHandDown;
        memcpy(b.At(block + kTuningHandDownRope.offset), &down, sizeof down);
        return block;
    };
}

namespace {

// The script's steps, in frames from its first. While the hall's level code
// rides its cameras the arrows take her south-west to the hall's south wall
// (Down), west along it (Left), turn her north-west (Up) and run her north
// (Right) until she stands 43 from the rope. There she waits while the
// level code sets her down before the crate and, its movie played, back
// where she stood; then she jumps (E) and catches the rope. On the rope the
// stick is hers: forward and back in turn push the swing four times, Z held
// with forward climbs her, and E jumps her off on the swing out.
struct Step {
    int32_t frame;
    const char* what;
};
constexpr Step kSteps[] = {
    {0, "key-down Down"},   {30, "key-up Down"},   {60, "key-down Left"},  {90, "key-up Left"},
    {120, "key-down Up"},   {150, "key-up Up"},    {180, "key-down Right"}, {210, "key-up Right"},
    {450, "key-down E"},    {454, "key-up E"},     {500, "key-down Up"},   {520, "key-up Up"},
    {521, "key-down Down"}, {540, "key-up Down"},  {541, "key-down Up"},   {560, "key-up Up"},
    {561, "key-down Down"}, {580, "key-up Down"},  {590, "key-down Z"},    {592, "key-down Up"},
    {610, "key-up Up"},     {612, "key-up Z"},     {625, "key-down E"},    {629, "key-up E"}};
constexpr int32_t kJump = 450;
constexpr int32_t kEnd = 629;

}  // namespace

int32_t PLAYERKIT_RopeJumpPress(int32_t first) {
    return first + kJump;
}

int32_t PLAYERKIT_RopeScriptEnd(int32_t first) {
    return first + kEnd;
}

std::string PLAYERKIT_RopeScript(int32_t first) {
    std::string s = "# From her start in the hall she runs to the hall's rope and waits by it; once the level code\n";
    s += "# has set her back there she jumps onto it (E), pushes the swing forward and back (Up, Down),\n";
    s += "# climbs (Z held with Up) and jumps off (E).\n";
    for (const Step& step : kSteps) s += std::to_string(first + step.frame) + " " + step.what + "\n";
    return s;
}

bool PLAYERKIT_WriteRopeScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "rope.input", PLAYERKIT_RopeScript(first), error);
}
