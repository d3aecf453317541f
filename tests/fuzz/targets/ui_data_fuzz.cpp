// The UI data object "uigeneral": loaded through the object tracker and the
// screen set's check, then every screen's root is bound, opened, drawn and
// closed as a screen would; then every screen is pushed on the stack,
// updated and drawn for a few frames with navigation codes and mouse
// positions and buttons drawn from the data, and popped.
#include <cstdlib>

#include "core/loop/main_loop.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "render/port/texture_slots.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/ui/demo_ui.h"
#include "tools/ui/element_writer.h"
#include "tools/ui/screen_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/model_preview.h"
#include "ui/elements/pictures.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/ui_arena.h"
#include "world/save/saved_memory.h"
#include "world/units/object_lists.h"

namespace {
constexpr char kPath[] = "PC-W\\uigeneral.drm";
}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
    FUZZ_StartRecordingDevice();
    GFX_InitTextureSlots();
    UI_CreateScreenSet();
    UI_Init();
    // The saved game holds what the menus read and write, and the intro ids
    // of the instances the previews are born as.
    SAVE_InitSavedMemory();
    // A screen's picture waits for a button until the program must quit:
    // with no frames to run it returns at once.
    setenv("HALCYRA_FRAMES", "0", 1);
    PC_ResetTick();
}

namespace {

constexpr int32_t kFrames = 4;

// Every screen on the stack for a few frames; the codes come from the
// data's bytes so the fuzzer steers the pages.
void RunScreens(const UITable* table, const uint8_t* data, size_t size) {
    size_t next = 0;
    auto code = [&] { return size ? int32_t(data[next++ % size] % 11) : 0; };
    auto byte = [&] { return size ? data[next++ % size] : uint8_t(0); };
    for (int32_t i = 0; i < table->screenCount; ++i) {
        UI_Init();
        g_mainLoop.state = MAINSTATE_FRONT_END;
        const int32_t id = UI_RecordId(table->screens[i].Get());
        if (!UI_PushScreen(id, 0)) continue;
        for (int32_t frame = 0; frame < kFrames && UI_IsMenuOpen(); ++frame) {
            // The mouse over the regions the last frame recorded: a place,
            // and the left button up or pressed.
            INPUT_SetCursorPosition(float(byte()) / 255.0f, float(byte()) / 255.0f);
            INPUT_ShowCursor();
            if (byte() & 1)
                INPUT_SetMouseButtonDown(0);
            else
                INPUT_SetMouseButtonUp(0);
            UI_Update();
            if (UIScreen* top = UI_GetTopScreen(); top && top->page && top->page->IsActive())
                top->page->ProcessInput(nullptr, code());
            UI_Draw();
        }
        UI_PopAllScreens();
        UI_SetPendingCallback(nullptr, 0);
        UI_FreeMessageRecords();
    }
}

}  // namespace

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    STREAM_LoadObjectLists();
    g_uiScreenSet->LoadGeneral(kUIArenaInGame);
    const UITable* table = g_uiScreenSet->GetGeneralTable();
    if (!table) return;
    UI_BeginHitRegions();
    for (int32_t i = 0; i < table->screenCount; ++i) {
        const uint8_t* screen = reinterpret_cast<const uint8_t*>(table->screens[i].Get());
        UIElement* root = reinterpret_cast<const Ptr32<UIElement>*>(screen + kUIScreenRootOffset)->Get();
        if (!root) continue;
        UIElement::BindGroup(root);
        UI_PushArenaMark();
        const UIOpenContext context{0, nullptr, nullptr};
        if (root->Open(context)) {
            DrawStateStack state;
            state.Init();
            root->Draw(&state);
            root->Update(nullptr, 4);
            UI_UpdatePreviews();
            root->PlayEvent(1);
            root->Draw(&state);
        }
        root->Close();
        UI_PopArenaMark();
    }
    UI_EndHitRegions();
    for (int tick = 0; tick < 3; ++tick) UI_TickPictureCache();
    RunScreens(table, data, size);
}

void FUZZ_Finish(const char* fatal) {
    // A fatal error can leave screens on the stack: they are closed while
    // their data is still loaded, before the world lets the object go, and
    // what the elements held is forgotten.
    UI_CloseAllScreens();
    UI_SetPendingCallback(nullptr, 0);
    UI_FreeMessageRecords();
    UI_ResetPictureCache();
    UI_ResetPreviews();
    FUZZ_ResetWorld(fatal);
    // Each input starts a new game: the intro ids its previews took would
    // otherwise run out after some thousand inputs.
    SAVE_ResetGameState(1);
}

namespace {

void ListScreen(UIKitBuilder& b) {
    UITextStyle style{};
    style.colour = 0x80808080u;
    style.scaleX = style.scaleY = 1.0f;
    const uint32_t styled = b.Style(style);
    UIFormatStringRecord rowText{};
    rowText.text.header.type = ELEM_FORMAT_STRING;
    rowText.text.slot = -1;
    rowText.argumentSlot = -1;
    UITextRecord label{};
    label.header.type = ELEM_TEXT;
    label.slot = -1;
    UIKitPageSettings settings;
    const uint32_t pageSettings = UIKIT_PageSettings(b, settings);
    UIKitPage page;
    page.id = 10;
    page.settings = pageSettings;
    for (uint16_t filler : {12, 5, 1}) {
        UIKitDynamicList list;
        list.filler = filler;
        list.visibleRows = 3;
        list.flags = filler == 5 ? kListUpLeaves : 0;
        list.scrollBar = UIKIT_ScrollBar(b, UIScrollBar{});
        list.header = b.Text(label, styled);
        list.empty = b.Text(label, styled);
        if (filler == 1)
            list.rows = {{0, -1, b.Text(label, styled), 0, b.Text(label, styled), true, 3, 5, 0, 0, "a"},
                         {1, 2, b.Text(label, styled), b.Text(label, styled), 0, false, 5, 0, 1008, 0, ""}};
        else
            list.rowElements = {b.FormatString(rowText, styled), b.FormatString(rowText, styled)};
        UIKitFullItem item;
        item.label = b.Text(label, styled);
        item.list = UIKIT_DynamicList(b, list);
        item.flags = filler == 1 ? kItemFocusActivates : 0;
        page.items.push_back(UIKIT_Item(b, item));
    }
    UIKIT_Page(b, page);
    UIKitScreen screen;
    screen.id = 10;
    screen.page = 10;
    UIGroupRecord root{};
    root.header.type = ELEM_GROUP;
    root.reappearEvent = -1;
    screen.root = b.Group(root, {});
    UIKIT_Screen(b, screen);
}

}  // namespace

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("uigeneral.drm", FUZZ_WorldFile(kPath));
    // Every element kind, naming a picture and an object of the demo world.
    std::vector<uint8_t> elements;
    std::string error;
    OBJFILE_Build(UIKIT_Object("uigeneral", kDemoUIGeneralId,
                               [](UIKitBuilder& b) { UIKIT_SampleElements(b, "cursor", "crate"); }))
        .Write(&elements, &error);
    FUZZ_WriteSeed("uielements.drm", elements);
    // A page whose items carry dynamic lists: text rows of the bindings and
    // the dialogue log, and template rows of the unlockables.
    std::vector<uint8_t> lists;
    OBJFILE_Build(UIKIT_Object("uigeneral", kDemoUIGeneralId, ListScreen)).Write(&lists, &error);
    FUZZ_WriteSeed("uilists.drm", lists);
}
