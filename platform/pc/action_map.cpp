/*
 * Turns a controller's buttons and axes into timed actions by running a table of bindings through
 * small state machines. PAD_GetActionTable finds and checks the table, and Init, which must come
 * first, ties a map to its player's fixed storage and links each row to its nodes. Process then
 * clears the one-update edges and lets Update read the buttons, move the nodes on with Advance and
 * write the outcome into the row's action record. Save and Restore keep this state in two levels,
 * but not the channel switches, which both players share.
 */
#include "platform/pc/action_map.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/general_data.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"

namespace {

constexpr int32_t kPlayers = 2;
constexpr uint8_t kNoDefinition = 255;
constexpr int32_t KIND_BUTTON = 1;
constexpr int32_t KIND_AXIS_RANGE = 2;
constexpr uint32_t NODE_MARKED = 0x100;
constexpr uint32_t NODE_MARK = 0x200;

struct PlayerStorage {
    ActionRecord actions[kActionCount];
    ActionMap::RowState rows[kActionRowLimit];
    ActionMap::Node nodes[kActionNodeLimit];
};
PlayerStorage s_storage[kPlayers];
// One switch per channel for both players. Static storage starts at zero, so each channel is off
// until SetChannelEnabled turns it on.
uint8_t s_channels[kActionChannelCount];

int32_t Kind(const ActionDefinition& d) {
    return d.kindStep >> 4;
}

int32_t Step(const ActionDefinition& d) {
    return d.kindStep & 0xF;
}

void Warn(const char* format, int32_t a, int32_t b) {
    char line[160];
    snprintf(line, sizeof line, format, a, b);
    HOST_DebugOutput(line);
}

// Whether the general bank's file holds n records of T at p, aligned as T.
template <class T>
bool HoldsAligned(const T* p, uint64_t n) {
    return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0 && GENERAL_Holds(p, n * sizeof(T));
}

}  // namespace

// The scheme comes from the profile and the array has no count: a scheme
// whose slot, table, rows or definitions lie outside the general bank's
// file, or is not aligned for its records, is refused, and the maps run
// without a table.
const ActionTable* PAD_GetActionTable(int32_t scheme) {
    if (!g_generalGameData || scheme < 0) return nullptr;
    const Ptr32<Ptr32<const ActionTable>>* tables =
        reinterpret_cast<const Ptr32<Ptr32<const ActionTable>>*>(g_generalGameData + kGeneralActionTablesOffset);
    const Ptr32<const ActionTable>* array = tables->Get();
    if (!array) return nullptr;
    const Ptr32<const ActionTable>* slot = array + scheme;
    const ActionTable* table = HoldsAligned(slot, 1) ? slot->Get() : nullptr;
    // The slot is checked before it is read, and the table before its counts and pointers are
    // used. Null rows or definitions pass, since Init copes with both.
    const bool whole = table && HoldsAligned(table, 1) &&
                       (!table->rows || HoldsAligned(table->rows.Get(), table->rowCount)) &&
                       (!table->definitions || HoldsAligned(table->definitions.Get(), table->definitionCount));
    if (whole) return table;
    Warn("WARNING: control scheme %d has no action table in the general data\n", scheme, 0);
    return nullptr;
}

bool ActionMap::ChannelEnabled(int32_t channel) {
    return channel >= 0 && channel < kActionChannelCount && s_channels[channel] != 0;
}

