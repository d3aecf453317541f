#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/dialog_window.h"
#include "render/pc/graphics_settings.h"

// The graphics setup dialog: a model of the controls of the extended dialog
// (with the full-screen switch, the window settings and the driver switches)
// and of the simple one, the rules that fill and enable them from the
// adapters and a working copy of the settings, and the commands. The window
// in platform/host draws it.

// Control ids.
enum SetupDialogControl : int32_t {
    SETUPDLG_OK = 1,
    SETUPDLG_CANCEL = 2,
    SETUPDLG_SET_TO_DEFAULT = 3,
    SETUPDLG_FULLSCREEN = 1002,
    SETUPDLG_ADAPTER_LIST = 1003,
    SETUPDLG_RESOLUTION_LIST = 1004,
    SETUPDLG_REFRESH_LIST = 1005,
    SETUPDLG_ENABLE_VSYNC = 1007,
    SETUPDLG_LOCK_WINDOW = 1008,
    SETUPDLG_WINDOW_SIZE_LIST = 1009,
    SETUPDLG_DRIVER_SWITCHES = 1011,
    SETUPDLG_FULLSCREEN_EFFECTS = 1016,
    SETUPDLG_SHADER20 = 1018,
    SETUPDLG_FILTER_LIST = 1019,
    SETUPDLG_CONTRAST_BAR = 1021,
    SETUPDLG_FULLSCREEN_GROUP = 1023,
    SETUPDLG_WINDOWED_GROUP = 1024,
    SETUPDLG_DISPLAY_ADAPTER = 1025,
    SETUPDLG_RESOLUTION = 1026,
    SETUPDLG_REFRESH_RATE = 1027,
    SETUPDLG_BRIGHTNESS_BAR = 1028,
    SETUPDLG_CONTRAST = 1029,
    SETUPDLG_DISABLE_32BIT_TEXTURES = 1030,
    SETUPDLG_RENDERING_SETUP = 1031,
    SETUPDLG_DRIVER_GROUP = 1032,
    SETUPDLG_DEPTH_OF_FIELD = 1034,
    SETUPDLG_ENABLE_SHADOWS = 1035,
    SETUPDLG_SHADER30 = 1036,
    SETUPDLG_ANTI_ALIASING = 1041,
    SETUPDLG_BRIGHTNESS = 1042,
    SETUPDLG_REFLECTIONS = 1045,
    SETUPDLG_WATER_EFFECTS = 1046,
    SETUPDLG_ANTI_ALIASING_LIST = 1047,
};

// Texts the dialog shows in place of its built-in English ones (UTF-8); kept
// until the program ends. A later text for a control wins.
void RENDER_SetSetupDialogTitle(const char* text);
void RENDER_AddSetupDialogText(int32_t control, const char* text);
// The text of the resolution list's items: its first two number places ("%d"
// or "%s") take the width and the height; it is never used as a printf
// format. Without such a text the items read "1024 x 768".
void RENDER_SetResolutionFormat(const char* format);
// Forgets the title and every text registered, so that texts of another table
// replace them.
void RENDER_ClearSetupDialogTexts();

// Runs the dialog on the record: true when it ended with OK (the record then
// holds the dialog's choices), false when cancelled (the record is left
// alone). When windowed is not allowed the full-screen switch is fixed on.
// The device manager must exist. Without a display the dialog opens and
// accepts at once, as OK without edits would.
bool RENDER_RunSetupDialog(bool windowedAllowed, GraphicsSettings* settings, void* parent, bool simple);

struct SetupControlDef {
    HostControlKind kind;
    int32_t id;
    const char* text;
    int16_t x, y, width, height;
};

struct SetupControl {
    const SetupControlDef* def;
    std::string text;
    bool enabled = true;
    int32_t check = HOST_UNCHECKED;
    std::vector<std::string> items;
    std::vector<uint32_t> itemData;
    int32_t selection = -1;
    int32_t position = 0;
    int32_t rangeMin = 0;
    int32_t rangeMax = 100;
    mutable std::vector<const char*> itemTexts;  // what GetControl hands out
};

class SetupDialog final : public HostDialog {
public:
    SetupDialog(bool windowedAllowed, bool simple, const GraphicsSettings& settings);

    // Opening: the adapters are read again, the texts applied, every control
    // filled.
    void Open();
    void Command(int32_t id);
    const GraphicsSettings& GetWorkingCopy() const { return m_work; }
    // Null for a control the dialog lacks.
    SetupControl* Find(int32_t id);
    bool ShowsDriverSwitches() const { return m_showDriverSwitches; }

    const char* GetTitle() const override { return m_title.c_str(); }
    void GetSize(int32_t* width, int32_t* height) const override;
    int32_t GetControlCount() const override { return int32_t(m_controls.size()); }
    void GetControl(int32_t index, HostDialogControl* control) const override;
    void Change(int32_t id, int32_t value) override;
    int32_t GetResult() const override { return m_result; }

private:
    void FillAll();
    void FillAdapterControls();
    void FillShader30();
    void FillResolutions(const struct AdapterInfo& adapter);
    void FillRefreshList();
    void EnableFullscreenControls();
    void ReadControls();
    const AdapterInfo* SelectedAdapter() const;
    bool IsChecked(int32_t id);
    void SetCheck(int32_t id, int32_t state);
    void Enable(int32_t id, bool enabled);

    bool m_windowedAllowed;
    bool m_simple;
    GraphicsSettings m_work;
    std::string m_title;
    std::vector<SetupControl> m_controls;
    int32_t m_width, m_fullHeight, m_collapsedHeight;
    bool m_showDriverSwitches = false;
    int32_t m_result = -1;
};
