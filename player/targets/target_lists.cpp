/*
 * Keeps the player's target candidates in ten categories and chooses a current target for each. A
 * category owns its nodes in one list per test set, plus an overflow list for those that are
 * disabled, invalid or fit no set. Instances are registered from their model markers or object
 * flags, PLAYER_ScanTargets moves the nodes between lists as the view changes, and GetBest then
 * picks from the lists in set order. A pick stands until the next scan, or longer while the
 * category is held. Category 0 is also linked to category 9, so its current target may be a node
 * that category 9 owns.
 */
#include "player/targets/target_lists.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "ai/enemy_records.h"
#include "core/memory/allocator.h"
#include "objects/physical_objects.h"
#include "platform/host/host.h"
#include "player/equipment/aim_record.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_tests.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

// PLAYER_CreateTargetLists returns the array without storing it here. The functions by category
// number and the message handler work on this pointer and do nothing while it is null.
PlayerTargets* g_playerTargets = nullptr;
// Written by SetCurrent when category 0 takes a target with an enemy record while the aim is
// active. Losing the target leaves the value as it was.
int32_t g_rememberedTargetSerial = -1;

namespace {

constexpr uint32_t kThirdFlagNotTargetable = 0x2;
constexpr uint32_t kSecondFlagHeld = 0x20000000;
constexpr int32_t kFamilyParts = 30;
// One bit for each of categories 0 to 9, matching the mask 1 << n that Init gives category n.
constexpr uint32_t kCategoryBits = 0x3FF;
// Object flags (the second word) that name categories when its models
// carry no markers: bits 24 and 25 category 0, 27 category 1, 28 category
// 2, 29 category 4.
constexpr uint32_t kObjectCategory0 = 0x3000000, kObjectCategory1 = 0x8000000, kObjectCategory2 = 0x10000000,
                   kObjectCategory4 = 0x20000000;

Instance* Player() {
    return g_gameTracker.playerInstance;
}

// Null once the instance behind the reference is gone; the node itself lives on until a scan
// removes it.
Instance* InstanceOf(const TargetNode* node) {
    return INSTANCE_RefGet(&node->candidate.instance);
}

// A negative part matches every node of the instance. Nodes registered without a marker carry part
// -1, so a part of 0 or more never matches them.
bool Matches(const TargetNode* node, const Instance* instance, int32_t part) {
    return InstanceOf(node) == instance && (part < 0 || node->candidate.part == part);
}

// MEM_Alloc hands out raw memory, so the node is constructed in place; FreeNode runs the
// destructor by hand for the same reason.
TargetNode* NewNode() {
    void* block = MEM_Alloc(sizeof(TargetNode));
    return block ? new (block) TargetNode() : nullptr;
}

void FreeNode(TargetNode* node) {
    node->~TargetNode();
    MEM_Free(node);
}

// The flat case clears z before the length is taken: (3, 4, 7) becomes (0.6, 0.8, 0). A zero
// vector is left as it is, which avoids a division by zero.
void Normalise(float* v, bool flat) {
    if (flat) v[2] = 0.0f;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0.0f) return;
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
}

// Types 4 and 5 measure against a unit direction: the construction makes it
// one in the loaded data, once (the load check refused zero directions).
void NormaliseDirection(uint16_t type, float* direction) {
    if (type == TARGETMEASURE_ANGLE) Normalise(direction, false);
    if (type == TARGETMEASURE_FLAT_ANGLE) Normalise(direction, true);
}

// Writes into the loaded data itself. Sets shared between configurations may come through here
// more than once, as a unit vector keeps its direction and length.
void NormaliseSet(TargetTestSet* set) {
    for (uint32_t k = 0; k < set->testCount; ++k)
        if (TargetTest* test = set->Tests()[k].Get()) NormaliseDirection(test->type, test->direction);
    if (TargetRanking* ranking = set->ranking.Get()) NormaliseDirection(ranking->type, ranking->direction);
}

// Walks a list, the nodes it held when the walk began: a node the visit
// moves to the tail of the same list is not visited again.
template <class Visit>
void Walk(TargetList* list, Visit visit) {
    // With A, B, C in the list the walk ends after C, even if A was moved behind C during its
    // visit.
    TargetNode* last = list->last;
    for (TargetNode* node = list->first; node;) {
        // Read before the visit, which may free the node or link it into another list and so
        // change its next pointer.
        TargetNode* next = node == last ? nullptr : node->next;
        visit(node);
        node = next;
    }
}

void Allocated(const char* what) {
    EVENT_Warn("the player's target categories could not allocate %s", what);
}

