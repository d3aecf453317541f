/*
 * Joins units end to end while the player walks, following sequences of components read from a
 * master object's data block. One static chain holds the place in the current sequence and a stack
 * of components in walking order, with the player's index in it. MASTERSYSTEM_Init checks the
 * data, resets the chain and pushes the first components unless restoring; MASTERSYSTEM_Process
 * compares the player's unit with the stack's neighbours, extends the stack and lets
 * COMPONENT_Advance request new entries. COMPONENT_UnitLoaded links portals and applies the chosen
 * groups and placements. Init must come first, since stepping uses the chain's data unchecked.
 */
#include "world/units/component_units.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "core/util/random.h"
#include "core/util/text.h"
#include "objects/physob_queries.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/object_names.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"
#include "world/units/enter_units.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/portals.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/unit_check.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kQueryChainKind = 0x80000000u;
constexpr char kEntryPortal[] = "comp_entry1";
constexpr char kExitPortal[] = "comp_exit1";

// Its data pointer refers to the object's own block and is not owned here. COMPONENT_GetChain
// hands out the address, so other code can read and change the same state.
ComponentChain s_chain;
SaveRecordBuffer s_recordBuffer;

// Valid once MASTERSYSTEM_Init has set the pointer; the routines that level code may call at any
// time test s_chain.active before they come here.
ChainData& Data() {
    return *s_chain.data;
}

const ChainComponent& ComponentAt(int32_t index) {
    return Data().components[index];
}

const char* NameOf(int32_t component) {
    return ComponentAt(component).unitName;
}

// With no explicit successor the table is followed in order and wraps: of 3 sequences, sequence 2
// with next -1 leads to (2 + 1) % 3 = 0. CheckChainData has limited next to -1 or a valid index,
// so the answer is always in range.
int32_t FollowingSequence(int32_t sequence) {
    const int16_t next = Data().sequences[sequence].next;
    return next >= 0 ? next : (sequence + 1) % Data().sequenceCount;
}

int32_t FirstComponent() {
    return Data().sequences[Data().firstSequence].components[0];
}

// A loaded unit's id, or a value no unit has.
int32_t LoadedUnitIdOf(int32_t component) {
    const StreamUnit* slot = STREAM_FindUnitByName(NameOf(component));
    // INT32_MIN rather than 0 or -1, since -1 already stands for "none" in the chain's own unit
    // fields and would compare equal to them.
    return slot && slot->state == UNITSTATE_LOADED ? slot->unitId : INT32_MIN;
}

void LowerCopy(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text ? text : "");
    // The cast to unsigned char matters: tolower is undefined for a negative char other than EOF.
    for (char* c = out; *c; ++c) *c = char(tolower(static_cast<unsigned char>(*c)));
}

// The stack holds what its saved record does; a chain that pushes more than
// that between two trims loses the component, with a warning.
void Push(int32_t component) {
    if (s_chain.stackSize >= kComponentStackSize) {
        char text[160];
        snprintf(text, sizeof text,
                 "WARNING: the component chain has visited %d components since it was last trimmed; %s is not kept\n",
                 kComponentStackSize, NameOf(component));
        HOST_DebugOutput(text);
        return;
    }
    // Entries are 16 bits wide, as in the saved record.
    s_chain.stack[s_chain.stackSize++] = int16_t(component);
}

// The caller owns the block until it goes to STREAM_RequestComponentUnit; a placement that no load
// takes must be given to STREAM_FreeComponentPlacement.
ComponentPlacement* NewPlacement(int32_t attachTo, int32_t besideUnit, bool attachNow, bool placePlayer,
                                 const int16_t* keys, uint32_t keyCount, const int16_t* intros, uint32_t introCount) {
    void* block = MEM_GetAllocator()->Allocate(sizeof(ComponentPlacement), 0);
    if (!block) PC_FatalError("ERROR: Out of memory requesting %u bytes for a component\n", unsigned(sizeof(ComponentPlacement)));
    ComponentPlacement* p = static_cast<ComponentPlacement*>(block);
    *p = ComponentPlacement{};
    p->attachTo = attachTo;
    p->besideUnit = besideUnit;
    p->attachNow = attachNow ? 1 : 0;
    p->placePlayer = placePlayer ? 1 : 0;
    // Counts are cut to the arrays' 64 entries, so a longer list loses its tail instead of writing
    // past the block.
    p->groupKeyCount = keyCount < uint32_t(kComponentListCapacity) ? keyCount : uint32_t(kComponentListCapacity);
    p->introIdCount = introCount < uint32_t(kComponentListCapacity) ? introCount : uint32_t(kComponentListCapacity);
    // Keys are two bytes each, hence the factor. The test keeps a null list with a zero count away
    // from memcpy.
    if (p->groupKeyCount) memcpy(p->groupKeys, keys, 2 * p->groupKeyCount);
    if (p->introIdCount) memcpy(p->introIds, intros, 2 * p->introIdCount);
    return p;
}

bool Holds(const int16_t* list, uint32_t count, int32_t value) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

