/*
 * Shows a dialog model in an SDL window, drawn by Dear ImGui over OpenGL, until the model reports
 * a result. Layout turns dialog units into pixels with the measured font, using one horizontal
 * scale, widened for texts that would not fit, and one vertical scale. In the running loop, input
 * goes to ImGui and the model first, then the layout is computed afresh, and drawing reads the
 * controls again and sends changes back through Change. The layout's arrays are indexed like the
 * dialog's controls, so layout and drawing must see the same set of controls within a frame.
 */
#include "platform/host/dialog_window.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <float.h>
#include <imgui.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "platform/host/host.h"
#include "platform/host/input_script.h"
#include "platform/host/video.h"

namespace {

// The dialog's controls are one frame of the font's height plus a pixel
// above and below, so that rows of check boxes ten dialog units apart keep
// clear of each other.
constexpr float kFramePaddingX = 4.0f;
// With a 13-pixel font a frame is 13 + 2 * 1 = 15 pixels high, while ten dialog units are 10 * 13
// / 8 = 16.25 pixels.
constexpr float kFramePaddingY = 1.0f;
constexpr float kItemSpacing = 4.0f;
// A group's title sits this far into its frame.
constexpr float kGroupTitleInset = 8.0f;
constexpr char kAverageText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// NeededWidth adds up the same constants that go into the style here; if the two differed, texts
// would be measured for other boxes than ImGui draws.
void ApplyDialogStyle(ImGuiStyle* style) {
    style->FramePadding = ImVec2(kFramePaddingX, kFramePaddingY);
    style->ItemInnerSpacing = ImVec2(kItemSpacing, kItemSpacing);
    style->WindowPadding = ImVec2(0.0f, 0.0f);
}

// The dialog's font: Dear ImGui's built-in one, built on first use.
const ImFont* DialogFont() {
    // Needs a current ImGui context. The atlas must be built before glyphs can be measured, and
    // the first layout in HOST_RunDialog comes before the renderer backend starts.
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (fonts->Fonts.empty()) fonts->AddFontDefault();
    if (!fonts->IsBuilt()) fonts->Build();
    return fonts->Fonts[0];
}

float TextWidth(const ImFont* font, const char* text) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text).x;
}

// Pixels the control's text needs across, beside what its box gives anyway.
float NeededWidth(const HostDialogControl& c, const ImFont* font, float frameHeight) {
    const float text = *c.text ? TextWidth(font, c.text) : 0.0f;
    switch (c.kind) {
        case HOST_CONTROL_LABEL:
            return text;
        case HOST_CONTROL_CHECK:
            // A square of the frame height, then the gap and the text: 15 + 4 + 70 = 89 pixels for
            // a 70-pixel text in a 13-pixel font.
            return frameHeight + (*c.text ? kItemSpacing + text : 0.0f);
        case HOST_CONTROL_BUTTON:
        case HOST_CONTROL_DEFAULT_BUTTON:
            return text + 2.0f * kFramePaddingX;
        case HOST_CONTROL_GROUP:
            return *c.text ? 2.0f * kGroupTitleInset + text : 0.0f;
        // Lists and trackbars take the width they are given, so their contents do not widen the
        // dialog.
        case HOST_CONTROL_LIST:
        case HOST_CONTROL_TRACKBAR:
            break;
    }
    return 0.0f;
}

void LayoutInFont(const HostDialog& dialog, const ImFont* font, HostDialogLayout* layout) {
    const float fontSize = font->FontSize;
    const float frameHeight = fontSize + 2.0f * kFramePaddingY;
    const int32_t count = dialog.GetControlCount();
    // The average is taken over the 52 letters, without the terminating null that sizeof counts.
    float unitX = TextWidth(font, kAverageText) / float(sizeof kAverageText - 1) / 4.0f;
    for (int32_t i = 0; i < count; ++i) {
        HostDialogControl c;
        dialog.GetControl(i, &c);
        // One scale serves the whole dialog, so the tightest box widens everything: a label
        // needing 90 pixels in 40 units raises unitX to at least 2.25. Controls without a width
        // are skipped, as they would divide by zero. Controls below the present height are
        // measured too, so folding them away does not change the scale.
        if (c.width > 0) unitX = std::max(unitX, NeededWidth(c, font, frameHeight) / float(c.width));
    }
    const float unitY = fontSize / 8.0f;
    layout->unitX = unitX;
    layout->unitY = unitY;
    layout->frameHeight = frameHeight;
    int32_t unitsWide, unitsHigh;
    dialog.GetSize(&unitsWide, &unitsHigh);
    // Rounded up, so that a fractional last pixel still lies inside the window.
    layout->width = int32_t(ceilf(float(unitsWide) * unitX));
    layout->height = int32_t(ceilf(float(unitsHigh) * unitY));
    // Both arrays get an entry per control, cleared on each layout; in frames the entries of
    // controls other than groups stay zero.
    layout->areas.assign(size_t(count), HostDialogArea{});
    layout->frames.assign(size_t(count), HostDialogArea{});
    for (int32_t i = 0; i < count; ++i) {
        HostDialogControl c;
        dialog.GetControl(i, &c);
        const float left = float(c.x) * unitX, top = float(c.y) * unitY;
        const float right = float(c.x + c.width) * unitX, bottom = float(c.y + c.height) * unitY;
        HostDialogArea& area = layout->areas[size_t(i)];
        switch (c.kind) {
            case HOST_CONTROL_LABEL:
                area = {left, top, left + TextWidth(font, c.text), top + fontSize};
                break;
            case HOST_CONTROL_CHECK:
                area = {left, top, left + NeededWidth(c, font, frameHeight), top + frameHeight};
                break;
            case HOST_CONTROL_LIST:
            case HOST_CONTROL_TRACKBAR:
                area = {left, top, right, top + frameHeight};
                break;
            case HOST_CONTROL_BUTTON:
            case HOST_CONTROL_DEFAULT_BUTTON:
                area = {left, top, right, bottom};
                break;
            case HOST_CONTROL_GROUP: {
                const float title = *c.text ? TextWidth(font, c.text) : 0.0f;
                area = {left + kGroupTitleInset, top, left + kGroupTitleInset + title,
                        top + (*c.text ? fontSize : 0.0f)};
                // The top edge lies half a font height down, level with the middle of the title
                // that interrupts it.
                layout->frames[size_t(i)] = {left, top + fontSize / 2.0f, right, bottom};
                break;
            }
        }
    }
}

