// Elements bound to a game variable: the bar (meters and sliders) and the
// option selector.
#include <algorithm>
#include <cmath>

#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "render/port/port.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/element_draw.h"
#include "ui/elements/element_records.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_values.h"
#include "world/progress/rewards.h"

namespace {

// On the page with this id, code 5 does not step an option selector; codes 3 and 4 still do.
constexpr int16_t kPageWithoutConfirmStep = 1030;

// --- Bar ------------------------------------------------------------------------------

UIBarRecord* AsBar(UIElement* e) {
    return reinterpret_cast<UIBarRecord*>(e);
}

// The chained element, unless it is the bar itself or leads back to it.
UIElement* Chained(UIElement* e) {
    // The forwarding methods below go through this test, so a chain that returns to the bar ends
    // in no call and not in endless recursion.
    UIElement* chained = AsBar(e)->chained;
    return chained && chained != e && !e->IsLooped() ? chained : nullptr;
}

// Variable 0 stands for none and leaves the fixed maximum. Draw and Update both ask here, so
// stepping and drawing share one limit.
float MaximumOf(const UIBarRecord* bar) {
    return bar->maximumVariable != 0 ? GAMEVAR_Get(bar->maximumVariable) : bar->maximum;
}

uint8_t BlendChannel(float value, float limit) {
    // Clamped first, because converting a float outside the range of uint8_t is undefined.
    return uint8_t(std::clamp(value, 0.0f, limit));
}

// Each channel of a moved toward b by the weight.
uint32_t Blend(uint32_t a, uint32_t b, float weight) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        // The top byte is held to 128 and the others to 255. From 0x00 to 0x80 at weight 0.25 a
        // channel becomes 32.
        out |= uint32_t(BlendChannel(ca + (cb - ca) * weight, shift == 24 ? 128.0f : 255.0f)) << shift;
    }
    return out;
}

// Keeps a trailing mark behind a falling value. A drop moves target and starts the hold, while
// shown stays; in frames without a change the hold runs out and shown then falls by fallRate a
// second. With a fall from 100 to 60 and a rate of 20, the mark needs two seconds after the hold.
// A rise moves target alone, and shown catches up through the max below.
void UpdatePeak(UIBarPeak* peak, float value) {
    if (value < peak->target) {
        // Must be read before target changes: shown differing from the old target means that the
        // last change has not yet been caught up.
        peak->holdTimer = peak->shown != peak->target ? peak->holdDiffer : peak->holdSame;
        peak->target = value;
    } else if (value > peak->target) {
        peak->target = value;
    } else {
        const float seconds = UI_FrameSeconds();
        peak->holdTimer -= seconds;
        if (peak->holdTimer <= 0.0f) {
            peak->holdTimer = 0.0f;
            peak->shown = std::max(peak->shown - peak->fallRate * seconds, peak->target);
        }
    }
}

// The threshold that applies, from the last to the first; those passed over
// start their flash period again. The one that applies triggers its group
// and flashes: in the second half of its period the bar shows the flash
// colour.
void ApplyThresholds(UIBarRecord* bar, float fill, float weight, uint32_t* colour) {
    for (int32_t i = bar->thresholdCount - 1; i >= 0; --i) {
        UIBarThreshold* t = bar->thresholds[i];
        if (!t) continue;
        // Percent 25 applies at a fill of 0.25 or less; second is met by weight times 10000, and
        // either is enough.
        if (!(fill * 100.0f <= t->percent || weight * 10000.0f >= t->second)) {
            t->flashTimer = t->flashPeriod;
            continue;
        }
        if (t->fadeGroup != 0) HUD_TriggerFadeGroup(t->fadeGroup);
        t->flashTimer -= UI_FrameSeconds();
        // The timer counts down from the period and starts over. A period of 1 shows the bar's
        // colour for half a second and the flash for the next half; a period of 0 shows the flash
        // in every frame.
        if (t->flashTimer <= 0.0f) t->flashTimer = t->flashPeriod;
        if (t->flashTimer <= t->flashPeriod * 0.5f) {
            *colour = t->flashColour;
            bar->baseColour = t->flashColour;
        }
        return;
    }
}

class BarClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        UIBarRecord* bar = AsBar(e);
        // Saved for ClearFocusColour, which undoes SetFocusColour with it; the bar must not hold a
        // focus colour when it is opened.
        bar->baseColour = bar->colour;
        if (UIElement* chained = Chained(e)) return chained->Open(context);
        if (UIBarPeak* peak = bar->peak) {
            peak->shown = peak->target = GAMEVAR_Get(bar->variable);
            peak->holdTimer = 0.0f;
        }
        return true;
    }
    void Close(UIElement* e) const override {
        if (UIElement* chained = Chained(e)) chained->Close();
    }
    void Show(UIElement* e) const override {
        if (UIElement* chained = Chained(e)) chained->Show();
    }
    void Deactivate(UIElement* e, int32_t flag) const override {
        if (UIElement* chained = Chained(e)) chained->Deactivate(flag);
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (!(e->header.flags & kElemFixedColour)) AsBar(e)->colour = colour;
    }
    void ClearFocusColour(UIElement* e) const override { AsBar(e)->colour = AsBar(e)->baseColour; }
    // Returns the code when it belongs to this bar's direction and 0 otherwise. At a limit the
    // code is still taken and the page's step sound played, but the bar's own sound is left out.
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIBarRecord* bar = AsBar(e);
        const bool vertical = (bar->barFlags & kBarVertical) != 0;
        const int32_t lowerCode = vertical ? 1 : 3, raiseCode = vertical ? 2 : 4;
        if (code != lowerCode && code != raiseCode) return 0;
        // The reversed flag swaps the two: on a reversed horizontal bar code 3 raises and 4
        // lowers.
        const bool raise = (code == raiseCode) != ((bar->barFlags & kBarReversed) != 0);
        const float value = GAMEVAR_Get(bar->variable);
        const float next = raise ? std::min(value + bar->step, MaximumOf(bar)) : std::max(value - bar->step, bar->minimum);
        GAMEVAR_Set(bar->variable, next, true);
        if (page) page->PlayStepSound();
        if (next != value) {
            TRACE_NoteCallf("UI_BarSound %d", bar->sound);
            SOUND_Play(bar->sound);
        }
        return code;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override;
    void BindChildren(UIElement* e) const override {
        if (UIElement* chained = Chained(e)) UIElement::Bind(chained);
    }
};