// The line the demo shows each time category 0's current target changes.
void TellAimTarget(const TargetNode* node) {
    char line[160];
    Instance* instance = node ? InstanceOf(node) : nullptr;
    if (!instance) {
        snprintf(line, sizeof line, "Player target: category 0 -> none\n");
    } else {
        Vector point = instance->position;
        PLAYER_GetTargetPoint(&point, &node->candidate);
        const Instance* player = Player();
        // Without a player the distance is measured from the point to itself and prints as 0.0.
        const Vector at = player ? player->position : point;
        const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
        const char* name = instance->object && instance->object->name ? instance->object->name.Get() : "?";
        snprintf(line, sizeof line, "Player target: category 0 -> %s (intro %d) at distance %.1f\n", name,
                 int(instance->introId), double(std::sqrt(dx * dx + dy * dy + dz * dz)));
    }
    HOST_DebugOutput(line);
}

}  // namespace

// --- Lists and views ----------------------------------------------------------------------

void TargetList::Append(TargetNode* node) {
    // Overwrites both links, so a node must be unlinked from its old list first; otherwise its
    // former neighbours would still point at it. Append does not keep the ranking order: only Sort
    // restores that.
    node->prev = last;
    node->next = nullptr;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
    ++count;
}

// The node must belong to this very list, because first, last and count are corrected here. Its
// links are cleared, which leaves it ready for Append.
void TargetList::Unlink(TargetNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        last = node->prev;
    node->prev = node->next = nullptr;
    --count;
}

// A null instance means the player. An earlier override is switched off as well, so the view
// follows its viewer again.
void TargetView::TargetViewAt(TargetView* view, Instance* instance) {
    if (!view) return;
    view->viewer = instance ? instance : Player();
    view->overridePosition = Vector(0.0f, 0.0f, 0.0f);
    view->overrideRotation = Vector(0.0f, 0.0f, 0.0f);
    view->overrideFlag = 0;
}

void TargetView::SetOverride(const Vector& position, const Vector& rotation) {
    overridePosition = position;
    overrideRotation = rotation;
    overrideFlag = 1;
}

void TargetView::GetEye(bool useStick, Vector* position, Vector* rotation) const {
    // An override is taken as it stands: neither the eye height nor the stick is applied to it.
    if (overrideFlag) {
        *position = overridePosition;
        *rotation = overrideRotation;
        return;
    }
    if (!viewer) {
        *position = *rotation = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    *position = viewer->position;
    *rotation = viewer->rotation;
    // Other viewers look from their plain position and rotation. Only the player gets the eye
    // height and, while the stick is deflected, the stick's heading in place of her own.
    if (viewer != Player()) return;
    position->z += g_playerTuningBlock.Get(kTuningEyeHeight);
    const PlayerStateMachine* machine = g_playerStateMachine;
    if (useStick && gPlayer && gPlayer->stickMagnitude > 0.0f && machine)
        rotation->z = PLAYER_GetStickWorldHeading(&machine->stick);
}

// --- Candidates ---------------------------------------------------------------------------

bool TargetCandidate::IsValid() const {
    // The cheap refusals come first: a disabled candidate, then an instance that no longer exists.
    // Everything below may ask the target itself through messages.
    if (!enabled) return false;
    Instance* target = INSTANCE_RefGet(&instance);
    if (!target) return false;
    const Instance* standIn =
        INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(MSG_Query<kQueryMarkerPart>(target, int32_t(part)))));
    // When the marker query names another valid instance for this part, the not-targetable flag
    // counts on both, but the held flag is read from that other instance alone. Without one, both
    // flags are read from the target.
    const uint32_t ownHidden = target->flags3 & kThirdFlagNotTargetable;
    if (standIn) {
        if ((standIn->flags3 & kThirdFlagNotTargetable) || (standIn->flags2 & kSecondFlagHeld) || ownHidden)
            return false;
    } else if (ownHidden || (target->flags2 & kSecondFlagHeld)) {
        return false;
    }
    // A non-zero answer refuses the part here, while kQueryTargetable at the end must answer
    // non-zero for the candidate to pass.
    if (!PHYSOB_IsFamily(target, kFamilyParts) && MSG_Query<kQueryPartTargetable>(target, int32_t(part)))
        return false;
    // An enemy with a record is judged by its dying state alone and never reaches the last query;
    // an enemy without a record does.
    if (target->object && (target->object->flags2 & kObjectEnemy) && ENEMY_GetRecord(target))
        return !ENEMY_IsDyingOrDead(target);
    return MSG_Query<kQueryTargetable>(target) != 0;
}

// --- A category ---------------------------------------------------------------------------

