/*
 * Keeps a snapshot of buttons and axes for each player and passes it on to that player's action
 * map. PAD_Init builds the chain from input manager to mapping to controller states, and
 * PAD_Shutdown takes it down in the opposite order. PAD_UpdateAll then pulls events through the
 * mapping into the snapshots. Pushing and popping save and restore the snapshots of all players
 * together in a small stack whose depth is shared by the rumble and the plain variants.
 */
#include "platform/pc/controllers.h"

#include <cstring>

#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/input_devices.h"

namespace {

constexpr int32_t kReadChunk = 512;
constexpr int32_t kSaveLevels = 2;
// Array sizes for a controller without a mapping, so its queries still have zeroed states to read.
constexpr uint32_t kNoMappingButtons = 16;
constexpr uint32_t kNoMappingAxes = 12;

bool s_initialised;
int32_t s_depth;
// Pushes refused for want of a level, each waiting for its pop.
int32_t s_refusedPushes;
// Owned here and lent to the first controller; the second has none.
ControllerMapping* s_mapping;
ControllerState* s_controllers[kPadPlayers];

bool Push() {
    // The depth is also the level index for Save, so it must be below the limit before anything is
    // stored.
    if (s_depth >= kSaveLevels) {
        HOST_DebugOutput("WARNING: controller state pushed with both levels in use; push ignored\n");
        ++s_refusedPushes;
        return false;
    }
    for (ControllerState* c : s_controllers)
        if (c) c->Save(s_depth);
    ++s_depth;
    return true;
}

void Pop() {
    // Refused pushes are the innermost ones, so their pops come first. After three pushes on two
    // levels, the first pop only cancels the third push and restores nothing.
    if (s_refusedPushes > 0) {
        --s_refusedPushes;
        return;
    }
    if (s_depth <= 0) return;
    --s_depth;
    for (ControllerState* c : s_controllers) {
        if (!c) continue;
        c->Restore(s_depth);
        // The first update does the forced read that Restore asked for; the second moves those
        // values into previous. A button held down across the pop then reads as down, not as newly
        // pressed.
        c->Update();
        c->Update();
    }
}

}  // namespace

// --- ControllerState ------------------------------------------------------------

ControllerState::ControllerState(ControllerMapping* mapping)
    : m_buttonCount(mapping ? uint32_t(mapping->GetButtonCount()) : kNoMappingButtons),
      m_axisCount(mapping ? uint32_t(mapping->GetAxisCount()) : kNoMappingAxes),
      m_mapping(mapping) {
    m_buttons = new Button[m_buttonCount]();
    m_axes = new Axis[m_axisCount]();
}

ControllerState::~ControllerState() {
    delete m_actionMap;
    delete[] m_buttons;
    delete[] m_axes;
}

// Each call starts a new comparison for the pressed and released flags, so such a flag lasts until
// the next update. Without a mapping it returns early and the action map is not processed.
void ControllerState::Update() {
    if (!m_mapping) {
        m_forceRead = 0;
        return;
    }
    m_time = m_mapping->GetTime();
    // Must come before the read, or the old values would be overwritten before they are kept.
    for (uint32_t b = 0; b < m_buttonCount; ++b) m_buttons[b].previous = m_buttons[b].current;
    InputEvent events[kReadChunk];
    int32_t got;
    do {
        got = m_mapping->Read(events, kReadChunk, m_forceRead != 0);
        for (int32_t i = 0; i < got; ++i) {
            const InputEvent& e = events[i];
            if (e.index < 0) continue;
            if (e.type == INPUT_EVENT_BUTTON && uint32_t(e.index) < m_buttonCount)
                m_buttons[e.index].current = e.value;
            else if (e.type == INPUT_EVENT_AXIS && uint32_t(e.index) < m_axisCount)
                m_axes[e.index].current = e.value;
        }
    } while (got == kReadChunk);
    // Runs after the whole read, so the actions see the new buttons and axes.
    if (m_actionMap) m_actionMap->Process();
    m_forceRead = 0;
}

// Zeroes current and previous together, so clearing a held button does not show up as a release.
// The next update forces a read to pick up what is still held.
void ControllerState::Clear() {
    for (uint32_t b = 0; b < m_buttonCount; ++b) m_buttons[b].current = m_buttons[b].previous = 0.0f;
    for (uint32_t a = 0; a < m_axisCount; ++a) m_axes[a].current = 0.0f;
    m_forceRead = 1;
    if (m_actionMap) m_actionMap->Reset();
}

// The level is not checked here; Push passes only 0 or 1.
void ControllerState::Save(int32_t level) {
    for (uint32_t b = 0; b < m_buttonCount; ++b) {
        m_buttons[b].savedCurrent[level] = m_buttons[b].current;
        m_buttons[b].savedPrevious[level] = m_buttons[b].previous;
    }
    for (uint32_t a = 0; a < m_axisCount; ++a) m_axes[a].saved[level] = m_axes[a].current;
    m_savedTime[level] = m_time;
    if (m_actionMap) m_actionMap->Save(level);
}

void ControllerState::Restore(int32_t level) {
    for (uint32_t b = 0; b < m_buttonCount; ++b) {
        m_buttons[b].current = m_buttons[b].savedCurrent[level];
        m_buttons[b].previous = m_buttons[b].savedPrevious[level];
    }
    for (uint32_t a = 0; a < m_axisCount; ++a) m_axes[a].current = m_axes[a].saved[level];
    m_forceRead = 1;
    // The second argument is the time between the save and the last update, which lets the action
    // map allow for the time spent away.
    if (m_actionMap) m_actionMap->Restore(level, m_time - m_savedTime[level]);
}

