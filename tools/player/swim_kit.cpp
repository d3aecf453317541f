/*
 * Gives a player object what she needs to swim: proxy shapes and tuning numbers in her data block,
 * animations with a row each, blend records that lead from one to the next, and a key script that
 * takes her through a swim, a dive and a climb out. The shape and tuning functions write at fixed
 * offsets from `block`, so that block must be laid out before they run. The animations must be
 * added before the blend records, which find their rows by counting on from the first row the
 * animation step returns.
 */
#include "tools/player/swim_kit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "player/blend/interpo_blend.h"
#include "tools/anim/anim_writer.h"
#include "tools/input/input_script_writer.h"
#include "tools/units/object_writer.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "tools/units/section_builder.h"

// Lays out one shape record and points the stroke, rest and exit fields at it. The three therefore
// share the same bytes: a change to the record changes her proxy in each of them, and a field that
// needs its own size needs its own record.
void PLAYERKIT_PutSwimShapes(SectionBuilder& b, uint32_t block) {
    const PlayerProxyShape shape{
        {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kSwimKitHipsHeight}, kSwimKitCapsuleLength, kSwimKitCapsuleRadius};
    const uint32_t at = b.Reserve(sizeof shape, 4);
    memcpy(b.At(at), &shape, sizeof shape);
    for (TuningField<Ptr32<PlayerProxyShape>> field :
         {kTuningSwimStrokeShape, kTuningSwimRestShape, kTuningSwimExitShape})
        b.Point(block + field.offset, at);
}

namespace {

// Overwrites bytes that are already laid out and reserves nothing, so the four bytes at `block +
// offset` must lie inside her data block.
void PutFloat(SectionBuilder& b, uint32_t block, uint32_t offset, float value) {
    memcpy(b.At(block + offset), &value, sizeof value);
}

}  // namespace

// Copies the tuning into her data block, floats first and 16-bit values after. The numbers are
// byte offsets from `block` and follow the grouping of the tuning struct, not the order in the
// block: `underSlow`, for one, has its first value at 264 and its second at 248.
void PLAYERKIT_PutSwimTuning(SectionBuilder& b, uint32_t block, const PlayerKitSwimTuning& t) {
    PutFloat(b, block, 280, t.surfaceSlow[0]);
    PutFloat(b, block, 284, t.surfaceSlow[1]);
    PutFloat(b, block, 288, t.surfaceRestRate);
    PutFloat(b, block, 292, t.surfaceFast[0]);
    PutFloat(b, block, 296, t.surfaceFast[1]);
    PutFloat(b, block, 308, t.surfaceAfterFastRate);
    PutFloat(b, block, 264, t.underSlow[0]);
    PutFloat(b, block, 248, t.underSlow[1]);
    PutFloat(b, block, 268, t.underTurnRate);
    PutFloat(b, block, 252, t.underRestRate);
    PutFloat(b, block, 256, t.underFast[0]);
    PutFloat(b, block, 260, t.underFast[1]);
    PutFloat(b, block, 300, t.surfacePitch[0]);
    PutFloat(b, block, 304, t.surfacePitch[1]);
    // The value type must stay 16 bits wide. The loop at the end copies `sizeof value` bytes, and
    // these fields lie two bytes apart, so a wider type would run over the neighbour.
    std::vector<std::pair<uint32_t, int16_t>> halves = {{350, t.diveTip},         {352, t.diveSink},
                                                        {380, t.pitchRange[0]},  {382, t.pitchRange[1]},
                                                        {384, t.divePitch[0]},   {386, t.divePitch[1]},
                                                        {388, t.risePitch[0]},   {390, t.risePitch[1]}};
    // Three sets of three steering values lie back to back from 330: set 0 at 330, 332 and 334,
    // set 1 at 336 to 340, set 2 at 342 to 346. The turn value of each set lies apart from them,
    // at 354, 356 and 358.
    for (uint32_t set = 0; set < 3; ++set) {
        for (uint32_t i = 0; i < 3; ++i) halves.push_back({330 + 6 * set + 2 * i, t.steering[set][i]});
        halves.push_back({354 + 2 * set, t.surfaceTurn[set]});
    }
    for (const auto& [offset, value] : halves) memcpy(b.At(block + offset), &value, sizeof value);
}