// The placements of a unit's geometry (laid out as intros).
Intro* Placements(StreamUnitData* data, int32_t* count) {
    // Without geometry the count is 0 and the pointer null, so callers can loop on the count
    // alone.
    UnitGeometry* geometry = data->geometry;
    *count = geometry ? geometry->placedCount : 0;
    return geometry ? reinterpret_cast<Intro*>(geometry->placed.Get()) : nullptr;
}

// Only the placements listed are kept from being born.
void MarkListedPlacements(StreamUnitData* data, const ComponentPlacement& p) {
    int32_t count;
    Intro* placements = Placements(data, &count);
    for (int32_t i = 0; i < count; ++i) {
        // The flag is cleared on every placement first, so a second call with other lists replaces
        // the earlier marks instead of adding to them. COMPONENT_Request relies on this when it
        // puts a preloaded unit to use.
        placements[i].flags &= ~kIntroBorn;
        if (Holds(p.introIds, p.introIdCount, placements[i].introId)) placements[i].flags |= kIntroBorn;
    }
}

// The name field may be full with no terminator, so the copy is one byte longer than the field and
// closed here.
void PortalName(const StreamPortal& portal, char out[sizeof(StreamPortal::name) + 1]) {
    memcpy(out, portal.name, sizeof portal.name);
    out[sizeof portal.name] = 0;
}

uint16_t SignalFlags(StreamUnitData* data, const StreamPortal& portal) {
    const StreamSignal* signal = SIGNAL_Find(data, portal.ownSignalId);
    // A portal without a signal reads as having no flags, so it can still be recognised by its
    // name.
    return signal ? signal->flags : 0;
}

// COMPONENT_Attach overwrites the portal's name with the neighbour's; from then on only the signal
// flag can identify the entry.
bool IsEntry(StreamUnitData* data, const StreamPortal& portal) {
    char name[sizeof portal.name + 1];
    PortalName(portal, name);
    return UTIL_CompareNoCase(name, kEntryPortal) == 0 || (SignalFlags(data, portal) & kSignalComponentEntry);
}

bool IsExit(StreamUnitData* data, const StreamPortal& portal) {
    char name[sizeof portal.name + 1];
    PortalName(portal, name);
    return UTIL_CompareNoCase(name, kExitPortal) == 0 || (SignalFlags(data, portal) & kSignalComponentExit);
}

StreamPortal* EntryPortal(StreamUnitData* data) {
    UnitGeometry* geometry = data->geometry;
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p)
        if (IsEntry(data, geometry->portals[p])) return &geometry->portals[p];
    return nullptr;
}

// An exit is free until its own signal carries the linked flag, which MarkLinked sets. The first
// free one in portal order is taken, so a unit with several exits is filled in that order.
StreamPortal* FreeExit(StreamUnitData* data) {
    UnitGeometry* geometry = data->geometry;
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p) {
        StreamPortal& portal = geometry->portals[p];
        if (IsExit(data, portal) && !(SignalFlags(data, portal) & kSignalLinked)) return &portal;
    }
    return nullptr;
}

void SetPortalName(StreamPortal* portal, const char* name) {
    // Clearing the whole field and copying at most its size less one leaves the name terminated,
    // with no remains of a longer old name.
    memset(portal->name, 0, sizeof portal->name);
    memcpy(portal->name, name, strnlen(name, sizeof portal->name - 1));
}

void MarkLinked(StreamUnitData* data, const StreamPortal& portal) {
    if (StreamSignal* signal = SIGNAL_Find(data, portal.ownSignalId)) signal->flags |= kSignalLinked;
}

// Object id 0 finds nothing: the loop condition fails at once, so an unknown object cannot match
// an intro whose id is 0.
Intro* IntroOfObject(StreamUnitData* data, int32_t objectId) {
    for (int32_t i = 0; objectId && i < data->introCount; ++i)
        if (data->intros[i].objectId == objectId) return &data->intros[i];
    return nullptr;
}

void PlaceAt(Instance* player, const Intro& intro, int32_t unitId) {
    INSTANCE_SetPosition(player, intro.position);
    INSTANCE_SetRotation(player, intro.rotation);
    INSTANCE_SetUnit(player, unitId);
}

// The keys and intro ids of a component, as a request takes them.
struct Lists {
    int16_t keys[kComponentListCapacity];
    uint32_t keyCount = 0;
    int16_t intros[kComponentListCapacity];
    uint32_t introCount = 0;
};

// Each call draws the alternatives afresh, so two calls for one component can give different
// lists. Callers collect once and pass the same lists on to the request.
Lists Collect(int32_t component) {
    Lists lists;
    lists.keyCount = COMPONENT_CollectGroups(&ComponentAt(component), lists.keys, 0);
    lists.introCount = COMPONENT_CollectIntros(&ComponentAt(component), lists.intros, 0);
    return lists;
}

uint32_t AppendKeys(const ComponentKeyList* list, int16_t* out, uint32_t count) {
    if (!list) return count;
    const int16_t* pairs = COMPONENT_ListPairs(list);
    for (int32_t i = 0; i < list->count; ++i) {
        if (count == uint32_t(kComponentListCapacity)) {
            HOST_DebugOutput("WARNING: a component names more than 64 groups or intros; the rest are left out\n");
            return count;
        }
        // Entries are pairs and only the first of each is used: for the pairs 5, 0, 9, 1 the keys
        // taken are 5 and 9.
        out[count++] = pairs[2 * i];
    }
    return count;
}