bool PlayerTargetCategory::Init(uint32_t n, const TargetCategoryConfig* config) {
    index = n;
    mask = 1u << n;
    flags = 0;
    count = 0;
    targetPoint = Vector(0.0f, 0.0f, 0.0f);
    // Both start out equal, which is how SetBaseConfig later knows that no other configuration has
    // been put in place of the base one.
    base = active = config;
    overflow = TargetList{};
    view = TargetView{};
    current = nullptr;
    linked = nullptr;
    holdTimer = 0.0f;
    const uint32_t sets = config ? config->setCount : 0;
    // At least one list is allocated even when the category has no configuration or no sets.
    capacity = sets > 1 ? sets : 1;
    lists = static_cast<TargetList*>(MEM_Alloc(capacity * sizeof(TargetList)));
    // On failure the category owns no lists yet, so the caller only has to free the category's own
    // block.
    if (!lists) return false;
    for (uint32_t j = 0; j < capacity; ++j) lists[j] = TargetList{};
    for (uint32_t j = 0; j < sets; ++j) {
        // The constness is cast away because normalising writes the unit directions back into the
        // loaded configuration.
        TargetTestSet* set = const_cast<TargetTestSet*>(config->Sets()[j].Get());
        if (set) NormaliseSet(set);
        lists[j].set = set;
        lists[j].view = &view;
    }
    overflow.view = &view;
    TargetView::TargetViewAt(&view, nullptr);
    PLAYER_ScanTargets(this, 0.0f);
    return true;
}

void PlayerTargetCategory::Destroy() {
    current = nullptr;
    // Runs over the whole capacity and not just the active sets, then takes the overflow list as
    // the last round: with a capacity of 3, rounds 0 to 2 are the lists and round 3 is the
    // overflow.
    for (uint32_t i = 0; lists && i <= capacity; ++i) {
        TargetList* list = i < capacity ? &lists[i] : &overflow;
        while (TargetNode* node = list->first) {
            list->Unlink(node);
            FreeNode(node);
        }
    }
    MEM_Free(lists);
    lists = nullptr;
    count = 0;
}

// True also when the category's bit is missing from bits; false means only that no node could be
// allocated. Existing nodes are not searched, so registering the same part twice gives two nodes.
bool PlayerTargetCategory::AddCandidate(Instance* instance, uint32_t bits, int32_t part) {
    if (!instance || !(bits & mask)) return true;
    TargetNode* node = NewNode();
    if (!node) {
        Allocated("a candidate node; the registration is refused");
        return false;
    }
    INSTANCE_RefSet(&node->candidate.instance, instance);
    node->candidate.part = part;
    node->candidate.bits = bits;
    node->candidate.enabled = 1;
    // The index equals the number of sets when no set accepts the candidate, and ListAt then gives
    // the overflow list.
    ListAt(TARGET_GetSetIndex(&node->candidate, active, &view))->Append(node);
    ++count;
    return true;
}

void PlayerTargetCategory::SetCurrent(TargetNode* node) {
    if (node) {
        Instance* instance = InstanceOf(node);
        const EnemyRecord* enemy = INSTANCE_Validate(instance) ? ENEMY_GetRecord(instance) : nullptr;
        // An enemy whose targeting delay still lies ahead of AI_Clock is refused, so a call with a
        // node can end with no current target. Callers must look at current afterwards and not
        // assume the node was taken.
        if (enemy && enemy->targetingDelay.IsAfter(AI_Clock)) node = nullptr;
    }
    // Only a real change in category 0 reaches the aim record and the debug line; picking the same
    // node again stays silent.
    if (index == 0 && node != current) {
        AimRecord* aim = PLAYER_GetAimRecord();
        if (aim && aim->IsActive()) {
            aim->SetTarget(node ? &node->candidate : nullptr);
            Instance* instance = node ? InstanceOf(node) : nullptr;
            if (ENEMY_GetRecord(instance)) g_rememberedTargetSerial = int32_t(node->candidate.instance.serial);
        }
        TellAimTarget(node);
    }
    current = node;
    // With this flag FirstAcceptable returns only nodes that passed the sight test, so the mark
    // can be set at once. Otherwise it stays clear until a scan tests a held target.
    if (node && active && (active->flags & TARGETCONFIG_SIGHT_TO_PICK))
        flags |= TARGETCAT_VISIBLE;
    else
        flags &= ~TARGETCAT_VISIBLE;
    flags &= ~TARGETCAT_OUT_OF_SETS;
}

// Leaves TARGETCAT_PICKED and TARGETCAT_HELD alone. If the category had already picked, GetBest
// returns null until the next scan clears the picked flag.
void PlayerTargetCategory::LoseCurrent() {
    if (index == 0) {
        AimRecord* aim = PLAYER_GetAimRecord();
        if (aim && aim->IsActive() && current) aim->SetTarget(nullptr);
        if (current) TellAimTarget(nullptr);
    }
    current = nullptr;
    flags &= ~(TARGETCAT_VISIBLE | TARGETCAT_OUT_OF_SETS);
}

// Starts from the viewer's own position and ignores the view's override. Unlike GetEye, it adds
// the eye height to whichever viewer is used.
Vector PlayerTargetCategory::SightEye() const {
    Instance* viewer = active && (active->flags & TARGETCONFIG_PLAYER_VIEWER) ? Player() : view.viewer;
    if (!viewer) viewer = Player();
    Vector eye = viewer ? viewer->position : Vector(0.0f, 0.0f, 0.0f);
    eye.z += g_playerTuningBlock.Get(kTuningEyeHeight);
    return eye;
}

