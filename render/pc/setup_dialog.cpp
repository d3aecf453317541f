/*
 * Runs the graphics setup dialog on a working copy of the settings, in an extended and a simple
 * layout. The constructor copies a static control table, and Open fills the controls from the
 * working copy. The host reads them through GetControl and reports user input through Change,
 * which updates a control and passes its id to Command. Dependent controls follow in order:
 * adapter, then resolution, then refresh rate. OK reads the controls back into the working copy,
 * and RENDER_RunSetupDialog hands that to the caller only when the result is 1.
 */
#include "render/pc/setup_dialog.h"

#include <cstdio>
#include <cstring>

#include "core/math/angles.h"
#include "platform/host/host.h"
#include "render/pc/device_manager.h"

namespace {

// The title when none has been registered; Open replaces it otherwise.
constexpr char kCaption[] = "Orvanta: Halcyra - Setup";

// The extended dialog, 284 x 436 dialog units.
const SetupControlDef kExtendedControls[] = {
    {HOST_CONTROL_GROUP, 1031, "Rendering Setup", 6, 6, 270, 272},
    {HOST_CONTROL_CHECK, 1002, "Fullscreen", 18, 18, 240, 10},
    {HOST_CONTROL_GROUP, 1023, "Fullscreen Settings", 18, 30, 246, 114},
    {HOST_CONTROL_LABEL, 1025, "Display Adapter", 24, 42, 66, 12},
    {HOST_CONTROL_LIST, 1003, "", 90, 42, 162, 60},
    {HOST_CONTROL_LABEL, 1026, "Resolution", 24, 60, 60, 12},
    {HOST_CONTROL_LIST, 1004, "", 90, 60, 162, 150},
    {HOST_CONTROL_LABEL, 1027, "Refresh Rate", 24, 78, 66, 12},
    {HOST_CONTROL_LIST, 1005, "", 90, 78, 48, 72},
    {HOST_CONTROL_LABEL, 1029, "Contrast", 24, 96, 66, 18},
    {HOST_CONTROL_TRACKBAR, 1021, "", 90, 96, 162, 18},
    {HOST_CONTROL_LABEL, 1042, "Brightness", 24, 120, 66, 18},
    {HOST_CONTROL_TRACKBAR, 1028, "", 90, 120, 162, 18},
    {HOST_CONTROL_GROUP, 1024, "Windowed Settings", 18, 156, 246, 30},
    {HOST_CONTROL_CHECK, 1008, "Lock Window Resolution to", 24, 169, 102, 12},
    {HOST_CONTROL_LIST, 1009, "", 126, 169, 66, 50},
    {HOST_CONTROL_LABEL, -1, "Texture Filtering", 18, 192, 54, 12},
    {HOST_CONTROL_LIST, 1019, "", 78, 193, 90, 65},
    {HOST_CONTROL_LABEL, 1041, "Anti Aliasing", 18, 209, 54, 12},
    {HOST_CONTROL_LIST, 1047, "", 78, 209, 90, 65},
    {HOST_CONTROL_CHECK, 1018, "Use 2.0 Shader Features", 18, 225, 96, 12},
    {HOST_CONTROL_CHECK, 1036, "Use 3.0 Shader Features", 144, 225, 96, 12},
    {HOST_CONTROL_CHECK, 1007, "Enable VSync", 18, 237, 96, 12},
    {HOST_CONTROL_CHECK, 1016, "Enable Fullscreen Effects", 144, 237, 96, 12},
    {HOST_CONTROL_CHECK, 1035, "Enable Shadows", 18, 249, 96, 12},
    {HOST_CONTROL_CHECK, 1034, "Enable Depth of Field", 144, 249, 96, 12},
    {HOST_CONTROL_CHECK, 1045, "Enable Reflections", 18, 261, 102, 12},
    {HOST_CONTROL_CHECK, 1046, "Enable Water Effects", 144, 261, 102, 12},
    {HOST_CONTROL_BUTTON, 1011, "", 258, 265, 12, 6},
    {HOST_CONTROL_DEFAULT_BUTTON, 1, "OK", 6, 282, 50, 14},
    {HOST_CONTROL_BUTTON, 2, "Cancel", 114, 282, 50, 14},
    {HOST_CONTROL_BUTTON, 3, "Set To Default", 210, 282, 66, 14},
    {HOST_CONTROL_GROUP, 1032, "DevTech Options", 6, 306, 271, 114},
    {HOST_CONTROL_CHECK, 1012, "Disable Hardware Vertexshaders", 12, 318, 120, 10},
    {HOST_CONTROL_CHECK, 1020, "Disable Pure Device", 144, 319, 120, 10},
    {HOST_CONTROL_CHECK, 1013, "Disable Hardware DXTC", 12, 332, 120, 10},
    {HOST_CONTROL_CHECK, 1022, "D3D FPU Preserve", 144, 332, 120, 10},
    {HOST_CONTROL_CHECK, 1014, "Disable Non Pow2 Support", 12, 343, 120, 10},
    {HOST_CONTROL_CHECK, 1015, "Use D3D Reference Device", 144, 343, 120, 10},
    {HOST_CONTROL_CHECK, 1030, "Disable 32bit Textures", 12, 356, 120, 10},
    {HOST_CONTROL_CHECK, 1033, "Disable Driver Management", 144, 356, 120, 10},
    {HOST_CONTROL_CHECK, 1017, "No Dynamic Textures", 12, 367, 120, 10},
    {HOST_CONTROL_CHECK, 1037, "Disable Hardware Shadow Maps", 144, 367, 120, 10},
    {HOST_CONTROL_CHECK, 1039, "Dont Defer Shader Creation", 12, 380, 120, 10},
    {HOST_CONTROL_CHECK, 1038, "Disable Null Render Targets", 144, 380, 120, 10},
    {HOST_CONTROL_CHECK, 1040, "Always Render Z-pass First", 12, 391, 120, 10},
    {HOST_CONTROL_CHECK, 1043, "LowRes Depth of Field", 144, 391, 126, 8},
    {HOST_CONTROL_CHECK, 1044, "Create Game FourCC", 12, 404, 108, 12},
};
constexpr int16_t kExtendedWidth = 284;
// The height with the driver switches unfolded; folded, the dialog ends at 306, where their group
// starts.
constexpr int16_t kExtendedHeight = 436;

// The simple dialog, 284 x 226.
const SetupControlDef kSimpleControls[] = {
    {HOST_CONTROL_GROUP, 1031, "Rendering Setup", 6, 6, 270, 186},
    {HOST_CONTROL_GROUP, 1023, "", 18, 18, 246, 114},
    {HOST_CONTROL_LABEL, 1025, "Display Adapter", 24, 30, 66, 12},
    {HOST_CONTROL_LIST, 1003, "", 90, 30, 162, 60},
    {HOST_CONTROL_LABEL, 1026, "Resolution", 24, 48, 60, 12},
    {HOST_CONTROL_LIST, 1004, "", 90, 48, 162, 150},
    {HOST_CONTROL_LABEL, 1027, "Refresh Rate", 24, 66, 66, 12},
    {HOST_CONTROL_LIST, 1005, "", 90, 66, 48, 72},
    {HOST_CONTROL_LABEL, 1029, "Contrast", 24, 84, 66, 18},
    {HOST_CONTROL_TRACKBAR, 1021, "", 90, 84, 162, 18},
    {HOST_CONTROL_LABEL, 1042, "Brightness", 24, 108, 66, 18},
    {HOST_CONTROL_TRACKBAR, 1028, "", 90, 108, 162, 18},
    {HOST_CONTROL_LABEL, 1041, "Anti Aliasing", 18, 136, 54, 12},
    {HOST_CONTROL_LIST, 1047, "", 78, 136, 90, 65},
    {HOST_CONTROL_CHECK, 1016, "Enable Fullscreen Effects", 18, 153, 96, 12},
    {HOST_CONTROL_CHECK, 1034, "Enable Depth of Field", 144, 153, 96, 12},
    {HOST_CONTROL_CHECK, 1007, "Enable VSync", 18, 165, 96, 12},
    {HOST_CONTROL_CHECK, 1045, "Enable Reflections", 144, 165, 102, 12},
    {HOST_CONTROL_CHECK, 1035, "Enable Shadows", 18, 177, 96, 12},
    {HOST_CONTROL_CHECK, 1046, "Enable Water Effects", 144, 177, 102, 12},
    {HOST_CONTROL_DEFAULT_BUTTON, 1, "OK", 6, 198, 50, 14},
    {HOST_CONTROL_BUTTON, 2, "Cancel", 114, 198, 50, 14},
    {HOST_CONTROL_BUTTON, 3, "Set To Default", 210, 198, 66, 14},
};
constexpr int16_t kSimpleWidth = 284;
constexpr int16_t kSimpleHeight = 226;

// The driver switches and the record's byte each one edits.
struct DriverSwitch {
    int32_t id;
    size_t offset;
};
// FillAll and ReadControls reach these fields through a byte pointer, so a field listed here has
// to be one byte wide.
const DriverSwitch kDriverSwitches[] = {
    {1012, offsetof(GraphicsSettings, disableHardwareVP)},
    {1020, offsetof(GraphicsSettings, disablePureDevice)},
    {1013, offsetof(GraphicsSettings, disableHardwareDXTC)},
    {1022, offsetof(GraphicsSettings, useD3DFPUPreserve)},
    {1014, offsetof(GraphicsSettings, disableNonPow2Textures)},
    {1015, offsetof(GraphicsSettings, useRefDevice)},
    {1030, offsetof(GraphicsSettings, disable32BitTextures)},
    {1033, offsetof(GraphicsSettings, disableDriverManagement)},
    {1017, offsetof(GraphicsSettings, disableDynamicTextures)},
    {1037, offsetof(GraphicsSettings, disableHardwareShadowMaps)},
    {1039, offsetof(GraphicsSettings, dontDeferShaderCreation)},
    {1038, offsetof(GraphicsSettings, disableNullRenderTargets)},
    {1040, offsetof(GraphicsSettings, alwaysRenderZPassFirst)},
    {1043, offsetof(GraphicsSettings, useLowResDepthOfField)},
    {1044, offsetof(GraphicsSettings, createGameFourCC)},
};

struct ListItem {
    const char* text;
    // Goes into the list's itemData; for anti-aliasing it is both the adapter's capability bit and
    // the value saved in the settings.
    uint32_t data;
};
// Each filter is offered while the adapter's best level exceeds the bound.
struct FilterItem {
    const char* text;
    // The value saved as bestTextureFilter when this item is chosen.
    uint32_t level;
    uint32_t bound;
};
// The bounds must rise, because filling stops at the first filter not offered. A best level of 6
// offers everything up to 4X Anisotropic and stops at 8X, whose bound is 9.
const FilterItem kFilterItems[] = {
    {"Bilinear", 1, 0},         {"Trilinear", 2, 1},        {"1X Anisotropic", 3, 2},  {"2X Anisotropic", 4, 3},
    {"4X Anisotropic", 6, 5}, {"8X Anisotropic", 10, 9}, {"16X Anisotropic", 18, 17},
};
const ListItem kAntiAliasingItems[] = {
    {"2x AA", 1}, {"4x AA", 2}, {"6x AA", 4}, {"8x AA", 8}, {"8xQ AA", 16}, {"16x AA", 32}, {"16XQ AA", 64},
};
const char* const kWindowSizes[] = {"640*480", "800*600", "1024*768", "1280*1024"};

// Texts registered for the dialog, kept for the program's life.
std::string s_title;
std::string s_resolutionFormat;
// Pairs of control id and text. Open applies them in order, so the last text registered for a
// control wins.
std::vector<std::pair<int32_t, std::string>> s_controlTexts;
// Whether the driver switches show; kept from one opening to the next.
bool s_showDriverSwitches;

bool HasShader3(const AdapterInfo& adapter) {
    return adapter.vertexShaderVersion >= HOST_VertexShaderVersion(3, 0) &&
           adapter.pixelShaderVersion >= HOST_PixelShaderVersion(3, 0);
}

// The trackbar's position for a fraction of 0 to 1, kept in its range.
int32_t TrackbarPosition(float value) {
    // A fraction of 0.5 gives 50, and 1.7 gives 170, which is held at 100.
    const int32_t position = MATH_TruncateToInt32(value * 100.0f);
    return position < 0 ? 0 : position > 100 ? 100 : position;
}

// The length of a number place at text ("%d", "%i", "%u" or "%s", with
// flags and a width between), 0 when none starts there.
size_t NumberPlace(const char* text) {
    if (*text != '%') return 0;
    size_t n = 1;
    while (text[n] && strchr("-+ #0123456789", text[n])) ++n;
    // strchr also finds the terminating zero, so text[n] is tested first; a percent sign at the
    // end of the text is therefore no number place. "%4d" returns 3, and "%%" returns 0.
    return text[n] && strchr("disu", text[n]) ? n + 1 : 0;
}

// A registered text is the localization table's, not a format: its first two
// number places take the width and the height, "%%" is a percent sign, and
// nothing else in it is read. A text without two places, or none, gives the
// built-in "W x H", so that every size shows as an item of its own.
std::string FormatResolution(uint32_t width, uint32_t height) {
    // With 800 and 600, "%d*%d" gives "800*600", while a text with a single place falls back to
    // "800 x 600".
    const std::string numbers[2] = {std::to_string(width), std::to_string(height)};
    std::string text;
    int placed = 0;
    const char* c = s_resolutionFormat.c_str();
    while (*c) {
        // Once both numbers are placed, a further "%d" is copied as plain characters.
        const size_t place = placed < 2 ? NumberPlace(c) : 0;
        if (place) {
            text += numbers[placed++];
            c += place;
        } else if (c[0] == '%' && c[1] == '%') {
            text += '%';
            c += 2;
        } else {
            text += *c++;
        }
    }
    return placed == 2 ? text : numbers[0] + " x " + numbers[1];
}

}  // namespace