// Emits up to two quads, the fill and the trailing peak. The early returns on the way decide which
// side effects a faded or empty bar still has, so the order of the steps matters.
void BarClass::Draw(UIElement* e, DrawStateStack* state) const {
    UIBarRecord* bar = AsBar(e);
    if (e->IsHidden()) return;
    const float opacity = HUD_GetFadeLevel(bar->fadeGroup);
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    if (!(e->header.flags & kElemNoScaleLevels)) {
        state->ApplyScale(&sx, &sy, &sz);
        if (sx <= 0.0f || sy <= 0.0f) return;
    }
    float x = bar->x, y = bar->y, depth = float(bar->depth);
    e->ResolvePosition(&x, &y, state);
    if (!(e->header.flags & kElemNoPositionLevels)) state->ApplyPosition(&x, &y, &depth);
    if (!(e->header.flags & kElemNoBaseOffset)) state->AddBaseOffset(&x, &y, &depth);
    depth = UI_GetDrawDepthOffset() + depth * sz;

    const float maximum = MaximumOf(bar), minimum = bar->minimum;
    const float value = std::max(std::min(GAMEVAR_Get(bar->variable), maximum), minimum);
    // Done before the opacity test, so the trail keeps moving while the bar is faded out.
    if (bar->peak) UpdatePeak(bar->peak, value);
    // A faded bar with thresholds goes on, since ApplyThresholds may trigger a fade group.
    if (opacity <= 0.0f && bar->thresholdCount <= 0) return;
    const float range = maximum - minimum;
    const float fill = range != 0.0f ? (value - minimum) / range : 0.0f;

    if (UIElement* chained = Chained(e); chained && !((bar->barFlags & kBarChainNeedsFill) && fill == 0.0f)) {
        chained->SetOpacity(opacity);
        // A copy, so that the chained element is placed from the bar's position and the caller's
        // state keeps its own.
        DrawStateStack copy = *state;
        copy.x = x;
        copy.y = y;
        chained->Draw(&copy);
    }

    const bool vertical = (bar->barFlags & kBarVertical) != 0;
    float length = UI_SizeFraction(bar->length, vertical ? kUIScreenHeight : kUIScreenWidth);
    float thickness = UI_SizeFraction(bar->thickness, vertical ? kUIScreenWidth : kUIScreenHeight);
    length *= vertical ? sy : sx;
    thickness *= vertical ? sx : sy;
    if (GFX_GetWidescreenMode() && !(bar->barFlags & kBarNoWidescreen)) {
        if (!(bar->barFlags & kBarKeepPosition)) {
            // Scales about the screen's middle: at 0.75, x 0.1 becomes 0.2.
            x = (x - 0.5f) * UI_GetScaleX() + 0.5f;
            y = (y - 0.5f) * UI_GetScaleY() + 0.5f;
        }
        if (vertical) {
            length *= UI_GetPortScaleY();
            thickness *= UI_GetPortScaleX();
            y += bar->extraPosition;
        } else {
            length *= UI_GetScaleX();
            thickness *= UI_GetScaleY();
            x += bar->extraPosition;
        }
    }
    // The fill runs from the start along the bar: rightwards, downwards, or
    // upwards from the far end of a vertical bar anchored there.
    const bool farEnd = (e->header.flags & kElemBarFromFarEnd) != 0;
    float start = vertical ? y : x;
    float direction = 1.0f;
    if (farEnd) {
        // A vertical bar starts at its lower end and runs back: y 0.2, length 0.4 and fill 0.25
        // cover 0.6 up to 0.5. A horizontal one is moved so that it ends at x and still fills
        // rightwards.
        if (vertical) {
            start = y + length;
            direction = -1.0f;
        } else {
            start = x - length;
        }
    }
    // Equal to fill when there is no trail, so no second part is drawn; held to 1 because shown
    // may lie above a maximum that has since dropped.
    const float peakFill = bar->peak && bar->peak->shown > value && range != 0.0f
                               ? std::min((bar->peak->shown - minimum) / range, 1.0f)
                               : fill;
    const float left = vertical ? x : start;
    // Added before the return for an empty bar, which thus keeps its hit region.
    UI_AddHitRegion(left, y - bar->thickness * 0.5f, left + length, y + bar->thickness * 0.5f, HITREGION_PLAIN);
    UI_TagBarRegion(e);
    if (fill == 0.0f && peakFill <= fill) return;

    const float weight = bar->weightVariable != 0 ? GAMEVAR_Get(bar->weightVariable) : 0.0f;
    uint32_t colour = bar->colour;
    if (weight > 0.0f && weight <= 1.0f) colour = Blend(colour, bar->blendColour, weight);
    // Comes after the blend, so a flash replaces the blended colour.
    ApplyThresholds(bar, fill, weight, &colour);
    const bool levels = !(e->header.flags & kElemNoColourLevels);

    // A part from fraction a to b of the bar, its texture scaled alike.
    const bool fillFar = (e->header.flags & kElemBarFillFar) != 0;
    const bool swap = (e->header.flags & kElemBarSwapTexture) != 0;
    QuadVertex quads[8];
    int32_t count = 0;
    auto part = [&](float a, float b, uint32_t partColour) {
        const uint32_t shown = state->ApplyColour(partColour, opacity, levels);
        if ((shown >> 24) == 0 || b <= a) return;
        // Mirrors the stretch: 0 to 0.25 becomes 0.75 to 1. Done before the texture coordinates
        // are worked out, so they follow.
        if (fillFar) a = 1.0f - a, b = 1.0f - b, std::swap(a, b);
        const float p0 = start + direction * a * length, p1 = start + direction * b * length;
        const float lo = std::min(p0, p1), hi = std::max(p0, p1);
        const float across0 = (vertical ? x : y) - thickness * 0.5f, across1 = across0 + thickness;
        // The texture is cut like the bar and not squeezed: at width 64 a fill of 0.25 shows 0 to
        // 16. The swap flag runs the texture's height along the bar.
        const float along0 = a * (swap ? bar->textureHeight : bar->textureWidth);
        const float along1 = b * (swap ? bar->textureHeight : bar->textureWidth);
        const float side = swap ? bar->textureWidth : bar->textureHeight;
        float texture[4];
        if (swap)
            texture[0] = 0.0f, texture[1] = along0, texture[2] = side, texture[3] = along1;
        else
            texture[0] = along0, texture[1] = 0.0f, texture[2] = along1, texture[3] = side;
        if (vertical)
            UI_RectQuad(&quads[4 * count++], across0, lo, across1, hi, depth, shown, texture);
        else
            UI_RectQuad(&quads[4 * count++], lo, across0, hi, across1, depth, shown, texture);
    };
    part(0.0f, fill, colour);
    if (peakFill > fill) part(fill, peakFill, bar->peak->colour);
    if (count > 0) GFX_DrawQuadList(kUIQuadBar, UI_TextureSlot(bar->textureId), quads, count);
}

