#pragma once
// Multiplexed streams in tests: files the kit writes in a folder of their
// own, read through the file loader, played on the null output.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/stream/multiplex_stream.h"
#include "core/files/file_loader.h"
#include "tests/audio/audio_test_kit.h"
#include "tools/audio/mul_writer.h"

namespace audiotest {

class StreamTest : public SoundLayerTest {
protected:
    StreamTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {
        previous = FILE_GetFileSystem();
        FILE_SetFileSystem(&loader);
        MUL_SetFolders("sndstrm\\", "data\\");
        MultiplexStream::Init();
    }
    ~StreamTest() override {
        loader.WaitAll();
        FILE_SetFileSystem(previous);
        MUL_SetFolders("", "");
    }

    // A stream file by name under the sound-stream folder.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteTestFile(folder / ("sndstrm/" + name + ".mul"), bytes);
    }
    // Reads complete, then a tick's service.
    void Tick() {
        loader.WaitAll();
        MultiplexStream::Service();
    }
    // Mixes frames in blocks of 1024 with a tick after each; the left side
    // (or the right) of every frame.
    std::vector<int16_t> Play(int32_t frames, bool right = false) {
        std::vector<int16_t> side;
        while (frames > 0) {
            const int32_t n = frames < 1024 ? frames : 1024;
            const std::vector<int16_t> out = Render(n);
            for (int32_t k = 0; k < n; ++k) side.push_back(out[2 * size_t(k) + (right ? 1 : 0)]);
            Tick();
            frames -= n;
        }
        return side;
    }

    TempFolder folder;
    FileLoader loader;
    FileSystem* previous;
};

// Stream files in a folder of their own, served by a file loader that is
// the current file system while the scope lives: for tests whose streams
// need only be there.
class StreamFilesScope {
public:
    StreamFilesScope() : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {
        m_previous = FILE_GetFileSystem();
        FILE_SetFileSystem(&m_loader);
    }
    ~StreamFilesScope() {
        m_loader.WaitAll();
        FILE_SetFileSystem(m_previous);
    }
    StreamFilesScope(const StreamFilesScope&) = delete;
    StreamFilesScope& operator=(const StreamFilesScope&) = delete;

    // The file of a cinematic stream of that name (under the data folder).
    void AddCin(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = std::string(MUL_GetDataFolder()) + name + ".mul";
        for (char& c : path)
            if (c == '\\') c = '/';
        WriteTestFile(m_folder / path, bytes);
    }
    void WaitAll() { m_loader.WaitAll(); }

private:
    TempFolder m_folder;
    FileLoader m_loader;
    FileSystem* m_previous;
};

// A cinematic stream of silence whose channel gets a chunk of data.
inline std::vector<uint8_t> CinematicStream(int32_t channels = 2) {
    MulDesc d;
    d.adpcm.assign(size_t(channels), std::vector<uint8_t>(345 * kMulBlockBytes, 0));
    d.duration = 30.0f;
    d.cinematic = 1;
    d.extra = {{0, MULCHUNK_CINE, std::vector<uint8_t>(64, 1)}};
    return AUDIOKIT_MulFile(d);
}

// Whether a stream was asked to play (it starts once ready).
inline bool StreamStarted(const MultiplexStream* s) {
    return s->startWhenReady || s->state == MULSTATE_PLAYING;
}

// A tone that never crosses zero, so that its first sample is found.
inline std::vector<int16_t> Wave(uint32_t samples, float period, int16_t offset = 8000) {
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i)
        pcm[i] = int16_t(offset + 6000.0 * std::sin(6.283185307179586 * double(i) / double(period)));
    return pcm;
}

}  // namespace audiotest