// The text is copied, so the caller's buffer may go away afterwards, but it must not be null. Open
// reads the title, so a dialog already open keeps the one it has.
void RENDER_SetSetupDialogTitle(const char* text) {
    s_title = text;
}

// Ids are not checked here; Open skips a text whose control the chosen layout lacks.
void RENDER_AddSetupDialogText(int32_t control, const char* text) {
    s_controlTexts.emplace_back(control, text);
}

void RENDER_SetResolutionFormat(const char* format) {
    s_resolutionFormat = format;
}

// An open dialog keeps its title and control texts, which it has copied, but formats resolutions
// in the built-in form from its next fill on.
void RENDER_ClearSetupDialogTexts() {
    s_title.clear();
    s_resolutionFormat.clear();
    s_controlTexts.clear();
}

// Only builds the controls and copies the settings; lists, ticks and positions stay unfilled until
// Open runs.
SetupDialog::SetupDialog(bool windowedAllowed, bool simple, const GraphicsSettings& settings)
    : m_windowedAllowed(windowedAllowed), m_simple(simple), m_work(settings), m_title(kCaption) {
    const SetupControlDef* first = simple ? kSimpleControls : kExtendedControls;
    const size_t count = simple ? std::size(kSimpleControls) : std::size(kExtendedControls);
    for (size_t i = 0; i < count; ++i) {
        SetupControl control;
        // Points into the static table, which outlives the dialog; only the text is copied, since
        // Open may replace it.
        control.def = &first[i];
        control.text = first[i].text;
        m_controls.push_back(std::move(control));
    }
    m_width = simple ? kSimpleWidth : kExtendedWidth;
    m_fullHeight = simple ? kSimpleHeight : kExtendedHeight;
    m_collapsedHeight = m_fullHeight;
    m_showDriverSwitches = s_showDriverSwitches;
}

