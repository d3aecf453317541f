/*
 * Picks a markup link for the player by rules loaded with her tuning. A search takes the holder
 * instance's links that fit the rule's kinds and returns the first that passes the reach test or
 * one of the rule's groups. A group passes when all its conditions do, and each condition compares
 * two points worked out from the link and the subject. The search trusts the counts and pointers
 * in the data, so PLAYER_CheckMarkupRules has to go over them at load.
 */
#include "player/markup/markup_search.h"

#include <cmath>

#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "player/markup/path_geometry.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

// Shared by all searches: whichever instance it refers to when PLAYER_FindMarkupByRule runs
// supplies the candidates.
InstanceRef gMarkupSearchHolder{};

namespace {


// Loaded conditions store these numbers, so they must keep their values.
enum : int32_t {
    kTestDistance = 0,
    kTestDistanceXY = 1,
    kTestStickHeading = 2,
    kTestHeightBand = 3,
};

// The record's position is local to the link's matrix; without a matrix it is used as it stands.
Vector Anchor(const MarkupLink* link) {
    const MarkupRecord* r = link->record;
    const Vector p(r->position[0], r->position[1], r->position[2], 0.0f);
    const Matrix* m = MARKUP_GetLinkMatrix(link);
    if (!m) return p;
    Vector out;
    m->MulPoint(&out, p);
    return out;
}

float StickWorldHeading() {
    return g_playerStateMachine ? PLAYER_GetStickWorldHeading(&g_playerStateMachine->stick) : 0.0f;
}

}  // namespace

// Measures from the tracked player, whatever subject the calling search was given.
bool PLAYER_TestMarkupReach(const MarkupLink* link) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    if (!player || !reach || !link->record || link->edgeCount <= 0) return false;
    const MarkupPolyline* points = link->record->polyline.Get();
    if (!points) return false;
    Vector point;
    float parameter, heading;
    // Only the point is used here; the parameter and heading are outputs the call requires.
    PLAYER_FindClosestPathPoint(&point, points, player->position, &parameter, &heading, MARKUP_GetLinkMatrix(link));
    const Vector toLink(point.x - player->position.x, point.y - player->position.y, 0.0f, 0.0f);
    if (hypotf(toLink.x, toLink.y) > reach->maxDistance) return false;
    // The gap is signed, so this limits only points above her; one far below passes.
    if (point.z - player->position.z > reach->maxHeightGap) return false;
    // An angle of 0 or less, or a whole turn, asks no facing.
    if (reach->facingAngle <= 0.0f || reach->facingAngle >= 360.0f) return true;
    // The angle is the full width of the cone: 90 allows 45 degrees to either side of her heading.
    return fabsf(MATH_AngleDifference(player->rotation.z, MATH_HeadingOfVector(toLink))) <=
           reach->facingAngle * 0.5f * kMathRadiansPerDegree;
}

const MarkupRule* PLAYER_GetMarkupRule(int32_t slot) {
    if (slot < 0 || slot >= kPlayerMarkupRuleSlots) return nullptr;
    const Ptr32<MarkupRule>* table = g_playerTuningBlock.Get(kTuningMarkupRules).Get();
    return table ? table[slot].Get() : nullptr;
}

Vector* PLAYER_GetRulePoint(int32_t source, const MarkupLink* link, Vector* out, Instance*,
                            const Vector& subjectPosition) {
    switch (source) {
        case kRulePointAnchor:
            *out = Anchor(link);
            break;
        case kRulePointFirst:
            MARKUP_GetLinkPoint(link, out, 0);
            break;
        case kRulePointLast:
            // A link with n edges has n + 1 points, so the edge count is the last point's index: 3
            // edges end at point 3.
            MARKUP_GetLinkPoint(link, out, link->edgeCount);
            break;
        case kRulePointClosest: {
            const MarkupPolyline* points = link->record->polyline.Get();
            // Without a polyline there is no path to measure, so the first point stands in.
            if (!points) {
                MARKUP_GetLinkPoint(link, out, 0);
                break;
            }
            float parameter, heading;
            PLAYER_FindClosestPathPoint(out, points, subjectPosition, &parameter, &heading,
                                        MARKUP_GetLinkMatrix(link));
            break;
        }
        default:
            *out = subjectPosition;
            break;
    }
    return out;
}