// Without a table the action records are still cleared and both counts stay zero, so the row and
// node loops do nothing. Maps given the same player share one storage.
void ActionMap::Init(const ActionTable* table, ControllerState* controller, int32_t player) {
    PlayerStorage& storage = s_storage[player & 1];
    m_actions = storage.actions;
    m_rows = storage.rows;
    m_nodes = storage.nodes;
    m_table = table;
    m_controller = controller;
    memset(storage.actions, 0, sizeof storage.actions);
    memset(storage.rows, 0, sizeof storage.rows);
    m_rowCount = 0;
    m_nodeCount = 0;
    m_tableRows = table ? table->rows.Get() : nullptr;
    if (!table || !m_tableRows) return;

    ActionDefinition* definitions = table->definitions.Get();
    const uint32_t definitionCount = definitions ? table->definitionCount : 0;
    // Written into the table itself, so Advance can add releaseWindow to a press time without a
    // special case for 0.
    for (uint32_t d = 0; d < definitionCount; ++d)
        if (definitions[d].releaseWindow == 0) definitions[d].releaseWindow = kNoReleaseWindow;

    if (table->rowCount > uint32_t(kActionRowLimit))
        Warn("WARNING: action table has %d rows; the rows past %d are ignored\n", int32_t(table->rowCount),
             kActionRowLimit);
    m_rowCount = table->rowCount > uint32_t(kActionRowLimit) ? kActionRowLimit : int32_t(table->rowCount);
    bool refused = false;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        const ActionRow& row = m_tableRows[r];
        Node** link = &m_rows[r].first;
        for (uint8_t index : {row.first, row.second}) {
            if (index == kNoDefinition) break;
            if (index >= definitionCount) {
                Warn("WARNING: action row %d names definition %d, which the table does not hold\n", r, index);
                break;
            }
            if (m_nodeCount == kActionNodeLimit) {
                refused = true;
                break;
            }
            Node& node = m_nodes[m_nodeCount++];
            node = Node{};
            node.definition = &definitions[index];
            node.flags = ACTION_UP;
            *link = &node;
            link = &node.next;
        }
    }
    if (refused)
        Warn("WARNING: action table needs more than %d binding nodes; bindings from row %d on are refused\n",
             kActionNodeLimit, m_rowCount);
}

float ActionMap::Value(const ActionDefinition& d) const {
    return Kind(d) == KIND_AXIS_RANGE ? m_controller->GetAxis(d.index) : m_controller->GetButton(d.index);
}

// The mask matters for buttons alone. An axis has no press edge here: one already in range
// satisfies a node that waits for a press.
bool ActionMap::Test(const Node& node, uint32_t mask) const {
    const ActionDefinition& d = *node.definition;
    switch (Kind(d)) {
        case KIND_AXIS_RANGE: {
            const float v = Value(d);
            return d.minimum <= v && v <= d.maximum;
        }
        case KIND_BUTTON:
            return (node.flags & mask) != 0;
        default:
            return false;
    }
}

// Windows are compared in 64 bits: the release window's "none" value plus a
// press time must not wrap.
void ActionMap::Advance(Node& node, uint32_t now) const {
    const ActionDefinition& d = *node.definition;
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps: start
    // 0xFFFFFFF0 and now 0x10 give 32.
    const uint64_t t = uint32_t(now - node.start);
    switch (node.state) {
        // The press must come within pressWindow of start. With a window of 100, a press at 80 is
        // taken and one at 120 fails; without a press the node fails once 100 is exceeded.
        case 2:
            if (Test(node, ACTION_PRESSED)) {
                if (t > d.pressWindow) {
                    node.state = 0;
                } else {
                    node.press = node.pressCopy = uint32_t(t);
                    node.state = d.minimumHold != 0 ? 3 : 1;
                }
            } else if (d.pressWindow < t) {
                node.state = 0;
            }
            break;
        case 1:
            if (Test(node, ACTION_HELD)) break;
            // The release window runs from the press: with press 80 and releaseWindow 200, letting
            // go at 280 gives state 4 and at 281 state 0. Without a release window the node goes
            // to 0, so no tap is reported.
            if (t > uint64_t(d.releaseWindow) + node.press)
                node.state = 0;
            else
                node.state = d.releaseWindow == kNoReleaseWindow ? 0 : 4;
            break;
        // With press 80, minimumHold 500 and no release window, the node is satisfied from 580 on;
        // letting go at 400 fails it.
        case 3:
            if (t > uint64_t(d.releaseWindow) + node.press) break;
            if (!Test(node, ACTION_HELD))
                node.state = 0;
            else if (t >= uint64_t(d.minimumHold) + node.press)
                node.state = 1;
            break;
        default:
            break;
    }
}

// The edges must be cleared first. Update leaves the record of an idle row alone, so a release
// from the last update would otherwise be reported again.
void ActionMap::Process() {
    ClearEdges();
    Update();
}

void ActionMap::ClearEdges() {
    constexpr uint32_t kEdges = ACTION_TAP | ACTION_PRESSED | ACTION_RELEASED;
    if (!m_actions) return;
    for (int32_t a = 0; a < kActionCount; ++a) m_actions[a].flags &= ~kEdges;
    for (int32_t n = 0; n < m_nodeCount; ++n) m_nodes[n].flags &= ~kEdges;
}

