#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionGeometry;
struct Instance;
struct PlayerData;
struct Quaternion;

// The player's reach slots: one candidate per kind of interaction (grab
// handles, levers, pickups...), the nearest offered wins. PlayerData keeps
// the table with an occupied and a blocked mask, bit n for slot n. Slots are
// offered anew every frame, so a slot's instance is only read that frame.

constexpr int32_t kReachSlotCount = 32;

// A reach candidate, as a target notice (0x200001) carries it: the offset
// from her to the object, the object, its distance from her and its
// horizontal and vertical offsets with one more word.
struct ReachCandidate {
    Vector position;
    Instance* instance;
    float distance;
    float horizontal;
    float vertical;
    int32_t extra;
};

// A slot: the candidate's position (a contact's point and normal for the
// slots the contact scan fills), its instance, distance and further words.
struct ReachSlot {
    Vector position;
    Vector contactPoint;
    Vector contactNormal;
    Instance* instance;
    float distance;
    float horizontal;
    float vertical;
    int32_t extra;
    int32_t cleared;
    int32_t marker;
    // A contact's part instance (null for the whole), its geometry and the
    // part's place in its owner's list (-1 none).
    Instance* part;
    CollisionGeometry* geometry;
    int32_t partIndex;
};

// Stores the candidate in slot n unless the slot is blocked or holds a
// candidate at least as near; 1 when stored. A slot outside the table
// takes nothing.
int32_t PLAYER_OfferReachSlot(PlayerData* data, const ReachCandidate* candidate, int32_t slot);
// The instance of a filled slot; null for an empty one, a slot outside the
// table or no player.
Instance* PLAYER_GetReachSlotInstance(int32_t slot);

// Whether the candidate's instance lies within 45 degrees either side of
// her heading (the stored heading while the word before it exceeds 3000).
bool PLAYER_IsInFacingSector(const ReachCandidate* candidate);
// Whether the candidate lies within half the record's reach width and the
// point within its cone about her forward axis (its fourth word, degrees).
bool PLAYER_IsInReachCone(const ReachCandidate* candidate, const Vector& point, const float* record);

// Whether her box (centre, orientation, half sizes) touches a sphere,
// capsule or box geometry; false for other shapes.
bool PLAYER_ShapeOverlapsGeometry(const Vector& position, const Quaternion& orientation, const Vector& extents,
                                  const CollisionGeometry* geometry);
// Prints "Player reach: slot n name at (x, y, z)" when a slot fills with
// another instance than it last held.
void PLAYER_NoteReachSlot(int32_t slot, const Instance* instance);
