#include "render/setup_dialog.h"

#include <cstring>

#include "platform/host/host.h"
#include "render/device_manager.h"
#include "render/graphics_store.h"

namespace {

constexpr int kTextSize = 128;
constexpr int kMaxControlTexts = 32;

struct ControlText {
    int32_t control;
    char text[kTextSize];
};

char s_title[kTextSize];
bool s_hasTitle;
char s_resolutionFormat[kTextSize];
bool s_hasResolutionFormat;
ControlText s_controlTexts[kMaxControlTexts];
int s_controlTextCount;

void CopyText(char* target, const char* text) {
    strncpy(target, text, kTextSize - 1);
    target[kTextSize - 1] = 0;
}

}  // namespace

void RENDER_SetSetupDialogTitle(const char* text) {
    CopyText(s_title, text);
    s_hasTitle = true;
}

void RENDER_SetSetupDialogControlText(int32_t control, const char* text) {
    for (int i = 0; i < s_controlTextCount; ++i) {
        if (s_controlTexts[i].control == control) {
            CopyText(s_controlTexts[i].text, text);
            return;
        }
    }
    if (s_controlTextCount == kMaxControlTexts) return;
    s_controlTexts[s_controlTextCount].control = control;
    CopyText(s_controlTexts[s_controlTextCount].text, text);
    ++s_controlTextCount;
}

void RENDER_SetResolutionFormat(const char* format) {
    CopyText(s_resolutionFormat, format);
    s_hasResolutionFormat = true;
}

const char* RENDER_GetSetupDialogTitle() {
    return s_hasTitle ? s_title : nullptr;
}

const char* RENDER_GetSetupDialogControlText(int32_t control) {
    for (int i = 0; i < s_controlTextCount; ++i)
        if (s_controlTexts[i].control == control) return s_controlTexts[i].text;
    return nullptr;
}

const char* RENDER_GetResolutionFormat() {
    return s_hasResolutionFormat ? s_resolutionFormat : nullptr;
}

// The dialog is not built on this system yet: the record is taken as it is,
// so the stored settings (or the defaults) are used and saved.
int32_t RENDER_RunSetupDialog(GraphicsSettings* settings, bool) {
    HOST_DebugOutput("Setup dialog not available: using the stored or default graphics settings\n");
    // Without the dialog nobody picks a display mode: take the adapter's own
    // size, so the next start finds settings it can use.
    if (!RENDER_ValidateSettings(settings)) {
        AdapterRect rect;
        if (!RENDER_GetAdapterRect(settings->adapter, &rect)) {
            settings->adapter = 0;
            RENDER_GetAdapterRect(0, &rect);
        }
        settings->modeId = RENDER_FindModeId(settings->adapter, rect.right - rect.left, rect.bottom - rect.top, 60);
    }
    return 1;
}
