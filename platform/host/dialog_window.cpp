#include "platform/host/dialog_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stdio.h>

#include "platform/host/host.h"
#include "platform/host/video.h"

namespace {

// Pixels per dialog unit of an 8-point dialog font.
constexpr float kUnitX = 1.5f;
constexpr float kUnitY = 1.625f;

void Label(char* out, size_t size, const char* text, int32_t id) {
    snprintf(out, size, "%s##%d", text, id);
}

void DrawGroup(const HostDialogControl& c, const ImVec2& origin) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 topLeft(origin.x + float(c.x) * kUnitX, origin.y + float(c.y) * kUnitY + 6.0f);
    const ImVec2 bottomRight(origin.x + float(c.x + c.width) * kUnitX, origin.y + float(c.y + c.height) * kUnitY);
    const ImU32 colour = ImGui::GetColorU32(c.enabled ? ImGuiCol_Border : ImGuiCol_TextDisabled);
    draw->AddRect(topLeft, bottomRight, colour);
    if (*c.text) {
        const ImVec2 at(topLeft.x + 6.0f, topLeft.y - 7.0f);
        const ImVec2 size = ImGui::CalcTextSize(c.text);
        draw->AddRectFilled(ImVec2(at.x - 2.0f, at.y), ImVec2(at.x + size.x + 2.0f, at.y + size.y),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        draw->AddText(at, ImGui::GetColorU32(c.enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), c.text);
    }
}

// Draws one control; a change goes back to the dialog at once, and the
// controls are read again on the next frame.
bool DrawControl(HostDialog* dialog, const HostDialogControl& c, const ImVec2& origin) {
    char label[300];
    if (c.kind == HOST_CONTROL_GROUP) {
        DrawGroup(c, origin);
        return false;
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x + float(c.x) * kUnitX, origin.y + float(c.y) * kUnitY));
    ImGui::BeginDisabled(!c.enabled);
    bool changed = false;
    switch (c.kind) {
        case HOST_CONTROL_LABEL:
            ImGui::TextUnformatted(c.text);
            break;
        case HOST_CONTROL_CHECK: {
            bool checked = c.check == HOST_CHECKED;
            Label(label, sizeof label, c.text, c.id);
            if (ImGui::Checkbox(label, &checked)) {
                dialog->Change(c.id, checked ? HOST_CHECKED : HOST_UNCHECKED);
                changed = true;
            }
            break;
        }
        case HOST_CONTROL_LIST: {
            ImGui::SetNextItemWidth(float(c.width) * kUnitX);
            const char* preview = c.selection >= 0 && c.selection < c.itemCount ? c.items[c.selection] : "";
            Label(label, sizeof label, "", c.id);
            if (ImGui::BeginCombo(label, preview)) {
                for (int32_t i = 0; i < c.itemCount && !changed; ++i) {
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
            ImGui::SetNextItemWidth(float(c.width) * kUnitX);
            Label(label, sizeof label, "", c.id);
            if (ImGui::SliderInt(label, &position, c.rangeMin, c.rangeMax)) {
                dialog->Change(c.id, position);
                changed = true;
            }
            break;
        }
        case HOST_CONTROL_BUTTON:
        case HOST_CONTROL_DEFAULT_BUTTON:
            Label(label, sizeof label, *c.text ? c.text : "+", c.id);
            if (ImGui::Button(label, ImVec2(float(c.width) * kUnitX, float(c.height) * kUnitY))) {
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

void DrawDialog(HostDialog* dialog, int32_t width, int32_t height) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 origin = ImGui::GetWindowPos();
    int32_t unitsWide, unitsHigh;
    dialog->GetSize(&unitsWide, &unitsHigh);
    const int32_t count = dialog->GetControlCount();
    for (int32_t i = 0; i < count; ++i) {
        HostDialogControl control;
        dialog->GetControl(i, &control);
        if (control.y >= unitsHigh) continue;
        // A change may rebuild the lists: the rest waits for the next frame.
        if (DrawControl(dialog, control, origin)) break;
    }
    ImGui::End();
}

void PixelSize(HostDialog* dialog, int* width, int* height) {
    int32_t unitsWide, unitsHigh;
    dialog->GetSize(&unitsWide, &unitsHigh);
    *width = int(float(unitsWide) * kUnitX);
    *height = int(float(unitsHigh) * kUnitY);
}

}  // namespace

bool HOST_RunDialog(HostDialog* dialog, void* parent) {
    if (!HOST_HasDisplay() || !HOST_StartVideo()) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    int width, height;
    PixelSize(dialog, &width, &height);
    SDL_Window* window = SDL_CreateWindow(dialog->GetTitle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        char line[256];
        snprintf(line, sizeof line, "Setup dialog: no window (%s)\n", SDL_GetError());
        HOST_DebugOutput(line);
        if (window) SDL_DestroyWindow(window);
        HOST_StopVideo();
        return false;
    }
    if (parent) SDL_SetWindowModalFor(window, static_cast<SDL_Window*>(parent));
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui::StyleColorsClassic();
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    while (dialog->GetResult() < 0) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 50)) {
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
                if (enter && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) dialog->Change(1, 0);
            } while (dialog->GetResult() < 0 && SDL_PollEvent(&event));
        }
        if (dialog->GetResult() >= 0) break;
        int wanted, wantedHeight;
        PixelSize(dialog, &wanted, &wantedHeight);
        if (wanted != width || wantedHeight != height) {
            width = wanted;
            height = wantedHeight;
            SDL_SetWindowSize(window, width, height);
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        DrawDialog(dialog, width, height);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    HOST_StopVideo();
    return true;
}
