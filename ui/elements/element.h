#pragma once
#include <cstdint>

#include "ui/screens/ui_data.h"

struct DrawStateStack;
struct TrackPlayer;
struct UIPage;

// What opening an element is given: a word no operation reads, the page
// being opened, and a string (null except for list rows).
struct UIOpenContext {
    uint32_t unused;
    UIPage* page;
    const char* string;
};

// The class number in an operation slot, and the mark of a record bound as
// a group whatever its type.
constexpr uint32_t kElementClassMask = 0xFF;
constexpr uint32_t kElementBoundAsGroup = 0x100;
// A container reached again below itself: bound without its children, it
// fails to open and passes nothing on, so no operation runs round the loop.
constexpr uint32_t kElementContainsItself = 0x200;

// An element record of the loaded UI data. Binding writes the number of its
// class into the operation slot; every operation goes through the static
// table of classes by that number.
struct UIElement {
    UIElementHeader header;

    bool Open(const UIOpenContext& context);
    void Close();
    void Show();
    void Deactivate(int32_t flag);
    void Draw(DrawStateStack* state);
    // The input code consumed, or 0.
    int32_t Update(UIPage* page, int32_t code);
    void SetFocusColour(uint32_t colour);
    void ClearFocusColour();
    void SetOpacity(float factor);
    TrackPlayer* GetTrackPlayer();
    KeyframeSetList* GetTrackSet();
    void PlayEvent(int32_t event);
    void ChainEvent(int32_t a, int32_t b);
    bool IsEventDone(int32_t event);

    bool IsHidden() const { return (header.flags & kElemHidden) != 0; }
    bool IsLooped() const { return (header.operations & kElementContainsItself) != 0; }

    // Binds by the type (types outside 0 to 15 bind to the inert base
    // element, with a warning); containers bind their children.
    static void Bind(UIElement* element);
    // Binds any record as a group (screen roots, a value switch's children).
    static void BindGroup(UIElement* element);

    // Relative (flag 12): the parent's position is added; otherwise an x or
    // y of exactly 0 takes the parent's. True when the parent's position was
    // used.
    bool ResolvePosition(float* x, float* y, const DrawStateStack* parent) const;
    // The visibility condition: true hides the element for this call; 0
    // never hides; flag 10 inverts the answer.
    bool TestCondition(uint16_t condition) const;
};


// The interface every class implements; slots 11 to 13 have shared forms.
class UIElementClass {
public:
    virtual bool Open(UIElement* e, const UIOpenContext& context) const;
    virtual void Close(UIElement* e) const;
    virtual void Show(UIElement* e) const;
    virtual void Deactivate(UIElement* e, int32_t flag) const;
    virtual void Draw(UIElement* e, DrawStateStack* state) const;
    virtual int32_t Update(UIElement* e, UIPage* page, int32_t code) const;
    virtual void SetFocusColour(UIElement* e, uint32_t colour) const;
    virtual void ClearFocusColour(UIElement* e) const;
    virtual void SetOpacity(UIElement* e, float factor) const;
    virtual TrackPlayer* GetTrackPlayer(UIElement* e) const;
    virtual KeyframeSetList* GetTrackSet(UIElement* e) const;
    virtual void PlayEvent(UIElement* e, int32_t event) const;
    virtual void ChainEvent(UIElement* e, int32_t a, int32_t b) const;
    virtual bool IsEventDone(UIElement* e, int32_t event) const;
    virtual void Reserved(UIElement* e) const;
    // Binds the record's children, after its own slot was written.
    virtual void BindChildren(UIElement* e) const;
};

// The class an element operates through.
const UIElementClass* UI_ElementClass(const UIElement* element);

// True when the element is reached again below itself through containers.
bool UI_ContainsItself(UIElement* element);

// Where the element classes of each type live.
const UIElementClass* UI_GroupClass();
const UIElementClass* UI_TextClass(int16_t type);
const UIElementClass* UI_ValueSwitchClass();
const UIElementClass* UI_PlayerSwitchClass();
const UIElementClass* UI_KnobClass();
const UIElementClass* UI_OptionClass();
const UIElementClass* UI_ModelClass();
const UIElementClass* UI_PictureClass();
const UIElementClass* UI_ImageClass();
const UIElementClass* UI_BarClass();
const UIElementClass* UI_PanelClass();
const UIElementClass* UI_FrameClass();
const UIElementClass* UI_ScrollListClass();
