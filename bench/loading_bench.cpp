// Loading: an archive of objects with long animations, made by the data kit
// (about 50 MB), every object file loaded through the archive and the reader
// as resource sections (animation blocks checked and registered, pointers
// relocated), against a plain read of the same bytes from the archive's part
// into a fresh buffer. The files are unloaded, and the buffers given back,
// outside the timed parts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/files/bigfile.h"
#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "platform/host/host.h"
#include "tools/anim/anim_writer.h"
#include "tools/archive/archive_writer.h"
#include "tools/units/object_writer.h"

namespace {

constexpr int32_t kObjects = 32;
constexpr int32_t kAnimsPerObject = 2;
constexpr int32_t kSegments = 60;
constexpr uint16_t kFrames = 1000;  // 33 s at 30 frames a second

// Rotations stored per frame, translations keyed every 10 frames.
std::vector<uint8_t> LongAnimation(int32_t seed) {
    AnimBlockDesc d;
    d.frameCount = kFrames;
    d.segments.resize(kSegments);
    for (int32_t s = 0; s < kSegments; ++s) {
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<float> rotation(kFrames);
            for (int f = 0; f < kFrames; ++f)
                rotation[size_t(f)] = 0.5f * sinf(0.01f * float(f + 7 * s + 13 * axis + seed));
            d.segments[size_t(s)].channels[size_t(ANIMCH_ROT_X + axis)] = AnimChannelDesc{rotation, {}};
            std::vector<AnimKey> keys;
            for (int f = 0; f < kFrames; f += 10) keys.push_back({f, float((f + s + axis + seed) % 17)});
            keys.push_back({kFrames - 1, 0.0f});
            d.segments[size_t(s)].channels[size_t(ANIMCH_MOVE_X + axis)] = AnimChannelDesc::Keys(keys);
        }
    }
    return ANIMKIT_BuildBlock(d);
}

std::string ObjectName(int32_t i) {
    return "loadbench\\object" + std::to_string(i) + ".drm";
}

// The archive, written by the data kit on a thread of its own (so that its
// memory comes from the C library and the game's heap starts the loads
// fresh), then opened by the game's archive reader and by the plain read and
// taken off the disk (both keep it open); where each object file lies in its
// part.
struct Archive {
    std::vector<ArchivePlacement> placements;
    uint64_t bytes = 0;
    int fd = -1;

    Archive() {
        char folder[] = "/tmp/halcyra-loadbench-XXXXXX";
        if (!mkdtemp(folder)) Fail("no folder for the archive");
        std::vector<std::string> parts;
        std::string error;
        std::thread([&] {
            ArchiveWriter writer;
            for (int32_t i = 0; i < kObjects && error.empty(); ++i) {
                ObjectDesc desc;
                desc.name = "object" + std::to_string(i);
                desc.id = 100 + i;
                desc.segments = kSegments;
                for (int32_t a = 0; a < kAnimsPerObject; ++a)
                    desc.animations.push_back({int16_t(1000 + i * kAnimsPerObject + a), LongAnimation(i * 31 + a)});
                std::vector<uint8_t> file;
                if (OBJFILE_Build(desc).Write(&file, &error))
                    writer.AddData(ObjectName(i), 0xFFFFFFFFu, std::move(file));
            }
            if (error.empty()) writer.Write(std::string(folder) + "/BIGFILE.DAT", &error, &placements, &parts);
        }).join();
        if (!error.empty()) Fail(error);
        for (const ArchivePlacement& p : placements) {
            if (p.part != 0) Fail("the objects do not fit one part");
            bytes += p.size;
        }
        FILE_CreateFileLoader(folder);
        BIGFILE_Open();
        fd = open(parts[0].c_str(), O_RDONLY);
        if (fd < 0) Fail("the part cannot be opened");
        for (const std::string& part : parts) unlink(part.c_str());
        rmdir(folder);
    }

    [[noreturn]] static void Fail(const std::string& why) {
        fprintf(stderr, "loading benchmark: %s\n", why.c_str());
        abort();
    }
};

// Every object file requested, the reader pumped until all are in.
void LoadAll(std::vector<SectionFile*>* files) {
    for (int32_t i = 0; i < kObjects; ++i)
        files->push_back(SECTION_RequestLoad(ObjectName(i).c_str(), nullptr, 0, 0, nullptr));
    FILE_GetFileSystem()->WaitAll();
    for (SectionFile* file : *files)
        if (!SECTION_IsLoaded(file)) abort();
}

// The same bytes read from the part into one fresh buffer.
void ReadAll(const Archive& archive, uint8_t* buffer) {
    uint64_t at = 0;
    for (const ArchivePlacement& p : archive.placements) {
        for (uint32_t done = 0; done < p.size;) {
            const ssize_t got = pread(archive.fd, buffer + at + done, p.size - done, off_t(p.offset) + done);
            if (got <= 0) abort();
            done += uint32_t(got);
        }
        at += p.size;
    }
}

// A fresh buffer of the archive's bytes, with or without the large pages the
// game's heap asks for.
uint8_t* FreshBuffer(uint64_t bytes, bool largePages) {
    void* buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) abort();
    if (largePages) madvise(buffer, bytes, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(buffer);
}

// Loading against two plain reads: into a fresh buffer as the C library
// would give it, and into one with large pages like the heap's.
void BM_LoadingOverRead(benchmark::State& state) {
    static const Archive* archive = new Archive();
    double seconds[3] = {0, 0, 0};
    for (auto _ : state) {
        std::vector<SectionFile*> files;
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        LoadAll(&files);
        double taken[3] = {double(HOST_MonotonicNanoseconds() - t0) * 1e-9, 0, 0};
        for (int large = 0; large < 2; ++large) {
            uint8_t* buffer = FreshBuffer(archive->bytes, large != 0);
            const uint64_t t1 = HOST_MonotonicNanoseconds();
            ReadAll(*archive, buffer);
            taken[1 + large] = double(HOST_MonotonicNanoseconds() - t1) * 1e-9;
            benchmark::DoNotOptimize(buffer);
            munmap(buffer, archive->bytes);
        }
        for (SectionFile*& file : files) SECTION_Unload(&file);
        for (int i = 0; i < 3; ++i) seconds[i] += taken[i];
        state.SetIterationTime(taken[0] + taken[1] + taken[2]);
    }
    const double runs = double(state.iterations());
    state.counters["megabytes"] = double(archive->bytes) / 1e6;
    state.counters["loading_ms"] = seconds[0] * 1e3 / runs;
    state.counters["read_ms"] = seconds[1] * 1e3 / runs;
    state.counters["read_large_pages_ms"] = seconds[2] * 1e3 / runs;
    state.counters["loading_over_read"] = seconds[0] / seconds[1];
    state.counters["loading_over_read_large_pages"] = seconds[0] / seconds[2];
}
BENCHMARK(BM_LoadingOverRead)->Name("Archive/LoadingOverRead")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