void Label(char* out, size_t size, const char* text, int32_t id) {
    // ImGui hides the part from ## on but still hashes it into the widget's identity, so controls
    // with equal or empty texts stay distinct through their ids.
    snprintf(out, size, "%s##%d", text, id);
}

void DrawGroup(const HostDialogControl& c, const HostDialogArea& title, const HostDialogArea& frame) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(c.enabled ? ImGuiCol_Border : ImGuiCol_TextDisabled);
    draw->AddRect(ImVec2(frame.left, frame.top), ImVec2(frame.right, frame.bottom), colour);
    if (*c.text) {
        // Painted over the border, two pixels past the text on either side, to open a gap for the
        // title. It must come after the frame and before the text.
        draw->AddRectFilled(ImVec2(title.left - 2.0f, title.top), ImVec2(title.right + 2.0f, title.bottom),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        draw->AddText(ImVec2(title.left, title.top),
                      ImGui::GetColorU32(c.enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), c.text);
    }
}

// Draws one control; a change goes back to the dialog at once, and the
// controls are read again on the next frame.
bool DrawControl(HostDialog* dialog, const HostDialogControl& c, const HostDialogLayout& layout, int32_t index) {
    const HostDialogArea& area = layout.areas[size_t(index)];
    char label[300];
    if (c.kind == HOST_CONTROL_GROUP) {
        DrawGroup(c, area, layout.frames[size_t(index)]);
        return false;
    }
    // Areas count from the top left of the dialog's window; they serve as screen positions because
    // DrawDialog puts the ImGui window at 0, 0.
    ImGui::SetCursorScreenPos(ImVec2(area.left, area.top));
    // Paired with EndDisabled after the switch, so the cases leave by break; a return from inside
    // them would leave the disabled state open.
    ImGui::BeginDisabled(!c.enabled);
    bool changed = false;
    switch (c.kind) {
        case HOST_CONTROL_LABEL:
            ImGui::TextUnformatted(c.text);
            break;
        case HOST_CONTROL_CHECK: {
            // Only HOST_CHECKED shows a mark: an indeterminate box looks clear, and a click on it
            // sends HOST_CHECKED.
            bool checked = c.check == HOST_CHECKED;
            Label(label, sizeof label, c.text, c.id);
            if (ImGui::Checkbox(label, &checked)) {
                dialog->Change(c.id, checked ? HOST_CHECKED : HOST_UNCHECKED);
                changed = true;
            }
            break;
        }
        case HOST_CONTROL_LIST: {
            ImGui::SetNextItemWidth(area.right - area.left);
            const char* preview = c.selection >= 0 && c.selection < c.itemCount ? c.items[c.selection] : "";
            Label(label, sizeof label, "", c.id);
            if (ImGui::BeginCombo(label, preview)) {
                // The items are valid only until the next Change, so the loop stops at the first
                // change without reading another one.
                for (int32_t i = 0; i < c.itemCount && !changed; ++i) {
                    // The item's index serves as the id here, which keeps items with the same text
                    // apart.
                    Label(label, sizeof label, c.items[i], i);
                    if (ImGui::Selectable(label, i == c.selection)) {
                        dialog->Change(c.id, i);
                        changed = true;
                    }
                }
                ImGui::EndCombo();
            }
            break;
        }
        case HOST_CONTROL_TRACKBAR: {
            int position = c.position;
            ImGui::SetNextItemWidth(area.right - area.left);
            Label(label, sizeof label, "", c.id);
            // True whenever a drag alters the value, so the model hears of new positions before
            // the mouse button is released.
            if (ImGui::SliderInt(label, &position, c.rangeMin, c.rangeMax)) {
                dialog->Change(c.id, position);
                changed = true;
            }
            break;
        }
        case HOST_CONTROL_BUTTON:
        case HOST_CONTROL_DEFAULT_BUTTON:
            Label(label, sizeof label, *c.text ? c.text : "+", c.id);
            if (ImGui::Button(label, ImVec2(area.right - area.left, area.bottom - area.top))) {
                dialog->Change(c.id, 0);
                changed = true;
            }
            break;
        case HOST_CONTROL_GROUP:
            break;
    }
    ImGui::EndDisabled();
    return changed;
}

