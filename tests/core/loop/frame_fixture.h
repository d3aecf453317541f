#pragma once
// The game frame on a small world of its own: two loaded units (ids 3 and 5)
// with a sound marker each, a player standing in unit 7, which is not loaded,
// and a recorder that lists the services the frame calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "cine/playback.h"
#include "core/files/file_system.h"
#include "core/trace/call_record.h"
#include "tests/tools/test_files.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_units.h"

namespace frametest {

inline std::vector<std::string>* g_calls;

inline void Record(const char* name) {
    g_calls->push_back(name);
}

// The player's messages join the list of calls.
inline uint64_t RecordPlayerMessage(Instance*, uint32_t, uint32_t) {
    Record("player message");
    return 0;
}

// Records live in static storage: the tracker and the units keep their
// addresses in 32-bit fields.
inline Instance s_player;
// A cinematic source that plays for a unit when a test says so.
class FakeCineSource final : public CineSource {
public:
    float Time() const override { return 0.0f; }
    bool UsesSharedRing() const override { return false; }
    bool HasCineData() const override { return false; }
    void Stop() override {}
    void Start() override {}
    bool Started() const override { return playing; }
    void MarkObjects() override {}
    bool ApplyToInstance(Instance*) override { return false; }
    bool ApplyToCamera(Camera*) override { return false; }
    int32_t UnitId() const override { return unit; }
    bool IsPlaying() const override { return playing; }

    bool playing = false;
    int32_t unit = 0;
};
inline FakeCineSource s_playback;
inline StreamUnitData s_unitData[2];
inline UnitSoundMarker s_markers[2];

class FrameFixture : public testing::Test {
protected:
    static constexpr int kCurrentUnit = 3;
    static constexpr int kOtherUnit = 5;
    static constexpr int kPlayerUnit = 7;

    void SetUp() override {
        FILE_CreateFileLoader(m_folder.Path().c_str());
        SAVE_InitSavedMemory();
        memset(g_savedMemoryLive, 0, kSavedMemorySize);
        memset(g_savedMemoryMirror, 0, kSavedMemorySize);
        for (int i = 0; i < 2; ++i) {
            s_unitData[i] = StreamUnitData{};
            s_unitData[i].soundMarkerCount = 1;
            s_unitData[i].soundMarkers = &s_markers[i];
            StreamUnit& slot = g_streamUnits[9 - i];
            slot = StreamUnit{};
            slot.unitId = i == 0 ? kCurrentUnit : kOtherUnit;
            slot.state = UNITSTATE_LOADED;
            slot.data = &s_unitData[i];
        }
        s_player = Instance{};
        s_player.unitId = kPlayerUnit;
        s_player.messageHandler = RecordPlayerMessage;
        s_playback = FakeCineSource{};
        GameTracker& t = g_gameTracker;
        t.playState = PLAYSTATE_RUNNING;
        t.gameFlags = t.gameFlags2 = 0;
        t.debugFlags = t.debugFlags2 = t.debugFlags3 = 0;
        t.exitRequest = 0;
        t.exitPending = 0;
        t.frameCount = 0;
        t.currentUnitId = kCurrentUnit;
        t.playerInstance = &s_player;
        t.cinePlayback = nullptr;
        t.debugMenuMode = 0;
        t.pendingScreen = 0;
        t.pauseHold = 0;
        // A camera as the game sets it up, so a frame does not project at
        // distance 0.
        CAMERA_Init(&g_camera);
        CAMERA_ClearMarkerBlock(&g_camera.marker);
        UI_PopAllScreens();
        g_calls = &m_calls;
        g_callRecorder = Record;
    }

    void TearDown() override {
        g_callRecorder = nullptr;
        g_calls = nullptr;
        for (int i = 0; i < 2; ++i) g_streamUnits[9 - i] = StreamUnit{};
        GameTracker& t = g_gameTracker;
        t.playerInstance = nullptr;
        t.cinePlayback = nullptr;
        t.playState = PLAYSTATE_RUNNING;
        t.gameFlags = t.gameFlags2 = 0;
        t.exitRequest = 0;
        t.exitPending = 0;
        t.currentUnitId = -1;
        t.unitName[0] = 0;
        g_camera = Camera{};
        UI_PopAllScreens();
        FILE_DestroyFileSystems();
    }

    // The calls recorded so far, then a fresh list.
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

    TempFolder m_folder;
    std::vector<std::string> m_calls;
};

}  // namespace frametest
