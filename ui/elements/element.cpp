/*
 * Routes operations on a loaded element record to a shared class object, picked by the low byte of
 * the record's operation slot. Binding has to come first: it writes that slot, tests whether the
 * element can be reached again below itself, and only then lets the class bind the children.
 * Afterwards the UIElement methods look the class up anew on each call and pass the record along.
 * The base class supplies inert defaults, plus event playback built on two getters, the track set
 * and the track player.
 */
#include "ui/elements/element.h"

#include <cstdio>
#include <vector>

#include "platform/host/host.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/keyframes.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/ui_data_check.h"

namespace {

// Serves numbers without a class of their own, so the lookup yields an inert object for them
// instead of null.
const UIElementClass kBaseClass{};

const UIElementClass* ClassOfNumber(uint32_t number) {
    switch (number) {
        case ELEM_GROUP:
            return UI_GroupClass();
        case ELEM_TEXT:
        case ELEM_FORMAT_STRING:
        case ELEM_FORMAT_NUMBER:
            // The number goes along because three element kinds share this call.
            return UI_TextClass(int16_t(number));
        case ELEM_VALUE_SWITCH:
            return UI_ValueSwitchClass();
        case ELEM_PLAYER_SWITCH:
            return UI_PlayerSwitchClass();
        case ELEM_KNOB:
            return UI_KnobClass();
        case ELEM_OPTION:
            return UI_OptionClass();
        case ELEM_MODEL:
            return UI_ModelClass();
        case ELEM_PICTURE:
            return UI_PictureClass();
        case ELEM_IMAGE:
            return UI_ImageClass();
        case ELEM_BAR:
            return UI_BarClass();
        case ELEM_PANEL:
            return UI_PanelClass();
        case ELEM_FRAME:
            return UI_FrameClass();
        case ELEM_SCROLL_LIST:
            return UI_ScrollListClass();
        default:
            return &kBaseClass;
    }
}

// Depth-first search for target below from. The class is an argument because a child's own slot
// may not be written yet while its parent is being bound.
bool Reaches(UIElement* from, int16_t cls, UIElement* target, int32_t depth, std::vector<UIElement*>* seen) {
    bool found = false;
    UI_ForEachChild(from, cls, [&](UIElement* child, int16_t childClass) {
        if (found) return;
        if (child == target) {
            found = true;
            return;
        }
        // A child shared by two parents is searched once. Without this, a loop that bypasses the
        // target would be walked repeatedly down to the depth limit.
        for (UIElement* s : *seen)
            if (s == child) return;
        seen->push_back(child);
        if (depth < kUIMaxElementDepth) found = Reaches(child, childClass, target, depth + 1, seen);
    });
    return found;
}

int16_t BoundClass(const UIElement* e) {
    return int16_t(e->header.operations & kElementClassMask);
}

}  // namespace

const UIElementClass* UI_ElementClass(const UIElement* element) {
    return ClassOfNumber(element->header.operations & kElementClassMask);
}

bool UI_ContainsItself(UIElement* element) {
    std::vector<UIElement*> seen;
    return Reaches(element, BoundClass(element), element, 0, &seen);
}

// --- Dispatch ---------------------------------------------------------------------

bool UIElement::Open(const UIOpenContext& context) {
    return UI_ElementClass(this)->Open(this, context);
}
void UIElement::Close() {
    UI_ElementClass(this)->Close(this);
}
void UIElement::Show() {
    UI_ElementClass(this)->Show(this);
}
void UIElement::Deactivate(int32_t flag) {
    UI_ElementClass(this)->Deactivate(this, flag);
}
void UIElement::Draw(DrawStateStack* state) {
    UI_ElementClass(this)->Draw(this, state);
}
int32_t UIElement::Update(UIPage* page, int32_t code) {
    return UI_ElementClass(this)->Update(this, page, code);
}
void UIElement::SetFocusColour(uint32_t colour) {
    UI_ElementClass(this)->SetFocusColour(this, colour);
}
void UIElement::ClearFocusColour() {
    UI_ElementClass(this)->ClearFocusColour(this);
}
void UIElement::SetOpacity(float factor) {
    UI_ElementClass(this)->SetOpacity(this, factor);
}
TrackPlayer* UIElement::GetTrackPlayer() {
    return UI_ElementClass(this)->GetTrackPlayer(this);
}
KeyframeSetList* UIElement::GetTrackSet() {
    return UI_ElementClass(this)->GetTrackSet(this);
}
void UIElement::PlayEvent(int32_t event) {
    UI_ElementClass(this)->PlayEvent(this, event);
}
void UIElement::ChainEvent(int32_t a, int32_t b) {
    UI_ElementClass(this)->ChainEvent(this, a, b);
}
bool UIElement::IsEventDone(int32_t event) {
    return UI_ElementClass(this)->IsEventDone(this, event);
}

