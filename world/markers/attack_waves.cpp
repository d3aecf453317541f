/*
 * Finds a unit's attack waves, answers level code about them and keeps the data that hangs on
 * them: remembered messages, the filter, the signal chains, zones, posts and routes. An id is
 * turned into an index in the unit's marker table, and that one index leads to both the live wave,
 * which changes, and its definition, which is only read here. Messages go through the wave's slots
 * to the members, and those marked for remembering are kept in the wave and replayed to members
 * born later. Zones, posts and routes are stored as world positions, so they have to be moved
 * whenever the unit moves.
 */
#include "world/markers/attack_waves.h"

#include "core/math/matrix.h"
#include "core/util/little_endian.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markers/unit_markers.h"
#include "world/save/saved_memory.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/messages/message_guard.h"

namespace {


const MarkerTableHead* WaveTable(const StreamUnitData* data) {
    return data ? data->attackWaves.Get() : nullptr;
}

AttackWave* WaveOf(int32_t id, int32_t unitId) {
    return ATTACKWAVE_Find(STREAM_GetUnitData(unitId), id);
}

// There is no null check: callers must have passed the id through ATTACKWAVE_Require first, as
// both counting functions do.
int32_t TotalOf(const StreamUnitData* data, int32_t id) {
    return ATTACKWAVE_DefinitionAt(data, ATTACKWAVE_IndexOf(data, id))->total;
}

void Store(float* out, const Vector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Vector Load(const float* v) {
    return Vector(v[0], v[1], v[2], 0.0f);
}

void Move(float* v, const Vector& d) {
    v[0] += d.x;
    v[1] += d.y;
    v[2] += d.z;
}

// A position (and rotation) of a marker named by a record's words.
bool MarkerPlace(const int32_t* markerWords, Vector* position, Vector* rotation) {
    if (!MARKER_GetWorldPosition(position, markerWords[0], markerWords[1])) return false;
    // When no rotation is asked for, the position alone decides the result.
    return !rotation || MARKER_GetRotation(rotation, markerWords[0], markerWords[1]);
}

// The pointer leads into the wave's own array, so it shows later changes to the posts. Null covers
// both a missing wave and a post number out of range, and the readers turn it into 0 or false.
const WavePost* PostOf(int32_t index, int32_t unitId, int32_t post) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    if (!wave || post < 0 || uint32_t(post) >= wave->postCount) return nullptr;
    return &wave->posts[post];
}

}  // namespace

// --- Finding ------------------------------------------------------------------------------

int32_t ATTACKWAVE_IndexOf(const StreamUnitData* data, int32_t id) {
    const MarkerTableHead* table = WaveTable(data);
    // Id 0 stands for no wave. The -1 returned here is refused by ATTACKWAVE_At and
    // ATTACKWAVE_DefinitionAt, so lookups can be chained without a check in between.
    if (!table || id == 0) return -1;
    const uint16_t* ids = MARKER_TableIds(table);
    // The ids are 16 bits wide, so a negative or larger id matches nothing. If an id occurs twice,
    // the first entry wins.
    for (uint32_t i = 0; i < table->count; ++i)
        if (ids[i] == uint32_t(id)) return int32_t(i);
    return -1;
}

AttackWave* ATTACKWAVE_At(const StreamUnitData* data, int32_t index) {
    const MarkerTableHead* table = WaveTable(data);
    if (!table || index < 0 || uint32_t(index) >= table->count) return nullptr;
    return WAVE_TableLive(table)[index];
}

WaveDefinition* ATTACKWAVE_DefinitionAt(const StreamUnitData* data, int32_t index) {
    const MarkerTableHead* table = WaveTable(data);
    if (!table || index < 0 || uint32_t(index) >= table->count) return nullptr;
    return WAVE_TableDefinitions(table)[index];
}

AttackWave* ATTACKWAVE_Find(const StreamUnitData* data, int32_t id) {
    return ATTACKWAVE_At(data, ATTACKWAVE_IndexOf(data, id));
}

// For callers that use the wave without a null check. An unknown id is reported as a fatal error
// here, while ATTACKWAVE_Find returns null quietly.
AttackWave* ATTACKWAVE_Require(const StreamUnitData* data, int32_t id) {
    AttackWave* wave = ATTACKWAVE_Find(data, id);
    if (!wave) PC_FatalError("Attack wave %d does not exist!\n", int(id));
    return wave;
}

