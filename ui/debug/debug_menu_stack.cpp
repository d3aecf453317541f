/*
 * Runs a stack of up to four text menus whose items are built again every frame. BeginFrame
 * applies a pending pop and push, empties the item list and calls the top level's fill, which
 * appends items and answers the selection. HandleInput then offers the navigation code in turn to
 * the back handler, a waiting modal, the selected item's handler and the navigation function. Draw
 * walks the list twice, to measure and to print. PushLevel and RequestPop leave depth alone; it
 * moves at the next BeginFrame or CompletePop.
 */
#include "ui/debug/debug_menu_stack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/playing_sounds.h"
#include "audio/sound_info.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/pc/mouse.h"
#include "render/port/font.h"
#include "render/port/port_2d.h"
#include "ui/menus/nav_code.h"
#include "ui/screens/screen_values.h"

namespace {

constexpr uint32_t kTitleColour = 0x80505050;
constexpr uint32_t kDisabledColour = 0x80202020;
constexpr uint32_t kSelectedColour = 0x80808080;
constexpr uint32_t kOtherColour = 0x80404040;
constexpr uint32_t kTextColour = 0x80808080;
constexpr float kMenuDepth = 17.0f;
constexpr char kRightPart = 0x19;  // the rest of the line is drawn right-aligned

bool ValidItem(const DebugMenuStack* stack, int32_t index) {
    return index >= 0 && index < stack->itemCount;
}

// Navigation passes over an item without a handler. BeginFrame asks for a handler alone, so a fill
// may still select a disabled item.
bool Selectable(const DebugMenuStackItem& item) {
    return item.handler && !(item.flags & DEBUGITEM_DISABLED);
}

int32_t FirstWithFlag(const DebugMenuStack* stack, uint32_t flag) {
    for (int32_t i = 0; i < stack->itemCount; ++i)
        if (stack->items[i].flags & flag) return i;
    return -1;
}

int32_t FillNothing(DebugMenuStack*, int32_t) {
    return -1;
}

uint32_t ItemColour(const DebugMenuStackItem& item, bool selected) {
    if (item.flags & DEBUGITEM_TITLE) return kTitleColour;
    if (item.flags & DEBUGITEM_DISABLED) return kDisabledColour;
    return selected ? kSelectedColour : kOtherColour;
}

// Screen pixels (512 by 448) to the port's normalised positions.
QuadVertex Corner(float x, float y, uint32_t colour) {
    return QuadVertex{x / 256.0f - 1.0f, y / 224.0f - 1.0f, kMenuDepth, colour, 0.0f, 0.0f, {}};
}

void Quad(float left, float top, float right, float bottom, const uint32_t colours[4], bool sorted) {
    QuadVertex quad[4] = {Corner(left, top, colours[0]), Corner(right, top, colours[1]),
                          Corner(left, bottom, colours[2]), Corner(right, bottom, colours[3])};
    if (sorted)
        GFX_DrawQuadListSorted(2, 0, quad, 1);
    else
        GFX_DrawQuadList(2, 0, quad, 1);
}

void Solid(float left, float top, float right, float bottom, uint32_t colour, bool sorted) {
    const uint32_t colours[4] = {colour, colour, colour, colour};
    Quad(left, top, right, bottom, colours, sorted);
}

// The panel behind the items and its borders fading outward.
void DrawFrame(float left, float top, float right, float bottom) {
    const uint32_t inner = 0x60000000u, outer = 0;
    left -= 22.0f, right += 22.0f, top -= 15.0f, bottom += 20.0f;
    Solid(left, top, right, bottom, inner, false);
    const float b = 5.0f;
    const uint32_t leftEdge[4] = {outer, inner, outer, inner}, rightEdge[4] = {inner, outer, inner, outer};
    const uint32_t topEdge[4] = {outer, outer, inner, inner}, bottomEdge[4] = {inner, inner, outer, outer};
    Quad(left - b, top, left, bottom, leftEdge, false);
    Quad(right, top, right + b, bottom, rightEdge, false);
    Quad(left, top - b, right, top, topEdge, false);
    Quad(left, bottom, right, bottom + b, bottomEdge, false);
    const uint32_t topLeft[4] = {outer, outer, outer, inner}, topRight[4] = {outer, outer, inner, outer};
    const uint32_t bottomLeft[4] = {outer, inner, outer, outer}, bottomRight[4] = {inner, outer, outer, outer};
    Quad(left - b, top - b, left, top, topLeft, false);
    Quad(right, top - b, right + b, top, topRight, false);
    Quad(left - b, bottom, left, bottom + b, bottomLeft, false);
    Quad(right, bottom, right + b, bottom + b, bottomRight, false);
}

struct Box {
    // Starts inside out, so the first Add sets all four sides; left above right means that nothing
    // was added, which Draw tests.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    void Add(float l, float t, float r, float b) {
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

// Lines of a column: split at line feeds, wrapped at spaces to the width
// unless the line holds the right-part mark.
void WrapColumn(const std::string& text, float width, std::string* lines, int32_t capacity, int32_t* count) {
    size_t start = 0;
    while (start <= text.size() && *count < capacity) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (line.find(kRightPart) == std::string::npos && MENU_MeasureText(line.c_str()) > width &&
               *count < capacity) {
            size_t cut = line.size();
            // Steps back from space to space until the part before it fits. With room for seven
            // equal characters, "AAA BBB CCC" is cut at 7 and leaves "CCC"; with room for three, 7
            // is too far and the cut falls at 3.
            while (cut > 0) {
                cut = line.rfind(' ', cut - 1);
                if (cut == std::string::npos || cut == 0) break;
                if (MENU_MeasureText(line.substr(0, cut).c_str()) <= width) break;
            }
            if (cut == std::string::npos || cut == 0) break;  // one word wider than the column
            lines[(*count)++] = line.substr(0, cut);
            line = line.substr(cut + 1);
        }
        if (*count < capacity) lines[(*count)++] = line;
        start = end + 1;
    }
}

// Draws (or only measures) one item from y; the y of the next item.
float DrawItemLabel(const DebugMenuStack* stack, const DebugMenuStackItem& item, float y, uint32_t colour, bool draw,
                    Box* box) {
    const DebugMenuLayout& layout = const_cast<DebugMenuStack*>(stack)->Level().layout;
    const float boxWidth = layout.width * 512.0f;
    const float boxLeft = layout.centred ? layout.x * 512.0f - boxWidth / 2.0f : layout.x * 512.0f;
    if (item.flags & DEBUGITEM_BAR) {
        const float x = layout.x * 512.0f + 10.0f - (layout.centred ? 58.0f : 0.0f);
        // A bar is drawn 53 pixels above the y it is given and moves the next item down by a fixed
        // 24, whatever the layout's line height and spacing.
        const float top = y - 53.0f;
        if (draw) {
            // Grey at 0.2; the value in full on the colour's third channel
            // over 0.6 on the two lower ones.
            const uint32_t grey = uint32_t(0.2f * 128.0f), light = uint32_t(0.6f * 128.0f);
            Solid(x, top, x + 99.0f, top + 15.0f, 0x80000000u | grey << 16 | grey << 8 | grey, true);
            const int32_t value = int32_t(item.label);
            // One unit is 8 pixels: value 12 runs from x + 2 to x + 98, just inside the 99-pixel
            // backing. The value is not clamped, so a caller must keep it within 0 to 12 to stay
            // on the backing.
            Solid(x + 2.0f, top + 2.0f, x + 2.0f + float(value) * 8.0f, top + 12.5f,
                  0x80000000u | 0x80u << 16 | light << 8 | light, true);
        }
        if (box) box->Add(x, top, x + 99.0f, top + 15.0f);
        return y + 24.0f;
    }
    const char* label = reinterpret_cast<const char*>(static_cast<uintptr_t>(item.label));
    const std::string text = label ? label : "";
    int32_t columns = 1;
    // One column more than there are tabs: two tabs in a box 300 wide give three columns of 100.
    for (char c : text) columns += c == '\t';
    const float columnWidth = boxWidth / float(columns);
    const bool centred =
        (item.flags & DEBUGITEM_CENTRED) || (!(item.flags & DEBUGITEM_LEFT) && layout.centred);
    const float lineHeight = float(layout.lineHeight);
    float lowest = y;
    size_t start = 0;
    for (int32_t c = 0; c < columns; ++c) {
        size_t end = text.find('\t', start);
        if (end == std::string::npos) end = text.size();
        const float left = boxLeft + columnWidth * float(c);
        std::string lines[32];
        int32_t count = 0;
        WrapColumn(text.substr(start, end - start), columnWidth, lines, 32, &count);
        float lineY = y;
        for (int32_t i = 0; i < count; ++i, lineY += lineHeight) {
            const std::string& line = lines[i];
            if (centred) {
                const float w = MENU_MeasureText(line.c_str());
                const float x = left + columnWidth / 2.0f - w / 2.0f;
                if (draw) MENU_PrintText(x, lineY, line.c_str(), colour);
                if (box) box->Add(x, lineY, x + w, lineY + lineHeight);
                continue;
            }
            // Without the mark, find gives npos and head takes the whole line. The head keeps the
            // plain text colour; the item's own colour goes to the part after the mark.
            const size_t mark = line.find(kRightPart);
            const std::string head = line.substr(0, mark);
            if (draw) MENU_PrintText(left, lineY, head.c_str(), kTextColour);
            if (box) box->Add(left, lineY, left + MENU_MeasureText(head.c_str()), lineY + lineHeight);
            if (mark != std::string::npos) {
                const std::string tail = line.substr(mark + 1);
                // Measured from the whole box and not the column, so right parts line up at one
                // edge, 10 pixels in.
                const float right = boxLeft + boxWidth - 10.0f;
                const float x = right - MENU_MeasureText(tail.c_str());
                if (draw) MENU_PrintText(x, lineY, tail.c_str(), colour);
                if (box) box->Add(x, lineY, right, lineY + lineHeight);
            }
        }
        lowest = std::max(lowest, lineY);
        start = end + 1;
    }
    float next = lowest + float(layout.spacing);
    if (item.flags & DEBUGITEM_TITLE) next += lineHeight / 2.0f;
    return next;
}

}  // namespace

