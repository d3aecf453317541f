// The container elements: the group, the value switch, the player-state
// switch and the knob on a track.
#include <cmath>

#include "core/game_variables.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "render/port/port.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"

namespace {

// Forwards opening, drawing, input, colour and event calls from a container element to the
// elements it holds. The four class objects have no fields: they work on the element's record, and
// what must last between calls, such as a group's wasHidden or a value switch's current, is kept
// there. A group serves its children in array order, a value switch picks a child by a game
// variable, a player switch picks one by fields of the player, and a knob is placed along a line
// by a variable. Positions travel down through the DrawStateStack. The child walks and lookups
// test IsLooped first and reach no child when it is true.
UIGroupRecord* AsGroup(UIElement* e) {
    return reinterpret_cast<UIGroupRecord*>(e);
}
// The cast is unchecked, so it may only be given an element whose record really is a value switch;
// the same holds for the casts beside it.
UIValueSwitchRecord* AsValueSwitch(UIElement* e) {
    return reinterpret_cast<UIValueSwitchRecord*>(e);
}
UIPlayerSwitchRecord* AsPlayerSwitch(UIElement* e) {
    return reinterpret_cast<UIPlayerSwitchRecord*>(e);
}
UIKnobRecord* AsKnob(UIElement* e) {
    return reinterpret_cast<UIKnobRecord*>(e);
}

// Visits the children in array order and skips null slots. The visitor has no way to end the loop,
// so a caller that wants to stop early keeps a flag in its lambda and does nothing for the
// remaining children.
template <class Visit>
void ForGroupChildren(UIElement* e, Visit visit) {
    if (e->IsLooped()) return;
    UIGroupRecord* g = AsGroup(e);
    for (int32_t i = 0; i < g->childCount; ++i)
        if (UIElement* child = g->children[i]) visit(child);
}

// --- Group ----------------------------------------------------------------------------

class GroupClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        if (e->IsLooped()) return false;
        // Starts the group as hidden, so that its first visible Draw counts as a reappearance and
        // plays reappearEvent.
        AsGroup(e)->wasHidden = 1;
        bool ok = true;
        // After the first child that fails, the later ones are not opened. Children that did open
        // stay open here, so closing them is left to the caller.
        ForGroupChildren(e, [&](UIElement* child) {
            if (ok) ok = child->Open(context);
        });
        return ok;
    }
    void Close(UIElement* e) const override {
        ForGroupChildren(e, [](UIElement* c) { c->Close(); });
    }
    void Show(UIElement* e) const override {
        if (!Shown(e)) return;
        ForGroupChildren(e, [](UIElement* c) { c->Show(); });
    }
    void Deactivate(UIElement* e, int32_t flag) const override {
        ForGroupChildren(e, [&](UIElement* c) { c->Deactivate(flag); });
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        UIGroupRecord* g = AsGroup(e);
        if (!Shown(e)) {
            // Remembers the gap, so that the next visible Draw plays the event again, once for
            // each time the group comes back.
            g->wasHidden = 1;
            return;
        }
        float x = g->x, y = g->y;
        e->ResolvePosition(&x, &y, state);
        state->x = x;
        state->y = y;
        // Must run before wasHidden is cleared at the end, and before the children draw, so that
        // they have the event already in this frame. An event of -1 means there is none.
        if (g->wasHidden && g->reappearEvent != -1) PlayEvent(e, g->reappearEvent);
        // The widescreen shift goes only into the state the children draw with; the local x keeps
        // the position without it and is put back after the loop.
        const float extra = GFX_GetWidescreenMode() ? g->extraX : 0.0f;
        state->x += extra;
        const bool stack = (e->header.flags & kElemStack) != 0;
        // A stacking group starts its bottom line at its own top, whatever an earlier element left
        // there. Each child then begins where the bottom line stands: in a group at y 100, if the
        // first child leaves bottom at 120, the second draws from y 120.
        if (stack) state->bottom = state->y;
        const float bottom = state->bottom;
        ForGroupChildren(e, [&](UIElement* c) {
            c->Draw(state);
            if (stack) state->y = state->bottom;
        });
        // With kElemFlowOn the y and bottom reached by the children stay in the state, so whatever
        // draws next can continue below them. Otherwise both go back to what they were before the
        // children drew. The y restored is the group's own resolved one, not the value on entry.
        if (!(e->header.flags & kElemFlowOn)) {
            state->y = y;
            state->bottom = bottom;
        }
        state->x = x;
        g->wasHidden = 0;
    }
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        if (e->header.flags & kElemNoInput) return 0;
        int32_t taken = 0;
        // The first child to return something other than 0 takes the input; the children after it
        // get no Update call for this code.
        ForGroupChildren(e, [&](UIElement* c) {
            if (!taken) taken = c->Update(page, code);
        });
        return taken;
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (e->header.flags & kElemFixedColour) return;
        ForGroupChildren(e, [&](UIElement* c) { c->SetFocusColour(colour); });
    }
    void ClearFocusColour(UIElement* e) const override {
        ForGroupChildren(e, [](UIElement* c) { c->ClearFocusColour(); });
    }
    void SetOpacity(UIElement* e, float factor) const override {
        ForGroupChildren(e, [&](UIElement* c) { c->SetOpacity(factor); });
    }
    void PlayEvent(UIElement* e, int32_t event) const override {
        if (!Shown(e)) return;
        ForGroupChildren(e, [&](UIElement* c) { c->PlayEvent(event); });
    }
    void ChainEvent(UIElement* e, int32_t a, int32_t b) const override {
        if (!Shown(e)) return;
        ForGroupChildren(e, [&](UIElement* c) { c->ChainEvent(a, b); });
    }
    bool IsEventDone(UIElement* e, int32_t event) const override {
        // A group that is not shown reports the event as done, matching PlayEvent, which does not
        // pass events on in that case either.
        if (!Shown(e)) return true;
        bool done = true;
        // The call stands before "&& done" so that each child is asked even after one has answered
        // no; swapping the operands would skip the rest.
        ForGroupChildren(e, [&](UIElement* c) { done = c->IsEventDone(event) && done; });
        return done;
    }
    void BindChildren(UIElement* e) const override {
        ForGroupChildren(e, [](UIElement* c) { UIElement::Bind(c); });
    }

