// Cinematic channel streams: the input is a channel stream (a header and
// frame records) fed to a channel in ring mode in pieces, and the same
// bytes read in place in direct mode, each clocked through its frames.
#include <algorithm>
#include <cstring>

#include "camera/camera.h"
#include "cine/cine_channel.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "tests/cine/clock_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/cine/cine_writer.h"

namespace {

// Both channels read this one clock, so setting it before an Update decides which frame they are
// due to show.
ClockSource s_source;
CineChannel* s_ring;
CineChannel* s_direct;
uint8_t* s_bytes;

// Clocks a channel whose data is already complete, in steps of 1.5 from 0 to at most 16.5, and
// stops early once it has ended.
void Drive(CineChannel* channel) {
    channel->Start();
    for (int step = 0; step < 12 && !channel->HasEnded(); ++step) {
        s_source.clock = float(step) * 1.5f;
        channel->Update();
        channel->ApplyToCamera(&g_camera);
    }
}

}  // namespace

void FUZZ_Start() {
    QENCine_Init();
    CINE_SetSubtitleLanguages(0, 0);
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    s_source.clock = 0.0f;
    s_ring = new CineChannel(&s_source, false, true, 0);
    size_t at = 0;
    // Pieces of up to 3000 bytes as room allows, with updates between.
    for (int step = 0; step < 64 && !s_ring->HasEnded(); ++step) {
        // The piece is the least of what is left, 3000 and the ring's free room. With room enough,
        // 7000 bytes go in as 3000, 3000 and 1000. A full ring gives 0, and the step then only
        // updates, which lets the channel use up data before the next write.
        const uint32_t piece = uint32_t(std::min<size_t>({size - at, 3000, s_ring->FreeBytes()}));
        if (piece) s_ring->Write(data + at, piece);
        at += piece;
        // For an empty input this holds at the first step. Once all bytes are in, it is repeated
        // on each later step, as Start is.
        if (at == size) s_ring->MarkDataEnd();
        s_ring->Start();
        s_source.clock = float(step) * 0.75f;
        s_ring->Update();
        s_ring->ApplyToCamera(&g_camera);
    }
    s_ring->End();
    delete s_ring;
    // Cleared at once, because FUZZ_Finish deletes whatever these pointers still hold, including a
    // channel left by a run that broke off.
    s_ring = nullptr;

    s_bytes = new uint8_t[size ? size : 1];
    if (size) memcpy(s_bytes, data, size);
    s_direct = new CineChannel(&s_source, false, true, 0);
    s_direct->SetDirectData(s_bytes, uint32_t(size));
    // No source pointer is needed: the bytes were set as direct data above, and this call passes
    // only their count.
    s_direct->Write(nullptr, uint32_t(size));
    s_direct->MarkDataEnd();
    Drive(s_direct);
    // The channel reads s_bytes in place, so both are kept until FUZZ_Finish, which deletes the
    // channel before the bytes.
    s_direct->End();
}

void FUZZ_Finish(const char*) {
    delete s_ring;
    s_ring = nullptr;
    delete s_direct;
    s_direct = nullptr;
    delete[] s_bytes;
    s_bytes = nullptr;
}

void FUZZ_WriteSeeds() {
    CineKitChannel c;
    c.anchors = {{1, 2}};
    c.cameraCount = 2;
    c.triggers = {{4}};
    const int32_t values = CINEKIT_ValueCount(c);
    for (int32_t f = 0; f < 8; ++f) {
        // Each frame starts with every value at 1, and the lines below vary a few. Over frames 0
        // to 7 the first rises from 0 to 1.4, the second camera's value changes from 1 to 4 at
        // frame 5, and the trigger alternates between 0 and 1.
        std::vector<float> v(size_t(values), 1.0f);
        v[size_t(CINEKIT_CameraValue(c, 0) + 3)] = 0.2f * float(f);
        v[size_t(CINEKIT_CameraValue(c, 0) + 9)] = 1.0f;
        v[size_t(CINEKIT_CameraValue(c, 1) + 10)] = f > 4 ? 4.0f : 1.0f;
        v[size_t(CINEKIT_TriggerValue(c, 0))] = float(f % 2);
        // Frames 0, 3 and 6 carry subtitle text in two languages; the others carry an empty
        // string, so both cases are in the seed.
        c.frames.push_back({f, v, f % 3 == 0 ? "0 hello\nworld\r1 bonjour\r" : ""});
    }
    FUZZ_WriteSeed("camera_and_triggers", CINEKIT_ChannelStream(c));
    CineKitChannel objects;
    objects.objects = {{-1, 2, {}}, {7, 1, {}}};
    objects.ends = {{{1, 2, 3}, {0, 0, 1}, 0}, {{0, 0, 0}, {0, 0, 0}, 0}};
    objects.frames = {{0, {}, ""}, {1, {}, "0 x\r"}};
    FUZZ_WriteSeed("objects", CINEKIT_ChannelStream(objects));
}