// Depth -1 makes PushLevel refuse until DEBUGMENU_Open has set it to 0. A block already in the
// field is reused, so pointers to it stay valid although its levels are lost.
void DEBUGMENU_Create(Ptr32<DebugMenuStack>* field) {
    TRACE_NoteCall("DEBUGMENU_Create");
    if (!*field) *field = static_cast<DebugMenuStack*>(MEM_Alloc(sizeof(DebugMenuStack)));
    *field->Get() = DebugMenuStack{};
    (*field)->depth = -1;
    (*field)->firstVisible = -1;
}

void DEBUGMENU_Open(DebugMenuStack* stack, DebugMenuFill fill, DebugMenuNavigation navigation) {
    stack->depth = 0;
    stack->back = nullptr;
    stack->itemCount = 0;
    stack->pushPending = 0;
    stack->popPending = 0;
    stack->firstVisible = -1;
    DEBUGMENU_PushLevel(stack, fill, navigation);
}

void DEBUGMENU_PushLevel(DebugMenuStack* stack, DebugMenuFill fill, DebugMenuNavigation navigation) {
    // The level above the current one (a second push before the frame
    // starts replaces the first).
    const int32_t next = stack->depth;
    // Depth counts from 1, so levels[depth] is the slot above the current level. With four levels
    // open, next is 4 and the push is refused.
    if (stack->depth < 0 || next >= kDebugMenuLevels) {
        HOST_DebugOutput("WARNING: debug menu: no room for another level\n");
        return;
    }
    DebugMenuLevel& level = stack->levels[next];
    level.fill = fill;
    level.selection = -1;
    level.layout = next > 0 ? stack->levels[next - 1].layout : level.layout;
    stack->firstVisible = -1;
    stack->itemCount = 0;
    stack->navigation = navigation;
    stack->pushPending = 1;
}

