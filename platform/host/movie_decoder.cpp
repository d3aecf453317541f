#include "platform/host/movie_decoder.h"

#include <chrono>
#include <cstring>

#include "cine/movie.h"

#if HALCYRA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

#if HALCYRA_HAVE_FFMPEG

using Clock = std::chrono::steady_clock;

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
};

void Close(void* handle) {
    auto* m = static_cast<HostMovie*>(handle);
    if (!m) return;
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
    const AVRational r = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    if (r.num > 0 && r.den > 0) m->rate = av_q2d(r);
    // The frame count as the container gives it, else from the duration; a
    // count out of range stands for "until the frames stop".
    double frames = double(s->nb_frames);
    if (frames <= 0 && s->duration > 0) frames = double(s->duration) * av_q2d(s->time_base) * m->rate + 0.5;
    if (frames <= 0 && m->format->duration > 0) frames = double(m->format->duration) / AV_TIME_BASE * m->rate + 0.5;
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    m->start = Clock::now();
    *width = m->width;
    *height = m->height;
    *frameCount = frames >= 1.0 && frames < 2147483647.0 ? int32_t(frames) : 0x7FFFFFFF;
    return m;
}

double Wait(void* handle) {
    auto* m = static_cast<HostMovie*>(handle);
    if (m->paused) return 0.0;
    const double due = double(m->current) / m->rate;
    const double now = std::chrono::duration<double>(Clock::now() - m->start - m->pausedFor).count();
    return due - now;
}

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
        while ((read = av_read_frame(m->format, m->packet)) == 0 && m->packet->stream_index != m->stream)
            av_packet_unref(m->packet);
        if (read < 0) {
            m->draining = true;
            avcodec_send_packet(m->codec, nullptr);
            continue;
        }
        const int sent = avcodec_send_packet(m->codec, m->packet);
        av_packet_unref(m->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    }
}

void Copy(void* handle, void* bits, uint32_t pitch, uint32_t height) {
    auto* m = static_cast<HostMovie*>(handle);
    if (!m->frame->data[0]) return;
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
    if (paused == m->paused) return;
    if (paused) m->pausedAt = Clock::now();
    else m->pausedFor += Clock::now() - m->pausedAt;
    m->paused = paused;
}

void Volume(void* handle, float volume) {
    static_cast<HostMovie*>(handle)->volume = volume;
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

const MovieDecoder kDecoder = {Open, Wait, Decode, Copy, CurrentFrame, Pause, Volume, Close};

}  // namespace

const MovieDecoder& HOST_MovieDecoder() {
    return kDecoder;
}
