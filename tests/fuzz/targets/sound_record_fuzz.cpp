// Sound records: the input is a run of records (a 16-bit length, then the
// record's bytes), loaded as DTP data with ids from 100 behind a bank of
// id 1 and sample records 90 and 91 of it, through the section loader; every
// id is then resolved and played, with and without a place, a key and a
// delay, its sounds updated, moved and stopped.
#include <cstring>
#include <string>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/sound_ids.h"
#include "audio/sound_info.h"
#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "platform/host/sound_kit.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/audio/audio_kit.h"

namespace {

// Turns the input into a section file in memory, loads it and plays each id it may hold. Sections
// splits the bytes into records behind three fixed sections, Run writes and loads the file, and
// PlayEverything works through the ids over six ticks. The sound information registered in Start
// serves all inputs, while the file and its sounds are gone again by the end of Finish.
constexpr char kPath[] = "PC-W\\sounds.drm";
constexpr uint32_t kFirstId = 100;
constexpr uint32_t kMostRecords = 16;
std::vector<uint8_t> g_info;
std::vector<uint8_t> g_file;

std::vector<ResourceSection> Sections(const uint8_t* data, size_t size) {
    std::vector<ResourceSection> sections = {
        AUDIOKIT_BankSection(1, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 256, 22050, 0.5f)), 0, 256),
        AUDIOKIT_RecordSection(90, AUDIOKIT_SampleRecord(1)),
        AUDIOKIT_StreamRecordSection(91, AUDIOKIT_SampleRecord(0), "sea", 2)};
    uint32_t id = kFirstId;
    // A single trailing byte cannot hold a length and is ignored. With the cap of 16 records the
    // ids end at 115.
    while (size >= 2 && id < kFirstId + kMostRecords) {
        // The length is stored low byte first and cut to what remains: with 10 bytes left and a
        // stated length of 500, the record gets 8 and the loop ends.
        const size_t length = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
        ResourceSection record;
        record.type = SECTIONTYPE_DTPDATA;
        record.id = id++;
        record.data.assign(data + 2, data + 2 + length);
        // A record of length 0 still becomes a section, with one zero byte as its data.
        if (record.data.empty()) record.data.push_back(0);
        sections.push_back(std::move(record));
        data += 2 + length;
        size -= 2 + length;
    }
    return sections;
}

