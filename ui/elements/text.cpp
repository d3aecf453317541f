// Text elements (plain, formatted string, formatted number) and the UI's
// text drawing and layout.
#include "ui/elements/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/game_variables.h"
#include "core/util/utf8.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/keyframes.h"
#include "ui/hud/fade_groups.h"
#include "ui/localization.h"
#include "ui/menus/hit_regions.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"

namespace {

// Lays out and draws UTF-8 text in screen fractions, fills localized formats, and builds the
// plain, formatted string and formatted number elements on both. An element's first open allocates
// a counted state, and the last close frees it. Draw picks or formats the string, applies the
// keyframe tracks and hands the placed text to UI_DrawText. The font's scale is shared state: an
// element sets it, UI_DrawText multiplies the style's scale onto it and puts it back. Elements can
// also pass a height on to one another through s_slotFloats.
constexpr float kScreenWidth = 512.0f;
constexpr float kScreenHeight = 448.0f;
constexpr uint32_t kLineBytes = 256;
constexpr float kTextDepth = 17.0f;
constexpr uint32_t kFormatBuffer = 256;
constexpr uint32_t kMaxNumberFormat = 384;
// Room beyond the format's own length for the printed digits and the terminator: "%d" gets 18
// bytes, enough for 17 characters.
constexpr uint32_t kNumberSlack = 16;
constexpr int32_t kRefreshScreen = 2;

// Applies to all text drawn through UI_DrawText: 0 leaves the alpha as it is, 100 hides the text.
float s_textFadePercent;
// The floats text elements publish through their slots.
float s_slotFloats[kUITextSlotCount];

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The byte length of the character at p: its sequence, or one byte for a
// lead byte that starts none or a sequence the terminator cuts short.
int SequenceAt(const char* p) {
    int n;
    if (!UTF8_GetSequenceLength(&n, uint8_t(*p))) return 1;
    // A sequence of three bytes whose third is the terminator counts as one byte, so a walk by
    // these lengths cannot step over the end of the text.
    for (int i = 1; i < n; ++i)
        if (p[i] == 0) return 1;
    return n;
}

// The glyph's width as a fraction of the screen, times the caller's scale: 16 units at scale 1 are
// 0.03125.
float Advance(const char* p, int n, float scale) {
    int32_t code;
    UTF8_DecodeChar(&code, p, n);
    float width = 0.0f;
    FONT_GetGlyphSize(FONT_GetDefault(), &width, nullptr, uint32_t(code));
    return width / kScreenWidth * scale;
}

// The wrap width of a style in screen fractions, 0 for none.
float WrapWidth(const UITextStyle& style, bool adapt) {
    float wrap = style.wrapWidth;
    const float port = UI_GetPortScaleX();
    // A port scale of 0 means no adaptation and also keeps the division away from zero. A wrap of
    // 0 stays 0 on both paths, so "no wrap" survives.
    if (port != 0.0f) wrap = adapt ? wrap * UI_GetScaleX() : wrap / port;
    return wrap;
}

}  // namespace

void UI_InitTextStyle(UITextStyle* style) {
    *style = UITextStyle{};
    // 0x80 is full strength here: UI_DrawText divides the alpha byte by 128.
    style->colour = 0x80808080u;
    style->scaleX = 1.0f;
    style->scaleY = 1.0f;
}

void UI_SetTextFadePercent(float percent) {
    s_textFadePercent = percent;
}

