// Decoding a 1280 x 720 movie of 90 frames (the kit's test movie, encoded at
// the start) into A8R8G8B8 texels through the host decoder, against a loop
// of direct media-library calls that decodes the same file and converts
// each frame to BGRA. Frames per second of ours are reported with the ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "cine/movie.h"
#include "platform/host/movie_decoder.h"
#include "tools/cine/movie_writer.h"

#if HALCYRA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Encodes the movie once into a temporary file, which both sides then open, decode to the end and
// close in every run, so opening and closing count towards their times. Each side has a buffer of
// its own, one frame large, that every decoded frame overwrites. BM_MovieDecode asks for the path
// before the paired run, which keeps the encoding out of the measurement.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 90;

// The first call encodes and later calls return the stored path. A failed encoding is stored as an
// empty string and is not tried again.
const std::string& MoviePath() {
    static const std::string path = [] {
        const std::string p = "/tmp/halcyra_movie_bench_" + std::to_string(getpid()) + ".mkv";
        MovieKitDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.frames = kFrames;
        std::string error;
        return MOVIEKIT_Write(p, desc, &error) ? p : std::string();
    }();
    // The file goes when the program ends.
    static const struct Remove {
        // remover is constructed after path and therefore destroyed before it, so the string is
        // still alive here.
        ~Remove() {
            if (!path.empty()) remove(path.c_str());
        }
    } remover;
    return path;
}

// Returns the number of frames decoded, 0 when the movie does not open. texels must hold a whole
// frame: 1280 * 720 * 4 = 3686400 bytes.
int32_t DecodeOurs(std::vector<uint8_t>& texels) {
    const MovieDecoder& d = HOST_MovieDecoder();
    int32_t w, h, n;
    void* movie = d.open(MoviePath().c_str(), &w, &h, &n);
    if (!movie) return 0;
    int32_t frames = 0;
    while (d.decode(movie)) {
        d.copy(movie, texels.data(), uint32_t(kWidth * 4), uint32_t(kHeight));
        ++frames;
    }
    d.close(movie);
    return frames;
}

int32_t DecodeReference(std::vector<uint8_t>& texels) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, MoviePath().c_str(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, format->streams[stream]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scale = nullptr;
    int32_t frames = 0;
    // BGRA is packed into a single plane, so the other three pointers and strides stay zero. A row
    // takes 1280 * 4 = 5120 bytes.
    uint8_t* planes[4] = {texels.data()};
    int strides[4] = {kWidth * 4};
    // One packet may yield no frame, one or several, so this receives until the decoder has none
    // ready.
    auto drain = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // The context is reused while the sizes and formats stay the same, so normally only
            // the first frame pays for building it.
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                         kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            ++frames;
        }
    };
    while (av_read_frame(format, packet) == 0) {
        if (packet->stream_index == stream) avcodec_send_packet(c, packet);
        // Releases the packet's data before the next read fills the same packet again.
        av_packet_unref(packet);
        drain();
    }
    // A null packet tells the decoder that the input has ended. Without it, frames held back for
    // reordering would never come out and the count would fall short.
    avcodec_send_packet(c, nullptr);
    drain();
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return frames;
}

void BM_MovieDecode(benchmark::State& state) {
    if (MoviePath().empty()) {
        state.SkipWithError("the test movie cannot be encoded");
        return;
    }
    std::vector<uint8_t> ours(size_t(kWidth) * kHeight * 4), theirs(ours.size());
    int32_t oursFrames = 0;
    uint64_t oursNs = 0;
    BENCH_RunPaired(
        state, kFrames, "ours", "reference",
        [&] {
            // Ours is also timed here, because the frame rate needs its absolute time, summed over
            // the runs.
            const uint64_t t = HOST_MonotonicNanoseconds();
            oursFrames = DecodeOurs(ours);
            oursNs += HOST_MonotonicNanoseconds() - t;
        },
        [&] { DecodeReference(theirs); });
    state.counters["frames"] = oursFrames;
    // Counts kFrames per iteration: 3 iterations make 270 frames, and 0.9 s in total would give
    // 300 a second. With no time measured it reports 0 and avoids the division.
    state.counters["ours_frames_per_second"] =
        oursNs ? double(state.iterations()) * kFrames / (double(oursNs) * 1e-9) : 0.0;
}
// Fixes the count at three iterations, so the library does not search for one by itself.
BENCHMARK(BM_MovieDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
#endif