// The component's fixed list comes first, then one alternative drawn at random, both sharing the
// 64 places. With 3 alternatives a random value of 7 picks number 1. Without alternatives the
// generator is not touched, so the order of later draws does not shift.
uint32_t CollectWithAlternative(const ComponentKeyList* list, const Ptr32<ComponentKeyList>* alternatives,
                                int32_t alternativeCount, int16_t* out, uint32_t count) {
    count = AppendKeys(list, out, count);
    if (alternativeCount <= 0 || !alternatives) return count;
    const uint32_t pick = g_randomGenerator.Next() % uint32_t(alternativeCount);
    return AppendKeys(alternatives[pick], out, count);
}

// Handed to STREAM_EnterUnitWith as the step for a portal. A linked portal whose name is no longer
// a component portal's names its neighbour, and that unit is used directly.
void ComponentPortalStep(StreamUnitData* data, StreamPortal* portal) {
    char name[sizeof portal->name + 1];
    PortalName(*portal, name);
    if ((SIGNAL_FindForStreaming(data, portal->ownSignalId)->flags & kSignalLinked) &&
        !STREAM_IsComponentPortalName(name)) {
        COMPONENT_FindUnit(name, portal, 1);
        return;
    }
    const Instance* player = g_gameTracker.playerInstance;
    // For the remaining portals the last seen unit serves as neighbour, but only while the player
    // is in the saved unit. Init sets savedUnitId to -1 and ReadRecord fills it, so this path
    // belongs to a restored chain.
    if (!player || player->unitId != s_chain.savedUnitId) return;
    if (const StreamUnit* last = STREAM_FindUnit(s_chain.lastSeenUnitId)) COMPONENT_FindUnit(last->name, portal, 1);
}

// The chain data comes from the object's file: every record and index is
// checked before the chain follows it.
void CheckChainData(const ObjectData* object, ChainData* data) {
    const SectionFile* file = nullptr;
    // The tracker entry of the object gives the file whose bounds the pointers below are checked
    // against.
    for (const ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.data == object) file = entry.file;
    const SectionBounds b(file, "object", object->name ? object->name.Get() : "mastersystem");
    b.Record(data, "component chain", false);
    b.Terminated(data->name.Get(), "component chain name");
    const ChainSequence* sequences = b.Array(data->sequences.Get(), data->sequenceCount, "component sequences");
    const ChainComponent* components = b.Array(data->components.Get(), data->componentCount, "components");
    // FirstComponent and MASTERSYSTEM_Init use firstSequence as an index without a further test.
    if (data->sequenceCount <= 0 || data->firstSequence < 0 || data->firstSequence >= data->sequenceCount)
        b.Fail("component chain", "has no first sequence");
    for (int32_t s = 0; s < data->sequenceCount; ++s) {
        const ChainSequence& sequence = sequences[s];
        // An empty sequence is refused because FirstComponent, COMPONENT_SelectSequence and
        // COMPONENT_NextIndex read component 0 of a sequence without looking at its length.
        if (sequence.length <= 0 || sequence.next < -1 || sequence.next >= data->sequenceCount)
            b.Fail("component sequence", "is empty or followed by no sequence");
        const int16_t* list = b.Array(sequence.components.Get(), sequence.length, "component sequence list");
        for (int32_t i = 0; i < sequence.length; ++i)
            if (list[i] < 0 || list[i] >= data->componentCount) b.Fail("component sequence list", "names no component");
    }
    for (int32_t c = 0; c < data->componentCount; ++c) {
        const ChainComponent& component = components[c];
        if (!component.unitName) b.Fail("component unit name", "is missing");
        b.Terminated(component.unitName.Get(), "component unit name");
        // Either list may be missing, which AppendKeys treats as empty. The pair count is doubled
        // in 64 bits: a count of 1073741824 would give 2147483648, one more than an int32_t can
        // hold.
        for (const ComponentKeyList* list : {component.groups.Get(), component.intros.Get()})
            if (b.Record(list, "component key list", true)) b.Array(COMPONENT_ListPairs(list), 2 * int64_t(list->count), "component keys");
        const struct {
            const Ptr32<ComponentKeyList>* table;
            int32_t count;
        } alternatives[] = {{component.groupAlternatives, component.groupAlternativeCount},
                            {component.introAlternatives, component.introAlternativeCount}};
        for (const auto& a : alternatives) {
            // CollectWithAlternative does not read the table when the count is zero or negative,
            // so the pointer need not be valid then.
            if (a.count <= 0) continue;
            b.Array(a.table, a.count, "component alternatives");
            for (int32_t k = 0; k < a.count; ++k) {
                const ComponentKeyList* list = b.Record(a.table[k].Get(), "component key list", false);
                b.Array(COMPONENT_ListPairs(list), 2 * int64_t(list->count), "component keys");
            }
        }
    }
}

