/*
 * Holds the caller in a small frame loop of its own that shows one picture until it is dismissed.
 */
#include "core/loop/picture_view.h"

#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "render/port/font.h"
#include "render/port/picture.h"
#include "render/port/port.h"

namespace {

constexpr int32_t kBackAction = 58;
constexpr float kPictureDepth = 17.0f;

bool Dismissed() {
    // Without an action map, only the mouse button can dismiss the picture.
    const ActionMap* map = PAD_GetActionMap(0);
    const bool back = map && (map->GetAction(kBackAction).flags & ACTION_PRESSED);
    return back || (INPUT_ReadMouseButton(1) & INPUT_MOUSE_PRESSED);
}

}  // namespace

void GFX_ShowPictureUntilButton(const char* name) {
    Picture* picture = SKUTEX_LoadImage(name);
    while (PC_Tick()) {
        // Pads are updated before the test so that it sees this frame's input; both ways out of
        // the loop reach the free below.
        PAD_UpdateAll();
        if (Dismissed()) break;
        GFX_BeginFrame(0);
        SKUTEX_DrawTexture(picture, 0.0f, 0.0f, 1.0f, 1.0f, kPictureDepth, 1.0f, 1.0f, 1.0f, -1.0f, false);
        FONT_FlushText();
        GFX_EndFrame(0);
    }
    SKUTEX_FreeTexture(picture);
}