private:
    // Neither hidden nor hidden by its condition.
    static bool Shown(UIElement* e) { return !e->IsHidden() && !e->TestCondition(AsGroup(e)->condition); }
};

// --- Value switch -------------------------------------------------------------------

template <class Visit>
void ForValueChildren(UIElement* e, Visit visit) {
    if (e->IsLooped()) return;
    UIValueSwitchRecord* s = AsValueSwitch(e);
    for (uint32_t i = 0; i < s->childCount; ++i) {
        UIValueChild* child = s->children[i];
        if (child && child->element) visit(child);
    }
}

// The index of the child whose key equals the value, or -1.
int32_t ChildIndexOf(UIElement* e, float value) {
    // Keys are compared exactly: with keys 1 and 2, a value of 1.5 gives -1. If two children share
    // a key the first one wins, so keys must differ for Update to step past them. With keys 1, 1,
    // 2 a step from the first child writes 1 again and the lookup returns to index 0.
    if (e->IsLooped()) return -1;
    UIValueSwitchRecord* s = AsValueSwitch(e);
    for (uint32_t i = 0; i < s->childCount; ++i)
        if (s->children[i] && s->children[i]->element && s->children[i]->key == value) return int32_t(i);
    return -1;
}

// Draw is what moves current, by comparing the child it picks with the one it drew before. Show,
// Deactivate and IsEventDone work on current alone and so have no child to call before the first
// Draw, whereas colours, opacity and events go to all children, to keep the ones not on screen in
// step.
class ValueSwitchClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        bool ok = !e->IsLooped();
        ForValueChildren(e, [&](UIValueChild* c) {
            if (ok) ok = c->element->Open(context);
        });
        return ok;
    }
    void Close(UIElement* e) const override {
        ForValueChildren(e, [](UIValueChild* c) { c->element->Close(); });
        // Forgetting the child makes the first Draw after a reopening call Show on it again, even
        // if the variable has not changed.
        AsValueSwitch(e)->current = nullptr;
    }
    void Show(UIElement* e) const override {
        if (UIValueChild* current = AsValueSwitch(e)->current) current->element->Show();
    }
    void Deactivate(UIElement* e, int32_t flag) const override {
        if (UIValueChild* current = AsValueSwitch(e)->current) current->element->Deactivate(flag);
    }
    bool IsEventDone(UIElement* e, int32_t event) const override {
        UIValueChild* current = AsValueSwitch(e)->current;
        return !current || current->element->IsEventDone(event);
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        if (e->IsHidden()) return;
        UIValueSwitchRecord* s = AsValueSwitch(e);
        int32_t index = ChildIndexOf(e, GAMEVAR_Get(s->variable));
        // A value without a child of its own falls back to the child with defaultKey. If that is
        // missing too, nothing is drawn and current stays as it was.
        if (index < 0) index = ChildIndexOf(e, s->defaultKey);
        if (index < 0) return;
        UIValueChild* child = s->children[index];
        // Show and Deactivate run only on a change of child, not on each frame. The old child is
        // deactivated before the new one is shown, and current is set last because the old one is
        // read from it.
        if (child != s->current.Get()) {
            if (UIValueChild* old = s->current) old->element->Deactivate(1);
            child->element->Show();
            s->current = child;
        }
        // The child draws relative to the switch's resolved position, and the caller's x and y are
        // put back afterwards. The bottom line is not saved, so a change the child makes to it
        // remains.
        const float oldX = state->x, oldY = state->y;
        float x = s->x, y = s->y;
        e->ResolvePosition(&x, &y, state);
        state->x = x;
        state->y = y;
        child->element->Draw(state);
        state->x = oldX;
        state->y = oldY;
    }
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIValueSwitchRecord* s = AsValueSwitch(e);
        // Read once, before any step, and used again for the lookup at the end.
        const float value = GAMEVAR_Get(s->variable);
        if ((code == 3 || code == 4) && s->childCount > 0 && !e->IsLooped()) {
            const int32_t n = int32_t(s->childCount);
            // Code 3 steps back and code 4 forward, wrapping at both ends. With three children,
            // code 3 at index 0 gives (0 + 3 - 1) % 3 = 2, and code 4 at index 2 gives 0. Adding n
            // keeps the left side of % from going negative. A value that matches no child enters
            // at the last child for code 3 and at the first for code 4.
            int32_t index = ChildIndexOf(e, value);
            if (index < 0)
                index = code == 3 ? n - 1 : 0;
            else
                index = code == 3 ? (index + n - 1) % n : (index + 1) % n;
            if (UIValueChild* next = s->children[index]) GAMEVAR_Set(s->variable, next->key, true);
        }
        // This uses the value from before the step, so the child that was selected when the input
        // came in receives the code, not the one just chosen. The code is returned whether or not
        // a child matched, so a nonzero code ends the walk of an enclosing group.
        const int32_t matching = ChildIndexOf(e, value);
        if (matching >= 0) s->children[matching]->element->Update(page, code);
        return code;
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (e->header.flags & kElemFixedColour) return;
        ForValueChildren(e, [&](UIValueChild* c) { c->element->SetFocusColour(colour); });
    }
    void ClearFocusColour(UIElement* e) const override {
        ForValueChildren(e, [](UIValueChild* c) { c->element->ClearFocusColour(); });
    }
    void SetOpacity(UIElement* e, float factor) const override {
        ForValueChildren(e, [&](UIValueChild* c) { c->element->SetOpacity(factor); });
    }
    void PlayEvent(UIElement* e, int32_t event) const override {
        ForValueChildren(e, [&](UIValueChild* c) { c->element->PlayEvent(event); });
    }
    void ChainEvent(UIElement* e, int32_t a, int32_t b) const override {
        ForValueChildren(e, [&](UIValueChild* c) { c->element->ChainEvent(a, b); });
    }
    void BindChildren(UIElement* e) const override {
        ForValueChildren(e, [](UIValueChild* c) { UIElement::BindGroup(c->element); });
    }
};