void PlayEverything(uint32_t lastId) {
    std::vector<int32_t> handles;
    // Ids 92 to 99 have no section in the file, so the walk also asks for sounds that do not
    // exist.
    for (uint32_t id = 90; id < lastId; ++id) {
        SoundResolution resolved;
        SOUND_ResolveSoundId(id, &resolved, 3);
        SOUND_IsIdLooped(int32_t(id));
        handles.push_back(SOUND_Play(int32_t(id)));
        // The low two bits of the id vary the first argument from 0 to 3.
        handles.push_back(
            SOUND_PlayVariantAt(int32_t(id & 3), Vector(100.0f, 0.0f, 50.0f), int32_t(id), 3.0f, 100, -1, 0.0f));
        handles.push_back(SOUND_PlayAt(Vector(-20.0f, 5.0f, 0.0f), int32_t(id), -5.0f, 127, 400, 0.05f));
        handles.push_back(SOUND_Prepare(int32_t(id)));
    }
    // Two 16-bit samples for each of the 1470 frames rendered per tick; both numbers must change
    // together.
    std::vector<int16_t> out(2 * 1470);
    for (int tick = 0; tick < 6; ++tick) {
        for (size_t k = 0; k < handles.size(); ++k) {
            // Each id added four handles, the prepared one last, so this call also reaches handles
            // that were already played.
            if (tick == 2) SOUND_StartPrepared(handles[k]);
            if (tick == 3) SOUND_SetPosition(handles[k], Vector(float(k), 10.0f, 0.0f));
            // Odd positions are the PlayVariantAt and Prepare handles. They stay in the list, so
            // IsLooped is asked about them after their release, in this tick and the next.
            if (tick == 4 && k % 2) SOUND_StopAndRelease(handles[k]);
            SOUND_IsLooped(handles[k]);
        }
        SNDDRV_Update(2.0f);
        SNDKIT_Render(out.data(), 1470);
    }
    SOUND_StopAllInstances(1);
    SNDDRV_Update(2.0f);
}

}  // namespace

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
    SOUND_Init();
    // Kept in a global so that the pointer registered below stays valid after Start returns.
    g_info = AUDIOKIT_SoundInfoBytes({});
    SOUND_RegisterSoundInfo(g_info.data(), uint32_t(g_info.size()));
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    const std::vector<ResourceSection> sections = Sections(data, size);
    ResourceWriter writer;
    for (const ResourceSection& s : sections) writer.AddSection(s);
    std::string error;
    if (!writer.Write(&g_file, &error)) return;
    FUZZ_PutFile(kPath, g_file.data(), g_file.size());
    SectionFile* file = SECTION_RequestLoad(kPath, nullptr, 0, 0, nullptr);
    FUZZ_PumpFiles();
    // The 3 stands for the fixed sections (the bank, 90 and 91): four input records give 7
    // sections and a limit of 104, so 103 is the last id played.
    if (SECTION_IsLoaded(file)) PlayEverything(kFirstId + uint32_t(sections.size()) - 3);
    // Sounds are stopped before the unload takes away the records and samples they play from.
    SOUND_StopAllInstances(0);
    SECTION_Unload(&file);
}

void FUZZ_Finish(const char* fatal) {
    SOUND_StopAllInstances(0);
    FUZZ_UnloadSectionFiles(fatal);
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    // Writes the framing that Sections reads: a record of 300 bytes (0x012C) starts with 0x2C,
    // 0x01.
    auto put = [](std::vector<uint8_t>* out, const std::vector<uint8_t>& record) {
        out->push_back(uint8_t(record.size()));
        out->push_back(uint8_t(record.size() >> 8));
        out->insert(out->end(), record.begin(), record.end());
    };
    // Sections numbers records by position, so these become 100 to 103 and the 0 passed as id is
    // dropped. The choices loop on purpose: 100 names 101, which names 100 again, and 102 names
    // itself.
    std::vector<uint8_t> chains;
    put(&chains, AUDIOKIT_ChoiceSection(0, SOUNDREC_WEIGHTED, {{90, 1}, {101, 2}, {91, 1}}).data);
    put(&chains, AUDIOKIT_ChoiceSection(0, SOUNDREC_KEYED, {{90, 3}, {100, 0}}).data);
    put(&chains, AUDIOKIT_ChoiceSection(0, SOUNDREC_VARIABLE, {{102, -1}, {90, 0}}).data);
    SoundRecord limited = AUDIOKIT_SampleRecord(1);
    // PlayEverything asks for each id four times, which is more than this limit of 2.
    limited.maxCount = 2;
    limited.attack = 90;
    limited.decay = 0x52;
    limited.release = 80;
    limited.pan = 120;
    limited.kind = kSoundKindEnvironment;
    put(&chains, AUDIOKIT_RecordSection(0, limited).data);
    FUZZ_WriteSeed("chains", chains);
    std::vector<uint8_t> samples;
    SoundRecord spread = AUDIOKIT_SampleRecord(1);
    spread.volumeSpread = 30;
    spread.pitchSpread = 4.0f;
    spread.delayBase = 0.02f;
    spread.delaySpread = 0.05f;
    spread.defaultRange = 300;
    put(&samples, AUDIOKIT_RecordSection(0, spread).data);
    put(&samples, AUDIOKIT_RecordSection(0, AUDIOKIT_SampleRecord(2)).data);
    FUZZ_WriteSeed("samples", samples);
}
