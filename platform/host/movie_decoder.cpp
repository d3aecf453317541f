/*
 * Plays movie files through FFmpeg behind a table of plain functions, or stubs when the libraries
 * are not built in. Open makes a HostMovie whose pointer is the handle for the other calls; Wait
 * tells how long the next frame has to wait, Decode moves on to it and Copy converts it to pixels.
 * Sound has no call of its own: Decode meets its packets while looking for video and queues them,
 * resampled, for MixSound on the kit's thread. Close must be the last call on a handle.
 */
#include "platform/host/movie_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "cine/movie.h"
#include "platform/host/sound_kit.h"

#if HALCYRA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

#if HALCYRA_HAVE_FFMPEG

using Clock = std::chrono::steady_clock;

// The movie's sound, resampled to 16-bit stereo at the kit's rate, waits in
// a queue that a mixer unit of the kit adds to the mix after every other
// unit. Decoding runs on the game thread, mixing on the kit's; the queue is
// kept to a few seconds, the oldest sound dropped past that.
constexpr int32_t kSoundUnitPriority = 1 << 20;
constexpr size_t kSoundQueueFrames = 4 * kSoundKitRate;

// Shared by the game thread and the mixer: lock guards queue and read, while the atomics can be
// set without waiting for a mix. The unit holds this struct's address, so it must stay in place
// until the unit is freed.
struct MovieSound {
    std::mutex lock;
    std::vector<int16_t> queue;  // interleaved left, right
    size_t read = 0;             // in samples
    std::atomic<float> volume{1.0f};
    std::atomic<bool> paused{false};
};

// Adds to what the other units left in the buffer, so a queue shorter than the block leaves the
// rest of the mix as it was. Samples stay on the 16-bit scale: 16384 at volume 0.5 adds 8192.
void* MixSound(void*, void* buffer, int32_t frames, void* user) {
    auto* sound = static_cast<MovieSound*>(user);
    if (sound->paused.load(std::memory_order_relaxed)) return nullptr;
    float* out = static_cast<float*>(buffer);
    const float volume = sound->volume.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(sound->lock);
    const size_t held = (sound->queue.size() - sound->read) / 2;
    const size_t n = std::min(held, size_t(frames));
    const int16_t* in = sound->queue.data() + sound->read;
    for (size_t k = 0; k < 2 * n; ++k) out[k] += float(in[k]) * volume;
    sound->read += 2 * n;
    return nullptr;
}

struct HostMovie {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int32_t stream = -1;
    int32_t width = 0, height = 0;
    double rate = 30.0;
    int32_t current = 0;  // frames decoded
    bool draining = false;
    Clock::time_point start;
    Clock::duration pausedFor{};
    Clock::time_point pausedAt;
    bool paused = false;
    float volume = 1.0f;
    // Sound, when the movie has it and the kit is open.
    int32_t audioStream = -1;
    AVCodecContext* audioCodec = nullptr;
    SwrContext* resample = nullptr;
    AVFrame* audioFrame = nullptr;
    SoundKitUnit* unit = nullptr;
    MovieSound sound;
    std::vector<int16_t> converted;
};

// Resamples the decoded sound frame and queues it.
void QueueSound(HostMovie* m) {
    const int out = swr_get_out_samples(m->resample, m->audioFrame->nb_samples);
    if (out <= 0) return;
    m->converted.resize(size_t(out) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(m->converted.data())};
    const int got = swr_convert(m->resample, planes, out, const_cast<const uint8_t**>(m->audioFrame->extended_data),
                                m->audioFrame->nb_samples);
    if (got <= 0) return;
    std::lock_guard<std::mutex> guard(m->sound.lock);
    std::vector<int16_t>& q = m->sound.queue;
    q.erase(q.begin(), q.begin() + ptrdiff_t(m->sound.read));
    m->sound.read = 0;
    q.insert(q.end(), m->converted.begin(), m->converted.begin() + ptrdiff_t(got) * 2);
    // The queue counts samples, two a frame, so four seconds are 8 * kSoundKitRate entries. Only
    // whole frames are dropped, which keeps left and right in step.
    if (q.size() > 2 * kSoundQueueFrames) q.erase(q.begin(), q.end() - ptrdiff_t(2 * kSoundQueueFrames));
}