void DrawDialog(HostDialog* dialog, const HostDialogLayout& layout) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(layout.width), float(layout.height)));
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    int32_t unitsWide, unitsHigh;
    dialog->GetSize(&unitsWide, &unitsHigh);
    const int32_t count = dialog->GetControlCount();
    for (int32_t i = 0; i < count; ++i) {
        HostDialogControl control;
        dialog->GetControl(i, &control);
        // Controls that start at or below the present height are folded away: at 120 units high,
        // one at y = 120 is skipped. The index still counts them, as the layout does.
        if (control.y >= unitsHigh) continue;
        // A change may rebuild the lists: the rest waits for the next frame.
        if (DrawControl(dialog, control, layout, i)) break;
    }
    ImGui::End();
}

}  // namespace

void HOST_LayoutDialog(const HostDialog& dialog, HostDialogLayout* layout) {
    // Outside a running dialog a context of its own measures the font.
    ImGuiContext* own = ImGui::GetCurrentContext() ? nullptr : ImGui::CreateContext();
    // The font belongs to the current context's atlas, so measuring must finish before a context
    // made here is destroyed; the layout keeps only numbers.
    LayoutInFont(dialog, DialogFont(), layout);
    if (own) ImGui::DestroyContext(own);
}

bool HOST_RunDialog(HostDialog* dialog, void* parent) {
    if (!HOST_HasDisplay() || !HOST_StartVideo()) return false;
    // These apply to windows and contexts created afterwards, so they precede SDL_CreateWindow;
    // version 3.3 core matches the shader version given to the OpenGL backend.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    IMGUI_CHECKVERSION();
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from writing its settings file to the working directory.
    io.IniFilename = nullptr;
    ImGui::StyleColorsClassic();
    ApplyDialogStyle(&ImGui::GetStyle());
    HostDialogLayout layout;
    HOST_LayoutDialog(*dialog, &layout);
    SDL_Window* window = SDL_CreateWindow(dialog->GetTitle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          layout.width, layout.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        char line[256];
        // The SDL error is read before the cleanup calls, which could replace it.
        snprintf(line, sizeof line, "Setup dialog: no window (%s)\n", SDL_GetError());
        HOST_DebugOutput(line);
        if (window) SDL_DestroyWindow(window);
        ImGui::DestroyContext(imgui);
        HOST_StopVideo();
        return false;
    }
    if (parent) SDL_SetWindowModalFor(window, static_cast<SDL_Window*>(parent));
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);

    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    while (dialog->GetResult() < 0) {
        // A scripted run (HALCYRA_INPUT) drives the dialog as it drives the
        // game: each pass of the loop is a frame of the script.
        HOST_PlayInputScript(window);
        // A quit signal closes the dialog as its window's close does.
        if (HOST_TakeQuitSignal()) dialog->Change(2, 0);
        SDL_Event event;
        // Waits at most 50 milliseconds, so an idle dialog still redraws and looks at the script
        // and the quit signal about twenty times a second.
        if (SDL_WaitEventTimeout(&event, 50)) {
            // Drains the queue before drawing, but stops once the dialog has a result, so later
            // events do not reach a dialog that has ended.
            do {
                ImGui_ImplSDL2_ProcessEvent(&event);
                const bool closed = event.type == SDL_QUIT ||
                                    (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
                // Escape cancels and Return takes the default button, as in
                // any dialog.
                const bool escape = event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
                const bool enter = event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_RETURN ||
                                                                 event.key.keysym.sym == SDLK_KP_ENTER);
                if (closed || escape) dialog->Change(2, 0);
                // While a popup such as an open list is up, Return does not press the default
                // button.
                if (enter && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) dialog->Change(1, 0);
            } while (dialog->GetResult() < 0 && SDL_PollEvent(&event));
        }
        if (dialog->GetResult() >= 0) break;
        // The texts or the height (the driver switches fold) may have changed.
        const int32_t width = layout.width, height = layout.height;
        // Laid out after the events and right before drawing, so that the areas match the controls
        // DrawDialog is about to read.
        HOST_LayoutDialog(*dialog, &layout);
        if (layout.width != width || layout.height != height) SDL_SetWindowSize(window, layout.width, layout.height);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        DrawDialog(dialog, layout);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
    }

    // The backends go first, while the ImGui and OpenGL contexts they release their resources from
    // still exist.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    HOST_StopVideo();
    return true;
}
