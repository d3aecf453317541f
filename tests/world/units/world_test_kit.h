#pragma once
// Small worlds built with the data kit: units and objects packed into an
// archive that the reader serves as the current file system, with the unit
// slots, the object tracker and the lists emptied after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/game_variables.h"
#include "core/resources/section_file.h"
#include "platform/host/file_device.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/pc_main.h"
#include "tests/tools/test_files.h"
#include "tests/world/units/world_reset.h"
#include "tools/audio/mul_writer.h"
#include "tools/units/world_kit.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/object_names.h"
#include "world/units/enter_units.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

namespace worldtest {

// A portal of `from` to `to` and the signal it meets it at.
inline UnitPortalDesc Portal(const std::string& to, int16_t toId, int16_t own, int16_t remote, UnitPoint at) {
    UnitPortalDesc p;
    p.name = to;
    p.destUnitId = toId;
    p.ownSignalId = own;
    p.remoteSignalId = remote;
    p.position = at;
    return p;
}

inline UnitSignalDesc Signal(int16_t id, uint16_t flags = 0) {
    UnitSignalDesc s;
    s.id = id;
    s.flags = flags;
    return s;
}

inline UnitDesc Unit(const std::string& name, int32_t id, UnitPoint origin = {}) {
    UnitDesc u;
    u.name = name;
    u.id = id;
    u.origin = origin;
    return u;
}

// An object without models or animations, for instances that only need to
// stand somewhere.
inline ObjectData* BareObject() {
    static ObjectData s_object;
    s_object = ObjectData{};
    s_object.flags2 = kObjectNoAnimations;
    s_object.classIndex = -1;
    return &s_object;
}

// An instance of the pool with the object (a bare one without), standing in
// a unit at a position; no class is installed.
inline Instance* Bare(int32_t unitId, Vector position = Vector(0.0f, 0.0f, 0.0f), ObjectData* object = nullptr) {
    Instance* instance = INSTANCE_Alloc();
    INSTANCE_InitFromObject(instance, object ? object : BareObject(), 0, 0);
    instance->scale = MATH_VectorOnes;
    instance->unit = unitId;
    INSTANCE_SetUnit(instance, unitId);
    instance->position = position;
    return instance;
}

inline ObjectDesc Object(const std::string& name, int32_t id, std::vector<uint16_t> dependencies = {}) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.dependencies = std::move(dependencies);
    return o;
}

// Public, so that tables of cases can drive it through a pointer.
class WorldTest : public testing::Test {
public:
    WorldTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {
        previousFileSystem = FILE_GetFileSystem();
        FILE_SetDataFolder("PC-W");
        ResetTracker();
        INSTANCE_InitPool();
    }

    ~WorldTest() override {
        // Streams go with the reads they wait for, before the archive does.
        EVENT_StopAllSoundStreams();
        loader.WaitAll();
        DropUnitsAndObjects();
        EXPECT_EQ(SECTION_FirstFile(), nullptr) << "a test left files loaded";
        FreeWorldLists();
        ClearSavedRecords();
        FILE_SetFileSystem(previousFileSystem);
        delete bigFile;
        for (BigFile* old : retiredBigFiles) delete old;
        ResetTracker();
    }

    // Packs the kit and what was added, serves it, and reads the lists.
    void Open() {
        std::string error;
        ASSERT_TRUE(WORLDKIT_Add(kit, &archive, &error)) << error;
        OpenArchive();
    }
    // Serves only what was added by hand.
    void OpenArchive() {
        std::string error;
        ASSERT_TRUE(archive.Write(folder / "BIGFILE.DAT", &error)) << error;
        // Streams may still read through an archive served before.
        if (bigFile) retiredBigFiles.push_back(bigFile);
        bigFile = new BigFile(&loader);
        ASSERT_TRUE(bigFile->Open("BIGFILE.DAT"));
        FILE_SetFileSystem(bigFile);
        STREAM_LoadObjectLists();
    }