// The saved record's fields.
constexpr uint32_t kRecordSequence = 0, kRecordPosition = 2, kRecordPrevious = 4, kRecordValues = 6,
                   kRecordSavedUnit = 10, kRecordLastSeen = 12, kRecordValue14 = 14, kRecordBytes16 = 16,
                   kRecordValue18 = 18, kRecordPreviousComponent = 20, kRecordCurrentComponent = 22,
                   kRecordValue24 = 24, kRecordPlayerIndex = 26, kRecordStack = 28, kRecordStackSize = 60;

// Fields are stored as 16-bit words, so a -1 is written as 0xFFFF and comes back as -1 through the
// signed read. What has been requested and whether the player is placed are not stored;
// MASTERSYSTEM_Init and MASTERSYSTEM_Message set those up again.
void WriteRecord(uint8_t* r) {
    const ComponentChain& c = s_chain;
    LE_Put16(r, kRecordSequence, uint32_t(c.sequence));
    LE_Put16(r, kRecordPosition, uint32_t(c.position));
    LE_Put16(r, kRecordPrevious, uint32_t(c.previousSequence));
    LE_Put16(r, kRecordValues, uint32_t(c.values[0]));
    LE_Put16(r, kRecordValues + 2, uint32_t(c.values[1]));
    LE_Put16(r, kRecordSavedUnit, uint32_t(c.savedUnitId));
    LE_Put16(r, kRecordLastSeen, uint32_t(c.lastSeenUnitId));
    LE_Put16(r, kRecordValue14, uint32_t(c.value14));
    LE_Put8(r, kRecordBytes16, c.bytes16[0]);
    LE_Put8(r, kRecordBytes16 + 1, c.bytes16[1]);
    LE_Put16(r, kRecordValue18, uint32_t(c.value18));
    LE_Put16(r, kRecordPreviousComponent, uint32_t(c.previousComponent));
    LE_Put16(r, kRecordCurrentComponent, uint32_t(c.currentComponent));
    LE_Put16(r, kRecordValue24, uint32_t(c.value24));
    LE_Put16(r, kRecordPlayerIndex, uint32_t(c.playerIndex));
    // Entries beyond the stack size are written as 0, so the record does not depend on components
    // popped or trimmed earlier. The words begin at offset 28 and the stack size lies at 60, which
    // leaves room for 16.
    for (int32_t i = 0; i < kComponentStackSize; ++i)
        LE_Put16(r, kRecordStack + 2 * uint32_t(i), uint32_t(i < c.stackSize ? c.stack[i] : 0));
    LE_Put16(r, kRecordStackSize, uint32_t(c.stackSize));
}

// A record from a saved game is taken only when everything in it names a
// place in this chain.
bool IsRecordSound(const uint8_t* r, uint32_t size) {
    // The size comes first, since the reads below reach to the record's end.
    if (size < kChainRecordSize) return false;
    const ChainData& d = Data();
    const int32_t sequence = LE_GetS16(r, kRecordSequence);
    const int32_t stackSize = LE_GetS16(r, kRecordStackSize);
    const int32_t playerIndex = LE_GetS16(r, kRecordPlayerIndex);
    if (sequence < 0 || sequence >= d.sequenceCount || stackSize <= 0 || stackSize > kComponentStackSize ||
        playerIndex < 0 || playerIndex >= stackSize)
        return false;
    const int32_t position = LE_GetS16(r, kRecordPosition);
    // A position equal to the length is valid: it is where COMPONENT_PushNext leaves the chain
    // after a sequence's last component, and COMPONENT_NextIndex moves on from there.
    if (position < 0 || position > d.sequences[sequence].length) return false;
    for (int32_t i = 0; i < stackSize; ++i) {
        const int32_t component = LE_GetS16(r, kRecordStack + 2 * uint32_t(i));
        if (component < 0 || component >= d.componentCount) return false;
    }
    // The current component is named to level code by its unit name; -1 is none.
    const int32_t current = LE_GetS16(r, kRecordCurrentComponent);
    if (current < -1 || current >= d.componentCount) return false;
    const int32_t previous = LE_GetS16(r, kRecordPrevious);
    return previous >= -1 && previous < d.sequenceCount;
}

// Only for a record that passed IsRecordSound: the stack size read here bounds the copy into the
// stack, and the indices are used unchecked afterwards.
void ReadRecord(const uint8_t* r) {
    ComponentChain& c = s_chain;
    c.sequence = LE_GetS16(r, kRecordSequence);
    c.position = LE_GetS16(r, kRecordPosition);
    c.previousSequence = LE_GetS16(r, kRecordPrevious);
    c.values[0] = LE_GetS16(r, kRecordValues);
    c.values[1] = LE_GetS16(r, kRecordValues + 2);
    c.savedUnitId = LE_GetS16(r, kRecordSavedUnit);
    c.lastSeenUnitId = LE_GetS16(r, kRecordLastSeen);
    c.value14 = LE_GetS16(r, kRecordValue14);
    c.bytes16[0] = LE_Get8(r, kRecordBytes16);
    c.bytes16[1] = LE_Get8(r, kRecordBytes16 + 1);
    c.value18 = LE_GetS16(r, kRecordValue18);
    c.previousComponent = LE_GetS16(r, kRecordPreviousComponent);
    c.currentComponent = LE_GetS16(r, kRecordCurrentComponent);
    c.value24 = LE_GetS16(r, kRecordValue24);
    c.playerIndex = LE_GetS16(r, kRecordPlayerIndex);
    c.stackSize = LE_GetS16(r, kRecordStackSize);
    for (int32_t i = 0; i < c.stackSize; ++i) c.stack[i] = LE_GetS16(r, kRecordStack + 2 * uint32_t(i));
}

}  // namespace