// Returns null for a control the layout lacks, which is how the same code can serve both layouts.
// The pointers stay valid because m_controls does not grow after the constructor.
SetupControl* SetupDialog::Find(int32_t id) {
    for (SetupControl& control : m_controls)
        if (control.def->id == id) return &control;
    return nullptr;
}

// A missing control and an indeterminate one both count as unchecked, which matters when
// ReadControls writes the answer into the settings.
bool SetupDialog::IsChecked(int32_t id) {
    const SetupControl* control = Find(id);
    return control && control->check == HOST_CHECKED;
}

// Does nothing for a control the layout lacks, so the fill methods need not ask which dialog they
// serve.
void SetupDialog::SetCheck(int32_t id, int32_t state) {
    if (SetupControl* control = Find(id)) control->check = state;
}

void SetupDialog::Enable(int32_t id, bool enabled) {
    if (SetupControl* control = Find(id)) control->enabled = enabled;
}

// Goes by the list's present selection, not by m_work.adapter, so it follows the user before OK is
// pressed. Null means no manager, no selection or an index past the adapters; the negative test
// has to precede the unsigned cast.
const AdapterInfo* SetupDialog::SelectedAdapter() const {
    const PCDeviceManager* manager = g_pcDeviceManager;
    for (const SetupControl& control : m_controls) {
        if (control.def->id != SETUPDLG_ADAPTER_LIST) continue;
        if (!manager || control.selection < 0 || uint32_t(control.selection) >= manager->GetAdapterCount())
            return nullptr;
        return &manager->GetAdapter(uint32_t(control.selection));
    }
    return nullptr;
}