namespace {

// Must choose the same instance as SightEye, since both go into one line-of-sight test: the viewer
// here, its eye point there.
Instance* SightViewer(const PlayerTargetCategory* c) {
    Instance* viewer =
        c->active && (c->active->flags & TARGETCONFIG_PLAYER_VIEWER) ? Player() : c->view.viewer;
    return viewer ? viewer : Player();
}

}  // namespace

// Goes through the sets in order and returns the first node that passes every condition, so a node
// of an earlier set beats a better ranked one of a later set. The overflow list is not searched.
TargetNode* PlayerTargetCategory::FirstAcceptable() {
    if (!active) return nullptr;
    const Instance* stoodOn = (active->flags & TARGETCONFIG_NOT_STOOD_ON) ? TARGET_StoodOnInstance() : nullptr;
    // Categories 3 and 8 pass over the linked object the player has already grabbed.
    const Instance* heldLink = index == 3 || index == 8 ? PLAYER_GetGrabbedLinkedObject() : nullptr;
    const bool sight = active->flags & TARGETCONFIG_SIGHT_TO_PICK;
    bool firstFound = false;
    for (uint32_t j = 0; j < SetCount(); ++j) {
        TargetList& list = lists[j];
        if (!list.count) continue;
        // The last scan sorted the first list with nodes, so only later ones are sorted here, and
        // only when reached. With counts 0, 3 and 2, list 1 is used as it is and list 2 is sorted
        // only if list 1 offers nothing.
        if (firstFound) list.Sort();
        firstFound = true;
        for (TargetNode* node = list.first; node; node = node->next) {
            const TargetCandidate& c = node->candidate;
            if (!c.IsValid()) continue;
            if ((c.bits & TARGETBITS_OWN_RANGE) && !TARGET_IsWithinObjectRange(&c)) continue;
            const Instance* instance = InstanceOf(node);
            if ((stoodOn && instance == stoodOn) || (heldLink && instance == heldLink)) continue;
            // Line of sight is tested last, on nodes that pass everything else. It is given
            // targetPoint, which PLAYER_GetCategoryTargetPoint hands out.
            if (!sight || TARGET_HasLineOfSight(SightViewer(this), SightEye(), &c, &targetPoint)) return node;
        }
    }
    return nullptr;
}

TargetCandidate* PlayerTargetCategory::GetBest() {
    // Category 1 looks from the current aim target, or from the player when there is none. As that
    // viewer can change between calls, it is scanned afresh each time, with a frame time of 0 so
    // that a hold does not run down.
    if (index == 1) {
        const TargetRecord* aim = PLAYER_GetAimTarget();
        TargetView::TargetViewAt(&view, aim ? INSTANCE_RefGet(&aim->instance) : nullptr);
        PLAYER_ScanTargets(this, 0.0f);
    }
    if (current) {
        // The target may have become invalid since the scan. Clearing the picked flag lets the
        // pick below replace it in this same call.
        const TargetCandidate& c = current->candidate;
        if (!c.IsValid() || ((c.bits & TARGETBITS_OWN_RANGE) && !TARGET_IsWithinObjectRange(&c))) {
            if (index == 0) TellAimTarget(nullptr);
            current = nullptr;
            flags &= ~(TARGETCAT_PICKED | TARGETCAT_OUT_OF_SETS);
        }
    }
    // Picks at most once between scans, and not at all while a held target is still there. A hold
    // without a current target does not block the pick.
    if (!(flags & TARGETCAT_PICKED) && (!(flags & TARGETCAT_HELD) || !current)) {
        flags |= TARGETCAT_PICKED;
        TargetNode* own = FirstAcceptable();
        // The linked category offers its own best node and the camera decides between the two, so
        // current may point into the linked category's lists.
        TargetNode* other = linked ? linked->FirstAcceptable() : nullptr;
        SetCurrent(TARGET_ChooseByCamera(other, own));
    }
    return current ? &current->candidate : nullptr;
}

void PlayerTargetCategory::RemoveNode(TargetList* list, TargetNode* node) {
    list->Unlink(node);
    if (node == current) SetCurrent(nullptr);
    // A category may hold its linked category's node as its current one: a
    // freed node never stays anyone's current.
    if (PlayerTargets* targets = g_playerTargets)
        for (PlayerTargetCategory* other : targets->categories)
            if (other && other != this && other->current == node) other->SetCurrent(nullptr);
    FreeNode(node);
    // The count covers every list including the overflow. Moving a node between lists leaves it
    // unchanged; only registration and removal alter it.
    --count;
}

void PlayerTargetCategory::RemoveInstance(Instance* instance, int32_t part) {
    // The bound is inclusive: the index after the last set is the overflow list, where disabled
    // and unfitting nodes wait.
    for (uint32_t i = 0; i <= SetCount(); ++i) {
        TargetList* list = ListAt(i);
        Walk(list, [&](TargetNode* node) {
            if (Matches(node, instance, part)) RemoveNode(list, node);
        });
    }
}