float UI_DrawText(const char* text, const UITextPosition& position, const UITextStyle& style, bool adapt) {
    FONT_SetColor(style.colour);
    // An alpha byte of 0x80 gives 128, and 96 at a fade of 25 percent. The clamp is needed since a
    // fade above 100 turns the value negative, which does not convert to a byte.
    const float alpha = (1.0f - s_textFadePercent * 0.01f) * (float((style.colour >> 24) & 0xFF) / 128.0f) * 128.0f;
    FONT_SetAlpha(uint8_t(std::clamp(alpha, 0.0f, 255.0f)));
    float oldScaleX, oldScaleY;
    FONT_GetScale(&oldScaleX, &oldScaleY);
    // Multiplied rather than set, so that the scale DrawTextOf chose for the element still counts.
    FONT_SetScale(oldScaleX * style.scaleX, oldScaleY * style.scaleY);
    FONT_SetLineGap(style.lineSpacing);
    const float oldDepth = FONT_SetDepth(position.depth);

    float x = position.x, y = position.y;
    float lineHeight = FONT_GetLineHeight(FONT_GetDefault()) / kScreenHeight;
    float wrap = style.wrapWidth;
    const float scaleX = UI_GetScaleX();
    if (UI_GetPortScaleX() != 0.0f) {
        if (adapt) {
            // Scales about the screen's centre: at scale 0.75 an x of 0.1 becomes 0.2, while 0.5
            // stays.
            x = (x - 0.5f) * scaleX + 0.5f;
            y = (y - 0.5f) * UI_GetScaleY() + 0.5f;
        }
        wrap = WrapWidth(style, adapt);
        lineHeight *= UI_GetPortScaleY();
    }
    const float advanceScale = adapt ? scaleX : 1.0f;

    const char* p = text ? text : "";
    bool wrapped = false;
    char line[kLineBytes];
    while (*p) {
        // Spaces are dropped only where a wrap broke the line; after a newline they stay as
        // indentation.
        if (wrapped)
            while (*p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        int32_t length = 0;
        int32_t breakAt = -1;
        float width = 0.0f;
        bool exceeded = false;
        while (*p && *p != '\n') {
            const int n = SequenceAt(p);
            // A full buffer ends the row without counting as a wrap. p stays on the character that
            // did not fit, so the next row begins with it and nothing is lost.
            if (length + n > int32_t(kLineBytes) - 1) break;
            const float advance = Advance(p, n, advanceScale);
            // A line takes at least one character, or a glyph wider than the
            // wrap width would never be drawn and the text never end.
            if (wrap > 0.0f && width + advance > wrap && length > 0) {
                exceeded = true;
                break;
            }
            // The byte offset of the latest blank, where a wrap may cut the row.
            if (IsBlank(uint8_t(*p))) breakAt = length;
            memcpy(line + length, p, size_t(n));
            length += n;
            width += advance;
            p += n;
        }
        // In "one two three", if the "t" of "three" does not fit, breakAt is 7: the row becomes
        // "one two" and p returns to offset 8. With no blank, or one at offset 0 that would leave
        // an empty row, the word is cut where it stopped fitting.
        if (exceeded && breakAt > 0) {
            length = breakAt;
            p = start + breakAt + 1;
        }
        wrapped = exceeded;
        while (length > 0 && IsBlank(uint8_t(line[length - 1]))) --length;
        line[length] = 0;
        // An empty row prints nothing but still moves y down, so two newlines in a row leave a
        // gap.
        if (length > 0) {
            // Trailing blanks are already trimmed, so centred and right-aligned rows are placed by
            // what shows. With x 0.5 and a width of 0.2, alignment 1 starts at 0.4 and alignment 2
            // at 0.3.
            const float lineWidth = FONT_GetStringWidth(FONT_GetDefault(), line) / kScreenWidth * scaleX;
            float left = x;
            if (style.alignment == 1) left -= lineWidth * 0.5f;
            if (style.alignment == 2) left -= lineWidth;
            // Recorded before the alpha test, so a fully faded text keeps its mouse region and its
            // height.
            UI_AddHitRegion(left, y, left + lineWidth, y + lineHeight, HITREGION_PLAIN);
            FONT_SetCursor(left * kScreenWidth, y * kScreenHeight);
            if (alpha > 0.0f) FONT_Print(FONT_GetDefault(), line, false);
        }
        // Consumed with its own row, so a newline at the very end adds no further row.
        if (*p == '\n') ++p;
        y += lineHeight;
    }

    // Colour and line gap go back to fixed defaults; scale and depth go back to what they were on
    // entry.
    FONT_SetColor(0x80808080u);
    FONT_SetLineGap(0.0f);
    FONT_SetScale(oldScaleX, oldScaleY);
    FONT_SetDepth(oldDepth);
    return y;
}

// Measures the first line by the wrap rule of UI_DrawText and returns its bytes. The two must
// change together, or a scroll list's lines, cut here and drawn there, would wrap a second time. A
// wrap returns the bytes before the blank, 7 for "one two three" broken before "three", and leaves
// the blank to the caller. A newline is counted, so "one\ntwo" gives 4.
int32_t UI_LayoutText(const char* text, const UITextStyle& style, bool adapt) {
    float oldScaleX, oldScaleY;
    FONT_GetScale(&oldScaleX, &oldScaleY);
    FONT_SetScale(oldScaleX * style.scaleX, oldScaleY * style.scaleY);
    const float wrap = WrapWidth(style, adapt);
    const float advanceScale = adapt ? UI_GetScaleX() : 1.0f;
    const char* p = text ? text : "";
    int32_t count = 0, breakAt = 0;
    float width = 0.0f;
    bool exceeded = false;
    while (*p && *p != '\n') {
        const int n = SequenceAt(p);
        const float advance = Advance(p, n, advanceScale);
        if (wrap > 0.0f && width + advance > wrap && count > 0) {
            exceeded = true;
            break;
        }
        if (IsBlank(uint8_t(*p))) breakAt = count;
        width += advance;
        count += n;
        p += n;
    }
    if (!exceeded && *p == '\n') ++count;
    FONT_SetScale(oldScaleX, oldScaleY);
    // A breakAt of 0 stands for no usable blank; the line then ends at the last character that
    // fitted.
    return exceeded && breakAt > 0 ? breakAt : count;
}

// --- Formatting localized texts -----------------------------------------------------

// Localized texts are data, not printf formats: only %% and the conversions
// of the expected kind take arguments (%s for texts; d i u x X f F e E g G,
// with flags, width and precision, for numbers), one per argument in turn;
// anything else is copied as it stands.
bool UI_FormatText(char* out, uint32_t size, const char* format, const UIFormatArgument* arguments, int32_t count,
                   bool numbers) {
    // Returns false when the result does not fit. out may then hold a part without a terminator,
    // so a caller must not show it.
    if (size == 0) return false;
    uint32_t used = 0;
    int32_t next = 0;
    auto put = [&](const char* bytes, size_t n) {
        // Keeps one byte free for the terminator: with size 256 the last byte accepted is the
        // 255th.
        if (used + n >= size) return false;
        memcpy(out + used, bytes, n);
        used += uint32_t(n);
        return true;
    };
    for (const char* p = format ? format : ""; *p;) {
        if (*p != '%') {
            if (!put(p++, 1)) return false;
            continue;
        }
        if (p[1] == '%') {
            if (!put("%", 1)) return false;
            p += 2;
            continue;
        }
        // %[flags][width][.precision]conversion, widths of up to 3 digits.
        const char* q = p + 1;
        bool numericFlags = false;  // flags a text conversion does not take
        // *q is tested first because strchr also finds the terminator of its string. Of these
        // flags only '-' has a meaning for %s.
        for (int flags = 0; flags < 5 && *q && strchr("-+ #0", *q); ++flags, ++q) numericFlags |= *q != '-';
        // Reads up to four digits so that a width that is too long can be told from one of three:
        // "%1234d" is refused and copied as text.
        int digits = 0;
        while (*q >= '0' && *q <= '9' && digits < 4) ++q, ++digits;
        bool ok = digits < 4;
        if (*q == '.') {
            ++q;
            digits = 0;
            while (*q >= '0' && *q <= '9' && digits < 4) ++q, ++digits;
            ok = ok && digits < 4;
        }
        const char conversion = *q;
        const bool numeric = conversion && strchr("diuxXfFeEgG", conversion);
        const bool wanted = ok && next < count && (numbers ? numeric : conversion == 's' && !numericFlags);
        // Copies just the percent sign; the characters after it pass through the loop as ordinary
        // text. This also covers a conversion for which no argument is left.
        if (!wanted) {
            if (!put(p++, 1)) return false;
            continue;
        }
        // The longest directive accepted is a percent sign, 5 flags, 3 digits, a point, 3 digits
        // and the conversion: 14 characters and a terminator.
        char directive[24];
        const size_t directiveLength = size_t(q - p + 1);
        memcpy(directive, p, directiveLength);
        directive[directiveLength] = 0;
        const UIFormatArgument& a = arguments[next++];
        const uint32_t room = size - used;
        int written;
        // The type passed must match the conversion, hence a branch per kind. The clamps come
        // before the casts because converting a double outside the integer's range is undefined:
        // -5 prints as 0 with %u, and 2.9 as 2 with %d.
        if (!numbers)
            written = snprintf(out + used, room, directive, a.text ? a.text : "");
        else if (conversion == 'd' || conversion == 'i')
            written = snprintf(out + used, room, directive, int(std::clamp(a.number, -2147483648.0, 2147483647.0)));
        else if (conversion == 'u' || conversion == 'x' || conversion == 'X')
            written = snprintf(out + used, room, directive, unsigned(std::clamp(a.number, 0.0, 4294967295.0)));
        else
            written = snprintf(out + used, room, directive, a.number);
        // snprintf returns the length it needed, so a value of room or more means the text was
        // cut.
        if (written < 0 || uint32_t(written) >= room) return false;
        used += uint32_t(written);
        p = q + 1;
    }
    out[used] = 0;
    return true;
}

// --- Text elements ------------------------------------------------------------------

namespace {

// Used on the formatted elements as well, so their records must begin with the fields of
// UITextRecord.
UITextRecord* AsText(UIElement* e) {
    return reinterpret_cast<UITextRecord*>(e);
}
UIFormatStringRecord* AsFormatString(UIElement* e) {
    return reinterpret_cast<UIFormatStringRecord*>(e);
}
UIFormatNumberRecord* AsFormatNumber(UIElement* e) {
    return reinterpret_cast<UIFormatNumberRecord*>(e);
}
UITextState* StateOf(UIElement* e) {
    return AsText(e)->state;
}
// The player lives in the tail of the state's own block, so freeing the state takes the player
// with it.
TrackPlayer* PlayerOf(UITextState* state) {
    return reinterpret_cast<TrackPlayer*>(state->player);
}

// The text an element shows of its own: its override or its localized text.
const char* OwnText(UIElement* e) {
    UITextState* state = StateOf(e);
    if (state && state->override) return state->override;
    return LOCALS_GetText(AsText(e)->textNumber);
}

// The text number a game variable carries: the game's table of 16-bit
// counters, indexed by the variable's number, holds it (the hint on show
// keeps its text number there); 0 when it has none.
int32_t VariableTextNumber(int32_t variable) {
    // Keeps the low 16 bits, so a counter of -1 reads as 65535 and not as a negative number.
    return uint16_t(GAMEVAR_GetCounter(variable));
}

bool SlotInRange(int16_t slot) {
    return slot >= 0 && slot < kUITextSlotCount;
}

// The float another element published in the slot; 0 when the slot holds
// anything else (a text, or nothing).
float SlotFloat(int16_t slot) {
    const float* value = UI_GetTextSlotValue(slot);
    return value ? *value : 0.0f;
}

// Base of the three kinds. The class objects hold no data; what belongs to an element is in its
// record and its state, and a null state marks it as closed.
class TextClass : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override { return OpenText(e); }
    void Close(UIElement* e) const override { CloseText(e); }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        if (e->IsHidden() || !StateOf(e)) return;
        DrawWithTracks(e, state, OwnText(e));
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (!(e->header.flags & kElemFixedColour) && StateOf(e)) StateOf(e)->colour = colour;
    }
    void ClearFocusColour(UIElement* e) const override {
        if (StateOf(e) && AsText(e)->style) StateOf(e)->colour = AsText(e)->style->colour;
    }
    void SetOpacity(UIElement* e, float factor) const override {
        if (StateOf(e)) StateOf(e)->opacity = factor;
    }
    TrackPlayer* GetTrackPlayer(UIElement* e) const override {
        return StateOf(e) ? PlayerOf(StateOf(e)) : nullptr;
    }
    KeyframeSetList* GetTrackSet(UIElement* e) const override {
        const UITextStyle* style = AsText(e)->style;
        return style ? style->keyframes.Get() : nullptr;
    }

protected:
    // The plain text's open; false when the element was open already
    // (its count raised) or fails.
    static bool OpenText(UIElement* e) {
        UITextRecord* t = AsText(e);
        // A repeated open raises the count and returns true, just like a first one. The derived
        // classes therefore test StateOf before calling, to know whether their own buffer still
        // has to be made.
        if (UITextState* state = t->state) {
            ++state->openCount;
            return true;
        }
        if (SlotInRange(t->slot)) {
            // Published before the first draw, so an element that reads this slot early finds 0
            // and not an older height.
            s_slotFloats[t->slot] = 0.0f;
            UI_SetTextSlotValue(t->slot, &s_slotFloats[t->slot]);
        }
        if (!t->style) return false;
        const KeyframeSetList* keyframes = t->style->keyframes;
        const int32_t soundKeys = keyframes ? keyframes->MaxSoundKeys() : 0;
        // The size without the declared player member, whose real size depends on the number of
        // sound keys. This needs player to stay the last member.
        constexpr uint32_t kHead = sizeof(UITextState) - sizeof(UITextState::player);
        UITextState* state =
            static_cast<UITextState*>(UI_Alloc(kHead + TrackPlayer::SizeFor(soundKeys), kUIAllocRecord));
        if (!state) return false;
        state->override = nullptr;
        state->colour = t->style->colour;
        state->opacity = 1.0f;
        state->openCount = 1;
        PlayerOf(state)->Init(soundKeys);
        t->state = state;
        return true;
    }
    // True when this close released the state.
    static bool CloseText(UIElement* e) {
        UITextRecord* t = AsText(e);
        UITextState* state = t->state;
        // After two opens the first close only lowers the count to 1 and returns false, which
        // tells the derived classes to keep their buffers.
        if (!state || --state->openCount > 0) return false;
        UI_FreeRecord(state);
        t->state = nullptr;
        return true;
    }
    static void DrawWithTracks(UIElement* e, DrawStateStack* state, const char* text) {
        TrackPlayer* player = PlayerOf(StateOf(e));
        player->Apply(state, true);
        DrawTextOf(e, state, text);
        // Leave runs even when DrawTextOf returns early for a scale of zero, so Apply and Leave
        // stay paired.
        player->Leave(state);
    }
    static void DrawTextOf(UIElement* e, DrawStateStack* drawState, const char* text);
};