void SetupDialog::Open() {
    // Comes before FillAll, which takes the adapter names, resolutions and capabilities from the
    // manager.
    if (g_pcDeviceManager) g_pcDeviceManager->EnumerateAdapters();
    if (!s_title.empty()) m_title = s_title;
    // The id -1 marks a label without an id of its own, so a text registered for it is ignored.
    for (const auto& [id, text] : s_controlTexts)
        if (SetupControl* control = id != -1 ? Find(id) : nullptr) control->text = text;
    if (!m_simple) {
        // Folded, the dialog ends where the driver switches' group begins.
        m_collapsedHeight = Find(SETUPDLG_DRIVER_GROUP)->def->y;
    }
    FillAll();
}

// Resets the controls from m_work, at opening and after the defaults are restored. The adapter
// must be selected before FillAdapterControls and the fullscreen box set before
// EnableFullscreenControls, because each reads that state.
void SetupDialog::FillAll() {
    if (SetupControl* fullscreen = Find(SETUPDLG_FULLSCREEN)) {
        // Where windowed mode is not allowed, the box is shown ticked and locked whatever the
        // settings say.
        fullscreen->check = m_windowedAllowed ? (m_work.fullscreen ? HOST_CHECKED : HOST_UNCHECKED) : HOST_CHECKED;
        fullscreen->enabled = m_windowedAllowed;
    }
    if (SetupControl* list = Find(SETUPDLG_ADAPTER_LIST)) {
        list->items.clear();
        list->itemData.clear();
        const PCDeviceManager* manager = g_pcDeviceManager;
        const uint32_t count = manager ? manager->GetAdapterCount() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            list->items.emplace_back(manager->GetAdapterName(i));
            list->itemData.push_back(i);
        }
        // A stored index past the adapters selects nothing; FillAdapterControls then returns at
        // once and leaves its controls alone.
        list->selection = m_work.adapter < count ? int32_t(m_work.adapter) : -1;
    }
    const struct {
        int32_t id;
        float value;
    } bars[] = {{SETUPDLG_CONTRAST_BAR, m_work.contrast}, {SETUPDLG_BRIGHTNESS_BAR, m_work.brightness}};
    for (const auto& bar : bars) {
        if (SetupControl* control = Find(bar.id)) {
            control->rangeMin = 0;
            control->rangeMax = 100;
            control->position = TrackbarPosition(bar.value);
        }
    }
    if (SetupControl* sizes = Find(SETUPDLG_WINDOW_SIZE_LIST)) {
        sizes->items.assign(std::begin(kWindowSizes), std::end(kWindowSizes));
        sizes->itemData.assign(std::size(kWindowSizes), 0);
        sizes->selection = 0;
    }
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&m_work);
    for (const DriverSwitch& driverSwitch : kDriverSwitches)
        SetCheck(driverSwitch.id, record[driverSwitch.offset] ? HOST_CHECKED : HOST_UNCHECKED);
    FillAdapterControls();
    EnableFullscreenControls();
}

