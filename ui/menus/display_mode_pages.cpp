#include "ui/menus/display_mode_pages.h"

#include <vector>

#include "core/game_variables.h"
#include "platform/pc/clock.h"
#include "platform/pc/settings.h"
#include "render/pc/device_manager.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/menus/page_handlers.h"
#include "ui/screens/screen_stack.h"

namespace {

constexpr int32_t kCountdownVariable = 501;
constexpr float kCountdownShown = 15.0f;
// The seconds shown run out a little after the mode is given up, so the
// page never shows 0 while it is still open.
constexpr int64_t kCountdownShownMs = 14990;
constexpr uint64_t kCountdownMs = 14500;

// Focus rows of the picker.
constexpr int32_t kPickSize = 0;
constexpr int32_t kPickHeight = 1;
constexpr int32_t kPickRefresh = 2;

bool s_countdownRunning;
uint64_t s_modeAppliedMs;

// One size of the adapter's modes with its refresh rates.
struct ModeEntry {
    uint16_t width, height;
    std::vector<uint32_t> rates;
};

// The current adapter's sizes, ordered by width, then height (sizes that
// compare equal keep the adapter's order).
std::vector<ModeEntry> DisplayModes() {
    std::vector<ModeEntry> list;
    const PCDeviceManager* manager = g_pcDeviceManager;
    const uint32_t adapter = g_pcSettings.graphics.adapter;
    if (!manager || adapter >= manager->GetAdapterCount()) return list;
    const uint32_t count = manager->GetResolutionCount(adapter);
    for (uint32_t i = 0; i < count; ++i) {
        const DisplayResolution& resolution = manager->GetResolution(adapter, i);
        ModeEntry entry{resolution.width, resolution.height, {}};
        for (const DisplayMode& mode : resolution.modes) entry.rates.push_back(mode.refreshRate);
        size_t at = list.size();
        while (at > 0 && (list[at - 1].width > entry.width ||
                          (list[at - 1].width == entry.width && list[at - 1].height > entry.height)))
            --at;
        list.insert(list.begin() + ptrdiff_t(at), std::move(entry));
    }
    return list;
}

int32_t FindEntry(const std::vector<ModeEntry>& list, int32_t width, int32_t height) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].width == width && list[i].height == height) return int32_t(i);
    return 0;
}

int32_t FindRate(const ModeEntry& entry, int32_t rate) {
    for (size_t i = 0; i < entry.rates.size(); ++i)
        if (int64_t(entry.rates[i]) == rate) return int32_t(i);
    return 0;
}

// Left takes the widest size narrower than the current one (from the
// narrowest, the widest); right the narrowest wider one (from the widest,
// the narrowest).
int32_t StepSize(const std::vector<ModeEntry>& list, int32_t current, int32_t code) {
    const int32_t n = int32_t(list.size());
    const uint16_t width = list[size_t(current)].width;
    if (code == NAV_LEFT) {
        for (int32_t i = n - 1; i >= 0; --i)
            if (list[size_t(i)].width < width) return i;
        return n - 1;
    }
    for (int32_t i = 0; i < n; ++i)
        if (list[size_t(i)].width > width) return i;
    return 0;
}

// Left and right step through the heights of the current width, wrapping
// within that width.
int32_t StepHeight(const std::vector<ModeEntry>& list, int32_t current, int32_t code) {
    const int32_t n = int32_t(list.size());
    const uint16_t width = list[size_t(current)].width;
    int32_t first = current;
    int32_t last = current;
    while (first > 0 && list[size_t(first - 1)].width == width) --first;
    while (last < n - 1 && list[size_t(last + 1)].width == width) ++last;
    if (code == NAV_LEFT) return current > first ? current - 1 : last;
    return current < last ? current + 1 : first;
}

}  // namespace

void MENU_StartModeCountdown() {
    s_modeAppliedMs = PC_GetTimeMs();
    s_countdownRunning = true;
    GAMEVAR_Set(kCountdownVariable, kCountdownShown, true);
}

int32_t MENU_DisplayModeInput(UIPage* page, int32_t code) {
    const std::vector<ModeEntry> list = DisplayModes();
    if (!list.empty()) {
        const int32_t current =
            FindEntry(list, GAMEVAR_GetInt(GV_DISPLAY_WIDTH), GAMEVAR_GetInt(GV_DISPLAY_HEIGHT));
        int32_t rate = FindRate(list[size_t(current)], GAMEVAR_GetInt(GV_DISPLAY_REFRESH));
        int32_t chosen = current;
        const bool step = code == NAV_LEFT || code == NAV_RIGHT;
        const int32_t row = page->GetFocusIndex();
        if (step && row == kPickSize) chosen = StepSize(list, current, code);
        if (step && row == kPickHeight) chosen = StepHeight(list, current, code);
        const int32_t rates = int32_t(list[size_t(current)].rates.size());
        if (step && row == kPickRefresh && rates > 0) rate = (rate + (code == NAV_LEFT ? rates - 1 : 1)) % rates;
        const ModeEntry& entry = list[size_t(chosen)];
        if (chosen != current) rate = 0;
        GAMEVAR_Set(GV_DISPLAY_WIDTH, float(entry.width), true);
        GAMEVAR_Set(GV_DISPLAY_HEIGHT, float(entry.height), true);
        GAMEVAR_Set(GV_DISPLAY_REFRESH, entry.rates.empty() ? 0.0f : float(entry.rates[size_t(rate)]), true);
    }
    return MENU_VerticalListInput(page, code);
}

// Once the mode has been given up the countdown is over: the page closing
// meanwhile does not take the options back a second time.
int32_t MENU_ModeCountdownInput(UIPage* page, int32_t code) {
    if (s_countdownRunning) {
        const uint64_t now = PC_GetTimeMs();
        const int64_t shownMs = int64_t(s_modeAppliedMs) - int64_t(now) + kCountdownShownMs;
        GAMEVAR_Set(kCountdownVariable, float(shownMs) * 0.001f, true);
        if (now - s_modeAppliedMs >= kCountdownMs) {
            s_countdownRunning = false;
            GAMEVAR_RestoreOptions();
            GAMEVAR_SnapshotOptions();
            PC_ApplyGraphicsOptions();
            UI_CloseTopScreen();
        }
    }
    return MENU_VerticalListInput(page, code);
}

int32_t MENU_ApplyGraphicsInput(UIPage* page, int32_t code) {
    PC_ApplyGraphicsOptions();
    UI_CloseTopScreen();
    return MENU_VerticalListInput(page, code);
}