void TextClass::DrawTextOf(UIElement* e, DrawStateStack* drawState, const char* text) {
    UITextRecord* t = AsText(e);
    UITextState* state = StateOf(e);
    const uint16_t flags = e->header.flags;
    float x = t->x, y = t->y, depth = kTextDepth;
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    if (!(flags & kElemNoScaleLevels)) {
        drawState->ApplyScale(&scaleX, &scaleY, &scaleZ);
        if (scaleX <= 0.0f || scaleY <= 0.0f) return;
    }
    // UI_DrawText reads this as the current scale and multiplies the style's onto it. The return
    // above comes first, so a hidden text leaves the font untouched.
    FONT_SetScale(scaleX, scaleY);
    const bool inherited = e->ResolvePosition(&x, &y, drawState);
    if (GFX_GetWidescreenMode()) x += t->extraX;
    if (!(flags & kElemNoPositionLevels)) drawState->ApplyPosition(&x, &y, &depth);
    if (!(flags & kElemNoBaseOffset)) {
        drawState->AddBaseOffset(&x, &y, &depth);
        // The base offset may raise the depth but not take it below kTextDepth. Scale and draw
        // offset come after this floor.
        depth = std::max(depth, kTextDepth);
    }
    depth *= scaleZ;
    // The flag decides the slot's direction: with it the element reads an offset from the slot,
    // without it the element publishes one after drawing.
    const bool offsetBySlot = SlotInRange(t->slot) && (t->textFlags & kTextSlotOffsetsY);
    if (offsetBySlot) y += SlotFloat(t->slot);
    depth += UI_GetDrawDepthOffset();

    float opacity = HUD_GetFadeLevel(t->fadeGroupA);
    // The more visible group wins: levels of 0.2 and 0.7 give 0.7. Group 0 is not looked up as a
    // second group.
    if (t->fadeGroupB != 0) opacity = std::max(opacity, HUD_GetFadeLevel(t->fadeGroupB));
    opacity *= state->opacity;
    // A copy, since the record's style must keep its colour for ClearFocusColour and for later
    // opens.
    UITextStyle style = *t->style;
    style.colour = drawState->ApplyColour(state->colour, opacity, !(flags & kElemNoColourLevels));
    const float end = UI_DrawText(text, UITextPosition{x, y, depth}, style, !(t->textFlags & kTextNoWidescreen));
    if (!offsetBySlot && SlotInRange(t->slot)) {
        // How far the drawing ended below y. A reader of this slot adds it to its own y, so it
        // must be drawn later in the frame to use the new value.
        s_slotFloats[t->slot] = end - y;
        UI_SetTextSlotValue(t->slot, &s_slotFloats[t->slot]);
    }
    if ((flags & kElemFlowOn) && inherited) drawState->bottom = std::max(drawState->bottom, end);
    FONT_SetScale(1.0f, 1.0f);
}

