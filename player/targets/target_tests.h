#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "player/targets/target_lists.h"

// The geometry behind the target categories: the data-driven tests that file
// a candidate into a list, the ranking that orders a list, line of sight,
// the object's own range, the choice between a category's best and its
// linked category's, the pick by an outside selector and the switch to the
// next target on screen. Measures run from the eye of the category's view
// toward the candidate's aim point.

// A remembered candidate within this squared distance of the eye passes the
// angle tests.
constexpr float kRememberedTargetReachSq = 1.6e7f;

// The measure of a test or ranking type for a point seen from an eye;
// `direction` is the record's (types 4 and 5). Types outside 1 to 6 and the
// on-screen form of type 6 measure 0.
float TARGET_Measure(uint16_t type, const float direction[3], const Vector& eye, const Vector& eyeRotation,
                     const Vector& point);
// A test's verdict for a point (the remembered rules aside).
bool TARGET_PassesTest(const TargetTest& test, const Vector& eye, const Vector& eyeRotation, const Vector& point);

// The candidate's aim point: false, out unchanged, when its instance is gone
// or stands for another instance.
bool TARGET_GetCandidatePoint(const TargetRecord* candidate, Vector* out);

bool TARGET_PassesSet(const TargetCandidate* candidate, const TargetTestSet* set, const TargetView* view);
// 0 without a configuration; the set count for an invalid candidate; else
// the first set passed, or the set count when none is.
uint32_t TARGET_GetSetIndex(const TargetCandidate* candidate, const TargetCategoryConfig* config,
                            const TargetView* view);
// Which of two candidates ranks first under a set.
const TargetCandidate* TARGET_Compare(const TargetCandidate* a, const TargetCandidate* b, const TargetTestSet* set,
                                      const TargetView* view);
// A probe from the eye to the candidate's point (written to out when given),
// ignoring the viewer: nothing hit, or a body of the candidate or of a part
// hanging on it, passes.
bool TARGET_HasLineOfSight(Instance* viewer, const Vector& eye, const TargetRecord* candidate, Vector* out);
bool TARGET_IsWithinObjectRange(const TargetRecord* candidate);
bool TARGET_PassesSelector(const TargetCandidate* candidate, const TargetCategoryConfig* selector,
                           const TargetView* view);
// Between the linked category's best and the category's own: the one nearer
// her when both lie near the camera's line of sight, else the one nearer it.
TargetNode* TARGET_ChooseByCamera(TargetNode* linkedBest, TargetNode* ownBest);
TargetNode* PLAYER_PickBestTarget(PlayerTargetCategory* category, const TargetCategoryConfig* selector,
                                  TargetView* view);
// The camera's forward direction in the world.
Vector TARGET_CameraForward();
// The instance she stands on or hangs from (its owner when it stands for
// another instance), or null.
Instance* TARGET_StoodOnInstance();