void DEBUGMENU_RequestPop(DebugMenuStack* stack) {
    if (stack->depth >= 1 && stack->depth <= 3 && !stack->popPending) stack->popPending = 1;
}

void DEBUGMENU_CompletePop(DebugMenuStack* stack) {
    if (!stack || !stack->popPending) return;
    if (stack->depth >= 1) {
        // Must come before the decrement, since Level() goes by depth. The level below still has
        // its selection, so its fill is handed the item last chosen there.
        stack->Level().fill = nullptr;
        --stack->depth;
    }
    stack->popPending = 0;
}

void DEBUGMENU_BeginFrame(DebugMenuStack* stack) {
    DEBUGMENU_CompletePop(stack);
    if (stack->pushPending) {
        ++stack->depth;
        stack->pushPending = 0;
    }
    if (stack->depth <= 0) return;
    stack->itemCount = 0;
    stack->itemCount2 = 0;
    stack->back = nullptr;
    DebugMenuLevel& level = stack->Level();
    // A fill that pushes a level sets itemCount to 0. Unless it adds items afterwards, its answer
    // is then invalid and this level's selection is kept for its return.
    const int32_t chosen = level.fill ? level.fill.Get()(stack, level.selection) : -1;
    if (ValidItem(stack, chosen) && stack->items[chosen].handler) {
        level.selection = chosen;
    } else if (const int32_t fallback = FirstWithFlag(stack, DEBUGITEM_DEFAULT); fallback >= 0) {
        level.selection = fallback;
    }
}