// --- Binding ------------------------------------------------------------------------

void UIElement::Bind(UIElement* element) {
    const int16_t type = element->header.type;
    if (type < 0 || type >= ELEM_TYPES) {
        char line[96];
        snprintf(line, sizeof line, "WARNING: UI element of type %d bound as a plain element\n", type);
        HOST_DebugOutput(line);
    }
    const int16_t cls = UI_ClassOfType(type);
    // The slot must be set before the loop test, which reads the class from it to know how to walk
    // the children.
    element->header.operations = uint32_t(cls);
    // A looped container keeps its class and gets the mark; binding its children would lead back
    // to it without end.
    if (UI_ContainsItself(element))
        element->header.operations |= kElementContainsItself;
    else
        ClassOfNumber(uint32_t(cls))->BindChildren(element);
}

void UIElement::BindGroup(UIElement* element) {
    // The mark sits above the class mask, so dispatch still sees the plain group number.
    element->header.operations = ELEM_GROUP | kElementBoundAsGroup;
    if (UI_ContainsItself(element))
        element->header.operations |= kElementContainsItself;
    else
        UI_GroupClass()->BindChildren(element);
}

// With a parent at (0.5, 0.25), the point (0.1, 0) becomes (0.6, 0.25) when relative, otherwise
// (0.1, 0.25). Both return true.
bool UIElement::ResolvePosition(float* x, float* y, const DrawStateStack* parent) const {
    if (header.flags & kElemRelative) {
        *x += parent->x;
        *y += parent->y;
        return true;
    }
    bool used = false;
    if (*x == 0.0f) *x = parent->x, used = true;
    if (*y == 0.0f) *y = parent->y, used = true;
    return used;
}

bool UIElement::TestCondition(uint16_t condition) const {
    // Leaves before the inversion below, so the invert flag cannot hide an element that has no
    // condition.
    if (condition == 0) return false;
    // Element conditions carry no argument.
    const MenuCondition test = MENU_GetConditionCallback(condition);
    // Just the low byte of the result counts: 0x100 is false. A number without a callback is false
    // too, and therefore hides the element when inverted.
    const bool answer = test && (test(0) & 0xFF) != 0;
    return (header.flags & kElemInvertCondition) ? !answer : answer;
}

// --- The base element and the shared slots ----------------------------------------------

bool UIElementClass::Open(UIElement*, const UIOpenContext&) const {
    return true;
}
void UIElementClass::Close(UIElement*) const {}
void UIElementClass::Show(UIElement*) const {}
void UIElementClass::Deactivate(UIElement*, int32_t) const {}
void UIElementClass::Draw(UIElement*, DrawStateStack*) const {}
int32_t UIElementClass::Update(UIElement*, UIPage*, int32_t) const {
    return 0;
}
void UIElementClass::SetFocusColour(UIElement*, uint32_t) const {}
void UIElementClass::ClearFocusColour(UIElement*) const {}
void UIElementClass::SetOpacity(UIElement*, float) const {}
TrackPlayer* UIElementClass::GetTrackPlayer(UIElement*) const {
    // A null from either getter turns the three event methods below into no-ops; a class gains
    // playback by overriding both.
    return nullptr;
}
KeyframeSetList* UIElementClass::GetTrackSet(UIElement*) const {
    return nullptr;
}

// An event without a set leaves whatever is playing untouched, unlike ChainEvent, which resets the
// player.
void UIElementClass::PlayEvent(UIElement* e, int32_t event) const {
    KeyframeSetList* list = GetTrackSet(e);
    TrackPlayer* player = GetTrackPlayer(e);
    if (e->IsHidden() || !list || !player) return;
    if (const KeyframeSet* set = list->Find(event)) player->Start(set);
}

// Switches to b only if the player still holds a's set, finished or not, so an event started in
// between is not cut off.
void UIElementClass::ChainEvent(UIElement* e, int32_t a, int32_t b) const {
    KeyframeSetList* list = GetTrackSet(e);
    TrackPlayer* player = GetTrackPlayer(e);
    if (e->IsHidden() || !list || !player || !player->IsPlaying(a)) return;
    if (const KeyframeSet* set = list->Find(b))
        player->Start(set);
    else
        player->Reset();
}

// Elements that cannot play count as done, so code waiting for the event is not held up by them.
bool UIElementClass::IsEventDone(UIElement* e, int32_t event) const {
    KeyframeSetList* list = GetTrackSet(e);
    TrackPlayer* player = GetTrackPlayer(e);
    if (e->IsHidden() || !list || !player) return true;
    return player->IsFinished(event);
}

void UIElementClass::Reserved(UIElement*) const {}
void UIElementClass::BindChildren(UIElement*) const {}