// Needs a controller even when the map has no rows. Rows that name the same action write one
// record, in table order.
void ActionMap::Update() {
    const uint32_t now = m_controller->GetTime();
    for (int32_t r = 0; r < m_rowCount; ++r) {
        const ActionRow& row = m_tableRows[r];
        RowState& rs = m_rows[r];
        ActionRecord& action = m_actions[row.action];
        const int32_t before = rs.state;

        for (Node* node = rs.first; node; node = node->next) {
            const ActionDefinition& d = *node->definition;
            if (Kind(d) != KIND_BUTTON) continue;
            // A mark lasts two updates: 0x200 becomes 0x114 in the first, ClearEdges leaves 0x104,
            // and the second gives 0x14. The third reads the real button again and reports a
            // release if it is up. Setting the row to idle lets the repeated press start it
            // afresh.
            if (node->flags & (NODE_MARKED | NODE_MARK)) {
                rs.state = 0;
                node->flags = ACTION_PRESSED | ACTION_HELD | ((node->flags & NODE_MARK) ? NODE_MARKED : 0);
                continue;
            }
            const float v = Value(d);
            if (d.minimum <= v && v <= d.maximum)
                node->flags = (node->flags & ACTION_UP) ? ACTION_PRESSED | ACTION_HELD : ACTION_HELD;
            else
                node->flags = (node->flags & ACTION_HELD) ? ACTION_RELEASED | ACTION_UP : ACTION_UP;
        }

        // The buttons were read above even for a channel that is off, so a key held while the
        // channel is switched on shows as held, not pressed, and does not start the row.
        if (ChannelEnabled(row.channel) && rs.first) {
            bool running = true;
            if (rs.state == 0) {
                bool starts = false;
                for (Node* node = rs.first; node && !starts; node = node->next)
                    starts = Step(*node->definition) == 0 && Test(*node, ACTION_PRESSED);
                if (starts) {
                    rs.step = 0;
                    rs.state = 2;
                    rs.time = now;
                    for (Node* node = rs.first; node; node = node->next) {
                        node->state = 2;
                        node->start = now;
                    }
                } else {
                    running = false;
                }
            }
            bool allSatisfied = true;
            bool stepComplete = true;
            for (Node* node = rs.first; node && running; node = node->next) {
                // Earlier steps keep being advanced, so letting go of a step 0 button before the
                // last step is done ends the row.
                if (Step(*node->definition) > rs.step) {
                    allSatisfied = false;
                    continue;
                }
                Advance(*node, now);
                // One failed or released node ends the row. The action reports a release only if
                // it had been pressed; a sequence given up halfway sets ACTION_UP.
                if (node->state == 0 || node->state == 4) {
                    rs.state = 0;
                    if (action.flags & (ACTION_PRESSED | ACTION_HELD))
                        action.flags = ACTION_RELEASED | (node->state == 4 ? ACTION_TAP : 0);
                    else
                        action.flags = ACTION_UP;
                    running = false;
                } else if (node->state != 1) {
                    allSatisfied = false;
                    stepComplete = false;
                }
            }
            if (running) {
                // One button without a minimum hold gets here in the very update of its press, as
                // its node goes from 2 to 1 at once.
                if (allSatisfied) {
                    if (rs.state == 1) {
                        action.flags = ACTION_HELD;
                    } else {
                        rs.state = 1;
                        action.flags = ACTION_PRESSED | ACTION_HELD;
                    }
                }
                // The next step's press window runs from this moment: if step 0 completes at 1000
                // and the following binding has a pressWindow of 200, a press at 1150 gives t 150
                // and counts.
                if (stepComplete) {
                    ++rs.step;
                    for (Node* node = rs.first; node; node = node->next)
                        if (Step(*node->definition) == rs.step) node->start = now;
                }
            }
        }
        if (rs.state != before) action.time = now;
    }
}

// Rows become in progress, not idle, so their press windows run from now. Node flags are kept: a
// button already down must be released and pressed again to count.
void ActionMap::Reset() {
    if (!m_actions) return;
    const uint32_t now = m_controller->GetTime();
    for (int32_t r = 0; r < m_rowCount; ++r) m_rows[r].state = 2;
    for (int32_t n = 0; n < m_nodeCount; ++n) {
        m_nodes[n].state = 2;
        m_nodes[n].start = now;
    }
    for (int32_t a = 0; a < kActionCount; ++a) {
        m_actions[a].flags = ACTION_UP;
        m_actions[a].time = now;
    }
}