bool PLAYER_TestRuleCondition(const MarkupRuleCondition* condition, const MarkupLink* link, Instance* subject) {
    // Without a subject, conditions measure from the world origin.
    const Vector position = subject ? subject->position : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector a, b;
    PLAYER_GetRulePoint(condition->sourceA, link, &a, subject, position);
    PLAYER_GetRulePoint(condition->sourceB, link, &b, subject, position);
    const float threshold = condition->threshold;
    switch (condition->test) {
        case kTestDistance:
            return MATH_Distance(a, b) < threshold;
        case kTestDistanceXY:
            return MATH_DistanceXY(a, b) < threshold;
        case kTestStickHeading:
            // The heading runs from point A to point B, so swapping the sources turns it round. A
            // threshold of 30 accepts less than 30 degrees to either side.
            return fabsf(MATH_AngleDifference(StickWorldHeading(), MATH_HeadingBetweenPoints(a, b))) <
                   threshold * kMathRadiansPerDegree;
        case kTestHeightBand: {
            // The link's box reaches below and above its position.
            const float lower = link->record->boxOffsets[2], upper = link->record->boxOffsets[5];
            // The threshold widens the box at both ends. With b.z 100, offsets -20 and 50 and
            // threshold 10, a.z must lie between 70 and 160, ends excluded.
            return b.z + lower - threshold < a.z && a.z < b.z + upper + threshold;
        }
        // An unknown test fails, and with it the whole group.
        default:
            return false;
    }
}

bool PLAYER_TestRuleGroup(const MarkupRuleGroup* group, const MarkupLink* link, Instance* subject) {
    // Without this an empty group would run no test and pass every link.
    if (group->conditionCount <= 0) return false;
    const Ptr32<MarkupRuleCondition>* conditions = group->Conditions();
    for (int32_t i = 0; i < group->conditionCount; ++i) {
        const MarkupRuleCondition* c = conditions[i].Get();
        // A null condition fails the group instead of being skipped.
        if (!c || !PLAYER_TestRuleCondition(c, link, subject)) return false;
    }
    return true;
}

MarkupLink* PLAYER_FindMarkupByRule(const MarkupRule* rule, Instance* subject) {
    if (!rule || !g_markupManager) return nullptr;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindLinksOfHolder(g_markupManager, INSTANCE_RefGet(&gMarkupSearchHolder),
                                                  rule->excludedKinds, rule->requiredKinds, &count);
    const Ptr32<MarkupRuleGroup>* groups = rule->Groups();
    for (int32_t i = 0; i < count; ++i) {
        MarkupLink* link = links[i];
        // Reach alone is enough and is tried before the groups, so a rule without groups can still
        // find a link. List order decides between several that pass.
        if (PLAYER_TestMarkupReach(link)) return link;
        for (int32_t g = 0; g < rule->groupCount; ++g) {
            const MarkupRuleGroup* group = groups[g].Get();
            // A group is tried only if its mask shares a bit with the link's flags; a mask of 0
            // never applies.
            if (group && (group->kindMask & link->flags) && PLAYER_TestRuleGroup(group, link, subject)) return link;
        }
    }
    return nullptr;
}

void PLAYER_CheckMarkupRules(const SectionBounds& bounds, const uint8_t* tuning) {
    // Reads the tuning passed in, not the global block the searches use.
    const PlayerTuning t{tuning};
    const Ptr32<MarkupRule>* table = t.Get(kTuningMarkupRules).Get();
    if (!table) return;
    // Each level is checked before it is read: the table before its slots, a rule before its group
    // count, the group array before its pointers. Reordering would read data not yet checked.
    bounds.Array(table, kPlayerMarkupRuleSlots, "player tuning's markup rule table");
    for (int32_t slot = 0; slot < kPlayerMarkupRuleSlots; ++slot) {
        const MarkupRule* rule = table[slot].Get();
        // Empty slots and null groups are allowed, and the search passes over them too.
        if (!rule) continue;
        bounds.Record(rule, "player tuning's markup rule", false);
        bounds.Array(rule->Groups(), rule->groupCount, "player tuning's markup rule groups");
        for (int32_t g = 0; g < rule->groupCount; ++g) {
            const MarkupRuleGroup* group = rule->Groups()[g].Get();
            if (!group) continue;
            bounds.Record(group, "player tuning's markup rule group", false);
            bounds.Array(group->Conditions(), group->conditionCount, "player tuning's markup rule conditions");
            for (int32_t c = 0; c < group->conditionCount; ++c)
                bounds.Record(group->Conditions()[c].Get(), "player tuning's markup rule condition", true);
        }
    }
}