// Counts slots and does not look the instances up: a member counts until its slot is freed, by
// ATTACKWAVE_ReleaseMember for example.
int32_t ATTACKWAVE_CountLive(const AttackWave* wave) {
    int32_t live = 0;
    const WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s) live += members[s].member >= 0;
    return live;
}

// Pending slots are counted apart from live ones; a wave needs both counts at 0, and nothing
// remaining, to be complete.
int32_t ATTACKWAVE_CountPending(const AttackWave* wave) {
    int32_t pending = 0;
    const WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s) pending += ATTACKWAVE_IsPendingSlot(members[s].member);
    return pending;
}

// --- Level code ---------------------------------------------------------------------------

void ATTACKWAVE_Reset(const StreamUnitData* data, int32_t id) {
    AttackWave* wave = ATTACKWAVE_Require(data, id);
    // An inactive wave is left as it is.
    if (!ATTACKWAVE_IsActive(wave)) return;
    const WaveDefinition* definition = ATTACKWAVE_DefinitionAt(data, ATTACKWAVE_IndexOf(data, id));
    wave->remaining = definition->total;
    // The flags are replaced as a whole, so a hold set or lifted since the start is undone too.
    // The timer, the remembered messages and the zones are not touched.
    wave->flags = definition->startFlags;
    wave->spawnCount = 0;
    wave->cursor = 0;
    WaveMember* members = WAVE_Members(wave);
    // The members are neither killed nor told. They live on outside the wave, and the freed slots
    // can be filled again.
    for (uint32_t s = 0; s < wave->slotCount; ++s) members[s].member = kWaveSlotFree;
}

// Exhausted means nothing is left to spawn, though members may still be alive;
// ATTACKWAVE_IsDefeated also wants the live count at 0.
bool ATTACKWAVE_IsExhausted(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    return ATTACKWAVE_IsActive(wave) && wave->remaining == 0;
}

bool ATTACKWAVE_IsDefeated(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    // A wave that was ended passes this test as well, because ending it sets remaining to 0 and
    // frees the slots even while its members live on.
    return ATTACKWAVE_IsActive(wave) && wave->remaining == 0 && ATTACKWAVE_CountLive(wave) == 0;
}

bool ATTACKWAVE_IsRunning(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    return ATTACKWAVE_IsActive(wave) && !(wave->flags & kWaveOnHold);
}

bool ATTACKWAVE_EndedThisFrame(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    // The mark is cleared at the start of the unit's next wave update, so level code has to ask
    // before then.
    return ATTACKWAVE_IsActive(wave) && (wave->state & kWaveEndedThisFrame);
}

int32_t ATTACKWAVE_GetSpawnedCount(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    // An unlimited wave does not count down, so there is no number to give and the answer is 0.
    if (!ATTACKWAVE_IsActive(wave) || wave->remaining == kWaveUnlimited) return 0;
    // With a total of 10 and 4 remaining, 6 have been spawned.
    return TotalOf(data, id) - wave->remaining;
}

int32_t ATTACKWAVE_GetKilledCount(const StreamUnitData* data, int32_t id) {
    const AttackWave* wave = ATTACKWAVE_Require(data, id);
    if (!ATTACKWAVE_IsActive(wave) || wave->remaining == kWaveUnlimited) return 0;
    // With a total of 10, 4 remaining and 2 live, the result is 4. A member counts here once its
    // slot is free, however it left: after an ended wave the result is the whole total.
    return TotalOf(data, id) - wave->remaining - ATTACKWAVE_CountLive(wave);
}

namespace {

// A message level code posts to the wave, now or replayed to a member born
// later, passes the message catalogue's guard for each member.
void PostToMember(Instance* member, uint32_t code, uint32_t payload, bool fromLevelCode) {
    if (!fromLevelCode) {
        INSTANCE_Post(member, code, payload);
        return;
    }
    // The check is made for each member by itself, so a message refused for one can still reach
    // the next. What is posted is the guard's word and not the payload that was passed in.
    const OutsideMessage message(code, payload, member, "ATTACKWAVE_PostById");
    if (message.Accepted()) INSTANCE_Post(member, code, message.Word());
}

}  // namespace