void PlayerTargetCategory::EnableInstance(bool enable, Instance* instance, int32_t part) {
    const uint32_t sets = SetCount();
    for (uint32_t i = 0; i <= sets; ++i) {
        TargetList* list = ListAt(i);
        Walk(list, [&](TargetNode* node) {
            if (!Matches(node, instance, part)) return;
            TargetCandidate& c = node->candidate;
            if (enable) {
                // Only nodes in the overflow are sorted in again. One that already sits in a set's
                // list keeps its place and is just marked enabled.
                if (list == &overflow) {
                    list->Unlink(node);
                    ListAt(TARGET_GetSetIndex(&c, active, &view))->Append(node);
                }
                c.enabled = 1;
                return;
            }
            // A node moved from a set's list is met again when the overflow is walked last; this
            // test keeps it from being moved a second time.
            if (list != &overflow) {
                list->Unlink(node);
                overflow.Append(node);
                if (node == current) LoseCurrent();
            }
            c.enabled = 0;
        });
    }
}

// Compares addresses and does not read through the pointer, so a candidate whose node has been
// freed can still be passed in. The search covers this category's own lists, overflow included.
TargetNode* PlayerTargetCategory::FindNode(const TargetCandidate* candidate) {
    for (uint32_t i = 0; i <= SetCount(); ++i)
        for (TargetNode* node = ListAt(i)->first; node; node = node->next)
            if (&node->candidate == candidate) return node;
    return nullptr;
}

void PlayerTargetCategory::SelectCandidate(TargetCandidate* candidate) {
    if (!candidate) {
        SetCurrent(nullptr);
        return;
    }
    if (TargetNode* node = FindNode(candidate)) {
        SetCurrent(node);
        // Set even if SetCurrent refused the node because of its targeting delay. GetBest then
        // returns null until the next scan, after which it picks anew, since a hold without a
        // target does not stop it.
        flags |= TARGETCAT_HELD | TARGETCAT_PICKED;
        // A scan counts down only timers above zero, so this hold lasts until it is released.
        holdTimer = -1.0f;
        return;
    }
    LoseCurrent();
}

void PlayerTargetCategory::Rebuild(const TargetCategoryConfig* config) {
    const uint32_t sets = config ? config->setCount : 0;
    const uint32_t oldSets = SetCount();
    if (sets > capacity) {
        // Allocated before anything is touched: if it fails, the old lists, their nodes and the
        // active configuration all stay in use.
        TargetList* grown = static_cast<TargetList*>(MEM_Alloc(sets * sizeof(TargetList)));
        if (!grown) {
            Allocated("the lists of a new configuration; the configuration is kept");
            return;
        }
        // The old array is about to be freed, so its nodes wait in the overflow until a scan sorts
        // them into the new sets.
        for (uint32_t j = 0; j < capacity; ++j)
            while (TargetNode* node = lists[j].first) {
                lists[j].Unlink(node);
                overflow.Append(node);
            }
        MEM_Free(lists);
        lists = grown;
        capacity = sets;
        for (uint32_t j = 0; j < capacity; ++j) lists[j] = TargetList{};
    } else {
        // Only the lists the new configuration no longer reaches are emptied: going from 4 sets to
        // 2 clears lists 2 and 3. Lists 0 and 1 keep their nodes, which the next scan tests
        // against the new sets. The array itself never shrinks.
        for (uint32_t j = sets; j < oldSets && j < capacity; ++j)
            while (TargetNode* node = lists[j].first) {
                lists[j].Unlink(node);
                overflow.Append(node);
            }
    }
    for (uint32_t j = 0; j < sets; ++j) {
        lists[j].set = config->Sets()[j].Get();
        lists[j].view = &view;
    }
    // Changed last, because the set count follows the active configuration and decides which index
    // means the overflow list.
    active = config;
}

void PlayerTargetCategory::SetBaseConfig(const TargetCategoryConfig* config) {
    if (!config || config == base) return;
    // Compared before base is overwritten: the active configuration follows only while it is the
    // base one, so an alternative in use stays in place.
    if (active == base) Rebuild(config);
    base = config;
    flags &= ~TARGETCAT_PICKED;
}

void PlayerTargetCategory::SetActiveConfig(const TargetCategoryConfig* config, bool pin) {
    if (!config) config = base;
    // While one configuration is pinned, requests for a different one are ignored. With A pinned
    // over another base, asking for B or for null changes nothing; asking for A without pin lifts
    // the pin and leaves A active, and only then does null bring back the base.
    if (flags & TARGETCAT_PINNED) {
        if (config == active) flags = pin ? flags | TARGETCAT_PINNED : flags & ~TARGETCAT_PINNED;
        return;
    }
    if (pin) flags |= TARGETCAT_PINNED;
    if (config != active) {
        Rebuild(config);
        flags &= ~TARGETCAT_PICKED;
    }
}

