#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/math/projection.h"
#include "render/pc/render_device.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "render/port/texture_slots.h"
#include "tests/render/recorded_manager.h"

// The port shut down. The shut-down frees every slot; the table is left as
// start-up leaves it (slot 0 white) for the tests that follow.
inline void PORTKIT_ShutdownPort() {
    GFX_Shutdown();
    GFX_InitTextureSlots();
    GFX_ShutdownTextureSlots(false);
}

// The port started on a recording device (no window: it draws offscreen),
// with a frame begun; shut down at the end of the test.
class RecordedPort {
public:
    explicit RecordedPort(GraphicsSettings settings = UsableSettings()) {
        started = GFX_StartDevice(nullptr, settings);
        if (started) GFX_BeginFrame(0);
    }
    ~RecordedPort() { PORTKIT_ShutdownPort(); }
    RecordedPort(const RecordedPort&) = delete;
    RecordedPort& operator=(const RecordedPort&) = delete;

    RecordGfxSystem& System() const { return manager.System(); }

    RecordedManager manager;
    bool started = false;
};

// A quad or triangle of the overlay list read back: its mode word, its
// batch's key and its corners in normalised screen coordinates (x, y,
// depth, colour with red in the low byte, u, v).
struct PortShape {
    uint32_t word;
    float key;
    int corners;
    PortInputVertex vertices[4];
};

inline PortInputVertex PORTKIT_Normalise(const PortVertex1& v) {
    const float d = MATH_GetProjectionDistance();
    const uint32_t c = v.colour;
    const uint32_t colour = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
    return PortInputVertex{v.x * d / (256.0f * v.z), v.y * d / (224.0f * v.z), v.z, colour, v.u, v.v, {}};
}

// The overlay list's quads (corners = 4: six indices b, b+1, b+2, b+3, b+2,
// b+1) or triangles (corners = 3), in the order they were queued.
inline std::vector<PortShape> PORTKIT_ReadOverlay(int corners = 4) {
    std::vector<PortBatch*> batches;
    TransientList* list = GFX_GetPortList(15);
    if (!list) return {};
    for (TransientListNode* node = list->GetHead(); node; node = node->next)
        batches.insert(batches.begin(), static_cast<PortBatch*>(node->item));
    std::vector<PortShape> shapes;
    const uint32_t step = corners == 4 ? 6 : 3;
    for (PortBatch* batch : batches) {
        const uint16_t* indices = batch->indices->GetData();
        const PortVertex1* vertices = reinterpret_cast<const PortVertex1*>(batch->vertices->GetData());
        for (uint32_t i = 0; i + step <= batch->count; i += step) {
            PortShape shape{batch->modeWord, batch->sortDepth, corners, {}};
            for (int k = 0; k < corners; ++k) shape.vertices[k] = PORTKIT_Normalise(vertices[indices[i + k]]);
            shapes.push_back(shape);
        }
    }
    return shapes;
}

#include <csetjmp>
#include <functional>
#include <string>

#include "platform/pc/fatal_error.h"

namespace portkit {
inline jmp_buf g_fatalReturn;
inline std::string g_fatalText;
inline void LeaveOnFatal(const char* text) {
    g_fatalText = text;
    longjmp(g_fatalReturn, 1);
}
}  // namespace portkit

// Runs the call; the text of the fatal error it raised, or "" when none.
// The call must own nothing that needs undoing when it is left so.
inline std::string PORTKIT_FatalText(const std::function<void()>& call) {
    portkit::g_fatalText.clear();
    PC_SetFatalHook(portkit::LeaveOnFatal);
    if (setjmp(portkit::g_fatalReturn) == 0) call();
    PC_SetFatalHook(nullptr);
    return portkit::g_fatalText;
}
