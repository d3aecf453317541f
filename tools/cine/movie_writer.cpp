/*
 * Generates a test picture and a tone in code and encodes them through FFmpeg. MOVIEKIT_Pixel
 * depends only on its arguments, so the expected colour of a point can be worked out again without
 * decoding the file. MOVIEKIT_Write paints each frame with it, converts the result to planar YUV
 * and hands picture and sound in turn to Send, which moves finished packets into the muxer. The
 * order is fixed: streams, opened encoders, header, frames, flush, trailer. Without
 * HALCYRA_HAVE_FFMPEG the writer only reports failure.
 */
#include "tools/cine/movie_writer.h"

#include <cmath>
#include <vector>

#if HALCYRA_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}
#endif

void MOVIEKIT_Pixel(const MovieKitDesc& d, int32_t frame, int32_t x, int32_t y, uint8_t bgr[3]) {
    static const uint8_t bands[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    bgr[0] = bgr[1] = bgr[2] = 64;
    if (y < d.height / 3) {
        // The table is in B, G, R order, so the first band is red. At width 320 each band is 80
        // wide: x = 100 gives index 1, green.
        const uint8_t* c = bands[std::min(3, x * 4 / d.width)];
        bgr[0] = c[0];
        bgr[1] = c[1];
        bgr[2] = c[2];
    } else if (y >= d.height * 5 / 6) {
        // The highest bit is leftmost and only the frame's low eight bits show. Frame 5 lights
        // blocks 5 and 7, which at width 320 start at x = 200 and x = 280.
        const int32_t bit = x * 8 / d.width;
        const uint8_t v = (frame >> (7 - bit)) & 1 ? 255 : 0;
        bgr[0] = bgr[1] = bgr[2] = v;
    } else {
        const int32_t size = d.height / 6;
        // At 320 by 240 the square is 40 wide and moves 4 pixels a frame over a travel of 280, so
        // frame 70 is back at the left edge. The max keeps the divisor above zero when the picture
        // is no wider than the square.
        const int32_t left = (frame * 4) % std::max(1, d.width - size);
        const int32_t top = d.height / 2 - size / 2;
        if (x >= left && x < left + size && y >= top && y < top + size) bgr[0] = bgr[1] = bgr[2] = 230;
    }
}

#if HALCYRA_HAVE_FFMPEG

namespace {

// One frame may yield no packet or several, hence the loop. A null frame tells the encoder to
// drain what it still holds.
bool Send(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    while (avcodec_receive_packet(codec, packet) == 0) {
        // The muxer may pick its own stream time base when the header is written: in milliseconds,
        // picture 3 at 30 a second becomes 100.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
}

}  // namespace

bool MOVIEKIT_Write(const std::string& path, const MovieKitDesc& d, std::string* error) {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = av_packet_alloc();
    SwsContext* scale = nullptr;
    bool ok = false;
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // Runs once; a break from any step lands on the shared cleanup below.
    do {
        if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0) {
            fail("no Matroska writer");
            break;
        }
        const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!vc || !ac) {
            fail("no MPEG-4 or PCM encoder");
            break;
        }
        AVStream* vs = avformat_new_stream(out, nullptr);
        AVStream* as = avformat_new_stream(out, nullptr);
        video = avcodec_alloc_context3(vc);
        video->width = d.width;
        video->height = d.height;
        video->time_base = AVRational{1, d.rate};
        video->framerate = AVRational{d.rate, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->gop_size = 15;
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * 2;
        // Has to be set before the encoder opens, since that is when it decides where its headers
        // go.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        audio = avcodec_alloc_context3(ac);
        audio->sample_rate = 44100;
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, 44100};
        if (avcodec_open2(video, vc, nullptr) < 0 || avcodec_open2(audio, ac, nullptr) < 0) {
            fail("an encoder does not open");
            break;
        }
        // Copied after opening, so that the headers the encoder produced reach the stream.
        avcodec_parameters_from_context(vs->codecpar, video);
        avcodec_parameters_from_context(as->codecpar, audio);
        vs->time_base = video->time_base;
        as->time_base = audio->time_base;
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
            fail("the file cannot be written");
            break;
        }
        picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = d.width;
        picture->height = d.height;
        av_frame_get_buffer(picture, 0);
        // One picture's worth of sound: 1470 samples at 30 pictures a second.
        const int32_t samples = 44100 / d.rate;
        sound = av_frame_alloc();
        sound->format = AV_SAMPLE_FMT_S16;
        sound->nb_samples = samples;
        sound->sample_rate = 44100;
        av_channel_layout_default(&sound->ch_layout, 2);
        av_frame_get_buffer(sound, 0);
        scale = sws_getContext(d.width, d.height, AV_PIX_FMT_BGRA, d.width, d.height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::vector<uint8_t> bgra(size_t(d.width) * size_t(d.height) * 4);
        bool written = true;
        for (int32_t f = 0; f < d.frames && written; ++f) {
            for (int32_t y = 0; y < d.height; ++y)
                for (int32_t x = 0; x < d.width; ++x) {
                    uint8_t* p = &bgra[(size_t(y) * size_t(d.width) + size_t(x)) * 4];
                    MOVIEKIT_Pixel(d, f, x, y, p);
                    p[3] = 255;
                }
            // The encoder may still hold a reference to the last picture's buffer; this gives the
            // frame its own before it is overwritten.
            av_frame_make_writable(picture);
            const uint8_t* source[1] = {bgra.data()};
            const int stride[1] = {d.width * 4};
            sws_scale(scale, source, stride, 0, d.height, picture->data, picture->linesize);
            picture->pts = f;
            written = Send(out, video, vs, picture, packet);
            av_frame_make_writable(sound);
            auto* pcm = reinterpret_cast<int16_t*>(sound->data[0]);
            for (int32_t s = 0; s < samples; ++s) {
                // Time counts from the movie's start, not the frame's, so the tone runs on without
                // a jump between frames.
                const double t = double(f * samples + s) / 44100.0;
                pcm[2 * s] = pcm[2 * s + 1] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
            }
            sound->pts = int64_t(f) * samples;
            written = written && Send(out, audio, as, sound, packet);
        }
        // Both encoders are drained before the trailer, or their last packets would be lost.
        if (!written || !Send(out, video, vs, nullptr, packet) || !Send(out, audio, as, nullptr, packet)) {
            fail("encoding failed");
            break;
        }
        av_write_trailer(out);
        ok = true;
    } while (false);
    sws_freeContext(scale);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // Closed before the context that holds the pointer is freed.
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

#else

bool MOVIEKIT_Write(const std::string&, const MovieKitDesc&, std::string* error) {
    if (error) *error = "built without the media libraries";
    return false;
}

#endif