// --- Formatted string ---------------------------------------------------------------

class FormatStringClass final : public TextClass {
public:
    bool Open(UIElement* e, const UIOpenContext& context) const override {
        // A further open keeps the string made by the first one; its context is not looked at.
        if (StateOf(e)) return OpenText(e);
        if (!OpenText(e)) return false;
        UIFormatStringRecord* f = AsFormatString(e);
        const char* argument = Argument(e, context.string);
        if (f->direct) {
            // No copy is made, so the argument must live as long as it is shown. The const_cast is
            // harmless to it because Refresh writes no characters in direct mode.
            f->shown = const_cast<char*>(argument);
            return true;
        }
        char buffer[kFormatBuffer];
        const UIFormatArgument a{argument, 0.0};
        if (!UI_FormatText(buffer, sizeof buffer, OwnText(e), &a, 1, false)) return Fail(e);
        const uint32_t length = uint32_t(strlen(buffer));
        // A size of 0 asks for a buffer that just fits. sizeFromData records which case it was, so
        // Close resets a measured size to 0 for the next open and keeps one that came with the
        // record.
        if (f->bufferSize == 0) {
            f->bufferSize = int16_t(length + 1);
            f->sizeFromData = 0;
        } else {
            f->sizeFromData = 1;
        }
        if (f->bufferSize < 0 || f->bufferSize >= int16_t(kFormatBuffer)) return Fail(e);
        char* block = static_cast<char*>(UI_Alloc(uint32_t(f->bufferSize), kUIAllocRecord));
        if (!block) return Fail(e);
        // A size given by the record can be too small for the text, which is then cut to leave
        // room for the terminator.
        const size_t kept = std::min<size_t>(length, size_t(f->bufferSize) - 1);
        memcpy(block, buffer, kept);
        block[kept] = 0;
        f->shown = block;
        return true;
    }
    void Close(UIElement* e) const override {
        if (!CloseText(e)) return;
        UIFormatStringRecord* f = AsFormatString(e);
        // The shown string is ours only when it was printed; in direct mode
        // it is the argument itself.
        if (!f->direct) UI_FreeRecord(f->shown);
        f->shown = nullptr;
        if (!f->sizeFromData) f->bufferSize = 0;
    }
    int32_t Update(UIElement* e, UIPage*, int32_t) const override {
        Refresh(e);
        return 0;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        if (e->IsHidden() || !StateOf(e)) return;
        UIFormatStringRecord* f = AsFormatString(e);
        // A text that shows its slot or its variable's text itself follows
        // them whenever it is drawn: overlays in play are drawn but not
        // updated, a slot empty at open is set later, and the variable's
        // text may change (or the table move) after the frame's update.
        if (UI_GetTopScreenId() == kRefreshScreen || (f->direct && (f->argumentSlot != -1 || f->variable != 0)))
            Refresh(e);
        if (const char* shown = f->shown) DrawWithTracks(e, state, shown);
    }

private:
    // The argument: the variable's text, the slot's text, or the open
    // context's string (the element's own text without one).
    static const char* Argument(UIElement* e, const char* contextString) {
        UIFormatStringRecord* f = AsFormatString(e);
        if (f->variable != 0) {
            const int32_t number = VariableTextNumber(f->variable);
            // A variable that carries no text number falls back to the element's localized text,
            // past any override.
            return number ? LOCALS_GetText(number) : LOCALS_GetText(f->text.textNumber);
        }
        if (f->argumentSlot != -1) return UI_GetTextSlotText(f->argumentSlot);
        return contextString ? contextString : OwnText(e);
    }
    static void Refresh(UIElement* e) {
        UIFormatStringRecord* f = AsFormatString(e);
        // Shown as it stands, a slot's text is the slot's pointer: an empty
        // slot shows nothing (the text it held may be gone), a slot set
        // after the open shows from then on. The open context's string has
        // no later value.
        if (f->direct) {
            if (f->variable != 0 || f->argumentSlot != -1) f->shown = const_cast<char*>(Argument(e, nullptr));
            return;
        }
        const char* argument = Argument(e, nullptr);
        // With a buffer of its own the element keeps its last text when the slot is empty, unlike
        // direct mode, which then shows nothing.
        if (!argument || !f->shown) return;
        const char* format = OwnText(e);
        // Counts the "%s" as well, so it asks for more than the result takes: "HP %s" with "120"
        // needs a bufferSize of at least 9. If it does not fit, the old text stays whole.
        if (strlen(argument) + strlen(format) >= size_t(std::max<int16_t>(f->bufferSize, 0))) return;
        const UIFormatArgument a{argument, 0.0};
        UI_FormatText(f->shown, uint32_t(f->bufferSize), format, &a, 1, false);
    }
    static bool Fail(UIElement* e) {
        UIFormatStringRecord* f = AsFormatString(e);
        // A null shown makes Draw skip the text.
        f->shown = nullptr;
        f->bufferSize = 0;
        return false;
    }
};

