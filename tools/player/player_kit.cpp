/*
 * Builds the demo heroine as an object for a section file: a body of coloured boxes, and a data
 * block holding her tuning values. PLAYERKIT_Object sets up the body at once and leaves behind a
 * callback that runs PLAYERKIT_PutTuning when it is given a SectionBuilder. That routine reserves
 * one fixed-size block first, writes plain values into it by field offset, then lays lists and
 * records out after it and points words of the block at them. Positions are kept as section
 * offsets and turned into memory only for a copy. The stick preset, aim targets, death skeleton
 * and animation rows are separate helpers for callers.
 */
#include "tools/player/player_kit.h"

#include "world/markup/markup_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/markup/markup_search.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/pole/pole_frames.h"
#include "player/states/state_routines.h"
#include "tools/player/swim_kit.h"
#include "tools/render/texture_writer.h"
#include "tools/units/model_kit.h"
#include "tools/units/section_builder.h"
#include "world/markup/markup_format.h"
#include "world/units/object_format.h"

namespace {

// T is deduced from the field and from the value, so a value whose type differs from the field's
// does not compile. This keeps a write from spilling into the next field, and is why the size_t
// counts below are cast to int32_t before they are passed.
template <class T>
void Put(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

// The elements laid out after what is there, the word at `slot` pointing at
// them; nothing for none.
template <class T>
void PutArray(SectionBuilder& b, uint32_t slot, const std::vector<T>& elements) {
    // The word at `slot` keeps what it held, so a count that goes with the list has to be written
    // by the caller even when the list is empty, as PLAYERKIT_PutPoleTuning and
    // PLAYERKIT_PutTuning do.
    if (elements.empty()) return;
    const uint32_t bytes = uint32_t(elements.size() * sizeof(T));
    const uint32_t at = b.Reserve(bytes, 4);
    memcpy(b.At(at), elements.data(), bytes);
    b.Point(slot, at);
}

// Fills fields inside the block only and reserves nothing, so its place among the other writes of
// PLAYERKIT_PutTuning does not matter to the layout.
void PutRope(SectionBuilder& b, uint32_t block, const KitRopeTuning& r) {
    Put(b, block, kTuningRopeClimberRadius, r.climberRadius);
    Put(b, block, kTuningRopeClimberMassScale, r.climberMassScale);
    Put(b, block, kTuningRopeClimbUpSpeed, r.climbUp);
    Put(b, block, kTuningRopeClimbDownSpeed, r.climbDown);
    Put(b, block, kTuningRopeTurnSpeed, r.turnSpeed);
    Put(b, block, kTuningRopeTurnBandLow, r.turnBand[0]);
    Put(b, block, kTuningRopeTurnBandHigh, r.turnBand[1]);
    Put(b, block, kTuningRopeTwistGain, r.twistGain);
    Put(b, block, kTuningRopeTwistDeadAngle, r.twistDeadAngle);
    // r.push is read in this order: limit forward, gain forward, limit backward, gain backward.
    // Reordering this list without the array would swap limits with gains, and the compiler could
    // not tell because all four are floats.
    const TuningField<float> push[4] = {kTuningRopePushLimitForward, kTuningRopePushGainForward,
                                        kTuningRopePushLimitBackward, kTuningRopePushGainBackward};
    for (int32_t i = 0; i < 4; ++i) Put(b, block, push[i], r.push[i]);
    Put(b, block, kTuningRopeEntryCarry, r.entryCarry);
    Put(b, block, kTuningRopeJumpSpeedFactor, r.jumpSpeedFactor);
    Put(b, block, kTuningRopeJumpRiseFactor, r.jumpRiseFactor);
    Put(b, block, kTuningRopeJumpAngleForward, r.jumpAngleForward);
    Put(b, block, kTuningRopeJumpAngleUp, r.jumpAngleUp);
    Put(b, block, kTuningRopeJumpReaction, r.jumpReaction);
    Put(b, block, kTuningRopeObstacleTime, r.obstacleTime);
    Put(b, block, kTuningRopeStickTime, r.stickTime);
    Put(b, block, kTuningRopeSwingAssist, r.swingAssist);
}

}  // namespace

// Works on a block that is already reserved and large enough for the fixed fields; only the
// windows and thresholds take new space after it. Being separate from PLAYERKIT_PutTuning, it can
// also fill the pole part of a block laid out by other code.
void PLAYERKIT_PutPoleTuning(SectionBuilder& b, uint32_t block, const PlayerKitTuning& t) {
    const TuningField<int16_t> anims[12] = {
        kTuningPoleAnimSwing,   kTuningPoleAnimIdle,       kTuningPoleAnimSideSwing, kTuningPoleAnimSwingAgainst,
        kTuningPoleAnimHalfTurn, kTuningPoleAnimQuarterTurn, kTuningPoleAnimCatch,    kTuningPoleAnimFlipA,
        kTuningPoleAnimFlipB,   kTuningPoleAnimSideSwingTurn, kTuningPoleAnimLetGo,  kTuningPoleAnimAssistedCatch};
    // The animations are matched by position alone: t.poleAnims[0] goes to the swing and
    // t.poleAnims[11] to the assisted catch, so a new entry changes both this list and the array.
    for (int32_t i = 0; i < 12; ++i) Put(b, block, anims[i], t.poleAnims[i]);
    Put(b, block, kTuningPoleSquareAngle, t.poleSquareAngle);
    Put(b, block, kTuningPoleEndReach, t.poleEndReach);
    for (int32_t table = 0; table < 5; ++table) {
        const std::vector<FrameWindow>& windows = t.poleWindows[table];
        // A table without windows gets neither a list nor a pointer; its word in the block is left
        // as it was.
        if (windows.empty()) continue;
        // The list holds a pointer per window and one word more, which the loop below leaves
        // without a pointer. Three windows take 16 bytes: pointers at list + 0, + 4 and + 8, and
        // the spare word at + 12.
        const uint32_t list = b.Reserve(4 * uint32_t(windows.size() + 1), 4);
        for (size_t i = 0; i < windows.size(); ++i) {
            // Each window is a reservation of its own with 2-byte alignment, so windows may lie
            // apart from each other and are reached through the list's pointers, never by stepping
            // from one window to the next.
            const uint32_t at = b.Reserve(sizeof(FrameWindow), 2);
            memcpy(b.At(at), &windows[i], sizeof(FrameWindow));
            b.Point(list + 4 * uint32_t(i), at);
        }
        b.Point(block + kPoleWindowTables[table].offset, list);
    }
    const int32_t count = int32_t(t.poleBandThresholds.size());
    // Each of these places gets its own copy of the thresholds, with the count in the word right
    // after the pointer. With no thresholds the pointer is left alone, but the count is still
    // written as 0.
    for (uint32_t offset : kPoleBandListOffsets) {
        PutArray(b, block + offset, t.poleBandThresholds);
        Put(b, block, TuningField<int32_t>{offset + 4}, count);
    }
}

namespace {

// A segment: its parent, its bind offset from the parent, and its box
// about the segment's place (she faces -y: her toes point there).
struct Limb {
    // Index of another row of kLimbs, or -1 for the root. A parent has to stand in an earlier row,
    // because PLAYERKIT_Object adds up the places in a single pass from the first row to the last.
    int32_t parent;
    float offset[3];
    // Measured from the segment's own place, not from her feet; PLAYERKIT_Object adds that place
    // before it makes the box.
    float centre[3];
    // Half the box's size along each axis. Her head stands at 150 + 30 + 40 + 50 = 270, its box is
    // centred 12 higher at 282 and reaches 18 each way, so its top is at 300.
    float half[3];
    uint32_t colour;
};

constexpr uint32_t kSkin = 0x80A08070, kShirt = 0x80307090, kTrousers = 0x80404060, kBoots = 0x80302820;

// Feet at z 0, hips at 150, the top of her head at 300.
const Limb kLimbs[PLAYERKIT_SEGMENTS] = {
    {-1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
    {PLAYERKIT_ROOT, {0, 0, 150}, {0, 0, 5}, {24, 14, 15}, kTrousers},
    {PLAYERKIT_HIPS, {0, 0, 30}, {0, 0, 15}, {20, 12, 15}, kShirt},
    {PLAYERKIT_SPINE, {0, 0, 40}, {0, 0, 18}, {32, 16, 25}, kShirt},
    {PLAYERKIT_CHEST, {0, 0, 50}, {0, 0, 12}, {14, 15, 18}, kSkin},
    {PLAYERKIT_CHEST, {-40, 0, 20}, {0, 0, -25}, {8, 8, 25}, kShirt},
    {PLAYERKIT_LEFT_UPPER_ARM, {0, 0, -50}, {0, 0, -22}, {7, 7, 22}, kSkin},
    {PLAYERKIT_LEFT_FOREARM, {0, 0, -45}, {0, 0, -8}, {6, 5, 8}, kSkin},
    {PLAYERKIT_CHEST, {40, 0, 20}, {0, 0, -25}, {8, 8, 25}, kShirt},
    {PLAYERKIT_RIGHT_UPPER_ARM, {0, 0, -50}, {0, 0, -22}, {7, 7, 22}, kSkin},
    {PLAYERKIT_RIGHT_FOREARM, {0, 0, -45}, {0, 0, -8}, {6, 5, 8}, kSkin},
    {PLAYERKIT_HIPS, {-16, 0, 0}, {0, 0, -35}, {12, 12, 35}, kTrousers},
    {PLAYERKIT_LEFT_THIGH, {0, 0, -70}, {0, 0, -35}, {10, 10, 35}, kTrousers},
    {PLAYERKIT_LEFT_SHIN, {0, 0, -70}, {0, -8, -5}, {9, 16, 5}, kBoots},
    {PLAYERKIT_HIPS, {16, 0, 0}, {0, 0, -35}, {12, 12, 35}, kTrousers},
    {PLAYERKIT_RIGHT_THIGH, {0, 0, -70}, {0, 0, -35}, {10, 10, 35}, kTrousers},
    {PLAYERKIT_RIGHT_SHIN, {0, 0, -70}, {0, -8, -5}, {9, 16, 5}, kBoots},
};

// A record laid out after what is there, the word at `slot` pointing at it.
template <class T>
uint32_t PutRecord(SectionBuilder& b, uint32_t slot, const T& record, uint32_t extra = 0) {
    // `extra` bytes are reserved in one piece with the record, so the words directly after it can
    // serve as pointer slots. Only the record itself is copied; the caller fills the extra words
    // from the returned offset.
    const uint32_t at = b.Reserve(uint32_t(sizeof record) + extra, 4);
    memcpy(b.At(at), &record, sizeof record);
    // A slot of 0 means that nothing should point at the record, so the word at offset 0 cannot be
    // used as a slot here.
    if (slot) b.Point(slot, at);
    return at;
}

// A configuration: its header and set slots, each set's header and test
// slots, its tests and its ranking.
void PutTargetConfig(SectionBuilder& b, uint32_t slot, const PlayerKitTargetConfig& c) {
    // Parents are laid out before their children, since a child's slot lies inside its parent.
    // With two sets the header is followed by two words, at config + 8 and config + 12, each
    // pointing at a set, and each set is followed in the same way by one word per test.
    TargetCategoryConfig header{c.flags, uint32_t(c.sets.size())};
    const uint32_t config = PutRecord(b, slot, header, uint32_t(c.sets.size() * 4));
    for (size_t s = 0; s < c.sets.size(); ++s) {
        const PlayerKitTargetSet& kitSet = c.sets[s];
        TargetTestSet set{};
        set.testCount = uint32_t(kitSet.tests.size());
        set.useStick = kitSet.useStick;
        // The 8 is the place just behind the configuration's header, and the 12 in the next loop
        // the place just behind a set's. Both must follow the size of their struct if a field is
        // added, or the pointers would land on header fields.
        const uint32_t at = PutRecord(b, config + 8 + uint32_t(s) * 4, set, uint32_t(kitSet.tests.size() * 4));
        for (size_t k = 0; k < kitSet.tests.size(); ++k) PutRecord(b, at + 12 + uint32_t(k) * 4, kitSet.tests[k]);
        // A ranking type of 0 counts as no ranking. The set's ranking word then keeps the empty
        // value it got from `set{}`.
        if (kitSet.ranking.type != 0) PutRecord(b, at + offsetof(TargetTestSet, ranking), kitSet.ranking);
    }
}

// Fills the margins and icons 16 and 17; the other icons stay zeroed by `table{}`. The two share
// one ring texture and size and differ only in colour.
PlayerIconTable IconTable(const PlayerKitTuning& t) {
    PlayerIconTable table{};
    table.marginX = t.iconMargins[0];
    table.marginY = t.iconMargins[1];
    for (int32_t icon : {16, 17}) {
        PlayerIcon& ring = table.icons[icon];
        // The texture is named by its number, which resolves only if the object carries that
        // texture. PLAYERKIT_Object adds it under the same tuning.icons flag that gets this table
        // written.
        ring.texture = int32_t(kPlayerKitRingTexture);
        ring.width = ring.height = 48.0f;
        ring.colour = icon == 16 ? 0x80FFFFFFu : 0x80FF8080u;
    }
    return table;
}

// A white ring on a clear ground.
TextureDesc RingTexture() {
    TextureDesc texture;
    texture.width = texture.height = 32;
    texture.texels = TEXKIT_PatternTexels(32, 32, 1, [](uint32_t, uint32_t x, uint32_t y) {
        // The centre of 32 texels numbered 0 to 31 is 15.5, between the two middle ones, which
        // keeps the ring symmetric.
        const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
        // This is the squared distance, so the limits below are squares as well: 121 to 225. Texel
        // (28, 15) gives 156.25 + 0.25 = 156.5 and is white, while (15, 15) gives 0.5 and is
        // clear. The outermost rows and columns give at least 240.25, so the ring does not touch
        // the border.
        const float r = dx * dx + dy * dy;
        return r >= 11.0f * 11.0f && r <= 15.0f * 15.0f ? 0xFFFFFFFFu : 0x00000000u;
    });
    return texture;
}

// What her segment fields name.
struct SegmentField {
    TuningField<int32_t> field;
    int32_t segment;
};
// The one source for both directions: PLAYERKIT_PutTuning writes these rows into the block and
// PLAYERKIT_SegmentOf looks them up. A segment may appear under several fields, but a field should
// appear once: for a repeated offset the block would keep the last row while the lookup returned
// the first.
const SegmentField kSegmentFields[] = {
    {kTuningHandSegmentA, PLAYERKIT_LEFT_HAND},   {kTuningHandSegmentB, PLAYERKIT_RIGHT_HAND},
    {kTuningFootSegmentA, PLAYERKIT_LEFT_FOOT},   {kTuningFootSegmentB, PLAYERKIT_RIGHT_FOOT},
    {kTuningReferenceSegment, PLAYERKIT_HEAD},    {kTuningRaisedSegment, PLAYERKIT_ROOT},
    {kTuningHandPartA, PLAYERKIT_LEFT_HAND},      {kTuningHandPartB, PLAYERKIT_RIGHT_HAND},
    {kTuningHeldPartA, PLAYERKIT_LEFT_FOREARM},   {kTuningHeldPartB, PLAYERKIT_RIGHT_FOREARM},
    // Her legs reach for the ground (root, thigh, shin, foot) and are the
    // limbs a target pulls; the chest leans against the spine; the head
    // looks about from the chest.
    {kTuningReachRoot, PLAYERKIT_HIPS},           {kTuningReachUpperA, PLAYERKIT_LEFT_THIGH},
    {kTuningReachMiddleA, PLAYERKIT_LEFT_SHIN},   {kTuningArcSegmentC, PLAYERKIT_LEFT_FOOT},
    {kTuningReachUpperB, PLAYERKIT_RIGHT_THIGH},  {kTuningReachMiddleB, PLAYERKIT_RIGHT_SHIN},
    {kTuningArcSegmentD, PLAYERKIT_RIGHT_FOOT},   {kTuningSegment524, PLAYERKIT_HIPS},
    {kTuningSegment528, PLAYERKIT_LEFT_THIGH},    {kTuningLimbMiddleA, PLAYERKIT_LEFT_SHIN},
    {kTuningSegment544, PLAYERKIT_HIPS},          {kTuningSegment548, PLAYERKIT_RIGHT_THIGH},
    {kTuningLimbMiddleB, PLAYERKIT_RIGHT_SHIN},   {kTuningUpperSegment, PLAYERKIT_CHEST},
    {kTuningBodySegment, PLAYERKIT_SPINE},        {kTuningSegment520, PLAYERKIT_HEAD},
    {kTuningSegment512, PLAYERKIT_CHEST},
};

}  // namespace

// Compares the byte offset of the field in the tuning block, not a segment number. An offset that
// has no row in kSegmentFields gives -1.
int32_t PLAYERKIT_SegmentOf(uint32_t tuningOffset) {
    for (const SegmentField& f : kSegmentFields)
        if (f.field.offset == tuningOffset) return f.segment;
    return -1;
}

// Returns the section offset of the block. The block has to be reserved before anything else,
// because each later write and pointer is placed relative to it, and its contents beyond the fixed
// fields are appended behind it.
uint32_t PLAYERKIT_PutTuning(SectionBuilder& b, const PlayerKitTuning& t) {
    // Rounds the size up to a multiple of 16: a size of 100 would become (100 + 15) & ~15 = 112,
    // and a size of 112 would stay 112.
    const uint32_t block = b.Reserve((kPlayerTuningSize + 15) & ~15u, 16);
    Put(b, block, kTuningPlayerHeight, t.height);
    Put(b, block, kTuningMaxHealth, t.maxHealth);
    Put(b, block, kTuningFallHeightStart, t.fallHeights[0]);
    Put(b, block, kTuningFallHeightHalf, t.fallHeights[1]);
    Put(b, block, kTuningFallHeightDeadly, t.fallHeights[2]);
    Put(b, block, kTuningLedgeDropDepth, t.ledgeDropDepth);
    Put(b, block, kTuningSlideAngle, t.slideAngle);
    // The fields number the bands from 2 while the arrays start at 0, so index i belongs to band i
    // + 2. The same shift holds for the widths.
    Put(b, block, kTuningBandCentre2, t.bandCentres[0]);
    Put(b, block, kTuningBandCentre3, t.bandCentres[1]);
    Put(b, block, kTuningBandCentre4, t.bandCentres[2]);
    Put(b, block, kTuningBandWidth2, t.bandWidths[0]);
    Put(b, block, kTuningBandWidth3, t.bandWidths[1]);
    Put(b, block, kTuningBandWidth4, t.bandWidths[2]);
    // The speeds come in low and high pairs by band: walkSpeeds[0] and [1] are band 2, [2] and [3]
    // band 3, [4] and [5] band 4.
    const TuningField<float> walkSpeeds[6] = {kTuningWalkSpeed2Low, kTuningWalkSpeed2High, kTuningWalkSpeed3Low,
                                              kTuningWalkSpeed3High, kTuningWalkSpeed4Low, kTuningWalkSpeed4High};
    for (int i = 0; i < 6; ++i) Put(b, block, walkSpeeds[i], t.walkSpeeds[i]);
    Put(b, block, kTuningBandDelay, t.bandDelay);
    Put(b, block, kTuningEdgeJumpLow, t.edgeJumpWindow[0]);
    Put(b, block, kTuningEdgeJumpHigh, t.edgeJumpWindow[1]);
    Put(b, block, kTuningDropDistance, t.dropDistance);
    Put(b, block, kTuningDropHalfAngle, t.dropHalfAngle);
    Put(b, block, kTuningDropBeyond, t.dropBeyond);
    Put(b, block, kTuningSlideGain, t.slideSpeeds[0]);
    Put(b, block, kTuningSlideLimit, t.slideSpeeds[1]);
    Put(b, block, kTuningSlideRateFrames, t.slideSpeeds[2]);
    Put(b, block, kTuningImpactSound, t.impactSound);
    // One shape record is laid out and six fields point at it, so a change to it shows through all
    // six. Its third value follows the height: at a height of 300 it is 300 - 264 = 36. The swim
    // shapes are added under the same flag.
    if (t.proxyShapes) {
        const PlayerProxyShape shape{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, t.height - 264.0f, 100.0f};
        const uint32_t at = b.Reserve(sizeof shape, 4);
        memcpy(b.At(at), &shape, sizeof shape);
        for (TuningField<Ptr32<PlayerProxyShape>> field : {kTuningGroundShape, kTuningStanceShape, kTuningRiseShape,
                                                           kTuningTurnShape, kTuningLeapShape, kTuningSlideShape})
            b.Point(block + field.offset, at);
        PLAYERKIT_PutSwimShapes(b, block);
    }
    Put(b, block, kTuningStickPresetInit, t.presetIndices[0]);
    Put(b, block, kTuningStickPresetStateA, t.presetIndices[1]);
    Put(b, block, kTuningStickPresetStateB, t.presetIndices[2]);
    Put(b, block, kTuningStickPresetStateC, t.presetIndices[3]);
    Put(b, block, kTuningStickPresetVertical, t.climbPresetIndices[0]);
    Put(b, block, kTuningStickPresetGrip, t.climbPresetIndices[1]);
    Put(b, block, kTuningHitReactionA, t.hitReactions[0]);
    Put(b, block, kTuningHitReactionB, t.hitReactions[1]);
    Put(b, block, kTuningHangDistance, t.hangDistance);
    Put(b, block, kTuningImpactSpeed, t.impactSpeed);
    Put(b, block, kTuningImpactSpin, t.impactSpin);
    Put(b, block, kTuningStepReachX, t.stepReach[0]);
    Put(b, block, kTuningStepReachY, t.stepReach[1]);
    Put(b, block, kTuningStepReachZ, t.stepReach[2]);
    Put(b, block, kTuningStepFirstLength, t.stepFirstLength);
    Put(b, block, kTuningStepFirstHeight, t.stepFirstHeight);
    Put(b, block, kTuningStepSecondHeight, t.stepSecondHeight);
    Put(b, block, kTuningStepSteepest, t.stepSteepest);
    Put(b, block, kTuningStepSurfaceMask, t.stepSurfaceMask);
    Put(b, block, kTuningStepValueA, t.stepValues[0]);
    Put(b, block, kTuningStepValueB, t.stepValues[1]);
    Put(b, block, kTuningHurtTime, t.hurtTime);
    Put(b, block, kTuningCannotDie, t.cannotDie);
    Put(b, block, kTuningHeavyHitLow, t.heavyHit[0]);
    Put(b, block, kTuningHeavyHitHigh, t.heavyHit[1]);
    Put(b, block, kTuningPushSpeed, t.pushSpeed);
    Put(b, block, kTuningPushPitch, t.pushPitch);
    Put(b, block, kTuningPushFactor, t.pushFactor);
    Put(b, block, kTuningPushDefaultSpeed, t.pushDefaultSpeed);
    Put(b, block, kTuningFallThreshold, t.fallThreshold);
    Put(b, block, kTuningDataGravityZ, t.dataGravity[0]);
    Put(b, block, kTuningDataGravityY, t.dataGravity[1]);
    Put(b, block, kTuningSpeedA, t.speeds[0]);
    Put(b, block, kTuningSpeedB, t.speeds[1]);
    Put(b, block, kTuningScaleValue, t.scaleValue);
    Put(b, block, kTuningSlideAngleA, t.slideAngles[0]);
    Put(b, block, kTuningSlideAngleB, t.slideAngles[1]);
    Put(b, block, kTuningCarrierFrequency, t.carrierFrequency);
    Put(b, block, kTuningCarrierDamping, t.carrierDamping);
    Put(b, block, kTuningVocalMinimum, t.vocalMinimum[0]);
    Put(b, block, kTuningVocalCooldown, t.vocalCooldown[0]);
    Put(b, block, kTuningVocalChance, t.vocalChance[0]);
    Put(b, block, kTuningVocalMinimumAlt, t.vocalMinimum[1]);
    Put(b, block, kTuningVocalCooldownAlt, t.vocalCooldown[1]);
    Put(b, block, kTuningVocalChanceAlt, t.vocalChance[1]);
    // Only the count goes in here; the list itself follows with the other arrays further down.
    // Both are taken from t.vocalSounds, so they agree, and an empty list gives a count of 0 with
    // no pointer.
    Put(b, block, kTuningVocalCount, int32_t(t.vocalSounds.size()));
    // Copies the whole array over the run of fields that begins at kTuningArcStyle0, so the
    // array's length must match the number of fields there; a longer one would overwrite what
    // follows.
    memcpy(b.At(block + kTuningArcStyle0.offset), t.arcStyle, sizeof t.arcStyle);
    Put(b, block, kTuningArcSpread, t.arcSpread);
    Put(b, block, kTuningArcMinHeight, t.arcMinHeight);
    Put(b, block, kTuningArcLift, t.arcLift);
    Put(b, block, kTuningArcBranches, t.arcBranches);
    Put(b, block, kTuningProbeHeightA, t.probeHeights[0]);
    Put(b, block, kTuningProbeHeightB, t.probeHeights[1]);
    Put(b, block, kTuningProbeDistance, t.probeDistance);
    Put(b, block, kTuningSoftLandingSound, t.landingSounds[0]);
    Put(b, block, kTuningHardLandingSound, t.landingSounds[1]);
    Put(b, block, kTuningGroundPressWeight, t.groundPressWeight);
    const TuningField<int16_t> bands[4] = {kTuningWaterBand1, kTuningWaterBand2, kTuningWaterBand3, kTuningWaterBand4};
    for (int32_t i = 0; i < 4; ++i) Put(b, block, bands[i], t.waterBands[i]);
    Put(b, block, kTuningSlideBandAngle, t.slideBandAngle);
    Put(b, block, kTuningFirstRingCount, t.ringCounts[0]);
    Put(b, block, kTuningSecondRingCount, t.ringCounts[1]);
    Put(b, block, kTuningFirstRingLength, t.firstRingLength);
    Put(b, block, kTuningWallRadius, t.wallRadius);
    Put(b, block, kTuningLowestRingLevel, t.ringLevels[0]);
    Put(b, block, kTuningHighestRingLevel, t.ringLevels[1]);
    Put(b, block, kTuningRingLevelCount, t.ringLevelCount);
    Put(b, block, kTuningRingSnapBits, t.ringSnapBits);
    Put(b, block, kTuningFootprintRingRadius, t.footprintRingRadius);
    Put(b, block, kTuningReachOutDistance, t.reachOutDistance);
    Put(b, block, kTuningStepHeight, t.stepHeight);
    Put(b, block, kTuningWallPushSpeed, t.wallPushSpeed);
    Put(b, block, kTuningLookRange, t.lookRange);
    Put(b, block, kTuningLookMargin, t.lookMargin);
    Put(b, block, kTuningLookConeAcross, t.lookCone[0]);
    Put(b, block, kTuningLookConeUp, t.lookCone[1]);
    Put(b, block, kTuningLeanSideRate, t.leanSide[0]);
    Put(b, block, kTuningLeanSideThreshold, t.leanSide[1]);
    Put(b, block, kTuningLeanSideGain, t.leanSide[2]);
    Put(b, block, kTuningClimbStep, t.climbStep);
    Put(b, block, kTuningFirstStickAxes, t.stickAxes[0]);
    Put(b, block, kTuningSecondStickAxes, t.stickAxes[1]);
    Put(b, block, kTuningTrailDecayA, t.trailDecay[0]);
    Put(b, block, kTuningTrailDecayB, t.trailDecay[1]);
    Put(b, block, kTuningTrailSpan, t.trailSpan);
    Put(b, block, kTuningTrailStep, t.trailStep);
    for (const SegmentField& f : kSegmentFields) Put(b, block, f.field, f.segment);
    PutArray(b, block + kTuningStickPresets.offset, t.stickPresets);
    PutArray(b, block + kTuningVocalSounds.offset, t.vocalSounds);
    Put(b, block, kTuningDefaultTurnRate, t.defaultTurnRate);
    // Gives each jump kind a record of its own, with speeds that depend on the kind so that two
    // kinds can be told apart by their launch. Kind 3, for example, would launch with {0, 23, 40}
    // and have {0, 13, 30} as its alternate. Fields not set here stay zero.
    if (t.launchRecords) {
        for (int32_t kind = kJumpKindFirst; kind <= kJumpKindLast; ++kind) {
            const float k = float(kind);
            JumpKindRecord record{};
            record.launch[1] = 20.0f + k;
            record.launch[2] = 40.0f;
            record.alternate[1] = 10.0f + k;
            record.alternate[2] = 30.0f;
            record.sweepConeDegrees = 60.0f;
            record.riseAngleDegrees = 30.0f;
            record.fallAngleDegrees = -30.0f;
            record.jumpCutGravity = 1.0f;
            const uint32_t at = b.Reserve(sizeof record, 4);
            memcpy(b.At(at), &record, sizeof record);
            // The slot is found by the kind itself, not by its distance from kJumpKindFirst, so
            // slots of kinds below the first are left alone.
            b.Point(block + kTuningJumpKindRecords + 4u * uint32_t(kind), at);
        }
    }
    // The curve is stored inside the block, ahead of the markup-rule pointer. The count is cut to
    // the number of 4-byte values that fit between byte 3520 and that pointer, so a longer curve
    // loses its tail. The cut length is also what the count field stores. The 3520 has to agree
    // with the offset of kTuningCurveFirst.
    const int32_t curveCount = int32_t(std::min<size_t>(t.curve.size(), (kTuningMarkupRules.offset - 3520) / 4));
    Put(b, block, kTuningCurveCount, curveCount);
    if (curveCount > 0) memcpy(b.At(block + kTuningCurveFirst.offset), t.curve.data(), size_t(curveCount) * 4);
    // Lays the records out from the innermost outwards, condition, group, rule and then table, so
    // that the target of each pointer already has its offset when the pointer is written.
    if (t.markupRule) {
        // The rule, its group and its condition, then the table of the
        // rule slots: the nearest markup and the ledge she swims to.
        const uint32_t condition = b.Reserve(sizeof(MarkupRuleCondition), 4);
        const MarkupRuleCondition c{0, kRulePointSubject, kRulePointClosest, t.ruleReach};
        memcpy(b.At(condition), &c, sizeof c);
        // The 4 extra bytes hold the pointer to the group's single condition. A second condition
        // would need a larger conditionCount and another word here.
        const uint32_t group = b.Reserve(sizeof(MarkupRuleGroup) + 4, 4);
        MarkupRuleGroup g{};
        g.kindMask = 0x40000 | 0x40000000;
        g.conditionCount = 1;
        memcpy(b.At(group), &g, sizeof g);
        b.Point(group + sizeof(MarkupRuleGroup), condition);
        // The rule, too, is followed by one pointer word, for its only group. It carries the same
        // two kind bits as the group's kindMask, so the two masks should be changed together.
        const uint32_t rule = b.Reserve(sizeof(MarkupRule) + 4, 4);
        const MarkupRule r{0, 0x40000 | 0x40000000, 1};
        memcpy(b.At(rule), &r, sizeof r);
        b.Point(rule + sizeof(MarkupRule), group);
        const uint32_t table = b.Reserve(4 * kPlayerMarkupRuleSlots, 4);
        // Slot 0 and the swimming slot share the one rule; the other slots of the table get no
        // pointer.
        b.Point(table, rule);
        b.Point(table + 4 * kMarkupRuleSwimming, rule);
        b.Point(block + kTuningMarkupRules.offset, table);
    }
    // A configuration goes to the slot numbered by its category, whatever its place in
    // t.targetConfigs, so a category should be listed only once.
    for (const PlayerKitTargetConfig& c : t.targetConfigs)
        PutTargetConfig(b, block + kTuningCategoryConfigs.offset + uint32_t(c.category) * 4, c);
    Put(b, block, kTuningEyeHeight, t.eyeHeight);
    if (t.icons) PutRecord(b, block + kTuningIconTable.offset, IconTable(t));
    Put(b, block, kTuningAimBlockDefault, t.aimBlocks[0]);
    Put(b, block, kTuningAimBlockSlot3, t.aimBlocks[1]);
    Put(b, block, kTuningAimBlockSlot1, t.aimBlocks[2]);
    Put(b, block, kTuningAimBlockSlot2, t.aimBlocks[3]);
    Put(b, block, kTuningReserveStarts, t.reserveStarts);
    Put(b, block, kTuningReserveMaxima, t.reserveMaxima);
    Put(b, block, kTuningAimHoldTime, t.aimHoldTime);
    Put(b, block, kTuningSlowScale, t.slowScale);
    Put(b, block, kTuningFocusEndScale, t.focusScale);
    Put(b, block, kTuningSlowRampFrames, t.slowRampFrames);
    Put(b, block, kTuningSlowPhaseFrames, t.slowPhaseFrames);
    Put(b, block, kTuningFocusMarkEndFrames, t.focusMarkEndFrames);
    Put(b, block, kTuningFocusEndFrames, t.focusEndFrames);
    Put(b, block, kTuningKind3UseTime, t.kind3UseTime);
    Put(b, block, kTuningPhaseProjection, t.phaseProjection);
    Put(b, block, kTuningPhaseDistance, t.phaseDistance);
    Put(b, block, kTuningFramingCamera, t.framingCamera);
    Put(b, block, kTuningFlickTime, t.flickTime);
    Put(b, block, kTuningFlickLength, t.flickLength);
    Put(b, block, kTuningHardFlickLength, t.hardFlickLength);
    Put(b, block, kTuningFlickSound, t.flickSound);
    Put(b, block, kTuningFlickWhileArmed, t.flickWhileArmed);
    Put(b, block, kTuningCountdownA, t.aimFadeFrames[0]);
    Put(b, block, kTuningCountdownB, t.aimFadeFrames[1]);
    Put(b, block, kTuningToolMarkerFirst, t.toolMarkerDelays[0]);
    Put(b, block, kTuningToolMarkerRepeat, t.toolMarkerDelays[1]);
    Put(b, block, kTuningPickUpAnim, t.pickUpAnims[0]);
    Put(b, block, kTuningPickUpAnimCrouched, t.pickUpAnims[1]);
    Put(b, block, kTuningPickUpAnimHigh, t.pickUpAnims[2]);
    Put(b, block, kTuningPickUpAnimWater, t.pickUpAnims[3]);
    Put(b, block, kTuningPickupReach, t.pickupReach[0]);
    Put(b, block, kTuningPickupLow, t.pickupReach[1]);
    Put(b, block, kTuningPickupHigh, t.pickupReach[2]);
    // These fields are given by plain byte offset, and the type named with it sets how many bytes
    // are written. Four 2-byte values from 364 fill 364 to 371, right up to the current factors at
    // 372, so a wider type or a fifth value would run into them.
    for (int32_t i = 0; i < 4; ++i) Put(b, block, TuningField<int16_t>{uint32_t(364 + 2 * i)}, t.air[i]);
    Put(b, block, TuningField<float>{272}, t.riseSpeeds[0]);
    Put(b, block, TuningField<float>{276}, t.riseSpeeds[1]);
    Put(b, block, TuningField<float>{372}, t.currentFactors[0]);
    Put(b, block, TuningField<float>{376}, t.currentFactors[1]);
    Put(b, block, TuningField<float>{628}, t.propulsionGain);
    Put(b, block, TuningField<int16_t>{328}, t.surfaceMomentum);
    Put(b, block, TuningField<int16_t>{394}, t.probeAbove);
    Put(b, block, kTuningWaterLedgeReach, t.waterLedgeReach);
    Put(b, block, TuningField<int16_t>{324}, t.surfacingDepth);
    PLAYERKIT_PutSwimTuning(b, block, t.swim);
    Put(b, block, kTuningClimbOutAcross, t.climbOut[0]);
    Put(b, block, kTuningClimbOutUp, t.climbOut[1]);
    Put(b, block, kTuningStickPresetRope, t.ropePresetIndices[0]);
    Put(b, block, kTuningStickPresetGrapple, t.ropePresetIndices[1]);
    PLAYERKIT_PutPoleTuning(b, block, t);
    PutRope(b, block, t.rope);
    // Three floats side by side, at 2356, 2360 and 2364.
    for (int32_t i = 0; i < 3; ++i) Put(b, block, TuningField<float>{uint32_t(2356 + 4 * i)}, t.haulRope[i]);
    Put(b, block, TuningField<int16_t>{792}, t.turretShot);
    Put(b, block, TuningField<int16_t>{794}, t.ownDevice);
    // Each reach record is pointed at from the word that MARKUP_PlayerReachOffset gives for its
    // kind, so the order of the list has no effect on where a record is found.
    for (const PlayerKitMarkupReach& reach : t.markupReach) {
        const uint32_t record = b.Reserve(sizeof reach.record, 4);
        memcpy(b.At(record), &reach.record, sizeof reach.record);
        b.Point(block + MARKUP_PlayerReachOffset(reach.kind), record);
    }
    // With no records neither the pointer nor the count is written. The list is laid out by hand
    // instead of with PutArray because the loop that clears the selectors needs the list's offset,
    // which PutArray does not return.
    if (!t.interactionRecords.empty()) {
        const uint32_t bytes = uint32_t(t.interactionRecords.size() * sizeof(InteractionActionRecord));
        const uint32_t list = b.Reserve(bytes, 4);
        memcpy(b.At(list), t.interactionRecords.data(), bytes);
        // A selector is an address of this process, not of the file.
        for (size_t i = 0; i < t.interactionRecords.size(); ++i)
            b.PutWord(list + uint32_t(i * sizeof(InteractionActionRecord)) + offsetof(InteractionActionRecord, selector),
                      0);
        b.Point(block + kTuningInteractionRecords.offset, list);
        Put(b, block, kTuningInteractionRecordCount, int32_t(t.interactionRecords.size()));
    }
    return block;
}

// The two weight sets each take one stick component, weights1 the second and weights2 the first.
// The four setup bytes map each place to itself (0, 1, 2, 3), and whatever is not set here stays
// zero.
PlayerStickPreset PLAYERKIT_GroundStickPreset() {
    PlayerStickPreset p{};
    p.weights1[1] = 1.0f;
    p.weights2[0] = 1.0f;
    p.mode = PLAYERSTICK_OFF;
    p.fromFramePoint[0] = p.fromFramePoint[1] = 1;
    for (uint8_t i = 0; i < 4; ++i) p.setupBytes[i] = i;
    return p;
}

// Makes the body straight away but not the tuning block, which is written only when the dataBlock
// callback runs. The boxes come from kLimbs alone, so another tuning.height changes her bounding
// radius and her tuning but not the size of her drawn body.
ObjectDesc PLAYERKIT_Object(const std::string& name, int32_t id, const PlayerKitTuning& tuning) {
    ObjectDesc player;
    player.name = name;
    player.id = id;
    player.flags = kObjectHasSize | kObjectCharacter;
    player.segments = PLAYERKIT_SEGMENTS;
    // Her own model throws her shadow: its bounds are her size.
    player.shadowByte = 0;
    // Her origin is at her feet, so the radius has to span her full height for the bounds to take
    // in her head.
    player.boundingRadius = tuning.height;
    player.segmentRecords.resize(PLAYERKIT_SEGMENTS);
    // She has no animations, so every segment of hers stands at her feet:
    // each box lies where its segment stands in her bind pose.
    float at[PLAYERKIT_SEGMENTS][3] = {};
    for (int32_t s = 0; s < PLAYERKIT_SEGMENTS; ++s) {
        const Limb& limb = kLimbs[s];
        ObjectDesc::Segment& record = player.segmentRecords[size_t(s)];
        record.parent = limb.parent;
        memcpy(record.offset, limb.offset, sizeof record.offset);
        float centre[3];
        for (int32_t i = 0; i < 3; ++i) {
            // Adds the offset to the parent's place, which an earlier pass of the loop has already
            // worked out. Down her left leg z goes from 150 at the hips and thigh to 80 at the
            // shin and 10 at the foot, whose box is centred 5 lower with a half height of 5 and so
            // rests on z 0.
            at[s][i] = (limb.parent >= 0 ? at[limb.parent][i] : 0.0f) + limb.offset[i];
            centre[i] = at[s][i] + limb.centre[i];
        }
        // The root has a box of no size and is left out of the drawing; it still gets its segment
        // record above, as the other segments count from it.
        if (s != PLAYERKIT_ROOT) MODELKIT_AddBox(&player.drawing, int16_t(s), centre, limb.half, 0, limb.colour);
    }
    // The tuning is captured by value, so the callback can run after the caller's own tuning is
    // gone, and later changes to that one do not reach the block.
    player.dataBlock = [tuning](SectionBuilder& b) { return PLAYERKIT_PutTuning(b, tuning); };
    // The flag also decides whether PLAYERKIT_PutTuning writes the icon table, so the table and
    // the texture it names come and go together.
    if (tuning.icons) {
        player.textureWords = {kPlayerKitRingTexture};
        player.textures = {{kPlayerKitRingTexture, RingTexture()}};
    }
    return player;
}

// One set with two tests, a distance with the limit 900 and a flat angle with the limit 50, and
// distance as its ranking. The direction (0, -1, 0) is the way she faces: the toes in kLimbs point
// to -y.
PlayerKitTargetConfig PLAYERKIT_AimTargets() {
    PlayerKitTargetSet set;
    set.tests = {{TARGETMEASURE_DISTANCE, 1, 900.0f, {}}, {TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}}};
    set.ranking.type = TARGETMEASURE_DISTANCE;
    return PlayerKitTargetConfig{0, TARGETCONFIG_SIGHT_TO_PICK, {set}};
}

// Uses a segment numbering of its own, unrelated to the PLAYERKIT_ segments and kLimbs. Segments
// that kJoints does not list still exist, with parent 0 and no offset, so they sit on the root.
std::vector<ModelSegment> PLAYERKIT_DeathSkeleton() {
    struct Joint {
        int32_t segment, parent;
        float x, y, z;
    };
    // Offsets are from the parent. Segment 104 ends up at x -12, y 12 and z 100 - 50 - 45 - 5 = 0,
    // on the ground, while 65 ends at x -25 - 30 - 30 - 15 = -100 and z 180, the arm stretched out
    // sideways.
    static constexpr Joint kJoints[] = {
        {1, 0, 0, 0, 100},      {3, 1, 0, 0, 40},       {4, 3, 0, 0, 50},       {59, 3, -25, 0, 40},
        {60, 59, -30, 0, 0},    {61, 60, -30, 0, 0},    {65, 61, -15, 0, 0},    {80, 3, 25, 0, 40},
        {81, 80, 30, 0, 0},     {82, 81, 30, 0, 0},     {86, 82, 15, 0, 0},     {101, 1, -12, 0, 0},
        {102, 101, 0, 0, -50},  {103, 102, 0, 0, -45},  {104, 103, 0, 12, -5},  {105, 1, 12, 0, 0},
        {106, 105, 0, 0, -50},  {107, 106, 0, 0, -45},  {108, 107, 0, 12, -5},
    };
    // The highest segment named above is 108, so 109 entries are needed; a joint with a higher
    // number needs a longer vector, since the writes below do not check the index.
    std::vector<ModelSegment> segments(109);
    for (ModelSegment& s : segments) {
        memset(static_cast<void*>(&s), 0, sizeof s);
        s.parent = 0;
        s.firstVertex = -1;
    }
    // The loop above made segment 0 its own parent; it is the root, and walking up the parents
    // would not end without this -1.
    segments[0].parent = -1;
    for (const Joint& j : kJoints) {
        segments[j.segment].parent = j.parent;
        segments[j.segment].offset = Vector(j.x, j.y, j.z, 0.0f);
    }
    return segments;
}

// Appends `count` animations and one table row for each, and returns the number of the first new
// row. `blocks` and `modes` must both hold at least `count` elements. With a count of 0 nothing is
// added and the result is the row the next call would start at.
int16_t PLAYERKIT_AddAnimationRows(ObjectDesc* o, int16_t firstAnimId, const AnimBlockDesc* blocks,
                                   const uint8_t* modes, int16_t count, uint8_t blendFrames) {
    // Both sizes are taken before the loop, because it lengthens both lists.
    const int16_t firstRow = int16_t(o->animEntries.size());
    const int16_t firstNumber = int16_t(o->animations.size());
    for (int16_t n = 0; n < count; ++n) {
        std::string error;
        o->animations.push_back({int16_t(firstAnimId + n), ANIMKIT_BuildBlock(blocks[n], &error)});
        AnimEntryDesc row;
        // A row names its animation by place in o->animations, not by id. With 3 animations and 2
        // rows present and a firstAnimId of 10, two new ones get the ids 10 and 11 and the places
        // 3 and 4; rows 2 and 3 hold 3 and 4, and 2 is returned.
        row.anims = {int16_t(firstNumber + n)};
        row.playMode = modes[n];
        row.blendFrames = blendFrames;
        o->animEntries.push_back(ANIMKIT_Entry(row));
    }
    return firstRow;
}