float ControllerState::GetButton(int32_t n) const {
    return n >= 0 && uint32_t(n) < m_buttonCount ? m_buttons[n].current : 0.0f;
}

float ControllerState::GetAxis(int32_t n) const {
    return n >= 0 && uint32_t(n) < m_axisCount ? m_axes[n].current : 0.0f;
}

// A button is down from 0.5 upward. Previous 0 and current 1 give down and pressed; previous 1 and
// current 0 give up and released. An index out of range reads as up.
uint32_t ControllerState::GetButtonFlags(int32_t n) const {
    if (n < 0 || uint32_t(n) >= m_buttonCount) return PAD_UP;
    const bool down = m_buttons[n].current >= 0.5f;
    const bool wasDown = m_buttons[n].previous >= 0.5f;
    if (down) return wasDown ? PAD_DOWN : PAD_DOWN | PAD_PRESSED;
    return wasDown ? PAD_UP | PAD_RELEASED : PAD_UP;
}

bool ControllerState::AnyButton(uint32_t mask) const {
    for (uint32_t b = 0; b < m_buttonCount; ++b)
        if (GetButtonFlags(int32_t(b)) & mask) return true;
    return false;
}

// The map is created on first use and kept; later calls only initialise it again with the new
// table.
void ControllerState::SetActionTable(const ActionTable* table, int32_t player) {
    if (!m_actionMap) m_actionMap = new ActionMap();
    m_actionMap->Init(table, this, player);
}

void ControllerState::EnableAllChannels() {
    // The switch is set through the class, not through this controller's own map.
    for (int32_t channel = 0; channel < kActionChannelCount; ++channel) ActionMap::SetChannelEnabled(channel, true);
}

// --- The controllers module -------------------------------------------------------

int32_t PAD_Init() {
    TRACE_NoteCall("PAD_Init");
    // A second call first frees the old objects, which would otherwise be lost when the pointers
    // are overwritten.
    if (s_initialised) PAD_Shutdown();
    s_initialised = true;
    s_depth = 0;
    s_refusedPushes = 0;
    // Must precede the mapping, whose constructor asks the manager for its counts.
    INPUT_Init();
    PCInputManager* manager = INPUT_GetManager();
    s_mapping = manager ? new ControllerMapping(manager) : nullptr;
    s_controllers[0] = new ControllerState(s_mapping);
    s_controllers[1] = new ControllerState(nullptr);
    const ActionTable* table = PAD_GetActionTable(0);
    for (int32_t player = 0; player < kPadPlayers; ++player) {
        s_controllers[player]->SetActionTable(table, player);
        s_controllers[player]->EnableAllChannels();
    }
    PADSHOCK_Init();
    return 1;
}

void PAD_Shutdown() {
    TRACE_NoteCall("PAD_Shutdown");
    if (!s_initialised) return;
    // Goes from user to used: the controllers point to the mapping and the mapping to the manager,
    // so each is deleted before what it points to.
    PADSHOCK_Shutdown();
    for (ControllerState*& c : s_controllers) {
        delete c;
        c = nullptr;
    }
    delete s_mapping;
    s_mapping = nullptr;
    INPUT_Shutdown();
    s_initialised = false;
}

bool PAD_IsInitialised() {
    return s_initialised;
}

bool PAD_IsPresent(int32_t player) {
    // Tells whether the player has a mapping, not whether a pad is plugged in; the second player
    // has none.
    const ControllerState* c = PAD_GetController(player);
    return c && c->GetMapping();
}

ControllerState* PAD_GetController(int32_t player) {
    return player >= 0 && player < kPadPlayers ? s_controllers[player] : nullptr;
}

ControllerMapping* PAD_GetMapping(int32_t player) {
    const ControllerState* c = PAD_GetController(player);
    return c ? c->GetMapping() : nullptr;
}

ActionMap* PAD_GetActionMap(int32_t player) {
    const ControllerState* c = PAD_GetController(player);
    return c ? c->GetActionMap() : nullptr;
}

void PAD_UpdateAll() {
    TRACE_NoteCall("PAD_UpdateAll");
    if (!s_initialised) return;
    for (ControllerState* c : s_controllers)
        if (c) c->Update();
}

// Saved levels are dropped too, so a pop that still follows finds depth 0 and restores no state.
void PAD_ClearAll() {
    s_depth = 0;
    s_refusedPushes = 0;
    for (ControllerState* c : s_controllers)
        if (c) c->Clear();
}

void PAD_SetActionTable(int32_t scheme) {
    const ActionTable* table = PAD_GetActionTable(scheme);
    for (int32_t player = 0; player < kPadPlayers; ++player) {
        if (!s_controllers[player]) continue;
        s_controllers[player]->SetActionTable(table, player);
        // Input held under the old table is wiped and read afresh for the new one.
        s_controllers[player]->Clear();
    }
}

void PAD_PushState() {
    // A refused push leaves the rumble as it is, and so does its pop.
    if (s_depth < kSaveLevels) PADSHOCK_Suspend();
    Push();
}

void PAD_PopState() {
    // Read before Pop, which lowers the count and would hide that this pop belongs to a refused
    // push.
    const bool refused = s_refusedPushes > 0;
    Pop();
    if (!refused) PADSHOCK_Resume();
}

// Uses the same levels as PAD_PushState but leaves the rumble alone, so it pairs with
// PAD_RestoreState.
void PAD_SaveState() {
    Push();
}

void PAD_RestoreState() {
    Pop();
}

int32_t PAD_GetSaveDepth() {
    return s_depth;
}