// --- Formatted number ---------------------------------------------------------------

constexpr char kOutOfMemory[] = "ERROR OOM";

class FormatNumberClass final : public TextClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override {
        if (StateOf(e)) return OpenText(e);
        if (!OpenText(e)) return false;
        UIFormatNumberRecord* f = AsFormatNumber(e);
        // Sized once from the format in force at open. A longer override set later, or a wide
        // number, can outgrow it, and Format then prints the error text.
        const size_t length = strlen(OwnText(e));
        if (length >= kMaxNumberFormat) return false;
        char* buffer = static_cast<char*>(UI_Alloc(uint32_t(length + kNumberSlack), kUIAllocRecord));
        if (!buffer) return false;
        f->buffer = buffer;
        f->bufferSize = int32_t(length + kNumberSlack);
        Format(e);
        return true;
    }
    void Close(UIElement* e) const override {
        if (!CloseText(e)) return;
        UIFormatNumberRecord* f = AsFormatNumber(e);
        UI_FreeRecord(f->buffer);
        f->buffer = nullptr;
        f->bufferSize = 0;
    }
    int32_t Update(UIElement* e, UIPage*, int32_t code) const override {
        UIFormatNumberRecord* f = AsFormatNumber(e);
        // Codes 3 and 4 set the variable to its maximum, and returning the code reports it as
        // handled. A percentage ignores them.
        if ((f->formatFlags & kNumberPercent) || (code != 3 && code != 4)) return 0;
        GAMEVAR_Set(f->variable, f->maximum, true);
        return code;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        if (e->IsHidden() || !StateOf(e) || !AsFormatNumber(e)->buffer) return;
        // Formatted anew at each draw, so the number follows its variable without help from
        // Update.
        Format(e);
        DrawWithTracks(e, state, AsFormatNumber(e)->buffer);
    }

