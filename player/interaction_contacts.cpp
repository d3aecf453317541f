/*
 * Finds what the player can touch and records it in her interaction slots. The scan gathers
 * collision geometries around her, drops those that are not real contacts, and asks for a slot
 * number from the owner's object flags or markup link; that step also raises the on-screen prompt.
 * Accepted contacts set a bit in the interaction mask and fill the slot of the same number, and
 * the mask lookup reads both back. The other functions work on the same player data: they refresh
 * or clear interaction state, add flag bits, and work out the surface kind she is on.
 */
#include "player/interaction_contacts.h"

#include <cmath>
#include <iterator>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/resources/section_bounds.h"
#include "objects/physical_objects.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/geometry_owner.h"
#include "physics/line_probes.h"
#include "physics/world_queries.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/units/object_format.h"

namespace {

// The two prompt bits that survive PLAYER_ClearInteractionFlags: 0x305 becomes 0x300.
constexpr uint32_t kPromptBitsKept = 0x100 | 0x200;
constexpr uint8_t kWaterKind = 9;
constexpr uint8_t kShallowKind = 2;
constexpr uint8_t kDeepKind = 3;
// Either surface of this kind tells deep from shallow water.
constexpr uint8_t kDepthSensitiveKind = 10;
// Depth of the water surface above her position; exactly 32 already counts as deep.
constexpr float kDeepWater = 32.0f;
// The terrain face record keeps its surface kind in byte 9.
constexpr uint32_t kFaceKindByte = 9;

// The contact scan: at most this many geometries of the box are looked at.
constexpr int32_t kContactGeometries = 10;
constexpr uint32_t kSecondFlagSkip = 0x2;
constexpr int32_t kFamilyParts = 30;
// Object flags that name the contact's slot; the rest need a path link.
constexpr uint32_t kObjectGrabMarkers = 0x4, kObjectPrompt = 0x8, kObjectStep = 0x10;
// Each number is both an index into interactionSlots and a bit position in the 32-bit
// interactionMask, so it must stay below 32 and below kReachSlotCount.
constexpr int32_t kSlotLink = 8, kSlotStep = 12, kSlotGrab = 27, kSlotPrompt = 28;
constexpr uint32_t kLinkContactFlag = 0x2000;
// Used both up and down, so the probe is 100 long and starts above her position rather than on the
// surface itself.
constexpr float kStandProbe = 50.0f;
constexpr uint32_t kContactAbove = 0x10000, kContactLevel = 0x20000;
constexpr int32_t kPromptFadeGroup = 19;

// Runs from ContactSlot, so a prompts-only scan raises the prompt too although it records nothing.
void ShowPrompt() {
    const int32_t top = PLAYER_TopStateIndex();
    if (top != 23 && top != 43) HUD_TriggerFadeGroupIfEnabled(kPromptFadeGroup);
}

// The marker's two points, turned and placed with the instance: she may
// take it from the side where E x D points up.
bool MarkerFacesHer(const Instance* instance, const ModelMarker& marker, const Vector& her) {
    // The second point is copied out of the marker's raw spare bytes, which must hold three floats
    // in x, y, z order.
    Vector second;
    memcpy(&second.x, marker.spare16, 3 * sizeof(float));
    Quaternion turn;
    turn.FromEuler(Vector(instance->rotation.x, instance->rotation.y, instance->rotation.z, instance->rotation.w));
    Vector a, b;
    turn.RotateVector(&a, Vector(marker.point[0], marker.point[1], marker.point[2]));
    turn.RotateVector(&b, second);
    const Vector p1(a.x + instance->position.x, a.y + instance->position.y, a.z + instance->position.z);
    const Vector p2(b.x + instance->position.x, b.y + instance->position.y, b.z + instance->position.z);
    Vector d(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    Vector e(her.x - p1.x, her.y - p1.y, her.z - p1.z);
    d.Normalize();
    e.Normalize();
    // A vertical marker has no left or right side, so it can't be taken.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 1.0f) return false;
    // Only the horizontal parts decide the side. For a marker running along +Y, d = (0, 1, 0), she
    // passes when standing towards +X: e = (1, 0, 0) gives 1 * 1 - 0 * 0 = 1. From -X the result
    // is -1, and exactly in line it is 0, which also fails.
    return e.x * d.y - e.y * d.x > 0.0f;
}

// Whether she stands on the geometry's owner: a probe through her feet
// hits something of the same owner.
bool StandsOn(Instance* player, const Instance* owner) {
    LineHit hit{};
    const Vector from(player->position.x, player->position.y, player->position.z + kStandProbe);
    const Vector to(player->position.x, player->position.y, player->position.z - kStandProbe);
    if (!PHYS_LineQuery(kProbeMaskCharacter, from, to, &hit, player) || hit.kind != 2 || !hit.geometry) return false;
    GeometryOwnerDescription under{};
    PHYS_DescribeGeometryOwner(hit.geometry, &under);
    return under.instance == owner;
}

// The slot of the owner's contact, or -1 when it offers none.
int32_t ContactSlot(Instance* player, Instance* owner, const PlayerData& d, const PlayerTuning& t) {
    // The order of the tests is the priority: grab, then prompt, then step, then the markup link.
    // An owner without an object has no flags and goes straight to the link lookup.
    const uint32_t flags = owner->object ? owner->object->flags : 0;
    // Only a physical object's body moves when she pushes or pulls it: an
    // enemy's object word carries the same bit for its grab of her, and its
    // capsule is no handle.
    if ((flags & kObjectGrabMarkers) && (flags & kObjectPhysical)) {
        // With a marker, she must be strictly within reach and on the right side, and the prompt
        // then ignores promptOff. Without a marker the object can be grabbed anywhere, and
        // promptOff hides only the prompt, not the slot.
        float distanceSq = 0.0f;
        if (const ModelMarker* marker = PLAYER_FindNearestGrabMarker(owner, &distanceSq)) {
            const float reach = t.Get(kTuningGrabMarkerReach);
            if (!(distanceSq < reach * reach) || !MarkerFacesHer(owner, *marker, player->position)) return -1;
            ShowPrompt();
        } else if (!d.promptOff) {
            ShowPrompt();
        }
        return kSlotGrab;
    }
    if (flags & kObjectPrompt) {
        if (!d.promptOff) ShowPrompt();
        return kSlotPrompt;
    }
    // A grab bit on an object that is not physical ends here, so it can't fall through to the step
    // or link slots.
    if (flags & kObjectGrabMarkers) return -1;
    if (flags & kObjectStep) return kSlotStep;
    const int32_t model = owner->object && owner->object->modelCount > 0 ? owner->model : -1;
    // An owner without a usable model is looked up with -1, leaving introId to identify it.
    const MarkupLink* link = MARKUP_FindLink(model >= 0 ? model : -1, owner->introId);
    if (!link || !(link->flags & kLinkContactFlag)) return -1;
    return kSlotLink;
}

}  // namespace

void PLAYER_ScanContacts(Instance* player, PlayerData* data, int32_t promptsOnly) {
    static uint32_t calls = 0;
    if (!player || !data || !g_gameWorld || !g_playerTuningBlock.bytes) return;
    // Prompts-only calls skip every fourth one: counts 0, 1 and 2 scan, 3 returns. Full scans
    // neither advance the counter nor are skipped.
    if (promptsOnly && (calls++ & 3) == 3) return;
    const PlayerTuning& t = g_playerTuningBlock;
    const Vector low(t.Get(kTuningContactBoxMinX), t.Get(kTuningContactBoxMinY), t.Get(kTuningContactBoxMinZ));
    const Vector high(t.Get(kTuningContactBoxMaxX), t.Get(kTuningContactBoxMaxY), t.Get(kTuningContactBoxMaxZ));
    Matrix turn;
    turn.FromEulerZYX(Vector(player->rotation.x, player->rotation.y, player->rotation.z, 0.0f));
    Quaternion orientation;
    orientation.FromMatrix(turn);
    // The query box holds the turned box's eight corners.
    Vector min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
    // The bits of corner pick low or high per axis: corner 5 (binary 101) is high x, low y, high
    // z. The upright box around the turned corners is larger than the turned box, so its hits
    // still need the exact overlap test below.
    for (int32_t corner = 0; corner < 8; ++corner) {
        const Vector local((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        Vector at;
        MATH_TransformDirection(&at, turn, local);
        at = Vector(at.x + player->position.x, at.y + player->position.y, at.z + player->position.z);
        min = Vector(std::fmin(min.x, at.x), std::fmin(min.y, at.y), std::fmin(min.z, at.z));
        max = Vector(std::fmax(max.x, at.x), std::fmax(max.y, at.y), std::fmax(max.z, at.z));
    }
    Vector centre;
    MATH_TransformDirection(&centre, turn,
                            Vector((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f));
    centre = Vector(centre.x + player->position.x, centre.y + player->position.y, centre.z + player->position.z);
    const Vector half((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f);

    CollisionGeometry* found[kContactGeometries];
    const int32_t count = PHYS_QueryBox(g_gameWorld, min, max, found, kContactGeometries);
    // Distances are measured from this raised point, not from her position.
    const Vector query(player->position.x, player->position.y, player->position.z + t.Get(kTuningContactRaise));
    float nearest = -1.0f;
    for (int32_t i = 0; i < count; ++i) {
        CollisionGeometry* geometry = found[i];
        Vector point, normal;
        COLL_GeomSurfacePoint(geometry, &point, &normal, query);
        const Vector d(point.x - query.x, point.y - query.y, point.z - query.z);
        const float distance = d.Length();
        // Nearest stays -1 until a contact is recorded, so rejected geometries never shut out
        // later ones. With distances 40, 25, 30 in that order, the first two are recorded and the
        // third is skipped; the 40 keeps its slot unless the 25 claims the same one.
        if (nearest >= 0.0f && !(distance < nearest)) continue;
        if (!PLAYER_ShapeOverlapsGeometry(centre, orientation, half, geometry)) continue;
        GeometryOwnerDescription owner{};
        PHYS_DescribeGeometryOwner(geometry, &owner);
        Instance* instance = owner.instance;
        if (!instance || instance == player || (instance->flags2 & kSecondFlagSkip) ||
            PHYSOB_IsFamily(instance, kFamilyParts))
            continue;
        // What she is standing on is no contact. This must come before ContactSlot, which may
        // already show a prompt.
        if (StandsOn(player, instance)) continue;
        const int32_t slot = ContactSlot(player, instance, *data, t);
        if (slot < 0 || promptsOnly) continue;
        data->interactionMask |= 1u << slot;
        // A step contact is also sorted by how far its point lies above her position; a height
        // equal to the limit counts as level.
        if (slot == kSlotStep)
            data->touchFlags |= point.z - player->position.z > t.Get(kTuningContactStepHeight) ? kContactAbove
                                                                                              : kContactLevel;
        ReachSlot& s = data->interactionSlots[slot];
        // Reset first, so nothing from the slot's earlier contact remains in fields not set below.
        s = ReachSlot{};
        s.marker = 0;
        s.contactPoint = point;
        s.contactNormal = normal;
        s.instance = instance;
        s.part = owner.part;
        s.geometry = geometry;
        s.partIndex = owner.index;
        s.distance = distance;
        nearest = distance;
        PLAYER_NoteReachSlot(slot, instance);
    }
}

void PLAYER_RefreshInteractionInstance() {
    PlayerData* d = gPlayer;
    if (!d || !d->interactionInstance) return;
    // Looks the instance up again by its id instead of trusting the stored pointer; if it is gone,
    // pointer and id are cleared together.
    d->interactionInstance = INSTANCE_FindByIntroId(d->interactionIntroId);
    if (!d->interactionInstance) d->interactionIntroId = 0;
}

void PLAYER_ClearInteractionFlags() {
    if (!gPlayer) return;
    gPlayer->promptFlags &= kPromptBitsKept;
    gPlayer->situationFlags = 0;
}

// Slot contents count only while their mask bit is set, so both are checked. An instance held in
// slots 8 and 27 gives 0x8000100; no contact gives 0.
uint32_t PLAYER_FindContactsWithInstance(const Instance* instance) {
    if (!gPlayer || !instance) return 0;
    uint32_t mask = 0;
    for (int32_t slot = 0; slot < kReachSlotCount; ++slot)
        if ((gPlayer->interactionMask & (1u << slot)) && gPlayer->interactionSlots[slot].instance == instance)
            mask |= 1u << slot;
    return mask;
}

// Only adds bits; those already set stay, and without a player the call does nothing.
void PLAYER_SetFlags(uint32_t bits) {
    if (gPlayer) gPlayer->eventFlags |= bits;
}

void PLAYER_SetFlags2(uint32_t bits) {
    if (gPlayer) gPlayer->actionFlags |= bits;
}

// Starts from the ground face, lets water over her position replace it, and lets a markup target
// override both. The result is also stored in surfaceKind; without a player it returns 0 and
// stores nothing.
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
        // With the surface at 100 and her position at 60 the depth is 40, so a depth-sensitive
        // kind becomes deep; at 80 the depth is 20 and it becomes shallow.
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
        // The segment matters only here: the two hand segments use the surface under, others the
        // surface ahead, as does every segment while no tuning is loaded.
        const bool hand = t.bytes && (segment == t.Get(kTuningHandSegmentA) || segment == t.Get(kTuningHandSegmentB));
        kind = hand ? d->surfaceUnder : d->surfaceAhead;
    }
    d->surfaceKind = kind;
    return kind;
}

void PLAYER_CheckContactBox(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    // The order matters: the three lowest corners come first and the highest follow, so an axis
    // finds its partner three entries on.
    const TuningField<float> fields[] = {kTuningContactBoxMinX, kTuningContactBoxMinY, kTuningContactBoxMinZ,
                                         kTuningContactBoxMaxX, kTuningContactBoxMaxY, kTuningContactBoxMaxZ,
                                         kTuningContactRaise,   kTuningContactStepHeight};
    // Needed beside the corner check, since a NaN compares false there and would pass.
    for (const TuningField<float>& field : fields)
        if (!std::isfinite(t.Get(field))) bounds.Fail("player tuning's contact box", "holds a value that is not finite");
    // Equal corners are accepted; only a lowest value above the highest fails.
    for (size_t axis = 0; axis < 3; ++axis)
        if (t.Get(fields[axis]) > t.Get(fields[axis + 3]))
            bounds.Fail("player tuning's contact box", "has a lowest corner above its highest");
}
