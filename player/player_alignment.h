#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct AnimSection;
class AnimRequestListStack;
struct Instance;
struct ReachRangeRecord;

// What ties the heroine's animations to the world and to her model:
// alignment targets, object events fired from animation frames, her
// attachment sets, the jump start, the bone controllers she is given when
// she is set up, her soft parts and estimates of segment motion.

// The segment controllers set up on her base section: each row names the
// tuning offset of a segment (a 32-bit field whose low 16 bits count) and
// the controller types on it.
struct PlayerControllerRow {
    uint32_t segmentOffset;
    uint8_t type;
};
constexpr int32_t kPlayerListControllerCount = 19;
extern const PlayerControllerRow kPlayerListControllers[kPlayerListControllerCount];
// The type-128 controllers: six on the look-at segments, one on the segment
// of the further controller.
constexpr int32_t kPlayerCallbackControllerCount = 7;
extern const uint32_t kPlayerCallbackSegments[kPlayerCallbackControllerCount];

// Installs an alignment record on her base section's animation graph, which
// owns it from then on; the record installed before is destroyed. Without a
// base section the record is destroyed at once.
void PLAYER_SetAnimTargetRecord(AnimRequestListStack* record);
// The record her base section's graph holds, or null.
AnimRequestListStack* PLAYER_GetAnimTargetRecord();
// Changes her base section's anim-graph state turned toward a point: the
// turn from her heading to the point, in (-pi, pi], is the expression
// machine's angle and mirrors the state when above 0 (0 for a point where
// she stands); the section is drawn at full weight. Answers the turn.
float PLAYER_ChangeStateToward(Instance* instance, const Vector& point, int32_t state);
void PLAYER_ChangeState(Instance* instance, int32_t state);
void PLAYER_SetAlignTarget(const Quaternion& rotation, const Vector& position);
void PLAYER_SetAlignTargetWithOffset(const Quaternion& rotation, const Vector& position,
                                     const Quaternion& frameRotation, const Vector& localOffset);
// The reference points that carry her onto a target: her turn from her
// current rotation to facing along `facing` (about z), and the target's
// offset in her own frame. The record is not read.
void PLAYER_AlignSectionToTarget(const AnimRequestListStack* record, AnimSection* section, const Vector& target,
                                 const Vector& facing);
// The record's kind, distance and heading (degrees) place her.
void PLAYER_SetAlignTargetByKind(const ReachRangeRecord* record, const Instance* instance, const Instance* object,
                                 float angle);
// Turns the instance about z to look from where it stands at the point.
void PLAYER_FaceTowards(Instance* instance, const Vector& point);
void PLAYER_PlaceRelativeTo(const Matrix& matrix, const float offset[2], Instance* out, const Instance* object,
                            float distance);
void PLAYER_FireObjectEvent(Instance* instance, int32_t id, int32_t value, int32_t flags);
// Without a point: whether her current model has more than one segment.
int32_t PLAYER_FindNearestSegment(const Instance* instance, const Vector* point);
void PLAYER_DisableAttachmentSet(Instance* instance);
void PLAYER_EnableAttachmentSet(Instance* instance);
void PLAYER_StartJump(Instance* instance, int32_t kind);
void PLAYER_CreateControllers(Instance* instance);
void PLAYER_DestroyControllers(Instance* instance);
void PLAYER_SetSoftBodyParts(Instance* instance, int32_t first, int32_t count);
void PLAYER_StopSoftBodyParts(Instance* instance);
void PLAYER_SpawnLimbArcs(Instance* instance, uint32_t mask, int32_t count, int32_t mode);
void PLAYER_CheckLeanHeight(Instance* instance);
void PLAYER_GetSegmentRestOffset(Vector* out, const Instance* instance, int32_t segment);
void PLAYER_GetSegmentPairVelocity(Vector* out, const Instance* instance, int32_t a, int32_t b);
void PLAYER_GetSegmentPairSpin(Vector* out, const Instance* instance, int32_t a, int32_t b);