namespace {

constexpr float kTwoPi = 6.2831853f;

// Her own animation events: 5 raises a signal bit, 6 lowers it (32 or more:
// all of them).
constexpr uint16_t kEventSignalOn = 5;
constexpr uint16_t kEventSignalOff = 6;
constexpr uint16_t kSignalSink = 0;  // 0x1: the dive takes her down
constexpr uint16_t kSignalTip = 1;   // 0x2: the dive tips her forward
constexpr uint16_t kSignalsAll = 32;

// Packs the event number into the low half of one payload word and the signal bit into the high
// half. Lowering all signals is event 6 with bit 32, which gives 0x00200006.
AnimEventDesc Signal(uint16_t event, uint16_t bit, int16_t frame) {
    AnimEventDesc e;
    e.kind = 2;  // her own event
    e.frame = frame;
    e.payload = {uint32_t(event) | uint32_t(bit) << 16};
    return e;
}

// `frames` frames whose root segment turns about x by `sway` radians and
// back, once a loop; the rest of her stays as modelled.
AnimBlockDesc Sway(int32_t segments, uint16_t frames, float sway) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> x;
    // Divides by `frames`, not by `frames - 1`, so the last frame stops one step short of the
    // first and a loop does not show the same pose twice. With 40 frames and a sway of 0.05 she is
    // at 0 on frame 0, at 0.05 on frame 10 and at -0.05 on frame 30.
    for (uint16_t f = 0; f < frames; ++f) x.push_back(sway * sinf(kTwoPi * float(f) / float(frames)));
    // Segment 0 is her root, so `segments` must be at least 1.
    d.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc{x, {}};
    return d;
}

// The climb: her root rises and moves forward (her -y) evenly, the motion
// carried as displacement.
AnimBlockDesc Climb(int32_t segments) {
    AnimBlockDesc d;
    d.frameCount = kSwimKitClimbFrames;
    d.ticksPerFrame = 100;
    d.segments.resize(size_t(segments));
    std::vector<float> y, z;
    // Divides by the last frame's number so that the final key lands on the full distance; the
    // climb needs at least two frames for this.
    const float last = float(kSwimKitClimbFrames - 1);
    for (uint16_t f = 0; f < kSwimKitClimbFrames; ++f) {
        y.push_back(-kSwimKitClimbForward * float(f) / last);
        z.push_back(kSwimKitClimbRise * float(f) / last);
    }
    d.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{y, {}};
    d.segments[0].channels[ANIMCH_MOVE_Z] = AnimChannelDesc{z, {}};
    // The displacement repeats what the last keys reach, -kSwimKitClimbForward along y and
    // kSwimKitClimbRise along z. Change the keys and these together, or the motion carried no
    // longer matches the motion shown.
    d.displacement[1] = -kSwimKitClimbForward;
    d.displacement[2] = kSwimKitClimbRise;
    return d;
}

// `anim` is the animation's place in the object's list, not its id.
AnimEntryDesc Row(int16_t anim, uint8_t mode, uint8_t blendFrames, uint8_t rootMode = 0) {
    AnimEntryDesc e;
    e.anims = {anim};
    e.playMode = mode;
    e.blendFrames = blendFrames;
    e.rootMode = rootMode;
    return e;
}

// The blend into the climb carries her root to the reference points the
// water exit sets (the ledge's climb-out point).
constexpr uint8_t kRootToReference = 3;

}  // namespace