// Decodes every sound frame the packet gives.
void DecodeSound(HostMovie* m, const AVPacket* packet) {
    if (avcodec_send_packet(m->audioCodec, packet) < 0) return;
    while (avcodec_receive_frame(m->audioCodec, m->audioFrame) == 0) QueueSound(m);
}

// Opens the movie's sound when it has a stream the libraries decode and the
// kit is open; the movie plays silent otherwise.
void OpenSound(HostMovie* m) {
    if (!SNDKIT_IsOpen()) return;
    const int stream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return;
    const AVCodecParameters* par = m->format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    m->audioCodec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!m->audioCodec || avcodec_parameters_to_context(m->audioCodec, par) < 0 ||
        avcodec_open2(m->audioCodec, decoder, nullptr) < 0 || m->audioCodec->sample_rate <= 0)
        return;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in = m->audioCodec->ch_layout;
    // A stream may give only a channel count, but the resampler needs a layout: the default for
    // that count is used, or for one channel when the count is missing too.
    if (in.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, in.nb_channels > 0 ? in.nb_channels : 1);
    if (swr_alloc_set_opts2(&m->resample, &stereo, AV_SAMPLE_FMT_S16, kSoundKitRate, &in,
                            m->audioCodec->sample_fmt, m->audioCodec->sample_rate, 0, nullptr) < 0 ||
        swr_init(m->resample) < 0)
        return;
    m->audioFrame = av_frame_alloc();
    m->unit = SNDKIT_CreateUnit(MixSound, kSoundUnitPriority, &m->sound);
    if (!m->audioFrame || !m->unit) return;
    // Set last: until then audioStream is -1 and Decode passes sound packets by, so an early
    // return above leaves a silent movie whose half-made parts Close frees.
    m->audioStream = stream;
    SNDKIT_SetUnitActive(m->unit, true);
}

// Also takes null and a half-opened movie, since Open calls it on its failures and the libraries'
// free functions accept null pointers.
void Close(void* handle) {
    auto* m = static_cast<HostMovie*>(handle);
    if (!m) return;
    // The unit goes first: freeing it waits for a block being mixed.
    if (m->unit) SNDKIT_FreeUnit(m->unit);
    swr_free(&m->resample);
    av_frame_free(&m->audioFrame);
    avcodec_free_context(&m->audioCodec);
    sws_freeContext(m->scale);
    av_frame_free(&m->frame);
    av_packet_free(&m->packet);
    avcodec_free_context(&m->codec);
    avformat_close_input(&m->format);
    delete m;
}

void* Open(const char* path, int32_t* width, int32_t* height, int32_t* frameCount) {
    auto* m = new HostMovie;
    // A movie is a local file: a playlist or reference inside it may not
    // reach the network or other protocols.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&m->format, path, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 ||
        avformat_find_stream_info(m->format, nullptr) < 0) {
        Close(m);
        return nullptr;
    }
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->stream < 0) {
        Close(m);
        return nullptr;
    }
    AVStream* s = m->format->streams[m->stream];
    const AVCodec* decoder = avcodec_find_decoder(s->codecpar->codec_id);
    m->codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!m->codec || avcodec_parameters_to_context(m->codec, s->codecpar) < 0 ||
        avcodec_open2(m->codec, decoder, nullptr) < 0 || m->codec->width <= 0 || m->codec->height <= 0) {
        Close(m);
        return nullptr;
    }
    m->width = m->codec->width;
    m->height = m->codec->height;
    // The average rate comes first, the stream's base rate when that is unset: 30000/1001 gives
    // about 29.97 frames a second. With neither, the rate stays 30.
    const AVRational r = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    if (r.num > 0 && r.den > 0) m->rate = av_q2d(r);
    // The frame count as the container gives it, else from the duration; a
    // count out of range stands for "until the frames stop".
    double frames = double(s->nb_frames);
    // Adding 0.5 makes the later cast round to the nearest frame: 2.5 seconds at 25 a second is
    // 62.5, which becomes 63.
    if (frames <= 0 && s->duration > 0) frames = double(s->duration) * av_q2d(s->time_base) * m->rate + 0.5;
    if (frames <= 0 && m->format->duration > 0) frames = double(m->format->duration) / AV_TIME_BASE * m->rate + 0.5;
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    OpenSound(m);
    // The clock starts after the set-up, so the time spent opening does not make the first frames
    // late.
    m->start = Clock::now();
    *width = m->width;
    *height = m->height;
    *frameCount = frames >= 1.0 && frames < 2147483647.0 ? int32_t(frames) : 0x7FFFFFFF;
    return m;
}