ComponentChain* COMPONENT_GetChain() {
    return &s_chain;
}

// --- The routines ------------------------------------------------------------------------

StreamUnit* COMPONENT_EnterUnit(const char* name, GameTracker* tracker) {
    return STREAM_EnterUnitWith(name, tracker, false, ComponentPortalStep);
}

// The third argument is ignored; it is there because the routine is installed as
// g_unitRequestRoutine.
StreamUnit* COMPONENT_FindUnit(const char* name, StreamPortal* portal, int32_t) {
    return STREAM_UseUnitInSlot(name, portal);
}

// Links the entry of c to the first free exit of a, so both slots must have their data. Each
// portal receives the other's unit name, signal id and unit id. If either portal is missing,
// nothing has been changed when false is returned.
bool COMPONENT_Attach(StreamUnit* c, StreamUnit* a) {
    StreamPortal* entry = EntryPortal(c->data);
    StreamPortal* exit = FreeExit(a->data);
    if (!entry || !exit) return false;
    MarkLinked(a->data, *exit);
    SetPortalName(entry, a->name);
    entry->remoteSignalId = exit->ownSignalId;
    entry->destUnitId = int16_t(a->unitId);
    SetPortalName(exit, c->name);
    exit->remoteSignalId = entry->ownSignalId;
    exit->destUnitId = int16_t(c->data->unitId);
    MarkLinked(c->data, *entry);
    return true;
}

// Three cases: a unit without a slot is loaded and its load takes the placement; a preloaded unit
// is attached and put to use at once; one already in use or still loading is left alone. Only the
// first returns a slot.
StreamUnit* COMPONENT_Request(const char* name, int32_t attachTo, const int16_t* keys, uint32_t keyCount,
                              const int16_t* intros, uint32_t introCount, int32_t placePlayer) {
    ComponentPlacement* placement = NewPlacement(attachTo, 0, true, placePlayer != 0, keys, keyCount, intros, introCount);
    StreamUnit* slot = STREAM_FindUnitByName(name);
    if (!slot) return STREAM_RequestComponentUnit(name, placement, COMPONENT_UnitLoaded);
    if (slot->state == UNITSTATE_LOADED && (slot->flags & UNITFLAG_KEEP)) {
        // KEEP together with the loaded state marks a preloaded unit that is waiting. Clearing it
        // makes a repeated request for the same unit do nothing.
        slot->flags &= uint16_t(~UNITFLAG_KEEP);
        if (StreamUnit* a = attachTo ? STREAM_FindUnit(attachTo) : nullptr) COMPONENT_Attach(slot, a);
        COMPONENT_FindUnit(name, EntryPortal(slot->data), 1);
        // Only the placements are marked anew here; the geometry groups stay as
        // COMPONENT_UnitLoaded set them. The marks come before the request for the unit's objects,
        // so they are already in force when it is made.
        MarkListedPlacements(slot->data, *placement);
        OBJECT_RequestUnitObjects(slot);
        SAVE_BufferUnitRecords(slot);
    }
    STREAM_FreeComponentPlacement(placement);
    return nullptr;
}

// The caller gets the slot only when a load was started, and sets KEEP on it so that
// COMPONENT_Request later recognises the unit as preloaded.
StreamUnit* COMPONENT_Preload(const char* name, int32_t besideUnit, const int16_t* keys, uint32_t keyCount,
                              const int16_t* intros, uint32_t introCount) {
    // A unit that is there already is not loaded a second time.
    if (STREAM_FindUnitByName(name)) return nullptr;
    ComponentPlacement* placement = NewPlacement(0, besideUnit, false, false, keys, keyCount, intros, introCount);
    return STREAM_RequestComponentUnit(name, placement, COMPONENT_UnitLoaded);
}

