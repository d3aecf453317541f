#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

class ControllerState;

// An action table of the general game data: rows name an action and one or
// two bindings; bindings are recognisers with time windows.
struct ActionRow {
    uint8_t action;
    uint8_t channel;  // 0 to 22
    uint8_t first;    // definition index, 255 none
    uint8_t second;   // definition index, 255 none
    uint8_t unused;
};
static_assert(sizeof(ActionRow) == 5);

struct ActionDefinition {
    uint8_t tag;
    uint8_t kindStep;  // kind in the high four bits (1 button, 2 axis range), step in the low four
    uint16_t index;    // button or axis of the controller
    uint32_t pressWindow;    // W, ms
    uint32_t releaseWindow;  // H, ms; 0 none
    uint32_t minimumHold;    // M, ms
    float minimum, maximum;  // range in which the value counts as held
};
static_assert(sizeof(ActionDefinition) == 24);

struct ActionTable {
    uint32_t rowCount;
    Ptr32<ActionRow> rows;
    uint32_t definitionCount;
    Ptr32<ActionDefinition> definitions;
};
static_assert(sizeof(ActionTable) == 16);

// The general game data's word at this offset points to the array of table
// pointers, indexed by control scheme.
constexpr uint32_t kGeneralActionTablesOffset = 128;

// Action and binding flags.
constexpr uint32_t ACTION_TAP = 0x2;  // released within the release window
constexpr uint32_t ACTION_HELD = 0x4;
constexpr uint32_t ACTION_UP = 0x8;
constexpr uint32_t ACTION_PRESSED = 0x10;
constexpr uint32_t ACTION_RELEASED = 0x20;

struct ActionRecord {
    uint32_t flags;
    uint32_t time;  // of the last change, ms
    uint32_t savedFlags[2];
    uint32_t savedTime[2];
};

constexpr int32_t kActionCount = 256;
constexpr int32_t kActionRowLimit = 256;
constexpr int32_t kActionNodeLimit = 168;
constexpr int32_t kActionChannelCount = 23;
constexpr uint32_t kNoReleaseWindow = 0x70000000;

// Evaluates a player's action table after every controller update. Storage
// is fixed per player: 256 actions, 256 rows and 168 binding nodes; a table
// that needs more has the rest refused with a warning.
class ActionMap {
public:
    struct Node {
        int32_t state;  // 0 failed, 1 satisfied, 2 waiting for the press, 3 holding, 4 released in the window
        uint32_t start, press, pressCopy;
        const ActionDefinition* definition;
        uint32_t flags;
        int32_t savedState[2];
        uint32_t savedStart[2], savedPress[2], savedPressCopy[2], savedFlags[2];
        Node* next;
    };
    struct RowState {
        uint32_t time;
        int32_t step;
        Node* first;
        int32_t state;  // 0 idle, 1 all satisfied, 2 in progress
        int32_t savedStep[2];
        uint32_t savedTime[2];
        int32_t savedState[2];
    };

    // Points the map at its player's storage, builds the nodes and puts the
    // "no release window" value into the table's empty release windows.
    void Init(const ActionTable* table, ControllerState* controller, int32_t player);
    void Process();
    void ClearEdges();
    void Update();
    void Reset();
    void Save(int32_t level);
    // Every time is moved on by shift (the time spent since the save).
    void Restore(int32_t level, uint32_t shift);
    // Returns the previous setting; switching a channel off releases its actions.
    static bool SetChannelEnabled(int32_t channel, bool on);
    // For the next two updates the action's bindings count as just pressed.
    void MarkActionBindings(int32_t action);
    uint8_t GetActionTag(int32_t action) const;
    // The display name of the key or button bound to the action (through the
    // first button binding of its rows that the controller's mapping binds);
    // null when none is.
    const char* GetKeyName(int32_t action) const;

    const ActionRecord& GetAction(int32_t action) const { return m_actions[action & 0xFF]; }
    int32_t GetRowCount() const { return m_rowCount; }
    int32_t GetNodeCount() const { return m_nodeCount; }

private:
    float Value(const ActionDefinition& d) const;
    bool Test(const Node& node, uint32_t mask) const;
    void Advance(Node& node, uint32_t now) const;
    static bool ChannelEnabled(int32_t channel);

    ActionRecord* m_actions = nullptr;
    RowState* m_rows = nullptr;
    Node* m_nodes = nullptr;
    const ActionTable* m_table = nullptr;
    const ActionRow* m_tableRows = nullptr;
    ControllerState* m_controller = nullptr;
    int32_t m_rowCount = 0;
    int32_t m_nodeCount = 0;
};

// Table n of the general game data; null when the data or the table is not
// there.
const ActionTable* PAD_GetActionTable(int32_t scheme);