// Delivery comes first and does not depend on remembering. A slot whose instance can no longer be
// found is passed over without being freed.
void ATTACKWAVE_PostToMembers(AttackWave* wave, uint32_t code, uint32_t payload, int32_t remember) {
    const WaveMember* members = WAVE_Members(wave);
    // Read once before the loop, so that each member of this call is treated alike.
    const bool fromLevelCode = MSG_FromLevelCode();
    for (uint32_t s = 0; s < wave->slotCount; ++s)
        if (members[s].member >= 0)
            if (Instance* member = INSTANCE_FindByIntroId(members[s].member))
                PostToMember(member, code, payload, fromLevelCode);
    if (remember != 1) return;
    // One entry is kept per code, with the latest payload: posting code A with 1, then B, then A
    // with 5 leaves two entries, A with 5 still in front. The second bound keeps the search inside
    // the array.
    for (uint32_t m = 0; m < wave->messageCount && m < uint32_t(kWaveMessageLimit); ++m) {
        if (wave->messages[m].code != code) continue;
        wave->messages[m].data = payload;
        return;
    }
    // When the list is full a new code is not remembered, though the present members did get it.
    // The payload is stored as given and is checked again at each replay.
    if (wave->messageCount < uint32_t(kWaveMessageLimit)) wave->messages[wave->messageCount++] = {code, payload};
}

// The result says only that the wave exists. It is 1 even if there was no member to receive the
// message.
int32_t ATTACKWAVE_PostById(const StreamUnitData* data, int32_t id, uint32_t code, uint32_t payload,
                            int32_t remember) {
    AttackWave* wave = ATTACKWAVE_Find(data, id);
    if (!wave) return 0;
    ATTACKWAVE_PostToMembers(wave, code, payload, remember);
    return 1;
}

// TrySpawn calls this for a newborn member. The messages go out in the order in which their codes
// were first remembered.
void ATTACKWAVE_ReplayMessages(const AttackWave* wave, Instance* member) {
    // Only level code's posts are kept for later members.
    for (uint32_t m = 0; m < wave->messageCount && m < uint32_t(kWaveMessageLimit); ++m)
        PostToMember(member, wave->messages[m].code, wave->messages[m].data, true);
}

void ATTACKWAVE_ForgetMessages(const StreamUnitData* data, int32_t id) {
    if (AttackWave* wave = ATTACKWAVE_Find(data, id)) wave->messageCount = 0;
}

// The first member with an answer other than 0 ends the search, so the members after it are not
// asked.
bool ATTACKWAVE_AnyMemberAnswers(const StreamUnitData* data, int32_t id, uint32_t query) {
    const AttackWave* wave = ATTACKWAVE_Find(data, id);
    if (!wave) return false;
    const WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s) {
        if (members[s].member < 0) continue;
        Instance* member = INSTANCE_FindByIntroId(members[s].member);
        if (member && INSTANCE_Query(member, query) != 0) return true;
    }
    return false;
}

// --- The filter and the chains -----------------------------------------------------------

void ATTACKWAVE_SetFilterValue(int32_t value) {
    // The value lives only in the saved memory. Without it nothing is stored, and the filter pass
    // below works with 0.
    if (g_savedMemoryLive) LE_Put32(g_savedMemoryLive, kSaveFilterValue, uint32_t(value));
    // Loaded units take the new value at once. A unit that loads later picks it up in
    // ATTACKWAVE_LinkUnit.
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED) ATTACKWAVE_ApplyFilter(WaveTable(slot.data));
}

int32_t ATTACKWAVE_GetFilterValue() {
    return g_savedMemoryLive ? LE_GetS32(g_savedMemoryLive, kSaveFilterValue) : 0;
}