void DEBUGMENU_HandleInput(DebugMenuStack* stack) {
    int32_t code = MENU_GetNavCode();
    // The back handler comes before a waiting modal. It is given NAV_ACCEPT in place of NAV_BACK,
    // and by returning false it lets the code go on below.
    if (code == NAV_BACK && stack->back && stack->back.Get()(stack->backArgument, NAV_ACCEPT)) return;
    if (stack->pendingModal) {
        // Polled once a frame with the data of the item that started it; until it answers true,
        // and in that frame too, the items get no input.
        if (stack->pendingModal.Get()(stack->pendingModalData)) stack->pendingModal = nullptr;
        return;
    }
    DebugMenuLevel& level = stack->Level();
    if (!ValidItem(stack, level.selection)) return;
    if (code == NAV_BACK) {
        // Back acts as accept on the first back item and moves the selection there. Without such
        // an item, NAV_BACK itself goes to the selected item's handler.
        if (const int32_t back = FirstWithFlag(stack, DEBUGITEM_BACK); back >= 0) {
            code = NAV_ACCEPT;
            level.selection = back;
        }
    }
    const DebugMenuStackItem& item = stack->items[level.selection];
    const bool handled = item.handler && item.handler.Get()(stack, item.data, code);
    if (handled) {
        // The handler may have pushed a level; that resets the count but not the array, so item
        // still holds its modal and data.
        if (item.modal) {
            stack->pendingModal = item.modal;
            stack->pendingModalData = item.data;
        }
        return;
    }
    const DebugMenuNavigation navigate = stack->navigation ? stack->navigation.Get() : MENU_DefaultNavigation;
    const int32_t selection = navigate(stack, code, level.selection);
    if (selection != level.selection) MENU_PlayMoveSound();
    level.selection = selection;
}

void DEBUGMENU_UpdateStack(DebugMenuStack* stack) {
    if (!stack) return;
    DEBUGMENU_BeginFrame(stack);
    // A fill that pushed a level left the old list behind; the second pass fills the new level, so
    // the input below already meets its items. A push made by that second fill waits for the next
    // frame.
    if (stack->pushPending) DEBUGMENU_BeginFrame(stack);
    if (stack->depth > 0) DEBUGMENU_HandleInput(stack);
}

void DEBUGMENU_VisibleWindow(const DebugMenuStack* stack, int32_t selection, int32_t* first, int32_t* end,
                             bool* title) {
    // Lists of up to 14 items are shown whole. A longer one gets 13 items around the selection,
    // which with the title makes 14 lines; near its start and without a title it gets 14.
    const int32_t n = stack->itemCount;
    *title = n > 0 && (stack->items[0].flags & DEBUGITEM_TITLE);
    *first = *title ? 1 : 0;
    *end = n;
    if (n <= kDebugMenuLines) return;
    const int32_t half = kDebugMenuLines / 2;
    // Held to the end of the list: with 20 items, selection 14 gives [7, 20).
    if (n < selection + half) {
        *first = n - kDebugMenuLines + 1;
        *end = n;
        return;
    }
    *end = kDebugMenuLines;
    // With 20 items, selection 6 keeps the window at the start, 7 gives [1, 14) and 8 gives [2,
    // 15).
    if (selection - half >= 0) {
        *first = selection - half + 1;
        *end = selection + half;
    }
}