// level must be 0 or 1, the size of the saved arrays.
void ActionMap::Save(int32_t level) {
    if (!m_actions) return;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        RowState& rs = m_rows[r];
        rs.savedTime[level] = rs.time;
        rs.savedStep[level] = rs.step;
        rs.savedState[level] = rs.state;
    }
    for (int32_t n = 0; n < m_nodeCount; ++n) {
        Node& node = m_nodes[n];
        node.savedState[level] = node.state;
        node.savedStart[level] = node.start;
        node.savedPress[level] = node.press;
        node.savedPressCopy[level] = node.pressCopy;
        node.savedFlags[level] = node.flags;
    }
    for (int32_t a = 0; a < kActionCount; ++a) {
        m_actions[a].savedFlags[level] = m_actions[a].flags;
        m_actions[a].savedTime[level] = m_actions[a].time;
    }
}

// Shifting hides the pause from the windows: start 1000, saved at 1500 and restored at 5500 with
// shift 4000, becomes 5000, so 500 ms have still passed. press is measured from start, not from
// the clock, and comes back unshifted.
void ActionMap::Restore(int32_t level, uint32_t shift) {
    if (!m_actions) return;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        RowState& rs = m_rows[r];
        rs.time = rs.savedTime[level] + shift;
        rs.step = rs.savedStep[level];
        rs.state = rs.savedState[level];
    }
    for (int32_t n = 0; n < m_nodeCount; ++n) {
        Node& node = m_nodes[n];
        node.state = node.savedState[level];
        node.start = node.savedStart[level] + shift;
        node.press = node.savedPress[level];
        node.pressCopy = node.savedPressCopy[level];
        node.flags = node.savedFlags[level];
    }
    for (int32_t a = 0; a < kActionCount; ++a) {
        m_actions[a].flags = m_actions[a].savedFlags[level];
        m_actions[a].time = m_actions[a].savedTime[level] + shift;
    }
}

bool ActionMap::SetChannelEnabled(int32_t channel, bool on) {
    if (channel < 0 || channel >= kActionChannelCount) return false;
    const bool previous = s_channels[channel] != 0;
    s_channels[channel] = on ? 1 : 0;
    if (on) return previous;
    // Update skips the rows of a channel that is off and would not release a held action, so it is
    // done here, for both players.
    for (int32_t player = 0; player < kPlayers; ++player) {
        ActionMap* map = PAD_GetActionMap(player);
        if (!map || !map->m_actions) continue;
        for (int32_t r = 0; r < map->m_rowCount; ++r) {
            const ActionRow& row = map->m_tableRows[r];
            if (row.channel != channel) continue;
            map->m_rows[r].state = 0;
            ActionRecord& action = map->m_actions[row.action];
            action.flags = (action.flags & (ACTION_PRESSED | ACTION_HELD)) ? ACTION_RELEASED : ACTION_UP;
        }
    }
    return previous;
}

void ActionMap::MarkActionBindings(int32_t action) {
    for (int32_t r = 0; r < m_rowCount; ++r) {
        if (m_tableRows[r].action != action) continue;
        for (Node* node = m_rows[r].first; node; node = node->next) node->flags |= NODE_MARK;
    }
}

const char* ActionMap::GetKeyName(int32_t action) const {
    ControllerMapping* mapping = m_controller ? m_controller->GetMapping() : nullptr;
    if (!mapping) return nullptr;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        if (m_tableRows[r].action != action) continue;
        for (const Node* node = m_rows[r].first; node; node = node->next) {
            const ActionDefinition& d = *node->definition;
            if (Kind(d) != KIND_BUTTON || !mapping->GetBinding(d.index, 0)) continue;
            if (const char* name = mapping->GetButtonName(d.index)) return name;
        }
    }
    return nullptr;
}

// The first row naming the action decides: if it has no node the answer is 0, even when a later
// row has one.
uint8_t ActionMap::GetActionTag(int32_t action) const {
    for (int32_t r = 0; r < m_rowCount; ++r) {
        if (m_tableRows[r].action != action) continue;
        return m_rows[r].first ? m_rows[r].first->definition->tag : 0;
    }
    return 0;
}
