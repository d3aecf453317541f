#include "player/interaction_contacts.h"

#include <cmath>
#include <iterator>

#include "core/resources/section_bounds.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint32_t kPromptBitsKept = 0x100 | 0x200;
constexpr uint8_t kWaterKind = 9;
constexpr uint8_t kShallowKind = 2;
constexpr uint8_t kDeepKind = 3;
// Either surface of this kind tells deep from shallow water.
constexpr uint8_t kDepthSensitiveKind = 10;
constexpr float kDeepWater = 32.0f;
// The terrain face record keeps its surface kind in byte 9.
constexpr uint32_t kFaceKindByte = 9;

}  // namespace

void PLAYER_ScanContacts(Instance*, PlayerData*, int32_t) {}

void PLAYER_RefreshInteractionInstance() {}

void PLAYER_ClearInteractionFlags() {
    if (!gPlayer) return;
    gPlayer->promptFlags &= kPromptBitsKept;
    gPlayer->situationFlags = 0;
}

uint32_t PLAYER_FindContactsWithInstance(const Instance* instance) {
    if (!gPlayer || !instance) return 0;
    uint32_t mask = 0;
    for (int32_t slot = 0; slot < kReachSlotCount; ++slot)
        if ((gPlayer->interactionMask & (1u << slot)) && gPlayer->interactionSlots[slot].instance == instance)
            mask |= 1u << slot;
    return mask;
}

void PLAYER_SetFlags(uint32_t bits) {
    if (gPlayer) gPlayer->eventFlags |= bits;
}

void PLAYER_SetFlags2(uint32_t bits) {
    if (gPlayer) gPlayer->actionFlags |= bits;
}

uint8_t PLAYER_GetSurfaceKind(const void*, int32_t segment) {
    PlayerData* d = gPlayer;
    const Instance* she = g_gameTracker.playerInstance.Get();
    if (!d || !she) return 0;
    const uint8_t* face = static_cast<const uint8_t*>(she->groundSurface);
    uint8_t kind = face ? face[kFaceKindByte] : 0;
    // A water volume carries the kind of its surface as its material byte.
    const Instance* water = d->waterVolume ? INSTANCE_Validate(d->waterVolume) : nullptr;
    if (water && d->waterSurfaceHeight > she->position.z) {
        const uint8_t waterKind = water->surfaceMaterial;
        const float depth = d->waterSurfaceHeight - she->position.z;
        if (waterKind == kWaterKind)
            kind = kWaterKind;
        else if (waterKind == kDepthSensitiveKind || kind == kDepthSensitiveKind)
            kind = depth >= kDeepWater ? kDeepKind : kShallowKind;
        else
            kind = kShallowKind;
    }
    if (d->markupTarget) {
        const PlayerTuning& t = g_playerTuningBlock;
        const bool hand = t.bytes && (segment == t.Get(kTuningHandSegmentA) || segment == t.Get(kTuningHandSegmentB));
        kind = hand ? d->surfaceUnder : d->surfaceAhead;
    }
    d->surfaceKind = kind;
    return kind;
}

void PLAYER_CheckContactBox(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    const TuningField<float> fields[] = {kTuningContactBoxMinX, kTuningContactBoxMinY, kTuningContactBoxMinZ,
                                         kTuningContactBoxMaxX, kTuningContactBoxMaxY, kTuningContactBoxMaxZ,
                                         kTuningContactRaise,   kTuningContactStepHeight};
    for (const TuningField<float>& field : fields)
        if (!std::isfinite(t.Get(field))) bounds.Fail("player tuning's contact box", "holds a value that is not finite");
    for (size_t axis = 0; axis < 3; ++axis)
        if (t.Get(fields[axis]) > t.Get(fields[axis + 3]))
            bounds.Fail("player tuning's contact box", "has a lowest corner above its highest");
}
