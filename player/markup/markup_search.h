#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"

class SectionBounds;
struct MarkupLink;

// The player's data-driven choice of a markup link: a rule names the kinds
// a candidate must miss and meet, and groups of conditions on points of the
// link and of the subject (distances, her stick's heading toward it, its
// height band). The candidates are the links of the markup-bearing instance
// near her (gMarkupSearchHolder). Rules are loaded data of her tuning.

struct MarkupRuleCondition {
    int32_t test;     // 0 distance, 1 horizontal distance, 2 stick heading, 3 height band; else never passes
    int32_t sourceA;  // point sources, kRulePoint*
    int32_t sourceB;
    float threshold;
};
static_assert(sizeof(MarkupRuleCondition) == 16);

// Followed by conditionCount condition pointers.
struct MarkupRuleGroup {
    uint8_t unread[12];
    uint32_t kindMask;  // applies to links sharing a bit with it
    int32_t conditionCount;
    const Ptr32<MarkupRuleCondition>* Conditions() const {
        return reinterpret_cast<const Ptr32<MarkupRuleCondition>*>(this + 1);
    }
};
static_assert(sizeof(MarkupRuleGroup) == 20);

// Followed by groupCount group pointers.
struct MarkupRule {
    uint32_t excludedKinds;
    uint32_t requiredKinds;
    int32_t groupCount;
    const Ptr32<MarkupRuleGroup>* Groups() const { return reinterpret_cast<const Ptr32<MarkupRuleGroup>*>(this + 1); }
};
static_assert(sizeof(MarkupRule) == 12);

// Point sources of a condition; any other value is the subject's position.
enum : int32_t {
    kRulePointSubject = 0,
    kRulePointAnchor = 1,
    kRulePointFirst = 2,
    kRulePointLast = 3,
    kRulePointClosest = 4,
};

// The tuning's rule table at +3632: the nearest markup, the markup under
// her hands, the ledge she swims to.
constexpr int32_t kPlayerMarkupRuleSlots = 3;
constexpr int32_t kMarkupRuleNearest = 0;
constexpr int32_t kMarkupRuleUnderHands = 1;
constexpr int32_t kMarkupRuleSwimming = 2;

// The instance whose links the rule search scans; none at start-up.
extern InstanceRef gMarkupSearchHolder;

// The first candidate she can reach, or that a group of its kinds passes;
// null when none.
MarkupLink* PLAYER_FindMarkupByRule(const MarkupRule* rule, Instance* subject);
// The rule of a slot of her tuning's table; null when it has none.
const MarkupRule* PLAYER_GetMarkupRule(int32_t slot);
// False for a group without conditions; else whether every condition passes.
bool PLAYER_TestRuleGroup(const MarkupRuleGroup* group, const MarkupLink* link, Instance* subject);
bool PLAYER_TestRuleCondition(const MarkupRuleCondition* condition, const MarkupLink* link, Instance* subject);
Vector* PLAYER_GetRulePoint(int32_t source, const MarkupLink* link, Vector* out, Instance* subject,
                            const Vector& subjectPosition);
// Whether she can reach and grab the link from where she stands by the
// limits of her reach record for its kind: its nearest point no farther
// than the record's distance across, no higher above her feet than its
// height gap, and within half its facing angle of her heading. False
// without a record for the kind or without a player.
bool PLAYER_TestMarkupReach(const MarkupLink* link);

// The rule table's check as her object loads: every pointer inside the
// file, counts not negative.
void PLAYER_CheckMarkupRules(const SectionBounds& bounds, const uint8_t* tuning);