// Fits the controls to the selected adapter and runs again whenever another is chosen. Values come
// from m_work, which user input reaches only at OK, so ticks changed since the last fill return to
// their stored state.
void SetupDialog::FillAdapterControls() {
    const AdapterInfo* adapter = SelectedAdapter();
    if (!adapter) return;

    if (SetupControl* shader20 = Find(SETUPDLG_SHADER20)) {
        if (!HasShader3(*adapter)) {
            shader20->enabled = false;
            shader20->check = HOST_UNCHECKED;
            // Cleared in the working copy too, so the box stays unticked if the user then moves to
            // an adapter that offers it.
            m_work.useShader20 = 0;
        } else {
            shader20->enabled = true;
            shader20->check = m_work.useShader20 ? HOST_CHECKED : HOST_UNCHECKED;
        }
    } else {
        // The simple dialog never offers the shader paths.
        m_work.useShader20 = 0;
    }
    // Has to follow the block above, since it reads the state of the 2.0 box.
    FillShader30();

    const bool effectsPossible = (adapter->capabilityFlags & ADAPTER_FULLSCREEN_EFFECTS) != 0;
    Enable(SETUPDLG_FULLSCREEN_EFFECTS, effectsPossible);
    SetCheck(SETUPDLG_FULLSCREEN_EFFECTS,
             effectsPossible && m_work.enableFullscreenEffects ? HOST_CHECKED : HOST_UNCHECKED);
    // Only the enabling depends on the effects setting; the tick below shows the stored value even
    // while the box is disabled.
    Enable(SETUPDLG_DEPTH_OF_FIELD, effectsPossible && m_work.enableFullscreenEffects);
    SetCheck(SETUPDLG_DEPTH_OF_FIELD, m_work.enableDepthOfField ? HOST_CHECKED : HOST_UNCHECKED);
    SetCheck(SETUPDLG_ENABLE_VSYNC, m_work.enableVSync ? HOST_CHECKED : HOST_UNCHECKED);
    SetCheck(SETUPDLG_REFLECTIONS, m_work.enableReflection ? HOST_CHECKED : HOST_UNCHECKED);
    SetCheck(SETUPDLG_WATER_EFFECTS, m_work.enableWaterFX ? HOST_CHECKED : HOST_UNCHECKED);
    SetCheck(SETUPDLG_ENABLE_SHADOWS, m_work.enableShadows ? HOST_CHECKED : HOST_UNCHECKED);

    FillResolutions(*adapter);

    if (SetupControl* filters = Find(SETUPDLG_FILTER_LIST)) {
        const uint32_t best = adapter->maxFilterLevel;
        filters->items = {"Point"};
        filters->itemData = {0};
        for (const FilterItem& item : kFilterItems) {
            if (best <= item.bound) break;
            filters->items.emplace_back(item.text);
            filters->itemData.push_back(item.level);
        }
        // A stored level above the adapter's best is lowered to it: 18 with a best level of 6
        // selects 4X Anisotropic.
        const uint32_t wanted = m_work.bestTextureFilter < best ? m_work.bestTextureFilter : best;
        // Stays -1 when no item has the wanted level, such as 5, and ReadControls then keeps the
        // stored filter.
        filters->selection = -1;
        for (size_t i = 0; i < filters->itemData.size(); ++i)
            if (filters->itemData[i] == wanted) filters->selection = int32_t(i);
    }

    if (SetupControl* list = Find(SETUPDLG_ANTI_ALIASING_LIST)) {
        list->items = {"-"};
        list->itemData = {0};
        for (const ListItem& item : kAntiAliasingItems) {
            // An item is offered when its bit is set in the adapter's flags: flags of 3 offer 2x
            // and 4x.
            if (!(adapter->antiAliasingFlags & item.data)) continue;
            list->items.emplace_back(item.text);
            list->itemData.push_back(item.data);
        }
        // A stored mode the adapter lacks becomes 0, which selects the "-" item: 8 with flags of
        // 3, for example.
        if (!(adapter->antiAliasingFlags & m_work.antiAliasing)) m_work.antiAliasing = 0;
        list->selection = -1;
        for (size_t i = 0; i < list->itemData.size(); ++i)
            if (list->itemData[i] == m_work.antiAliasing) list->selection = int32_t(i);
    }
}