void COMPONENT_UnitLoaded(void* data, uint32_t unused, uint32_t user, SectionFile* file) {
    // The slot's address travels through the 32-bit user word of the load.
    StreamUnit* slot = reinterpret_cast<StreamUnit*>(uintptr_t(user));
    StreamUnitData* unit = static_cast<StreamUnitData*>(data);
    STREAM_CheckUnitData(unit, file, slot->name);
    int32_t count;
    Intro* placements = Placements(unit, &count);
    for (int32_t i = 0; i < count; ++i) placements[i].flags |= kIntroBorn;

    // Starts out empty, so a slot without a placement ends with no listed intros and with its
    // groups disabled.
    ComponentPlacement placement{};
    if (ComponentPlacement* p = slot->component) {
        const Instance* player = g_gameTracker.playerInstance;
        // The player may have reached the unit beside while the preload was running. If that unit
        // has a free exit, the new one is attached now and loses KEEP, as it is in use from here
        // on; otherwise it waits for COMPONENT_Request.
        if (!p->attachNow && player && p->besideUnit == player->unitId) {
            StreamUnit* beside = STREAM_FindUnit(player->unitId);
            if (beside && FreeExit(beside->data)) {
                p->attachTo = beside->unitId;
                slot->flags &= uint16_t(~UNITFLAG_KEEP);
            }
        }
        if (StreamUnit* a = p->attachTo ? STREAM_FindUnit(p->attachTo) : nullptr) COMPONENT_Attach(slot, a);
        placement = *p;
    }
    MarkListedPlacements(unit, placement);
    STREAM_UnitLoadedPortal(data, unused, user, file);

    UnitGeometry* geometry = unit->geometry;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) {
        GeometryGroup& group = geometry->groups[g];
        // Both disable flags are set on each group and then taken off the listed ones: with groups
        // 1, 2 and 3 and the single key 2, only group 2 stays enabled.
        group.flags |= kGroupDisabledA | kGroupDisabledB;
        if (Holds(placement.groupKeys, placement.groupKeyCount, group.key))
            group.flags &= ~(kGroupDisabledA | kGroupDisabledB);
    }
    Instance* player = g_gameTracker.playerInstance;
    // Done last, after the unit's portals and groups are settled; a unit with no intro for the
    // player's object leaves the player where it is.
    if (placement.placePlayer && player)
        if (const Intro* intro = IntroOfObject(unit, g_gameTracker.playerObjectId)) PlaceAt(player, *intro, unit->unitId);
}

uint32_t COMPONENT_CollectGroups(const ChainComponent* component, int16_t* list, uint32_t count) {
    return CollectWithAlternative(component->groups, component->groupAlternatives, component->groupAlternativeCount,
                                  list, count);
}

uint32_t COMPONENT_CollectIntros(const ChainComponent* component, int16_t* list, uint32_t count) {
    return CollectWithAlternative(component->intros, component->introAlternatives, component->introAlternativeCount,
                                  list, count);
}

// --- Stepping -----------------------------------------------------------------------------

int32_t COMPONENT_NextIndex() {
    // Returns the component at the chain's position without moving past it, so a repeated call
    // gives the same answer. At the end of a sequence it first enters the following one: with
    // length 3 and position 3 the sequence changes and the position becomes 0. The previous and
    // lastSequence fields are written into the object's data block itself.
    ChainSequence& sequence = Data().sequences[s_chain.sequence];
    if (s_chain.position >= sequence.length) {
        sequence.previous = int16_t(s_chain.previousSequence);
        s_chain.previousSequence = s_chain.sequence;
        s_chain.sequence = FollowingSequence(s_chain.sequence);
        s_chain.position = 0;
    }
    const int32_t index = Data().sequences[s_chain.sequence].components[s_chain.position];
    Data().components[index].lastSequence = s_chain.sequence;
    return index;
}

void COMPONENT_PushNext() {
    s_chain.previousComponent = s_chain.currentComponent;
    s_chain.currentComponent = COMPONENT_NextIndex();
    Push(s_chain.currentComponent);
    // The position moves on even when Push had no room, so a component that was not kept is passed
    // over and not tried again.
    ++s_chain.position;
}

// Works out the next component on local copies, leaving the chain unchanged unless it decides to
// push.
void COMPONENT_PeekNext() {
    int32_t sequence = s_chain.sequence;
    int32_t position = s_chain.position;
    if (position >= Data().sequences[sequence].length) {
        sequence = FollowingSequence(sequence);
        position = 0;
    }
    const int32_t component = Data().sequences[sequence].components[position];
    const StreamUnit* slot = STREAM_FindUnitByName(NameOf(component));
    // A component that still has a slot is held back in preload mode, or at the start of a
    // sequence. The test reads the chain's own position, not the local one, so it depends on
    // whether COMPONENT_NextIndex has already entered the following sequence.
    if (slot && (s_chain.preload || s_chain.position == 0)) return;
    COMPONENT_PushNext();
}