// Builds the nine blocks, then appends each with a row that plays it. Rows and animations already
// on the object stay where they are, so the returned first row is simply the row count on entry.
int16_t PLAYERKIT_AddSwimAnimations(ObjectDesc* o, int32_t segments, int16_t firstAnimId) {
    struct Made {
        AnimBlockDesc block;
        uint8_t mode;
        std::vector<AnimEventDesc> events;
    };
    // Frames count from 0, so the last one is one less than the length.
    const int16_t lastDiveFrame = int16_t(kSwimKitDiveFrames - 1);
    // The order here is the order of SwimKitAnim: PLAYERKIT_AddSwimBlendRecords finds a row as the
    // first row plus the enum value, so moving an entry gives a state the wrong animation. The
    // dive raises both signals on frame 0, lowers the tip after kSwimKitDiveTipFrames, and lowers
    // whatever is left on its last frame, so she goes on sinking after she has stopped tipping.
    const Made made[SWIMKIT_ANIMS] = {
        {Sway(segments, 40, 0.05f), ANIM_PLAY_LOOP, {}},
        {Sway(segments, 24, 0.15f), ANIM_PLAY_LOOP, {}},
        {Sway(segments, 16, 0.25f), ANIM_PLAY_LOOP, {}},
        {Sway(segments, 15, 0.1f), ANIM_PLAY_ONCE, {}},
        {Sway(segments, kSwimKitDiveFrames, 0.3f), ANIM_PLAY_ONCE,
         {Signal(kEventSignalOn, kSignalSink, 0), Signal(kEventSignalOn, kSignalTip, 0),
          Signal(kEventSignalOff, kSignalTip, int16_t(kSwimKitDiveTipFrames)),
          Signal(kEventSignalOff, kSignalsAll, lastDiveFrame)}},
        {Sway(segments, 40, 0.05f), ANIM_PLAY_LOOP, {}},
        {Sway(segments, 24, 0.2f), ANIM_PLAY_LOOP, {}},
        {Sway(segments, 20, 0.2f), ANIM_PLAY_ONCE, {}},
        {Climb(segments), ANIM_PLAY_ONCE, {}},
    };
    // Goes by the same order as `made`; only the climb, last in both, has a root mode other than
    // 0.
    const uint8_t rootModes[SWIMKIT_ANIMS] = {0, 0, 0, 0, 0, 0, 0, 0, kRootToReference};
    const int16_t firstRow = int16_t(o->animEntries.size());
    for (int16_t n = 0; n < SWIMKIT_ANIMS; ++n) {
        // Taken before the block is appended, so it is the place the block is about to get. The
        // row and the event list go by this number, while the id counts separately from
        // `firstAnimId`.
        const int16_t number = int16_t(o->animations.size());
        std::string error;
        o->animations.push_back({int16_t(firstAnimId + n), ANIMKIT_BuildBlock(made[n].block, &error)});
        o->animEntries.push_back(ANIMKIT_Entry(Row(number, made[n].mode, 6, rootModes[n])));
        if (made[n].events.empty()) continue;
        // Event lists are found by animation number, so the list is grown to reach this one and
        // the places between stay empty. If ten animations were there before, the dive is number
        // 14 and the lists grow to 15.
        o->eventLists.resize(size_t(number) + 1);
        o->eventLists[size_t(number)] = ANIMKIT_BuildEvents(made[n].events);
    }
    return firstRow;
}

namespace {

KitBlendTransition To(int16_t record, uint32_t direction = 0, uint32_t conditions = 0) {
    KitBlendTransition t;
    t.index = record;
    t.directionMask = direction;
    t.conditions = conditions;
    return t;
}

// The swim phase's request (variant 13) of a fast stroke.
KitBlendTransition Requested(int16_t record) {
    // Both bounds hold 13, which narrows the range to that one request.
    KitBlendTransition t = To(record, 0, kCondRequest);
    t.rangeKind = 5;
    t.rangeMin = t.rangeMax = 13.0f;
    return t;
}

// Holding the dive action (135, button 15) down.
KitBlendTransition Diving() {
    KitBlendTransition t = To(SWIMKIT_BLEND_DIVE);
    t.buttons[15] = kButtonDown;
    return t;
}

// Makes one swim record. A turn mode of 0, as the climb out passes, leaves out both turn flags;
// the other swim records pass 12 or 13 and get them.
KitBlendRecord Swim(int32_t set, int16_t row, int32_t turnMode, uint32_t flags,
                    std::vector<KitBlendTransition> transitions) {
    KitBlendRecord r;
    r.set = set;
    r.animation = row;
    r.turnMode = turnMode;
    // The swim states steer her themselves: the record keeps their control
    // mode (turn mode 12: 8, 13: 2) from its start.
    r.flags = flags | kBlendNoFallback | (turnMode ? kBlendTurnDuringBlend | kBlendTurnAfterBlend : 0);
    r.transitions = std::move(transitions);
    return r;
}

}  // namespace

