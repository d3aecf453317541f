#include "world/eventcode/event_services.h"

#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/service_call.h"
#include "world/eventcode/service_headers.h"
#include "world/game_tracker.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"

alignas(16) EventServicesTable g_eventServicesTable;

namespace {

// A service not built yet: warns once with the slot's name and answers a
// zero of the slot's result kind.
void Unbuilt(const EventServiceRow& row, GuestCpu& cpu) {
    static bool warned[kEventServiceSlotCount];
    if (!warned[row.slot]) {
        warned[row.slot] = true;
        char text[160];
        snprintf(text, sizeof text, "Warning: level code called %s (slot %d), which is not built yet\n", row.name,
                 row.slot);
        HOST_DebugOutput(text);
    }
    if (row.result == 'f') GUEST_SetFloatResult(cpu, 0.0);
    else if (row.result != 'v') GUEST_SetResult64(cpu, 0);
}

void NoService(const EventServiceRow& row, GuestCpu&) {
    char message[128];
    snprintf(message, sizeof message, "Level code called slot %d of the services table, which holds no service",
             row.slot);
    EVENT_LevelCodeFault(message);
}

#define SERVICE(slot, function, arguments, result) SERVICE_AS(slot, #function, &function, arguments, result)
#define SERVICE_AS(slot, name, function, arguments, result)                                       \
    static_assert(SERVICE_KindsMatch<decltype(function)>(arguments, result),                      \
                  "slot " #slot " (" name "): the row's kinds differ from the function's signature");
#define UNBUILT(slot, name, arguments, result)
#define NO_SERVICE(slot)
#include "world/eventcode/event_service_slots.inc"
#undef SERVICE_AS
#undef UNBUILT
#undef NO_SERVICE

#define SERVICE_AS(slot, name, function, arguments, result) \
    {slot, name, arguments, result, &ServiceInvoker<decltype(function)>::Invoke, reinterpret_cast<void*>(function)},
#define UNBUILT(slot, name, arguments, result) {slot, #name, arguments, result, Unbuilt, nullptr},
#define NO_SERVICE(slot) {slot, "(none)", "", 'v', NoService, nullptr},
EventServiceRow s_rows[kEventServiceSlotCount] = {
#include "world/eventcode/event_service_slots.inc"
};
#undef SERVICE
#undef SERVICE_AS
#undef UNBUILT
#undef NO_SERVICE

// How many services of level code are running: what they deliver comes
// from level code. A service that ends by a fault never returns, so no
// unwinding is needed.
int32_t s_serviceDepth;

void ServiceTrap(GuestCpu& cpu, uint32_t slot, void*) {
    const EventServiceRow& row = s_rows[slot];
    ++s_serviceDepth;
    row.invoke(row, cpu);
    --s_serviceDepth;
}

void GuestFault(const char* message) {
    EVENT_LevelCodeFault(message);
}

// The engine's own note of the event variables: level code may write its
// copy in the table, but the engine writes through this one.
int32_t* s_eventVariables;

}  // namespace

bool EVENT_InLevelCodeService() {
    return s_serviceDepth > 0;
}

void EVENT_LevelCodeFault(const char* message) {
    PC_FatalError("%s", message);
}

const EventServiceRow* EVENT_GetServiceRows() {
    return s_rows;
}

void* EVENT_SetServiceFunction(int32_t slot, void* function) {
    void* previous = s_rows[slot].function;
    s_rows[slot].function = function;
    return previous;
}

void EVENT_InitServicesTable() {
    for (int32_t slot = 0; slot < kEventServiceSlotCount; ++slot)
        if (s_rows[slot].slot != slot) PC_FatalError("The services table's row %d is out of its place", slot);
    GUEST_SetFaultHandler(GuestFault);
    EventServicesTable& table = g_eventServicesTable;
    Matrix identity;
    identity.FromQuaternion(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    for (auto& m : table.identity) memcpy(m, identity.m, sizeof m);
    memset(table.zero, 0, sizeof table.zero);
    table.format = kEventServicesFormat;
    table.camera = &g_camera;
    table.levelCode = s_eventVariables = nullptr;
    EVENT_GrantRecords();
    const uint32_t first = GUEST_AddTraps(kEventServiceSlotCount, ServiceTrap, nullptr);
    for (int32_t slot = 0; slot < kEventServiceSlotCount; ++slot) table.slots[slot] = first + uint32_t(slot);
}

void EVENT_GrantRecords() {
    // Level code calls through the table and reads its header; the engine
    // reads the slots back only to test them.
    GUEST_Grant(&g_eventServicesTable, sizeof g_eventServicesTable, GUEST_READ_ONLY);
    // Modules may write any field of the tracker by position, except those
    // the engine follows: its record pointers and the instance sound slots
    // (whose instance pointer it follows), and the bytes past the part
    // modules know.
    GameTracker& tracker = g_gameTracker;
    GUEST_Grant(&tracker, kTrackerLevelCodeSize, GUEST_READ_WRITE);
    GUEST_Grant(reinterpret_cast<uint8_t*>(&tracker) + kTrackerLevelCodeSize,
                sizeof tracker - kTrackerLevelCodeSize, GUEST_READ_ONLY);
    const auto readOnly = [](const auto& field) { GUEST_Grant(&field, sizeof field, GUEST_READ_ONLY); };
    readOnly(tracker.menuStack);
    readOnly(tracker.saveOpRecord);
    readOnly(tracker.loadingUnit);
    readOnly(tracker.playerInstance);
    readOnly(tracker.scratchBuffer);
    readOnly(tracker.drawUnitData);
    readOnly(tracker.instanceSounds);
    readOnly(tracker.cinePlayback);
    // Slots are read by position (the unit id first); only the unit's value
    // of level code is written.
    GUEST_Grant(g_streamUnits, sizeof g_streamUnits, GUEST_READ_ONLY);
    for (StreamUnit& slot : g_streamUnits) GUEST_Grant(&slot.stateValue, sizeof slot.stateValue, GUEST_READ_WRITE);
    // The camera services write the camera; level code reads it.
    GUEST_Grant(&g_camera, sizeof g_camera, GUEST_READ_ONLY);
    // Payloads are cut and filled by the services; level code reads them
    // and hands their addresses on.
    GUEST_Grant(MSG_RingBase(), kMessageRingSize, GUEST_READ_ONLY);
}

void EVENT_SetLevelCodeArea(uint8_t* area) {
    // Level code reads and writes its variables directly, and nothing else
    // of the saved-memory image around them.
    if (s_eventVariables) GUEST_Grant(s_eventVariables, kEventVariableCount * sizeof(int32_t), GUEST_NO_ACCESS);
    if (area) GUEST_Grant(area, kEventVariableCount * sizeof(int32_t), GUEST_READ_WRITE);
    s_eventVariables = reinterpret_cast<int32_t*>(area);
    g_eventServicesTable.levelCode = s_eventVariables;
}

int32_t* EVENT_GetEventVariables() {
    return s_eventVariables;
}