// --- Player-state switch -------------------------------------------------------------

constexpr uint16_t kWeaponMode = 1u << 15;

// Returns the first child in array order that fits the player, so more specific children must come
// before general ones. With equipA 5 and equipB 2, a child keyed (5, -1) placed ahead of one keyed
// (5, 2) is the one returned.
UIPlayerChild* MatchingPlayerChild(UIElement* e) {
    if (e->IsLooped()) return nullptr;
    UIPlayerSwitchRecord* s = AsPlayerSwitch(e);
    int16_t a = -1, b = -1;
    const bool weaponMode = (s->modeFlags & kWeaponMode) != 0;
    if (weaponMode) {
        // Without a player both values stay -1, which selects a child keyed (-1, -1). The second
        // value carries information only for slot 3; for other slots it is -1, so their children
        // need keyB -1 to match.
        a = gPlayer ? gPlayer->hudSlot : -1;
        if (a != -1) b = int16_t(a == 3 ? PLAYER_GetWeaponHudFlag() : -1);
    }
    const int16_t equipA = gPlayer ? gPlayer->holdByteA : 0, equipB = gPlayer ? gPlayer->holdByteB : 0;
    for (uint32_t i = 0; i < s->childCount; ++i) {
        UIPlayerChild* c = s->children[i];
        if (!c || !c->element) continue;
        // Weapon mode needs both keys to be equal, and -1 is an ordinary value there. Otherwise -1
        // is a wildcard for one key while the other must match: (5, -1) fits any equipB, and (-1,
        // 2) fits any equipA.
        if (weaponMode ? (c->keyA == a && c->keyB == b)
                       : ((c->keyA == equipA && (c->keyB == -1 || c->keyB == equipB)) ||
                          (c->keyA == -1 && c->keyB == equipB)))
            return c;
    }
    return nullptr;
}

