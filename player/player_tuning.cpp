#include "player/player_tuning.h"

#include <cstdio>

#include "core/resources/section_bounds.h"
#include "player/blend/blend_graph.h"
#include "player/interaction_contacts.h"
#include "player/interaction_records.h"
#include "player/markup/markup_search.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/player_anim.h"
#include "player/states/damage_states.h"
#include "player/states/ground_locomotion.h"
#include "player/states/hang/climbs.h"
#include "player/states/hang/grip_hang.h"
#include "player/states/hang/ledge_hang.h"
#include "player/states/object_hold_states.h"
#include "player/states/pole/pole_frames.h"
#include "player/states/rope/rope_states.h"
#include "player/states/push_roll_states.h"
#include "player/states/state_routines.h"
#include "player/swim_motion.h"
#include "player/player_stick.h"
#include "player/world/wall_probe.h"
#include "world/units/object_format.h"

namespace {

// The tuning of a player object that carries no data block (one made only to
// be placed): every value 0.
alignas(16) const uint8_t kZeroTuning[(kPlayerTuningSize + 15) & ~15u] = {};

// The segment numbers the tuning names.
constexpr TuningField<int32_t> kSegmentFields[] = {
    kTuningHandSegmentA, kTuningHandSegmentB, kTuningFootSegmentA, kTuningFootSegmentB, kTuningReferenceSegment,
    kTuningRaisedSegment, kTuningBodySegment, kTuningUpperSegment, kTuningArcSegmentA,  kTuningArcSegmentB,
    kTuningArcSegmentC,  kTuningArcSegmentD,  kTuningSegment500,   kTuningSegment504,   kTuningSegment512,
    kTuningSegment516,   kTuningSegment520,   kTuningSegment524,   kTuningSegment528,   kTuningSegment544,
    kTuningSegment548,   kTuningReachRoot,    kTuningReachUpperA,  kTuningReachMiddleA, kTuningReachUpperB,
    kTuningReachMiddleB, kTuningLimbMiddleA,  kTuningLimbMiddleB};
// Runs parallel to kSegmentFields: entry i names field i in the failure message, so a field added
// there needs its name at the same place here.
constexpr const char* kSegmentNames[] = {"player tuning's first hand segment", "player tuning's second hand segment",
                                         "player tuning's first foot segment", "player tuning's second foot segment",
                                         "player tuning's reference segment",  "player tuning's raised segment",
                                         "player tuning's body segment",       "player tuning's upper segment",
                                         "player tuning's first arc segment",  "player tuning's second arc segment",
                                         "player tuning's third arc segment",  "player tuning's fourth arc segment",
                                         "player tuning's segment at 500",     "player tuning's segment at 504",
                                         "player tuning's segment at 512",     "player tuning's segment at 516",
                                         "player tuning's segment at 520",     "player tuning's segment at 524",
                                         "player tuning's segment at 528",     "player tuning's segment at 544",
                                         "player tuning's segment at 548",     "player tuning's reach root segment",
                                         "player tuning's first reach upper segment",
                                         "player tuning's first reach middle segment",
                                         "player tuning's second reach upper segment",
                                         "player tuning's second reach middle segment",
                                         "player tuning's first limb middle segment",
                                         "player tuning's second limb middle segment"};
// Catches a missing or extra name at compile time; it can't catch two names in the wrong order.
static_assert(std::size(kSegmentFields) == std::size(kSegmentNames));

// Each of these holds an index into the tuning's array of stick presets, with a negative value
// standing for the built-in defaults.
constexpr TuningField<int8_t> kPresetFields[] = {kTuningStickPresetInit,     kTuningStickPresetStateA,
                                                 kTuningStickPresetStateB,   kTuningStickPresetStateC,
                                                 kTuningStickPresetVertical, kTuningStickPresetGrip,
                                                 kTuningStickPresetRope,     kTuningStickPresetGrapple};

}  // namespace

// Starts on the zeroed block, so a read made before a player's tuning is installed yields 0
// instead of following a null pointer.
PlayerTuning g_playerTuningBlock{kZeroTuning};

// The result refers to the given block and does not copy it, so the block must outlive the
// returned tuning.
PlayerTuning PLAYER_TuningOf(const uint8_t* dataBlock) {
    return PlayerTuning{dataBlock ? dataBlock : kZeroTuning};
}