// Fills the records for swimming at the surface, diving, swimming below and climbing out.
// `firstRow` is an animation row from PLAYERKIT_AddSwimAnimations, whereas `stand` is the number
// of a record in this graph, the one she goes to when the climb ends. The dive and the plunge both
// lead to the deep rest. No transition made here leads to the come-up or the plunge, so those two
// must be entered by other means.
void PLAYERKIT_AddSwimBlendRecords(KitBlendGraph* g, int16_t firstRow, int16_t stand) {
    // Only ever grows the graph, so records already in it are kept. The other swim records are
    // written without a check of their own, so none of them may have a number above the climb
    // out's unless the graph is already that long.
    if (g->size() <= size_t(SWIMKIT_BLEND_CLIMB_OUT)) g->resize(size_t(SWIMKIT_BLEND_CLIMB_OUT) + 1);
    auto row = [firstRow](SwimKitAnim a) { return int16_t(firstRow + a); };
    // Stick bands 2 to 4 count as a stroke. The climb out asks for this as well as for a taken
    // ledge, so a ledge alone does not pull her out of the water while she floats.
    const uint32_t strokes = kDirBand2 | kDirBand3 | kDirBand4;
    const uint32_t ends = kCondAnimMayEnd;
    // Set numbers of the swim states. Four surface records share 26 and three deep ones share 27,
    // so going between rest, slow and fast changes the animation but not the set.
    constexpr int32_t kSurface = 26, kDeep = 27, kDive = 28, kClimbOut = 29, kPlunge = 30;
    constexpr int32_t kSurfaceTurn = 12, kDeepTurn = 13;
    // At the surface a ledge taken climbs her out once she strokes (the
    // surface state turns her to face the ledge it finds); the dive action
    // takes her under, the stick strokes.
    const KitBlendTransition out = To(SWIMKIT_BLEND_CLIMB_OUT, strokes, kCondMarkupTaken);
    (*g)[SWIMKIT_BLEND_COME_UP] = Swim(kSurface, row(SWIMKIT_ANIM_COME_UP), kSurfaceTurn, kBlendPreferred,
                                       {out, Diving(), To(SWIMKIT_BLEND_SURFACE_REST, 0, ends)});
    (*g)[SWIMKIT_BLEND_SURFACE_REST] =
        Swim(kSurface, row(SWIMKIT_ANIM_FLOAT), kSurfaceTurn, 0,
             {out, Diving(), Requested(SWIMKIT_BLEND_SURFACE_FAST), To(SWIMKIT_BLEND_SURFACE_SLOW, strokes)});
    (*g)[SWIMKIT_BLEND_SURFACE_SLOW] =
        Swim(kSurface, row(SWIMKIT_ANIM_STROKE), kSurfaceTurn, 0,
             {out, Diving(), Requested(SWIMKIT_BLEND_SURFACE_FAST), To(SWIMKIT_BLEND_SURFACE_SLOW, strokes),
              To(SWIMKIT_BLEND_SURFACE_REST, kDirAlways)});
    (*g)[SWIMKIT_BLEND_SURFACE_FAST] =
        Swim(kSurface, row(SWIMKIT_ANIM_FAST), kSurfaceTurn, 0,
             {out, Diving(), Requested(SWIMKIT_BLEND_SURFACE_FAST), To(SWIMKIT_BLEND_SURFACE_SLOW, strokes),
              To(SWIMKIT_BLEND_SURFACE_REST, kDirAlways)});
    // The dive and the plunge end under water.
    (*g)[SWIMKIT_BLEND_DIVE] =
        Swim(kDive, row(SWIMKIT_ANIM_DIVE), kDeepTurn, kBlendPreferred, {To(SWIMKIT_BLEND_DEEP_REST, 0, ends)});
    (*g)[SWIMKIT_BLEND_PLUNGE] =
        Swim(kPlunge, row(SWIMKIT_ANIM_PLUNGE), kDeepTurn, kBlendPreferred, {To(SWIMKIT_BLEND_DEEP_REST, 0, ends)});
    (*g)[SWIMKIT_BLEND_DEEP_REST] =
        Swim(kDeep, row(SWIMKIT_ANIM_TREAD), kDeepTurn, kBlendPreferred,
             {Requested(SWIMKIT_BLEND_DEEP_FAST), To(SWIMKIT_BLEND_DEEP_SLOW, strokes)});
    (*g)[SWIMKIT_BLEND_DEEP_SLOW] =
        Swim(kDeep, row(SWIMKIT_ANIM_SWIM), kDeepTurn, 0,
             {Requested(SWIMKIT_BLEND_DEEP_FAST), To(SWIMKIT_BLEND_DEEP_SLOW, strokes),
              To(SWIMKIT_BLEND_DEEP_REST, kDirAlways)});
    (*g)[SWIMKIT_BLEND_DEEP_FAST] =
        Swim(kDeep, row(SWIMKIT_ANIM_FAST), kDeepTurn, 0,
             {Requested(SWIMKIT_BLEND_DEEP_FAST), To(SWIMKIT_BLEND_DEEP_SLOW, strokes),
              To(SWIMKIT_BLEND_DEEP_REST, kDirAlways)});
    // Out over the rim she stands.
    (*g)[SWIMKIT_BLEND_CLIMB_OUT] =
        Swim(kClimbOut, row(SWIMKIT_ANIM_CLIMB_OUT), 0, kBlendPreferred, {To(stand, 0, ends)});
}