// Enables the 3.0 box only while the 2.0 box is ticked and the adapter has shader 3.0. Also runs
// when the user changes the 2.0 box, and then sets the 3.0 tick back to the stored value.
void SetupDialog::FillShader30() {
    SetupControl* shader30 = Find(SETUPDLG_SHADER30);
    const AdapterInfo* adapter = SelectedAdapter();
    if (!shader30 || !adapter) return;
    const SetupControl* shader20 = Find(SETUPDLG_SHADER20);
    const bool determinate = !shader20 || shader20->check != HOST_INDETERMINATE;
    if (determinate && HasShader3(*adapter)) {
        shader30->enabled = shader20 && shader20->check == HOST_CHECKED;
        shader30->check = m_work.useShader30 ? HOST_CHECKED : HOST_UNCHECKED;
    } else {
        // Leaves the tick as it was; only the enabling changes.
        shader30->enabled = false;
    }
}

void SetupDialog::FillResolutions(const AdapterInfo& adapter) {
    SetupControl* list = Find(SETUPDLG_RESOLUTION_LIST);
    if (!list) return;
    // A mode id of 0 counts as no choice yet, and the manager is asked for a 1024 x 768 mode. The
    // adapter list is used unchecked because the caller has already found a selected adapter
    // through it.
    if (m_work.modeId == 0 && g_pcDeviceManager)
        m_work.modeId = g_pcDeviceManager->FindModeId(uint32_t(Find(SETUPDLG_ADAPTER_LIST)->selection), 1024, 768, 0);
    list->items.clear();
    list->itemData.clear();
    // The first resolution stays selected when none of them contains the stored mode, as can
    // happen after a change of adapter.
    list->selection = 0;
    for (size_t i = 0; i < adapter.resolutions.size(); ++i) {
        const DisplayResolution& resolution = adapter.resolutions[i];
        list->items.push_back(FormatResolution(resolution.width, resolution.height));
        list->itemData.push_back(uint32_t(i));
        for (const DisplayMode& mode : resolution.modes)
            if (mode.modeId == m_work.modeId) list->selection = int32_t(i);
    }
    if (adapter.resolutions.empty()) list->selection = -1;
    // Comes last, because the refresh rates are those of the resolution just selected.
    FillRefreshList();
}

// Each item carries the id of a full display mode, not just a rate. ReadControls takes modeId from
// this list alone, so a newly chosen resolution is saved through it.
void SetupDialog::FillRefreshList() {
    SetupControl* refresh = Find(SETUPDLG_REFRESH_LIST);
    const SetupControl* resolutions = Find(SETUPDLG_RESOLUTION_LIST);
    const AdapterInfo* adapter = SelectedAdapter();
    if (!refresh || !resolutions || !adapter) return;
    refresh->items.clear();
    refresh->itemData.clear();
    // With no resolutions this remains, and ReadControls keeps the stored mode id.
    refresh->selection = -1;
    if (adapter->resolutions.empty()) return;
    // A selection of -1 becomes a huge unsigned number here, so the range test turns it into the
    // first resolution.
    uint32_t index = uint32_t(resolutions->selection);
    if (index >= adapter->resolutions.size()) index = 0;
    const DisplayResolution& resolution = adapter->resolutions[index];
    // The first rate is the default; the loop replaces it only if the stored mode belongs to this
    // resolution.
    refresh->selection = 0;
    for (size_t i = 0; i < resolution.modes.size(); ++i) {
        refresh->items.push_back(std::to_string(resolution.modes[i].refreshRate));
        refresh->itemData.push_back(resolution.modes[i].modeId);
        if (resolution.modes[i].modeId == m_work.modeId) refresh->selection = int32_t(i);
    }
}