void PlayerTargetCategory::Hold(float time) {
    // Picks first if nothing has been picked since the last scan, so that there is a target to
    // hold. A category already held or picked keeps its current target, even if that is none.
    if (!(flags & (TARGETCAT_HELD | TARGETCAT_PICKED))) {
        flags |= TARGETCAT_PICKED;
        TargetNode* own = FirstAcceptable();
        TargetNode* other = linked ? linked->FirstAcceptable() : nullptr;
        SetCurrent(TARGET_ChooseByCamera(other, own));
    }
    // Zero or a negative time holds until released, because scans count down only timers above
    // zero.
    holdTimer = time;
    flags |= TARGETCAT_HELD;
}

void PLAYER_ScanTargets(PlayerTargetCategory* c, float frameTime) {
    if (!c) return;
    // With 0.05 left and frames of 0.03, the first scan leaves 0.02 and the second goes below
    // zero, which ends the hold and resets the timer to 0. This runs before the configuration
    // test, so holds expire without a configuration too.
    if (c->holdTimer > 0.0f) {
        c->holdTimer -= frameTime;
        if (c->holdTimer <= 0.0f) {
            c->flags &= ~TARGETCAT_HELD;
            c->holdTimer = 0.0f;
        }
    }
    if (!c->active) return;
    // Clearing the picked flag is what lets the next GetBest choose again; visibility has to be
    // proved anew by each scan.
    c->flags &= ~(TARGETCAT_PICKED | TARGETCAT_VISIBLE);
    if (c->current && (c->flags & TARGETCAT_HELD)) {
        // The instance is resolved before the sight test, as it may have gone since the last scan.
        if (!InstanceOf(c->current)) {
            c->SetCurrent(nullptr);
        } else if (TARGET_HasLineOfSight(SightViewer(c), c->SightEye(), &c->current->candidate, &c->targetPoint)) {
            c->flags |= TARGETCAT_VISIBLE;
        } else if (c->active->flags & TARGETCONFIG_DROP_UNSEEN) {
            c->SetCurrent(nullptr);
        }
    }
    const uint32_t sets = c->SetCount();
    for (uint32_t i = 0; i <= sets; ++i) {
        TargetList* list = c->ListAt(i);
        Walk(list, [&](TargetNode* node) {
            if (!InstanceOf(node)) {
                c->RemoveNode(list, node);
                return;
            }
            // Starts as the overflow index, so an invalid candidate ends up there without being
            // measured against any set.
            uint32_t to = sets;
            if (node->candidate.IsValid()) {
                to = TARGET_GetSetIndex(&node->candidate, c->active, &c->view);
            } else if (node == c->current) {
                // Posted before the target is let go. The notice carries a pointer to the node's
                // candidate, and the node is only moved to the overflow here, not freed.
                PLAYER_Post<kMsgTargetLost>(
                    static_cast<const TargetLostNotice*>(MSG_PushPointerInt(int32_t(c->index), &node->candidate)));
                c->LoseCurrent();
            }
            // A node that stays in its list keeps its position, and the out-of-sets flag below is
            // not touched either: it changes only when the current node moves.
            if (to == i) return;
            list->Unlink(node);
            c->ListAt(to)->Append(node);
            if (node != c->current) return;
            if (to < sets) {
                c->flags &= ~TARGETCAT_OUT_OF_SETS;
                return;
            }
            c->flags |= TARGETCAT_OUT_OF_SETS;
            // Only a held target needs dropping by hand. One that is not held is replaced anyway
            // when GetBest next picks.
            if ((c->active->flags & TARGETCONFIG_DROP_OUT_OF_SETS) && (c->flags & TARGETCAT_HELD))
                c->SetCurrent(nullptr);
        });
    }
    // Sorts just the first list that holds nodes, where picking begins; FirstAcceptable sorts
    // later ones if it gets that far.
    for (uint32_t j = 0; j < sets; ++j) {
        if (!c->lists[j].count) continue;
        c->lists[j].Sort();
        break;
    }
}

// --- The ten categories -------------------------------------------------------------------

PlayerTargets* PLAYER_CreateTargetLists() {
    PlayerTargets* targets = static_cast<PlayerTargets*>(MEM_Alloc(sizeof(PlayerTargets)));
    if (!targets) {
        Allocated("their array; the player has no targets");
        return nullptr;
    }
    *targets = PlayerTargets{};
    const TargetConfigTable configs = g_playerTuningBlock.Get(kTuningCategoryConfigs);
    for (uint32_t i = 0; i < uint32_t(kPlayerTargetCategoryCount); ++i) {
        void* block = MEM_Alloc(sizeof(PlayerTargetCategory));
        PlayerTargetCategory* category = block ? new (block) PlayerTargetCategory() : nullptr;
        if (category && category->Init(i, configs.configs[i].Get())) {
            targets->categories[i] = category;
            continue;
        }
        // This category is not in the array yet and its Init made no lists, so its block is freed
        // directly. Those already in the array go through PLAYER_DestroyTargetLists, so creation
        // yields all ten or nothing.
        if (category) MEM_Free(category);
        Allocated("a category; the player has no targets");
        PLAYER_DestroyTargetLists(targets);
        return nullptr;
    }
    // Needs both categories to exist, so it follows the loop. No other category gets a link.
    targets->categories[0]->linked = targets->categories[9];
    // Instances that were active before the lists existed are registered here; later ones arrive
    // through kMsgTargetAdd.
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        PLAYER_AddInstanceToTargetLists(targets, instance);
    return targets;
}

