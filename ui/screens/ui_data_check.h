#pragma once
#include <cstdint>

#include "ui/elements/element_records.h"
#include "ui/screens/ui_data.h"

struct SectionFile;

// Deepest element nesting the UI accepts; binding, opening and drawing
// recurse along it.
constexpr int32_t kUIMaxElementDepth = 64;

// Checks a loaded UI object before any of it is followed: the table, every
// screen, page, item, element, text style and keyframe record it reaches must
// lie inside the file's sections and apart from one another and from the
// object's own record, counts must fit their records, a record is read as one
// kind of element only, and element nesting stays within kUIMaxElementDepth.
// False, with one warning naming the object and the record, for damaged
// data; otherwise the records' run-time slots are emptied.
bool UI_CheckTable(const UITable* table, const SectionFile* file, const char* name, const void* object,
                   uint32_t objectSize);

// The class an element record is read as when bound by its type: types
// outside 0 to 15 read as the inert base element.
inline int16_t UI_ClassOfType(int16_t type) {
    return type >= 0 && type < ELEM_TYPES ? type : int16_t(ELEM_BASE);
}

// A child read by its own type, which only a checked record may be asked.
constexpr int16_t kUIClassByType = -1;

// Calls visit(child, class) for each child element of an element read as
// the class without touching the children: a value switch's children are
// read as groups, the others (a bar's chained element and an option
// selector's row texts among them) by their type (kUIClassByType). Null children
// are skipped. The element's own record must have been checked.
template <class Visit>
void UI_ForEachChildSlot(UIElement* element, int16_t cls, Visit visit) {
    switch (cls) {
        case ELEM_GROUP: {
            UIGroupRecord* group = reinterpret_cast<UIGroupRecord*>(element);
            for (int32_t i = 0; i < group->childCount; ++i)
                if (UIElement* child = group->children[i]) visit(child, kUIClassByType);
            break;
        }
        case ELEM_VALUE_SWITCH: {
            UIValueSwitchRecord* s = reinterpret_cast<UIValueSwitchRecord*>(element);
            for (uint32_t i = 0; i < s->childCount; ++i)
                if (s->children[i] && s->children[i]->element) visit(s->children[i]->element.Get(), int16_t(ELEM_GROUP));
            break;
        }
        case ELEM_PLAYER_SWITCH: {
            UIPlayerSwitchRecord* s = reinterpret_cast<UIPlayerSwitchRecord*>(element);
            for (uint32_t i = 0; i < s->childCount; ++i)
                if (s->children[i] && s->children[i]->element) visit(s->children[i]->element.Get(), kUIClassByType);
            break;
        }
        case ELEM_KNOB: {
            UIKnobRecord* knob = reinterpret_cast<UIKnobRecord*>(element);
            if (knob->knob) visit(knob->knob.Get(), kUIClassByType);
            break;
        }
        case ELEM_BAR: {
            UIBarRecord* bar = reinterpret_cast<UIBarRecord*>(element);
            if (bar->chained) visit(bar->chained.Get(), kUIClassByType);
            break;
        }
        case ELEM_OPTION: {
            UIOptionRecord* option = reinterpret_cast<UIOptionRecord*>(element);
            for (int32_t i = 0; i < option->rowCount; ++i) {
                UIOptionRow* row = option->rows[i];
                if (!row) continue;
                if (row->label) visit(row->label.Get(), kUIClassByType);
                if (row->valueText) visit(row->valueText.Get(), kUIClassByType);
            }
            break;
        }
        default:
            break;
    }
}

// The same over checked records, with each child's class resolved: a
// group's children by their type, a value switch's as groups, a
// player-state switch's and a knob's knob by type.
template <class Visit>
void UI_ForEachChild(UIElement* element, int16_t cls, Visit visit) {
    UI_ForEachChildSlot(element, cls, [&](UIElement* child, int16_t childClass) {
        if (childClass == kUIClassByType)
            childClass = UI_ClassOfType(reinterpret_cast<const UIElementHeader*>(child)->type);
        visit(child, childClass);
    });
}

// Empties the run-time slots of an element record read as the class:
// its operation slot and the run-time records of its kind.
void UI_ClearElementRunTime(UIElement* element, int16_t cls);

// The numbers a page names that index the fixed tables (its input handler,
// each item's action, special and two conditions) lie inside them. False,
// with a warning naming the page, otherwise: such a page does not open.
bool UI_CheckPageNumbers(const UIPage* page);