void SetupDialog::EnableFullscreenControls() {
    // The simple dialog has no fullscreen box and is treated as fullscreen, which keeps its
    // display controls usable.
    const bool fullscreen = m_simple || IsChecked(SETUPDLG_FULLSCREEN);
    for (const int32_t id : {SETUPDLG_ADAPTER_LIST, SETUPDLG_RESOLUTION_LIST, SETUPDLG_REFRESH_LIST,
                             SETUPDLG_CONTRAST_BAR, SETUPDLG_BRIGHTNESS_BAR, SETUPDLG_FULLSCREEN_GROUP,
                             SETUPDLG_DISPLAY_ADAPTER, SETUPDLG_RESOLUTION, SETUPDLG_REFRESH_RATE,
                             SETUPDLG_CONTRAST, SETUPDLG_BRIGHTNESS})
        Enable(id, fullscreen);
    for (const int32_t id : {SETUPDLG_WINDOWED_GROUP, SETUPDLG_LOCK_WINDOW, SETUPDLG_WINDOW_SIZE_LIST})
        Enable(id, !fullscreen);
}

// Copies the controls into m_work when OK is given. Disabled controls are read like enabled ones,
// and a list without a selection leaves its stored value unchanged.
void SetupDialog::ReadControls() {
    const AdapterInfo* adapter = SelectedAdapter();
    // The simple dialog cannot ask, so it keeps the stored choice unless windowed mode is not
    // allowed.
    if (!m_simple)
        m_work.fullscreen = IsChecked(SETUPDLG_FULLSCREEN) ? 1 : 0;
    else if (!m_windowedAllowed)
        m_work.fullscreen = 1;
    m_work.enableFullscreenEffects = IsChecked(SETUPDLG_FULLSCREEN_EFFECTS);
    m_work.enableDepthOfField = IsChecked(SETUPDLG_DEPTH_OF_FIELD);
    m_work.enableVSync = IsChecked(SETUPDLG_ENABLE_VSYNC);
    m_work.enableShadows = IsChecked(SETUPDLG_ENABLE_SHADOWS);
    // In the simple dialog the box is missing and reads as unchecked, which agrees with the 0 set
    // by FillAdapterControls.
    m_work.useShader20 = IsChecked(SETUPDLG_SHADER20);
    m_work.enableReflection = IsChecked(SETUPDLG_REFLECTIONS);
    m_work.enableWaterFX = IsChecked(SETUPDLG_WATER_EFFECTS);
    if (const SetupControl* list = Find(SETUPDLG_ANTI_ALIASING_LIST); list && list->selection >= 0)
        m_work.antiAliasing = list->itemData[size_t(list->selection)];
    if (m_simple) {
        // Without a box to read, the stored choice survives only if the selected adapter has
        // shader 3.0.
        if (m_work.useShader30 && (!adapter || !HasShader3(*adapter))) m_work.useShader30 = 0;
    } else if (const SetupControl* shader30 = Find(SETUPDLG_SHADER30); shader30->check != HOST_INDETERMINATE) {
        m_work.useShader30 = shader30->check == HOST_CHECKED;
    }
    // Index and identifier are stored together, so they describe the same adapter; with none
    // selected both stay as they were.
    if (adapter) {
        m_work.adapter = uint32_t(Find(SETUPDLG_ADAPTER_LIST)->selection);
        memcpy(m_work.adapterIdentifier, adapter->identifier.deviceIdentifier, sizeof m_work.adapterIdentifier);
    }
    if (const SetupControl* refresh = Find(SETUPDLG_REFRESH_LIST); refresh && refresh->selection >= 0)
        m_work.modeId = refresh->itemData[size_t(refresh->selection)];
    // Reverses TrackbarPosition, so 50 is stored as 0.5.
    m_work.brightness = float(Find(SETUPDLG_BRIGHTNESS_BAR)->position) * 0.01f;
    m_work.contrast = float(Find(SETUPDLG_CONTRAST_BAR)->position) * 0.01f;
    // The simple dialog must stop here: it has no filter list, which is used below without a null
    // test, and its missing driver switches would read as unchecked and clear the stored ones.
    if (m_simple) return;
    if (const SetupControl* filters = Find(SETUPDLG_FILTER_LIST); filters->selection >= 0)
        m_work.bestTextureFilter = filters->itemData[size_t(filters->selection)];
    uint8_t* record = reinterpret_cast<uint8_t*>(&m_work);
    for (const DriverSwitch& driverSwitch : kDriverSwitches) record[driverSwitch.offset] = IsChecked(driverSwitch.id);
}