void PLAYER_DestroyTargetLists(PlayerTargets* targets) {
    if (!targets) return;
    // Cleared first, so that lookups by category number find nothing while the categories are
    // taken apart.
    if (g_playerTargets == targets) g_playerTargets = nullptr;
    for (PlayerTargetCategory*& category : targets->categories) {
        // Slots are empty when creation failed partway through.
        if (!category) continue;
        category->Destroy();
        category->~PlayerTargetCategory();
        MEM_Free(category);
        category = nullptr;
    }
    MEM_Free(targets);
}

// The player is never her own target. The array is passed in because creation calls this before
// the global pointer is set.
void PLAYER_AddInstanceToTargetLists(PlayerTargets* targets, Instance* instance) {
    if (!targets || !instance || instance == Player() || !instance->object) return;
    const auto offer = [&](uint32_t bits, int32_t part) {
        // The result is ignored: if a node cannot be allocated, only that candidate is left out
        // and the other categories still get theirs.
        for (PlayerTargetCategory* category : targets->categories) category->AddCandidate(instance, bits, part);
    };
    const ObjectData* object = instance->object;
    bool markers = false;
    for (int32_t m = 0; object->models && m < object->modelCount; ++m) {
        const ObjectModel* model = object->models[m].Get();
        if (!model) continue;
        for (int32_t k = 0; k < model->markerCount; ++k) {
            const ModelMarker& marker = model->markers.Get()[k];
            // One marker is enough to rule out the object flags below, even if its own category
            // bits are all zero.
            markers = true;
            offer(marker.targetBits & kCategoryBits, int32_t(marker.key));
        }
    }
    if (!markers) {
        const uint32_t f = object->flags2;
        uint32_t bits = 0;
        // For example 0x9000000 has bits 24 and 27 set and gives 0x3, categories 0 and 1. The
        // instance then counts as a whole, with part -1.
        if (f & kObjectCategory0) bits |= 0x1;
        if (f & kObjectCategory1) bits |= 0x2;
        if (f & kObjectCategory2) bits |= 0x4;
        if (f & kObjectCategory4) bits |= 0x10;
        offer(bits, -1);
    }
    const int32_t extra = int32_t(MSG_Query<kQueryTargetSegment>(instance));
    // A positive answer adds one more part to category 0, whether or not the object has markers.
    if (extra > 0) offer(0x1, extra);
}

void PLAYER_RemoveInstanceFromTargetLists(PlayerTargets* targets, Instance* instance) {
    if (!targets) return;
    for (PlayerTargetCategory* category : targets->categories) category->RemoveInstance(instance, -1);
}

void PLAYER_EnableTargetInstance(PlayerTargets* targets, bool enable, Instance* instance, int32_t part) {
    if (!targets) return;
    for (PlayerTargetCategory* category : targets->categories) category->EnableInstance(enable, instance, part);
}

void PLAYER_ScanAllTargets(PlayerTargets* targets, float frameTime) {
    if (!targets) return;
    for (PlayerTargetCategory* category : targets->categories) PLAYER_ScanTargets(category, frameTime);
}

void PLAYER_HandleTargetMessage(uint32_t code, Instance* instance) {
    PlayerTargets* targets = g_playerTargets;
    if (!targets) return;
    switch (code) {
        case kMsgTargetEnable:
        case kMsgTargetDisable:
            // Messages name no part, so -1 switches every node of the instance at once.
            PLAYER_EnableTargetInstance(targets, code == kMsgTargetEnable, instance, -1);
            break;
        case kMsgTargetAdd:
            PLAYER_AddInstanceToTargetLists(targets, instance);
            break;
        case kMsgTargetRemove:
            PLAYER_RemoveInstanceFromTargetLists(targets, instance);
            break;
        default:
            break;
    }
}

// --- By category number -------------------------------------------------------------------

PlayerTargetCategory* PLAYER_GetTargetCategory(int32_t n) {
    // Yields null without target lists or for a number outside 0 to 9; the functions below rely on
    // this and then do nothing or return null, false or an empty list.
    PlayerTargets* targets = g_playerTargets;
    return targets && n >= 0 && n < kPlayerTargetCategoryCount ? targets->categories[n] : nullptr;
}

TargetCandidate* PLAYER_GetCategoryBestTarget(int32_t n) {
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    return category ? category->GetBest() : nullptr;
}