template <class Visit>
void ForPlayerChildren(UIElement* e, Visit visit) {
    if (e->IsLooped()) return;
    UIPlayerSwitchRecord* s = AsPlayerSwitch(e);
    for (uint32_t i = 0; i < s->childCount; ++i) {
        UIPlayerChild* c = s->children[i];
        if (c && c->element) visit(c->element.Get());
    }
}

// Keeps no record of the chosen child: Draw and Update each work it out again from the player.
// Draw only draws it, while switching the children on and off is left to Update, so Update has to
// run for a change to reach them.
class PlayerSwitchClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        bool ok = !e->IsLooped();
        ForPlayerChildren(e, [&](UIElement* c) {
            if (ok) ok = c->Open(context);
        });
        return ok;
    }
    void Close(UIElement* e) const override {
        ForPlayerChildren(e, [](UIElement* c) { c->Close(); });
    }
    void Show(UIElement* e) const override {
        ForPlayerChildren(e, [](UIElement* c) { c->Show(); });
    }
    void Deactivate(UIElement* e, int32_t flag) const override {
        ForPlayerChildren(e, [&](UIElement* c) { c->Deactivate(flag); });
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        if (e->IsHidden()) return;
        if (UIPlayerChild* c = MatchingPlayerChild(e)) c->element->Draw(state);
    }
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIPlayerChild* match = MatchingPlayerChild(e);
        UIElement* matching = match ? match->element.Get() : nullptr;
        ForPlayerChildren(e, [&](UIElement* c) {
            // Elements are compared, not child entries, so an element listed under several key
            // pairs is not switched off while one of those entries matches.
            if (c != matching) c->Deactivate(1);
        });
        if (!matching) return 0;
        // Show is called on each Update with a match, not only when the match changes, and comes
        // before the child handles the code.
        matching->Show();
        return matching->Update(page, code);
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (e->header.flags & kElemFixedColour) return;
        ForPlayerChildren(e, [&](UIElement* c) { c->SetFocusColour(colour); });
    }
    void ClearFocusColour(UIElement* e) const override {
        ForPlayerChildren(e, [](UIElement* c) { c->ClearFocusColour(); });
    }
    void SetOpacity(UIElement* e, float factor) const override {
        ForPlayerChildren(e, [&](UIElement* c) { c->SetOpacity(factor); });
    }
    void PlayEvent(UIElement* e, int32_t event) const override {
        ForPlayerChildren(e, [&](UIElement* c) { c->PlayEvent(event); });
    }
    void ChainEvent(UIElement* e, int32_t a, int32_t b) const override {
        ForPlayerChildren(e, [&](UIElement* c) { c->ChainEvent(a, b); });
    }
    bool IsEventDone(UIElement* e, int32_t event) const override {
        bool done = true;
        ForPlayerChildren(e, [&](UIElement* c) { done = c->IsEventDone(event) && done; });
        return done;
    }
    void BindChildren(UIElement* e) const override {
        ForPlayerChildren(e, [](UIElement* c) { UIElement::Bind(c); });
    }
};

// --- Knob on a track -------------------------------------------------------------------

UIElement* KnobOf(UIElement* e) {
    // A knob field that points back at its own element counts as no knob, since forwarding to it
    // would call the same method again without end.
    UIElement* knob = AsKnob(e)->knob;
    return knob == e || e->IsLooped() ? nullptr : knob;
}

class KnobClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        UIElement* knob = KnobOf(e);
        // KnobOf gives null both for an empty field and for a bad link, so the two are told apart
        // here: a bad link fails to open, while a track without a knob opens normally.
        if (AsKnob(e)->knob.Get() == e || e->IsLooped()) return false;
        return !knob || knob->Open(context);
    }
    void Close(UIElement* e) const override {
        if (UIElement* k = KnobOf(e)) k->Close();
    }
    void Show(UIElement* e) const override {
        if (UIElement* k = KnobOf(e)) k->Show();
    }
    void Deactivate(UIElement* e, int32_t flag) const override {
        if (UIElement* k = KnobOf(e)) k->Deactivate(flag);
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        UIElement* knob = KnobOf(e);
        if (e->IsHidden() || !knob) return;
        UIKnobRecord* r = AsKnob(e);
        float x0 = r->x0, y0 = r->y0, x1 = r->x1, y1 = r->y1;
        // Both ends are resolved on their own, so the line between them is already in the
        // coordinates the knob is drawn in.
        e->ResolvePosition(&x0, &y0, state);
        e->ResolvePosition(&x1, &y1, state);
        // The share of the range the variable has covered. With minimum 0, maximum 10 and a value
        // of 4, t is 0.4, and a track from x 100 to x 300 puts the knob at 180.
        const float t = (GAMEVAR_Get(r->variable) - r->minimum) / (r->maximum - r->minimum);
        // The knob gets a state of its own holding just this position, so animation levels and
        // base offsets of the caller's state do not reach it, and the caller's state is not
        // changed by the knob. Init is required, as the struct has no constructor to fill it.
        DrawStateStack fresh;
        fresh.Init();
        fresh.x = x0 + t * (x1 - x0);
        fresh.y = y0 + t * (y1 - y0);
        knob->Draw(&fresh);
    }
    int32_t Update(UIElement* e, UIPage*, int32_t code) const override {
        UIKnobRecord* r = AsKnob(e);
        // The longer side of the track decides which pair of codes it answers to, 1 and 2 or 3 and
        // 4; equal sides count as horizontal. Other codes return 0, which leaves them to the next
        // element.
        const bool vertical = std::fabs(r->y1 - r->y0) > std::fabs(r->x1 - r->x0);
        const int32_t lower = vertical ? 1 : 3, higher = vertical ? 2 : 4;
        if (code != lower && code != higher) return 0;
        // Input follows the direction of the track on screen. For a vertical track from y 300 to y
        // 100 the maximum lies at the smaller y, so code 1 raises the value and code 2 lowers it.
        const bool endOneAhead = vertical ? r->y1 > r->y0 : r->x1 > r->x0;
        const int32_t raising = endOneAhead ? higher : lower;
        float value = GAMEVAR_Get(r->variable);
        // A step that would pass the end stops on it: 0.9 plus a step of 0.25 with maximum 1 gives
        // 1. The code still counts as taken when the value is already at the end.
        if (code == raising)
            value = std::fmin(value + r->step, r->maximum);
        else
            value = std::fmax(value - r->step, r->minimum);
        GAMEVAR_Set(r->variable, value, true);
        return code;
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (e->header.flags & kElemFixedColour) return;
        if (UIElement* k = KnobOf(e)) k->SetFocusColour(colour);
    }
    void ClearFocusColour(UIElement* e) const override {
        if (UIElement* k = KnobOf(e)) k->ClearFocusColour();
    }
    void PlayEvent(UIElement* e, int32_t event) const override {
        if (UIElement* k = KnobOf(e)) k->PlayEvent(event);
    }
    void ChainEvent(UIElement* e, int32_t a, int32_t b) const override {
        if (UIElement* k = KnobOf(e)) k->ChainEvent(a, b);
    }
    bool IsEventDone(UIElement* e, int32_t event) const override {
        UIElement* k = KnobOf(e);
        return !k || k->IsEventDone(event);
    }
    void BindChildren(UIElement* e) const override {
        if (UIElement* k = KnobOf(e)) UIElement::Bind(k);
    }
};

// One constant instance of each class serves all elements of its kind, because anything that
// differs between elements is in their records.
const GroupClass kGroup{};
const ValueSwitchClass kValueSwitch{};
const PlayerSwitchClass kPlayerSwitch{};
const KnobClass kKnob{};

}  // namespace

// The instances are local to this translation unit, so these four functions are how other code
// gets at them. The pointers are not owned by the caller.
const UIElementClass* UI_GroupClass() {
    return &kGroup;
}
const UIElementClass* UI_ValueSwitchClass() {
    return &kValueSwitch;
}
const UIElementClass* UI_PlayerSwitchClass() {
    return &kPlayerSwitch;
}
const UIElementClass* UI_KnobClass() {
    return &kKnob;
}