// --- Option selector ------------------------------------------------------------------

UIOptionRecord* AsOption(UIElement* e) {
    return reinterpret_cast<UIOptionRecord*>(e);
}

template <class Visit>
void ForRows(UIElement* e, Visit visit) {
    // A looped element visits no rows, which keeps the methods built on this from recursing
    // without end.
    if (e->IsLooped()) return;
    UIOptionRecord* o = AsOption(e);
    for (int32_t i = 0; i < o->rowCount; ++i)
        if (UIOptionRow* row = o->rows[i]) visit(row);
}

template <class Visit>
void ForTexts(UIElement* e, Visit visit) {
    ForRows(e, [&](UIOptionRow* row) {
        if (row->label) visit(row->label.Get());
        if (row->valueText) visit(row->valueText.Get());
    });
}

// The row whose value equals the variable, or -1.
int32_t CurrentRow(UIElement* e) {
    UIOptionRecord* o = AsOption(e);
    if (e->IsLooped()) return -1;
    // The match is exact: a value between two rows' values has no current row, and Draw then shows
    // no text. Of rows with equal values the first counts.
    const float value = GAMEVAR_Get(o->variable);
    for (int32_t i = 0; i < o->rowCount; ++i)
        if (o->rows[i] && o->rows[i]->value == value) return i;
    return -1;
}

UIElement* RowText(UIOptionRow* row) {
    return row->label ? row->label.Get() : row->valueText.Get();
}

bool Available(const UIOptionRow* row) {
    return row && (row->reward == 0 || STATS_IsRewardUnlocked(row->reward));
}