int32_t PLAYERKIT_SwimStrokeEnd(int32_t first) {
    return first + 45;
}

// Counted from the first frame, not from the end of the stroke, so a longer first stroke shortens
// her float and leaves the dive where it is. The steps after this one are chained, and moving the
// dive moves them too.
int32_t PLAYERKIT_SwimDiveStart(int32_t first) {
    return first + 270;
}

int32_t PLAYERKIT_SwimDiveEnd(int32_t first) {
    return PLAYERKIT_SwimDiveStart(first) + 100;
}

int32_t PLAYERKIT_SwimClimbStart(int32_t first) {
    return PLAYERKIT_SwimDiveEnd(first) + 240;
}

int32_t PLAYERKIT_SwimScriptEnd(int32_t first) {
    return PLAYERKIT_SwimClimbStart(first) + 60;
}

// Takes its frames from the functions above, so callers that time something by those agree with
// the keys. From a first frame of 0, Up is held from 0 to 45, C from 270 to 370, and Up again from
// 610 to 670. The holds never overlap, and no key is left down at the end.
std::string PLAYERKIT_SwimScript(int32_t first) {
    std::string s = "# From her start in the yard she runs east (Up) off the floor into the pool; the key is up\n";
    s += "# before she comes up, and she floats.\n";
    s += std::to_string(first) + " key-down Up\n";
    s += std::to_string(PLAYERKIT_SwimStrokeEnd(first)) + " key-up Up\n";
    // Held, C dives her from the surface and keeps her head down under
    // water; let go, she rises and comes up.
    s += "# Then she dives (C held) and comes up again once it is let go.\n";
    s += std::to_string(PLAYERKIT_SwimDiveStart(first)) + " key-down C\n";
    s += std::to_string(PLAYERKIT_SwimDiveEnd(first)) + " key-up C\n";
    // She has come up by the east wall: stroking toward it, with its rim
    // within her reach, she climbs out onto it.
    s += "# Breathing again, she strokes east (Up) to the rim and climbs out onto it.\n";
    s += std::to_string(PLAYERKIT_SwimClimbStart(first)) + " key-down Up\n";
    s += std::to_string(PLAYERKIT_SwimScriptEnd(first)) + " key-up Up\n";
    return s;
}

bool PLAYERKIT_WriteSwimScript(const std::string& folder, int32_t first, std::string* error) {
    return INPUTKIT_WriteScript(folder, "swim.input", PLAYERKIT_SwimScript(first), error);
}