TargetCandidate* PLAYER_FindTargetCandidate(Instance* instance, int32_t n) {
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    if (!category || !instance) return nullptr;
    // A child instance is looked up through its parent, one level up. The result is the first
    // enabled node, which need not be valid; PLAYER_IsTargetInCategory adds that test.
    const Instance* owner = instance->parent ? instance->parent : instance;
    for (uint32_t i = 0; i <= category->SetCount(); ++i)
        for (TargetNode* node = category->ListAt(i)->first; node; node = node->next)
            if (node->candidate.enabled && InstanceOf(node) == owner) return &node->candidate;
    return nullptr;
}

bool PLAYER_IsTargetInCategory(Instance* instance, int32_t n) {
    const TargetCandidate* candidate = PLAYER_FindTargetCandidate(instance, n);
    return candidate && candidate->IsValid();
}

void PLAYER_HoldCategoryTarget(int32_t n) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) category->Hold(-1.0f);
}

void PLAYER_HoldCategoryTargetFor(int32_t n, float time) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) category->Hold(time);
}

void PLAYER_ReleaseCategoryHold(int32_t n) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) {
        // The current target stays for now. The next scan clears the picked flag, and GetBest may
        // then choose another.
        category->flags &= ~TARGETCAT_HELD;
        category->holdTimer = 0.0f;
    }
}

bool PLAYER_IsCategoryTargetVisible(int32_t n) {
    const PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    return category && (category->flags & TARGETCAT_VISIBLE);
}

bool PLAYER_IsCategoryTargetOutOfSets(int32_t n) {
    const PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    return category && (category->flags & TARGETCAT_OUT_OF_SETS);
}

bool PLAYER_GetCategoryTargetPoint(int32_t n, Vector* out) {
    const PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    const uint32_t wanted = TARGETCONFIG_SIGHT_TO_PICK | TARGETCONFIG_DROP_UNSEEN;
    // targetPoint is passed only to the sight tests, so it is handed out only under a
    // configuration that makes them. Otherwise the caller gets a zero point and false.
    if (category && category->active && (category->active->flags & wanted) && category->current) {
        *out = category->targetPoint;
        return true;
    }
    *out = Vector(0.0f, 0.0f, 0.0f);
    return false;
}

void PLAYER_ListCategoryCandidates(int32_t n, int32_t* count, TargetCandidate*** array) {
    *count = 0;
    *array = nullptr;
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    if (!category || category->count <= 0) return;
    // A pointer a node, as long as the ring holds them.
    uint32_t room = uint32_t(category->count);
    // The array comes from the message ring, so it can be no larger than the ring. Candidates
    // beyond that are left out without notice.
    if (room > kMessageRingSize / sizeof(TargetCandidate*)) room = kMessageRingSize / sizeof(TargetCandidate*);
    TargetCandidate** list = static_cast<TargetCandidate**>(MSG_Alloc(room * uint32_t(sizeof(TargetCandidate*))));
    // Counts valid candidates only, so the result can be smaller than the category's count, or 0
    // with a non-null array.
    int32_t filled = 0;
    for (uint32_t i = 0; i <= category->SetCount(); ++i)
        for (TargetNode* node = category->ListAt(i)->first; node && uint32_t(filled) < room; node = node->next)
            if (node->candidate.IsValid()) list[filled++] = &node->candidate;
    *count = filled;
    *array = list;
}

void PLAYER_SelectCategoryTarget(int32_t n, TargetCandidate* candidate) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) category->SelectCandidate(candidate);
}

bool PLAYER_SwitchCategoryTarget(int32_t n, const Vector& direction, const TargetCategoryConfig* selector) {
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    return category && category->SwitchByScreenDirection(direction, selector);
}

void PLAYER_SetCategoryBaseConfig(int32_t n, const TargetCategoryConfig* config) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) category->SetBaseConfig(config);
}

void PLAYER_SetCategoryActiveConfig(int32_t n, const TargetCategoryConfig* config, bool pin) {
    if (PlayerTargetCategory* category = PLAYER_GetTargetCategory(n)) category->SetActiveConfig(config, pin);
}

TargetCandidate* PLAYER_PickBestTargetWithLinked(int32_t n, const TargetCategoryConfig* selector, TargetView* view) {
    PlayerTargetCategory* category = PLAYER_GetTargetCategory(n);
    if (!category) return nullptr;
    // Both categories are searched with the same selector and view, and the camera decides as in
    // GetBest. The result is only returned here, not made current; PLAYER_SelectCategoryTarget
    // does that.
    TargetNode* own = PLAYER_PickBestTarget(category, selector, view);
    TargetNode* other = category->linked ? PLAYER_PickBestTarget(category->linked, selector, view) : nullptr;
    TargetNode* chosen = TARGET_ChooseByCamera(other, own);
    return chosen ? &chosen->candidate : nullptr;
}