// Carries out what a control stands for, after Change has updated it or when called directly.
// Nothing here touches the caller's settings, so Cancel needs no undoing.
void SetupDialog::Command(int32_t id) {
    switch (id) {
        case SETUPDLG_OK:
            ReadControls();
            m_result = 1;
            break;
        case SETUPDLG_CANCEL:
            m_result = 0;
            break;
        case SETUPDLG_SET_TO_DEFAULT:
            // Replaces the whole record, adapter and display mode included, and becomes final only
            // with a later OK.
            m_work = kDefaultGraphicsSettings;
            if (!m_windowedAllowed) m_work.fullscreen = 1;
            FillAll();
            break;
        case SETUPDLG_FULLSCREEN:
            EnableFullscreenControls();
            break;
        case SETUPDLG_ADAPTER_LIST:
            FillAdapterControls();
            break;
        case SETUPDLG_RESOLUTION_LIST:
            FillRefreshList();
            break;
        case SETUPDLG_DRIVER_SWITCHES:
            if (!m_simple) {
                m_showDriverSwitches = !m_showDriverSwitches;
                // Also kept outside the dialog, so the next one opens folded or unfolded in the
                // same way.
                s_showDriverSwitches = m_showDriverSwitches;
            }
            break;
        case SETUPDLG_FULLSCREEN_EFFECTS:
            // Asks the box rather than m_work, which does not hold the new tick until OK.
            Enable(SETUPDLG_DEPTH_OF_FIELD, IsChecked(SETUPDLG_FULLSCREEN_EFFECTS));
            break;
        case SETUPDLG_SHADER20:
            FillShader30();
            break;
        default:
            break;
    }
}

void SetupDialog::GetSize(int32_t* width, int32_t* height) const {
    *width = m_width;
    *height = m_simple || m_showDriverSwitches ? m_fullHeight : m_collapsedHeight;
}

// The index must be below the number of controls. The text pointers handed out belong to the
// control, so they last only until its text or items change or it is asked for again.
void SetupDialog::GetControl(int32_t index, HostDialogControl* out) const {
    const SetupControl& control = m_controls[size_t(index)];
    // Rebuilt at each call, because a refill of the items leaves the old pointers dangling.
    control.itemTexts.clear();
    for (const std::string& item : control.items) control.itemTexts.push_back(item.c_str());
    *out = HostDialogControl{control.def->kind,
                             control.def->id,
                             control.text.c_str(),
                             control.def->x,
                             control.def->y,
                             control.def->width,
                             control.def->height,
                             control.enabled,
                             control.check,
                             int32_t(control.items.size()),
                             control.itemTexts.data(),
                             control.selection,
                             control.position,
                             control.rangeMin,
                             control.rangeMax};
}

// Takes user input from the host; a disabled or unknown control is ignored and triggers no
// command. The fill methods set the fields directly, so they do not come back through here.
void SetupDialog::Change(int32_t id, int32_t value) {
    SetupControl* control = Find(id);
    if (!control || !control->enabled) return;
    switch (control->def->kind) {
        case HOST_CONTROL_CHECK:
            control->check = value;
            break;
        case HOST_CONTROL_LIST:
            // An index outside the list leaves the selection as it is, though the command below
            // still runs.
            if (value >= 0 && size_t(value) < control->items.size()) control->selection = value;
            break;
        case HOST_CONTROL_TRACKBAR:
            control->position = value < control->rangeMin ? control->rangeMin
                                : value > control->rangeMax ? control->rangeMax
                                                            : value;
            break;
        default:
            break;
    }
    // Runs after the value is stored, because handlers such as FillRefreshList read it from the
    // control. Buttons store nothing and act through this call alone.
    Command(id);
}

// Returns true and overwrites the settings only when the dialog ends with result 1; otherwise they
// stay untouched.
bool RENDER_RunSetupDialog(bool windowedAllowed, GraphicsSettings* settings, void* parent, bool simple) {
    SetupDialog dialog(windowedAllowed, simple, *settings);
    dialog.Open();
    if (!HOST_RunDialog(&dialog, parent)) {
        HOST_DebugOutput("Setup dialog: no display; the settings it shows are accepted\n");
        // Goes through the same path as the button, so the limits applied while filling, such as
        // an unsupported anti-aliasing mode becoming 0, reach the settings here too.
        dialog.Command(SETUPDLG_OK);
    }
    if (dialog.GetResult() != 1) return false;
    *settings = dialog.GetWorkingCopy();
    return true;
}