// The chosen row is not stored but found from the variable each time, so a change made elsewhere
// shows at the next Draw.
class OptionClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        if (e->IsLooped()) return false;
        bool ok = true;
        // Open stands before && ok, so the remaining texts are still opened after one has failed.
        ForTexts(e, [&](UIElement* text) { ok = text->Open(context) && ok; });
        return ok;
    }
    void Close(UIElement* e) const override {
        ForTexts(e, [](UIElement* text) { text->Close(); });
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (e->header.flags & kElemFixedColour) return;
        ForRows(e, [&](UIOptionRow* row) {
            if (row->label) row->label->SetFocusColour(colour);
        });
    }
    void ClearFocusColour(UIElement* e) const override {
        ForRows(e, [](UIOptionRow* row) {
            if (row->label) row->label->ClearFocusColour();
        });
    }
    void SetOpacity(UIElement* e, float factor) const override {
        ForRows(e, [&](UIOptionRow* row) {
            if (row->label) row->label->SetOpacity(factor);
        });
    }
    void PlayEvent(UIElement* e, int32_t event) const override {
        ForTexts(e, [&](UIElement* text) { text->PlayEvent(event); });
    }
    void ChainEvent(UIElement* e, int32_t a, int32_t b) const override {
        ForTexts(e, [&](UIElement* text) { text->ChainEvent(a, b); });
    }
    bool IsEventDone(UIElement* e, int32_t event) const override {
        bool done = true;
        ForTexts(e, [&](UIElement* text) { done = text->IsEventDone(event) && done; });
        return done;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        UIOptionRecord* o = AsOption(e);
        if (e->IsHidden() || e->IsLooped() || e->TestCondition(o->condition)) return;
        const int32_t current = CurrentRow(e);
        const float oldX = state->x, oldY = state->y;
        float x = o->x, y = o->y;
        e->ResolvePosition(&x, &y, state);
        for (int32_t i = 0; i < o->rowCount; ++i) {
            UIOptionRow* row = o->rows[i];
            if (!row) continue;
            for (UIElement* text : {row->label.Get(), row->valueText.Get()}) {
                if (!text) continue;
                if (i == current) {
                    // Set for each text and put back after it, so nothing drawn later inherits the
                    // selector's position.
                    state->x = x;
                    state->y = y;
                    text->Draw(state);
                    state->x = oldX;
                    state->y = oldY;
                } else if (TrackPlayer* player = text->GetTrackPlayer()) {
                    // Rows not shown keep their animations in step.
                    player->Apply(state, true);
                    player->Leave(state);
                }
            }
        }
    }
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIOptionRecord* o = AsOption(e);
        const int32_t current = CurrentRow(e);
        // The current text sees the code first, even in a fixed selector.
        if (current >= 0)
            if (UIElement* text = RowText(o->rows[current])) text->Update(page, code);
        if (o->optionFlags & kOptionFixed) return 0;
        const bool confirmSteps = code == 5 && !(page && page->id == kPageWithoutConfirmStep);
        if (code != 3 && code != 4 && !confirmSteps) return 0;
        const int32_t n = o->rowCount;
        if (n <= 0 || e->IsLooped()) return 0;
        // Adding n - 1 modulo n is one row back: with 4 rows, code 3 goes from 0 to 3.
        const int32_t step = code == 3 ? n - 1 : 1;
        int32_t chosen = -1;
        if (current >= 0) {
            // Back at the current row, it is taken whether available or not.
            int32_t at = current;
            // With row 1 locked, code 4 goes from 0 past 1 to 2. The loop ends at the current row
            // at the latest.
            do at = (at + step) % n;
            while (at != current && !Available(o->rows[at]));
            chosen = at;
        } else {
            // No row matches the variable: the start is chosen so that the first step lands on the
            // last row for code 3 and on row 0 otherwise.
            int32_t at = code == 3 ? 0 : n - 1;
            for (int32_t k = 0; k < n && chosen < 0; ++k) {
                at = (at + step) % n;
                if (Available(o->rows[at])) chosen = at;
            }
            // No row is available: the code is taken, but no sound plays and the variable stays.
            if (chosen < 0) return code;
        }
        UIOptionRow* row = o->rows[chosen];
        if (page) page->PlayValueSound();
        if (!row) return code;
        GAMEVAR_Set(o->variable, row->value, true);
        if (UIElement* text = RowText(row)) text->Update(page, code);
        return code;
    }
    void BindChildren(UIElement* e) const override {
        ForTexts(e, [](UIElement* text) { UIElement::Bind(text); });
    }
};

// The classes hold no data and their methods are const, so one object serves all bars and one all
// selectors; the functions below hand out their addresses.
const BarClass kBar{};
const OptionClass kOption{};

}  // namespace

const UIElementClass* UI_BarClass() {
    return &kBar;
}
const UIElementClass* UI_OptionClass() {
    return &kOption;
}
