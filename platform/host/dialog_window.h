#pragma once
#include <cstdint>
#include <vector>

// A dialog drawn from a model of its controls, in its own small window with
// its own OpenGL context (Dear ImGui). The model holds every rule; the window
// only shows the controls as they are and hands each change back.

enum HostControlKind : int32_t {
    HOST_CONTROL_GROUP,
    HOST_CONTROL_LABEL,
    HOST_CONTROL_CHECK,
    HOST_CONTROL_LIST,  // a drop-down list
    HOST_CONTROL_TRACKBAR,
    HOST_CONTROL_BUTTON,
    HOST_CONTROL_DEFAULT_BUTTON,
};

enum HostCheckState : int32_t { HOST_UNCHECKED = 0, HOST_CHECKED = 1, HOST_INDETERMINATE = 2 };

struct HostDialogControl {
    HostControlKind kind;
    int32_t id;
    const char* text;
    int32_t x, y, width, height;  // dialog units
    bool enabled;
    int32_t check;  // HostCheckState
    int32_t itemCount;
    const char* const* items;
    int32_t selection;  // -1 none
    int32_t position, rangeMin, rangeMax;
};

class HostDialog {
public:
    virtual const char* GetTitle() const = 0;
    // The dialog's present size in dialog units; controls outside it are
    // not shown.
    virtual void GetSize(int32_t* width, int32_t* height) const = 0;
    virtual int32_t GetControlCount() const = 0;
    // The texts and items stay valid until the next Change.
    virtual void GetControl(int32_t index, HostDialogControl* control) const = 0;
    // The user changed a control: a check box's new state, a list's selected
    // item, a trackbar's position; buttons pass 0.
    virtual void Change(int32_t id, int32_t value) = 0;
    // -1 while the dialog runs, else what it ended with.
    virtual int32_t GetResult() const = 0;

protected:
    ~HostDialog() = default;
};

// Shows the dialog until it ends; false, with nothing shown, when there is no
// display or its window cannot be made.
bool HOST_RunDialog(HostDialog* dialog, void* parent);

// A rectangle of the dialog's window, in pixels from its top left.
struct HostDialogArea {
    float left, top, right, bottom;
};

// Where the dialog's controls are drawn in its font. Dialog units are
// converted as dialogs convert them, a quarter of the font's average
// character width across and an eighth of its height down, and widened where
// a text in that font would not fit the box its control was given.
struct HostDialogLayout {
    float unitX, unitY;     // pixels per dialog unit
    int32_t width, height;  // the window at the dialog's present size
    float frameHeight;      // of check boxes, lists and trackbars
    // Per control, in the dialog's order: what it draws on (a group: its
    // title), and for groups the frame around their controls.
    std::vector<HostDialogArea> areas;
    std::vector<HostDialogArea> frames;
};
void HOST_LayoutDialog(const HostDialog& dialog, HostDialogLayout* layout);