// Seconds until the next frame is due, negative when it is late. With 30 frames decoded at 30 a
// second and 0.9 seconds played, the answer is 0.1.
double Wait(void* handle) {
    auto* m = static_cast<HostMovie*>(handle);
    if (m->paused) return 0.0;
    const double due = double(m->current) / m->rate;
    const double now = std::chrono::duration<double>(Clock::now() - m->start - m->pausedFor).count();
    return due - now;
}

// Asks the decoder first, because one packet can give several frames, and reads on only when it
// wants more input. False means the movie has ended or failed; current then stays as it was.
bool Decode(void* handle) {
    auto* m = static_cast<HostMovie*>(handle);
    for (;;) {
        const int got = avcodec_receive_frame(m->codec, m->frame);
        if (got == 0) {
            ++m->current;
            return true;
        }
        if (got != AVERROR(EAGAIN)) return false;
        if (m->draining) return false;
        // Feed packets of the video stream until the decoder has a frame.
        int read;
        // Stops at a video packet or when reading fails. Each packet passed over is released in
        // the loop, the video packet once it has been sent.
        while ((read = av_read_frame(m->format, m->packet)) == 0 && m->packet->stream_index != m->stream) {
            if (m->packet->stream_index == m->audioStream) DecodeSound(m, m->packet);
            av_packet_unref(m->packet);
        }
        if (read < 0) {
            m->draining = true;
            // A null packet starts the drain: the decoder hands out the frames it still holds back
            // and then reports the end.
            avcodec_send_packet(m->codec, nullptr);
            continue;
        }
        const int sent = avcodec_send_packet(m->codec, m->packet);
        av_packet_unref(m->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    }
}

// pitch is the bytes from one row to the next and must cover four for each pixel across, 2560 for
// a width of 640. A target with fewer rows than the movie is left untouched.
void Copy(void* handle, void* bits, uint32_t pitch, uint32_t height) {
    auto* m = static_cast<HostMovie*>(handle);
    if (!m->frame->data[0]) return;
    // Reuses the context while sizes and format stay the same and makes a new one when they
    // change, so frames that change size midway still come out at the opening size.
    m->scale = sws_getCachedContext(m->scale, m->frame->width, m->frame->height, AVPixelFormat(m->frame->format),
                                    m->width, m->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m->scale) return;
    uint8_t* planes[4] = {static_cast<uint8_t*>(bits), nullptr, nullptr, nullptr};
    int strides[4] = {int(pitch), 0, 0, 0};
    if (uint32_t(m->height) > height) return;
    sws_scale(m->scale, m->frame->data, m->frame->linesize, 0, m->frame->height, planes, strides);
}

int32_t CurrentFrame(void* handle) {
    return static_cast<HostMovie*>(handle)->current;
}

void Pause(void* handle, bool paused) {
    auto* m = static_cast<HostMovie*>(handle);
    // A second pause would move pausedAt forward and lose the time already spent paused.
    if (paused == m->paused) return;
    if (paused) m->pausedAt = Clock::now();
    else m->pausedFor += Clock::now() - m->pausedAt;
    m->paused = paused;
    m->sound.paused.store(paused, std::memory_order_relaxed);
}

void Volume(void* handle, float volume) {
    auto* m = static_cast<HostMovie*>(handle);
    m->volume = volume;
    // The mixer gets at most full volume: 1.5 becomes 1, and a negative value silence.
    m->sound.volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}


#else

void* Open(const char*, int32_t*, int32_t*, int32_t*) {
    return nullptr;
}
double Wait(void*) {
    return 0.0;
}
bool Decode(void*) {
    return false;
}
void Copy(void*, void*, uint32_t, uint32_t) {}
int32_t CurrentFrame(void*) {
    return 0;
}
void Pause(void*, bool) {}
void Volume(void*, float) {}
void Close(void*) {}

#endif

// Filled by position, so the order must follow the struct's declaration.
const MovieDecoder kDecoder = {Open, Wait, Decode, Copy, CurrentFrame, Pause, Volume, Close};

}  // namespace

const MovieDecoder& HOST_MovieDecoder() {
    return kDecoder;
}