    // Two channels of 1 s of silence at 22050 Hz, 30 frames long.
    static MulDesc SilentStream(int32_t channels = 2) {
        MulDesc d;
        d.adpcm.assign(size_t(channels), std::vector<uint8_t>(345 * kMulBlockBytes, 0));
        d.duration = 30.0f;
        return d;
    }
    // Silent stream files of the sound-stream folder (and cinematic streams
    // of the data folder), served once the archive is.
    void AddStreams(const std::vector<std::string>& names, const MulDesc& desc = SilentStream()) {
        const std::vector<uint8_t> bytes = AUDIOKIT_MulFile(desc);
        for (const std::string& n : names) AddFile(std::string("PC-W\\sndstrm\\") + n + ".mul", bytes);
    }
    void AddCinStreams(const std::vector<std::string>& names, const MulDesc& desc = SilentStream()) {
        const std::vector<uint8_t> bytes = AUDIOKIT_MulFile(desc);
        for (const std::string& n : names) AddFile(std::string("PC-W\\") + n + ".mul", bytes);
    }

    void AddFile(const std::string& name, std::vector<uint8_t> bytes) {
        archive.AddData(name, 0xFFFFFFFFu, std::move(bytes));
    }
    // A unit file built from a description and changed before it is packed.
    template <class Change>
    void AddUnit(const UnitDesc& desc, Change change) {
        UnitFile file = UNIT_Build(desc);
        change(file);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(file.Write(&bytes, &error)) << error;
        AddFile(WORLDKIT_DataName(kit.edition, desc.name), bytes);
    }

    // A unit named "bad" (id 1), described and then changed, whose load
    // ends the program with the message.
    struct BadUnitCase {
        const char* what;
        std::function<void(UnitDesc*)> describe;
        std::function<void(UnitFile&)> change;
        const char* message;
    };
    void ExpectLoadFails(const BadUnitCase& c) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                UnitDesc unit = Unit("bad", 1);
                c.describe(&unit);
                AddUnit(unit, c.change);
                Open();
                LoadStart("bad");
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }

    // The reads run on the file device's thread: wait by the clock, not by a
    // count of polls, so a busy machine does not cut a load short.
    static void PumpUntilIdle() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (STREAM_IsFileSystemBusy() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    }

    // Loads a unit as the start unit and waits for it.
    StreamUnit* LoadStart(const char* name) {
        StreamUnit* slot = STREAM_LoadUnit(name, nullptr, 1);
        PumpUntilIdle();
        return slot;
    }

    static ObjectTrackerEntry* Tracked(int32_t id) {
        for (ObjectTrackerEntry& entry : g_objectTracker)
            if (entry.state != OBJSTATE_FREE && entry.objectId == id) return &entry;
        return nullptr;
    }

    // Marks every free slot taken (dumped, waiting to be freed) until the
    // returned list is handed to GiveBackSlots.
    static std::vector<StreamUnit*> TakeFreeSlots() {
        std::vector<StreamUnit*> taken;
        for (StreamUnit& slot : g_streamUnits)
            if (slot.state == UNITSTATE_FREE) {
                slot.state = UNITSTATE_DUMPED;
                taken.push_back(&slot);
            }
        return taken;
    }
    static void GiveBackSlots(const std::vector<StreamUnit*>& taken) {
        for (StreamUnit* slot : taken) slot->state = UNITSTATE_FREE;
    }

    static int LiveSlots() {
        int n = 0;
        for (const StreamUnit& slot : g_streamUnits)
            if (slot.state == UNITSTATE_LOADING || slot.state == UNITSTATE_LOADED) ++n;
        return n;
    }

    TempFolder folder;
    FileLoader loader;
    BigFile* bigFile = nullptr;
    std::vector<BigFile*> retiredBigFiles;
    FileSystem* previousFileSystem = nullptr;
    ArchiveWriter archive;
    WorldKit kit;
};

// The bytes of a loaded section.
inline std::vector<uint8_t> Bytes(const void* data, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

}  // namespace worldtest