void COMPONENT_Advance() {
    ComponentChain& c = s_chain;
    // Trimming keeps the player's own component on the stack.
    if (c.stackSize > kComponentStackTrim && c.playerIndex >= kComponentStackDrop) {
        // The oldest entries go, and every index into the stack moves down by the same amount.
        // requestedUpTo stops at 0 if it lay within the dropped part.
        memmove(c.stack, c.stack + kComponentStackDrop, sizeof c.stack[0] * size_t(c.stackSize - kComponentStackDrop));
        c.stackSize -= kComponentStackDrop;
        c.playerIndex -= kComponentStackDrop;
        c.requestedUpTo = c.requestedUpTo > kComponentStackDrop ? c.requestedUpTo - kComponentStackDrop : 0;
    }
    // Entries below requestedUpTo have been dealt with, so a call with nothing new on the stack
    // does no work.
    for (int32_t i = c.requestedUpTo; i < c.stackSize; ++i) {
        const int32_t component = c.stack[i];
        const Lists lists = Collect(component);
        // Each unit is attached to the one requested before it; 0 means the first has nothing to
        // attach to.
        const int32_t attachTo = c.lastRequested >= 0 ? OBJECT_GetUnitObjectListIndex(NameOf(c.lastRequested)) : 0;
        // With the player at index 0, entries 0 to 2 are requested for use, and entry 3 onwards is
        // only preloaded, if preloading is on.
        if (i <= c.playerIndex + 2) {
            const bool first = component == FirstComponent() && !c.playerPlaced;
            COMPONENT_Request(NameOf(component), attachTo, lists.keys, lists.keyCount, lists.intros, lists.introCount,
                              first);
        } else if (c.preload) {
            if (StreamUnit* slot = COMPONENT_Preload(NameOf(component), attachTo, lists.keys, lists.keyCount,
                                                     lists.intros, lists.introCount))
                slot->flags |= UNITFLAG_KEEP;
        } else {
            // Skipped without becoming lastRequested, and not visited again by this loop.
            // MASTERSYSTEM_Process requests such an entry when the player reaches the component
            // before it.
            continue;
        }
        c.lastRequested = component;
    }
    c.requestedUpTo = c.stackSize;
}

bool COMPONENT_IsCurrentSequence(const char* name) {
    if (!s_chain.active) return false;
    // The 16-byte name may lack a terminator; the extra zeroed byte supplies it.
    char own[sizeof(ChainSequence::name) + 1] = {};
    memcpy(own, Data().sequences[s_chain.sequence].name, sizeof(ChainSequence::name));
    return UTIL_CompareNoCase(own, name) == 0;
}

bool COMPONENT_IsCurrentComponent(const char* name) {
    // currentComponent is -1 until the first push, and must not be used as an index then.
    return s_chain.active && s_chain.currentComponent >= 0 &&
           UTIL_CompareNoCase(NameOf(s_chain.currentComponent), name) == 0;
}

// The first sequence of that name wins, compared without regard to case. Its first component is
// only pushed here; the load is requested by the next COMPONENT_Advance. False means an inactive
// chain, a null name or no match, and leaves the chain unchanged.
bool COMPONENT_SelectSequence(const char* name) {
    if (!s_chain.active || !name) return false;
    for (int32_t s = 0; s < Data().sequenceCount; ++s) {
        ChainSequence& sequence = Data().sequences[s];
        char own[sizeof sequence.name + 1] = {};
        memcpy(own, sequence.name, sizeof sequence.name);
        if (UTIL_CompareNoCase(own, name) != 0) continue;
        sequence.previous = int16_t(s_chain.sequence);
        s_chain.previousSequence = s_chain.sequence;
        s_chain.sequence = s;
        s_chain.position = 0;
        Push(sequence.components[0]);
        return true;
    }
    return false;
}

void COMPONENT_PopStack() {
    ComponentChain& c = s_chain;
    if (c.stackSize == 0) return;
    --c.stackSize;
    // What was requested or reached lies within the stack.
    if (c.requestedUpTo > c.stackSize) c.requestedUpTo = c.stackSize;
    if (c.playerIndex >= c.stackSize) c.playerIndex = c.stackSize > 0 ? c.stackSize - 1 : 0;
}

// --- The master system ---------------------------------------------------------------------

void MASTERSYSTEM_Init(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        // The stream routines go back to their defaults before the object leaves, so that units
        // are no longer entered through a chain that has ended.
        g_enterUnitRoutine = STREAM_EnterUnit;
        g_unitRequestRoutine = STREAM_LoadUnit;
        s_chain.active = false;
        return;
    }
    instance->intro = nullptr;
    ChainData* data = reinterpret_cast<ChainData*>(instance->object->dataBlock.Get());
    // Checked before s_chain is touched, as everything after it follows the data's pointers and
    // indices.
    CheckChainData(instance->object, data);
    ComponentChain& c = s_chain;
    c = ComponentChain{};
    c.data = data;
    c.sequence = data->firstSequence;
    // -1 stands for none. As lastSeenUnitId matches no real unit, the first MASTERSYSTEM_Process
    // looks at the player's surroundings.
    c.previousSequence = c.values[0] = c.values[1] = c.savedUnitId = c.lastSeenUnitId = -1;
    c.value14 = c.value18 = c.previousComponent = c.currentComponent = c.value24 = c.lastRequested = -1;
    c.firstRow = -1;
    // The unit that holds the master object is itself marked to be kept.
    if (StreamUnit* own = STREAM_FindUnit(instance->unitId)) own->flags |= UNITFLAG_KEEP;
    g_enterUnitRoutine = COMPONENT_EnterUnit;
    g_unitRequestRoutine = COMPONENT_FindUnit;
    c.active = true;
    // When a saved game is being restored nothing is pushed here; the stack comes from the record
    // that MASTERSYSTEM_Message receives.
    if (!INSTANCE_IsRestoring()) {
        LowerCopy(c.firstName, sizeof c.firstName, NameOf(FirstComponent()));
        c.firstRow = OBJECT_GetUnitObjectListIndex(c.firstName);
        // The start component and the one after it. In preload mode a third may follow, and with
        // the player at index 0 COMPONENT_Advance still requests that one for use.
        COMPONENT_PushNext();
        COMPONENT_PushNext();
        if (c.preload) COMPONENT_PeekNext();
        COMPONENT_Advance();
    }
    LowerCopy(c.name, sizeof c.name, data->name);
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
}