void ATTACKWAVE_ApplyFilter(const MarkerTableHead* table) {
    if (!table) return;
    const int32_t filter = ATTACKWAVE_GetFilterValue();
    for (uint32_t i = 0; i < table->count; ++i) {
        AttackWave* wave = WAVE_TableLive(table)[i];
        const WaveDefinition* definition = WAVE_TableDefinitions(table)[i];
        // A wave without filter values takes part whatever the filter is.
        if (definition->filterCount == 0) {
            wave->flags &= uint8_t(~kWaveExcluded);
            continue;
        }
        // Excluded is the starting point and a single match lifts it: with the values 2 and 5, a
        // filter of 5 lets the wave in and 3 keeps it out. A further pass also sets the flag again
        // on a wave whose exclusion the update had lifted on completion.
        wave->flags |= kWaveExcluded;
        const int16_t* values = WAVE_FilterValues(definition);
        for (uint32_t f = 0; f < definition->filterCount; ++f)
            if (values[f] == filter) wave->flags &= uint8_t(~kWaveExcluded);
    }
}

void ATTACKWAVE_LinkUnit(StreamUnit* slot) {
    // The unit's data must be present, since the signals are walked without a check. The chains
    // are emptied even if the unit has no waves.
    StreamUnitData* data = slot->data;
    // The chains are built afresh: whatever the file left in the signals'
    // chain words is not followed.
    for (uint32_t s = 0; s < SIGNAL_Count(data); ++s)
        for (Ptr32<AttackWave>& head : data->signals[s].waveChains) head = nullptr;
    const MarkerTableHead* table = WaveTable(data);
    ATTACKWAVE_ApplyFilter(table);
    for (uint32_t i = 0; table && i < table->count; ++i) {
        AttackWave* wave = WAVE_TableLive(table)[i];
        const WaveDefinition* definition = WAVE_TableDefinitions(table)[i];
        for (int32_t chain = 0; chain < 3; ++chain) {
            StreamSignal* signal = definition->signals[chain];
            if (!signal) continue;
            // Each wave is put in front of the chain, so waves 0, 1 and 2 on the same signal are
            // later met as 2, 1, 0. The old head has to be saved in the wave before the signal is
            // pointed at it, or the rest of the chain would be lost.
            wave->chainNext[chain] = signal->waveChains[chain].Get();
            signal->waveChains[chain] = wave;
        }
    }
}

// Walks on from a signal's waveChains entry with the same chain number, which must be 0, 1 or 2;
// null ends the chain.
AttackWave* ATTACKWAVE_NextInChain(const AttackWave* wave, int32_t chain) {
    return wave->chainNext[chain];
}

// Shifts the world positions copied from markers when zones, posts and routes were added. Spawn
// markers need no shift here, because TrySpawn adds the unit's offset each time.
void ATTACKWAVE_MoveUnit(StreamUnit* slot, const Vector& offset) {
    const MarkerTableHead* table = WaveTable(slot->data);
    for (uint32_t i = 0; table && i < table->count; ++i) {
        AttackWave* wave = WAVE_TableLive(table)[i];
        for (uint32_t k = 0; k < wave->circleCount; ++k) Move(wave->circles[k].centre, offset);
        for (uint32_t k = 0; k < wave->boxCount; ++k) Move(wave->boxes[k].centre, offset);
        // Only the plane's point moves; its normal is a direction and stays the same.
        if (wave->planeCount) Move(wave->plane.point, offset);
        for (uint32_t k = 0; k < wave->postCount; ++k) Move(wave->posts[k].position, offset);
        for (int32_t k = 0; k < wave->routeCount; ++k) {
            Move(wave->routes[k].first, offset);
            // An absent second point is stored as zeros and must stay so.
            if (wave->routes[k].hasSecond) Move(wave->routes[k].second, offset);
        }
    }
}

// Frees the slot without giving the member back to remaining, so it counts as gone. The wave is
// returned even if none of its slots held the instance.
AttackWave* ATTACKWAVE_ReleaseMember(const Instance* instance, int32_t index) {
    AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(instance->unit), index);
    if (!wave) return nullptr;
    WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s)
        if (members[s].member >= 0 && members[s].member == instance->introId) members[s].member = kWaveSlotFree;
    return wave;
}

// --- Zones, posts and routes --------------------------------------------------------------