void DEBUGMENU_Draw(DebugMenuStack* stack) {
    if (!stack || stack->depth <= 0 || stack->itemCount <= 0 || stack->popPending) return;
    DebugMenuLevel& level = stack->Level();
    int32_t first, end;
    bool title;
    DEBUGMENU_VisibleWindow(stack, level.selection, &first, &end, &title);
    // Keep the cursor on the same item when the window scrolls.
    if (stack->firstVisible >= 0 && first != stack->firstVisible)
        INPUT_MoveCursor(0.0f, -float(first - stack->firstVisible) * float(level.layout.lineHeight) / 448.0f);
    stack->firstVisible = first;

    // Measures from y 0, so the last y returned is the total height. Both passes must visit the
    // same items, or the block is no longer centred on layout.y.
    float height = 0.0f;
    if (title) height = DrawItemLabel(stack, stack->items[0], 0.0f, 0, false, nullptr);
    for (int32_t i = first; i < end; ++i) height = DrawItemLabel(stack, stack->items[i], height, 0, false, nullptr);
    float y = level.layout.y * 448.0f - height / 2.0f;
    Box box;
    if (title) y = DrawItemLabel(stack, stack->items[0], y, kTitleColour, true, &box);
    for (int32_t i = first; i < end; ++i) {
        const DebugMenuStackItem& item = stack->items[i];
        y = DrawItemLabel(stack, item, y, ItemColour(item, i == level.selection), true, &box);
    }
    if (level.layout.framed && box.left <= box.right) DrawFrame(box.left, box.top, box.right, box.bottom);
}

int32_t DEBUGMENU_AddItem(DebugMenuStack* stack, const char* label, DebugMenuItemHandler handler,
                          DebugMenuModal modal, uint32_t data, uint32_t flags) {
    if (stack->itemCount >= kDebugMenuMaxItems) return -1;
    DebugMenuStackItem& item = stack->items[stack->itemCount];
    // The address is stored, not the text, so the text must still be there when Draw reads it.
    item.label = label ? PTR32_Address(label) : 0;
    item.handler = handler;
    item.modal = modal;
    item.data = data;
    item.flags = flags;
    return stack->itemCount++;
}

int32_t DEBUGMENU_AddBar(DebugMenuStack* stack, int32_t value, DebugMenuItemHandler handler, uint32_t data,
                         uint32_t flags) {
    const int32_t index = DEBUGMENU_AddItem(stack, nullptr, handler, nullptr, data, flags | DEBUGITEM_BAR);
    // The label word takes the value instead of an address; without DEBUGITEM_BAR, DrawItemLabel
    // would read it as a pointer.
    if (index >= 0) stack->items[index].label = uint32_t(value);
    return index;
}

void DEBUGMENU_SetBackHandler(DebugMenuStack* stack, DebugMenuBack back, uint32_t argument) {
    stack->back = back;
    stack->backArgument = argument;
}

DebugMenuFill DEBUGMENU_GetFill(int32_t slot) {
    return slot >= 0 && slot < kDebugMenuFillSlots ? FillNothing : nullptr;
}

int32_t MENU_DefaultNavigation(DebugMenuStack* stack, int32_t code, int32_t selection) {
    if (code != NAV_UP && code != NAV_DOWN) return selection;
    const int32_t n = stack->itemCount;
    if (n <= 0) return selection;
    // Adding n - 1 modulo n is one step back without a negative index: with 5 items, (0 + 4) % 5
    // is 4.
    const int32_t step = code == NAV_UP ? n - 1 : 1;
    // With no valid selection the start lies one step before the end wanted: down reaches item 0
    // first, up reaches n - 1.
    int32_t at = ValidItem(stack, selection) ? selection : (code == NAV_UP ? 0 : n - 1);
    // From a valid selection, n steps test every item once, the current one last.
    for (int32_t tried = 0; tried < n; ++tried) {
        at = (at + step) % n;
        if (Selectable(stack->items[at])) return at;
    }
    return selection;
}

void MENU_PlayMoveSound() {
    if (const int32_t sound = SOUND_GetMenuMoveSoundId()) SOUND_Play(sound);
}

float MENU_MeasureText(const char* text) {
    FontHandle* font = FONT_GetDefault();
    return font ? FONT_GetStringWidth(font, text) : 0.0f;
}

void MENU_PrintText(float x, float y, const char* text, uint32_t colour) {
    FontHandle* font = FONT_GetDefault();
    if (!font || y >= 448.0f) return;
    const float scale = UI_GetScaleX();
    // Scales about the screen's middle: at 0.75, x 56 becomes 106, rounded to a whole pixel.
    if (scale != 1.0f) x = std::round(scale * (x - 256.0f) + 256.0f);
    const float depth = FONT_SetDepth(kMenuDepth);
    FONT_SetCursor(x, y);
    FONT_SetColor(colour);
    FONT_Print(font, text, false);
    FONT_SetColor(kTextColour);
    FONT_SetDepth(depth);
}