void MASTERSYSTEM_Process(Instance* instance, GameTracker* tracker) {
    TRACE_NoteCall("MASTERSYSTEM_Process");
    ComponentChain& c = s_chain;
    Instance* player = tracker->playerInstance;
    if (!c.active || !player) return;
    // Retried on each call until the first unit has loaded. The player is then put into that unit,
    // at its checkpoint if it has one, and this is not repeated.
    if (!c.playerPlaced) {
        StreamUnit* first = STREAM_FindUnitByName(c.firstName);
        if (first && first->state == UNITSTATE_LOADED) {
            INSTANCE_SetUnit(player, first->unitId);
            if (const Intro* checkpoint = IntroOfObject(first->data, OBJECT_GetIdByName("checkpoint")))
                PlaceAt(player, *checkpoint, first->unitId);
            c.playerPlaced = true;
        }
    }
    // Acts only on a change of unit. A unit that is neither neighbour on the stack leaves
    // playerIndex as it was.
    if (player->unitId != c.lastSeenUnitId) {
        const int32_t ahead = c.playerIndex + 1 < c.stackSize ? LoadedUnitIdOf(c.stack[c.playerIndex + 1]) : INT32_MIN;
        const int32_t behind = c.playerIndex >= 1 ? LoadedUnitIdOf(c.stack[c.playerIndex - 1]) : INT32_MIN;
        if (player->unitId == ahead) {
            // The index is not needed; the call enters the following sequence if the current one
            // is used up, which COMPONENT_PeekNext takes into account below.
            if (!c.steppedBack) COMPONENT_NextIndex();
            // playerIndex still names the component being left, so +2 is the one beyond the unit
            // just entered: going from 1 to 2 requests entry 3, attached to the player's unit.
            if (c.playerIndex + 2 < c.stackSize) {
                const int32_t next = c.stack[c.playerIndex + 2];
                const Lists lists = Collect(next);
                COMPONENT_Request(NameOf(next), player->unitId, lists.keys, lists.keyCount, lists.intros,
                                  lists.introCount, 0);
            }
            // Going forward again after a step back covers ground the stack already holds, so the
            // chain is not extended on that step.
            if (!c.steppedBack) COMPONENT_PeekNext();
            c.steppedBack = false;
            ++c.playerIndex;
        } else if (player->unitId == behind) {
            c.steppedBack = true;
            --c.playerIndex;
        }
    }
    // The master object follows the player from unit to unit.
    INSTANCE_SetPosition(instance, player->position);
    c.lastSeenUnitId = player->unitId;
    COMPONENT_Advance();
}

uint64_t MASTERSYSTEM_Query(Instance* instance, uint32_t code) {
    switch (code) {
        case kQueryKind:
            return kQueryChainKind;
        case kQueryWantsRecord:
            return 1;
        case kQuerySavedData: {
            uint8_t* block = SAVE_GetRecordBuffer(&s_recordBuffer, kChainRecordSize);
            // The fields start 16 bytes into the block, while the answer is the address of the
            // block's beginning. The buffer is static, so it is still there after the query
            // returns.
            WriteRecord(block + 16);
            return MSG_Word(block);
        }
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

uint64_t MASTERSYSTEM_Message(Instance*, uint32_t code, uint32_t payload) {
    TRACE_NoteCall("MASTERSYSTEM_Message");
    // The payload is the address of two 32-bit words: the record's size, then the record's
    // address. Without an active chain there is no data to check a record against.
    if (code != kMsgRestoreState || !s_chain.active || !payload) return 0;
    const uint8_t* words = reinterpret_cast<const uint8_t*>(uintptr_t(payload));
    uint32_t size, address;
    memcpy(&size, words, 4);
    memcpy(&address, words + 4, 4);
    const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    if (!record || !IsRecordSound(record, size)) {
        HOST_DebugOutput("WARNING: the component chain's saved record does not fit this chain; it is not taken\n");
        return 0;
    }
    ReadRecord(record);
    // Loading resumes one component behind the player, and older ones are not brought back. With
    // playerIndex 3 and 5 entries, entries 2, 3 and 4 are requested.
    s_chain.requestedUpTo = s_chain.playerIndex > 0 ? s_chain.playerIndex - 1 : 0;
    // The player's own component takes the place of the start component, so MASTERSYSTEM_Process
    // puts the player at that unit's checkpoint once it has loaded.
    LowerCopy(s_chain.firstName, sizeof s_chain.firstName, NameOf(s_chain.stack[s_chain.playerIndex]));
    COMPONENT_Advance();
    return 0;
}