void ATTACKWAVE_AddCircleZone(int32_t waveId, int32_t unitId, const int32_t* record) {
    AttackWave* wave = WaveOf(waveId, unitId);
    Vector centre;
    // The count goes up only after wave, room and marker have all been checked, so a failed call
    // leaves no half-filled zone. Past the limit further zones are dropped without notice.
    if (!wave || wave->circleCount >= uint32_t(kWaveCircleLimit) || !MarkerPlace(record, &centre, nullptr)) return;
    WaveCircle& circle = wave->circles[wave->circleCount++];
    Store(circle.centre, centre);
    circle.innerRadius = float(record[2]);
    // The outer radius is never below the inner one: words of 300 and 0 give 300 for both.
    circle.outerRadius = float(record[2] > record[3] ? record[2] : record[3]);
}

void ATTACKWAVE_AddBoxZone(const int32_t* record) {
    // The record holds wave and unit in words 0 and 1, the marker in 2 and 3, and the four sizes
    // in 4 to 7. The sizes are full widths, cut to 16 bits; ATTACKWAVE_ZoneTest halves them.
    AttackWave* wave = WaveOf(record[0], record[1]);
    Vector centre, rotation;
    if (!wave || wave->boxCount >= uint32_t(kWaveBoxLimit) || !MarkerPlace(record + 2, &centre, &rotation)) return;
    WaveBox& box = wave->boxes[wave->boxCount++];
    Store(box.centre, centre);
    box.yaw = rotation.z;
    box.outerWidth = int16_t(record[4]);
    box.outerDepth = int16_t(record[5]);
    box.innerWidth = int16_t(record[6]);
    box.innerDepth = int16_t(record[7]);
}

void ATTACKWAVE_SetPlaneZone(int32_t waveId, int32_t unitId, const int32_t* record) {
    AttackWave* wave = WaveOf(waveId, unitId);
    Vector point, rotation;
    // A wave has one plane. The first one set stays until ATTACKWAVE_ClearZones, and later calls
    // do nothing.
    if (!wave || wave->planeCount != 0 || !MarkerPlace(record, &point, &rotation)) return;
    Matrix turn;
    turn.FromEulerZYX(rotation);
    Vector normal;
    // The normal is the -y axis turned by the marker's rotation, so an unrotated marker gives (0,
    // -1, 0).
    turn.MulDirection(&normal, Vector(0.0f, -1.0f, 0.0f));
    Store(wave->plane.point, point);
    Store(wave->plane.normal, normal);
    wave->planeCount = 1;
}

void ATTACKWAVE_ClearZones(int32_t waveId, int32_t unitId) {
    // Resetting the counts is enough, since readers go by them. Without zones ATTACKWAVE_ZoneTest
    // lets every position pass.
    if (AttackWave* wave = WaveOf(waveId, unitId)) wave->planeCount = wave->boxCount = wave->circleCount = 0;
}

void ATTACKWAVE_AddPost(int32_t waveId, int32_t unitId, const int32_t* record) {
    AttackWave* wave = WaveOf(waveId, unitId);
    Vector position;
    if (!wave || wave->postCount >= uint32_t(kWavePostLimit) || !MarkerPlace(record, &position, nullptr)) return;
    WavePost& post = wave->posts[wave->postCount++];
    Store(post.position, position);
    // The record's order differs from the fields': word 2 goes to c, words 3 and 4 to a and b.
    post.a = int16_t(record[3]);
    post.b = int16_t(record[4]);
    post.c = int16_t(record[2]);
}

void ATTACKWAVE_ClearPosts(int32_t waveId, int32_t unitId) {
    AttackWave* wave = WaveOf(waveId, unitId);
    if (!wave) return;
    wave->postCount = 0;
    // The present members are told, but the message is not remembered, so members born later do
    // not get it.
    ATTACKWAVE_PostToMembers(wave, kMsgRouteClear, 0, 0);
}