// The engine only reads the tuning: its records may share bytes with one
// another, so they are checked without the overlap ledger.
void PLAYER_CheckObjectData(const SectionBounds& fileBounds, ObjectData* object) {
    const uint8_t* block = object->dataBlock.Get();
    // An object without a block passes unchecked, since PLAYER_TuningOf will give it the zeroed
    // one. That block would not pass the tests below: its water bands are 0.
    if (!block) return;
    const SectionBounds bounds = fileBounds.Unrecorded();
    // The whole block is checked before the first field is read through it; the Get calls below
    // rely on that.
    bounds.Bytes(block, kPlayerTuningSize, 4, "player tuning");
    const PlayerTuning t{block};

    const PlayerStickPreset* presets = t.Get(kTuningStickPresets).Get();
    for (const TuningField<int8_t>& field : kPresetFields) {
        // The index is signed, so the default marker is any negative value and not just -1. An
        // index of 2 names the record that starts 192 bytes into the array, as a preset is 96
        // bytes long.
        const int8_t index = t.Get(field);
        if (index < 0) continue;  // the defaults
        // A missing array is accepted as long as every field asks for the defaults; it becomes an
        // error only when an index needs it.
        if (!presets) bounds.Fail("player tuning's stick presets", "are missing while a preset index names one");
        // The array carries no count here, so each preset that is named is checked by itself
        // instead of the array as a whole.
        bounds.Record(presets + index, "player tuning's stick preset", false);
    }

    const ObjectModel* model = OBJECT_GetModel(object, 0);
    // Without a model the count is 0, so every segment number is refused.
    const int32_t segments = model ? model->segmentCount : 0;
    for (size_t i = 0; i < std::size(kSegmentFields); ++i) {
        const int32_t segment = t.Get(kSegmentFields[i]);
        // Valid numbers run from 0 to one below the count: with 60 segments, 59 passes and 60
        // fails. Unlike the preset indices, a negative number has no special meaning here and is
        // an error.
        if (segment < 0 || segment >= segments) {
            char problem[96];
            snprintf(problem, sizeof problem, "is %d, not below the model's %d segments", int(segment), int(segments));
            bounds.Fail(kSegmentNames[i], problem);
        }
    }

    // Her place in the world: the wall rings, the water bands and the
    // block of her reach limits.
    PLAYER_CheckWallTuning(bounds, block);
    // Each depth must be above zero; the order of the four relative to one another is not tested.
    const TuningField<int16_t> bands[] = {kTuningWaterBand1, kTuningWaterBand2, kTuningWaterBand3, kTuningWaterBand4};
    for (const TuningField<int16_t>& band : bands)
        if (t.Get(band) <= 0) bounds.Fail("player tuning's water depth bands", "are not all positive");
    // This block is optional: a null pointer is passed over, and only one that is present has its
    // extent checked.
    if (const uint8_t* limits = t.Get(kTuningReachLimitBlock).Get())
        bounds.Bytes(limits, kPlayerReachLimitBlockSize, 4, "player tuning's reach limits");

    // Her blend graph and animation records.
    PLAYER_CheckBlendGraph(bounds, block, object->animCount);
    // These checkers take the raw block and read their own fields from it, so they depend on the
    // extent check at the top. A new group of tuning records needs its call added to this run.
    PLAYER_CheckObstacleTable(bounds, block);
    PLAYER_CheckMarkupRules(bounds, block);
    PLAYER_CheckReachRecords(bounds, block);
    PLAYER_CheckContactBox(bounds, block);
    PLAYER_CheckProximityBox(bounds, block);
    PLAYER_CheckInteractionRecords(bounds, block);
    PLAYER_CheckStateRoutineData(bounds, block);
    PLAYER_CheckGroundStateData(bounds, block);
    PLAYER_CheckHangData(bounds, block);
    PLAYER_CheckClimbData(bounds, block);
    PLAYER_CheckGripHangData(bounds, block);
    PLAYER_CheckPoleData(bounds, block);
    PLAYER_CheckRopeData(bounds, block);
    PLAYER_CheckHoldData(bounds, block);
    // The animation count goes along, as it does for the blend graph, because it is kept in the
    // object and not in the tuning block.
    PLAYER_CheckPushData(bounds, block, object->animCount);
    PLAYER_CheckSwimTuning(bounds, block);
    PLAYER_CheckDamageData(bounds, block);
    // Takes the object as well as the block, so it can compare the tuning with data held outside
    // it.
    PLAYER_CheckAnimData(bounds, block, object);

    const int32_t vocals = t.Get(kTuningVocalCount);
    // Tested before the count is used as an array length. A count of 0 leaves the pointer
    // unchecked, so it may then be null.
    if (vocals < 0) bounds.Fail("player tuning's vocal sound count", "is negative");
    if (vocals > 0) bounds.Array(t.Get(kTuningVocalSounds).Get(), vocals, "player tuning's vocal sounds");

    // Gets the object alone, without the block that the other checkers are given.
    PLAYER_CheckTargetData(bounds, object);
}