private:
    static void Format(UIElement* e) {
        UIFormatNumberRecord* f = AsFormatNumber(e);
        if (!f->buffer || f->bufferSize <= 0) return;
        double value = GAMEVAR_Get(f->variable);
        // With minimum 20 and maximum 120 a value of 70 shows as 50. An empty range would divide
        // by zero, so the plain distance from the minimum is shown.
        if (f->formatFlags & kNumberPercent)
            value = f->maximum > f->minimum ? (value - f->minimum) * 100.0 / (f->maximum - f->minimum)
                                            : value - f->minimum;
        UIFormatArgument arguments[3] = {};
        int32_t count = 1;
        if (f->formatFlags & (kNumberHours | kNumberMinutes)) {
            // Rounds to whole seconds first, so the parts agree: 3725.4 becomes 3725, which is 1,
            // 2 and 5. Without kNumberHours the hour is dropped and the arguments are 2 and 5.
            // Negative values count as 0.
            const double whole = std::floor(std::clamp(value + 0.5, 0.0, 2147483647.0));
            const double hours = std::floor(whole / 3600.0), minutes = std::floor(std::fmod(whole, 3600.0) / 60.0),
                         seconds = std::fmod(whole, 60.0);
            if (f->formatFlags & kNumberHours) {
                arguments[0].number = hours, arguments[1].number = minutes, arguments[2].number = seconds;
                count = 3;
            } else {
                arguments[0].number = minutes, arguments[1].number = seconds;
                count = 2;
            }
        } else {
            arguments[0].number = value;
        }
        char* out = f->buffer;
        const uint32_t size = uint32_t(f->bufferSize);
        // A failed format may have left an unfinished text in the buffer. The message replaces it
        // and fits, since the buffer has at least kNumberSlack bytes.
        if (!UI_FormatText(out, size, OwnText(e), arguments, count, true)) {
            snprintf(out, size, "%s", kOutOfMemory);
        }
    }
};

const TextClass kText{};
const FormatStringClass kFormatString{};
const FormatNumberClass kFormatNumber{};

}  // namespace

const UIElementClass* UI_TextClass(int16_t type) {
    switch (type) {
        case ELEM_FORMAT_STRING:
            return &kFormatString;
        case ELEM_FORMAT_NUMBER:
            return &kFormatNumber;
        default:
            return &kText;
    }
}

void UI_SetTextOverride(UIElement* text, const char* override) {
    // Keeps the pointer, not a copy, so the string must outlive its use. Null brings the localized
    // text back, a closed element ignores the call, and the override ends with the state. For
    // formatted elements it replaces the format.
    if (UITextState* state = StateOf(text)) state->override = override;
}