void ATTACKWAVE_AddRoute(int32_t waveId, int32_t unitId, const int32_t* record) {
    AttackWave* wave = WaveOf(waveId, unitId);
    Vector first;
    // routeCount is signed, so a value below 0 is refused before it can be used as an index.
    if (!wave || wave->routeCount < 0 || wave->routeCount >= kWaveRouteLimit || !MarkerPlace(record, &first, nullptr))
        return;
    WaveRoute& route = wave->routes[wave->routeCount++];
    Store(route.first, first);
    Vector second(0.0f, 0.0f, 0.0f, 0.0f);
    // The second point is optional. If it is not named or its marker is not found, the route is
    // still kept with its first point alone.
    const bool hasSecond = record[2] != -1 && record[3] != 0 && MarkerPlace(record + 2, &second, nullptr);
    // Zeros are stored on purpose, so that nothing a failed marker lookup may have left in second
    // gets into the route.
    Store(route.second, hasSecond ? second : Vector(0.0f, 0.0f, 0.0f, 0.0f));
    route.hasSecond = hasSecond ? 1 : 0;
    route.a = int16_t(record[4]);
    route.b = int16_t(record[5]);
    route.c = int16_t(record[6]);
}

void ATTACKWAVE_ClearRoutes(int32_t waveId, int32_t unitId) {
    if (AttackWave* wave = WaveOf(waveId, unitId)) wave->routeCount = 0;
}

void ATTACKWAVE_SetRouteValue(int32_t waveId, int32_t unitId, int32_t value) {
    if (AttackWave* wave = WaveOf(waveId, unitId)) wave->routeValue = int16_t(value);
}

// --- Readers ------------------------------------------------------------------------------

int32_t ATTACKWAVE_GetPostCount(int32_t index, int32_t unitId) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    // A missing wave reads as one without posts, so a loop over the count simply does not run.
    return wave ? int32_t(wave->postCount) : 0;
}

// 0 is also the answer for a post that does not exist, so callers that must tell the two apart
// have to check the count first.
int32_t ATTACKWAVE_GetPostA(int32_t index, int32_t unitId, int32_t post) {
    const WavePost* p = PostOf(index, unitId, post);
    return p ? p->a : 0;
}

int32_t ATTACKWAVE_GetPostB(int32_t index, int32_t unitId, int32_t post) {
    const WavePost* p = PostOf(index, unitId, post);
    return p ? p->b : 0;
}

// What comes back is the post's c field, word 2 of the record given to ATTACKWAVE_AddPost.
int32_t MARKER_GetWaveMember(int32_t index, int32_t unitId, int32_t post) {
    const WavePost* p = PostOf(index, unitId, post);
    return p ? p->c : 0;
}

bool ATTACKWAVE_GetPostPosition(Vector* out, int32_t index, int32_t unitId, int32_t post) {
    const WavePost* p = PostOf(index, unitId, post);
    // On failure out keeps its old content, so the result must be checked before it is used.
    if (!p) return false;
    *out = Load(p->position);
    return true;
}

// The result is the number of routes, the upper bound for the route argument of
// ATTACKWAVE_GetRoute.
int32_t MARKER_GetWaveValue(int32_t index, int32_t unitId) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    return wave ? wave->routeCount : 0;
}

int32_t ATTACKWAVE_GetRouteValue(int32_t index, int32_t unitId) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    return wave ? wave->routeValue : 0;
}

bool ATTACKWAVE_GetRoute(int32_t index, int32_t unitId, int32_t route, Vector* first, Vector* second,
                         int32_t* hasSecond, int32_t* a, int32_t* b, int32_t* c) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    // None of the outputs is written when this fails. On success second is zero wherever hasSecond
    // is 0.
    if (!wave || route < 0 || route >= wave->routeCount) return false;
    const WaveRoute& r = wave->routes[route];
    *first = Load(r.first);
    *second = Load(r.second);
    *hasSecond = r.hasSecond;
    *a = r.a;
    *b = r.b;
    *c = r.c;
    return true;
}

const uint16_t* ATTACKWAVE_GetSpawnMarkers(int32_t index, int32_t unitId, int32_t type, int32_t* count) {
    *count = 0;
    // The count is already 0 at this point, so each failure below returns null together with a
    // count of 0.
    const WaveDefinition* definition = ATTACKWAVE_DefinitionAt(STREAM_GetUnitData(unitId), index);
    if (!definition || type < 0 || type >= definition->typeCount) return nullptr;
    const WaveSpawnType* spawn = WAVE_SpawnType(definition, uint32_t(type));
    *count = spawn->markerCount;
    // Points at the definition's own list, the one TrySpawn draws its markers from. The caller
    // must not free it or keep it longer than the unit's data.
    return WAVE_SpawnMarkers(spawn);
}
