/*
 * Builds a multiplexed stream file in memory. The channels become ADPCM of one common length, a
 * header goes into a zeroed area of kMulDataOffset bytes, and the audio is cut into chunks in
 * which the channels' runs lie one behind the other. Extra chunks are slipped in by audio chunk
 * index, and AUDIOKIT_AppendMulChunk keeps every chunk aligned.
 */
#include "tools/audio/mul_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/audio/audio_kit.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void Pad16(std::vector<uint8_t>& out) {
    while (out.size() % kMulChunkAlign) out.push_back(0);
}

}  // namespace

void AUDIOKIT_AppendMulChunk(std::vector<uint8_t>& file, uint32_t type, const std::vector<uint8_t>& bytes) {
    Pad16(file);
    Put32(file, type);
    // The size leaves out this 16-byte header and the padding: 20 bytes are stored as 20 but take
    // up 48 in the file.
    Put32(file, uint32_t(bytes.size()));
    Put32(file, 0);
    Put32(file, 0);
    file.insert(file.end(), bytes.begin(), bytes.end());
    Pad16(file);
}

std::vector<uint8_t> AUDIOKIT_MulFile(const MulDesc& desc) {
    std::vector<std::vector<uint8_t>> adpcm = desc.adpcm;
    size_t samples = adpcm.empty() ? 0 : adpcm[0].size() / kMulBlockBytes * kMulBlockSamples;
    if (adpcm.empty()) {
        samples = desc.channels.empty() ? 0 : desc.channels[0].size();
        for (const std::vector<int16_t>& pcm : desc.channels) {
            std::vector<int16_t> same = pcm;
            // A shorter channel holds its last sample up to the first one's length, a longer one
            // is cut, and an empty one becomes silence.
            same.resize(samples, same.empty() ? 0 : same.back());
            adpcm.push_back(AUDIOKIT_EncodeAdpcm(same));
        }
    }
    const size_t count = adpcm.size();
    for (std::vector<uint8_t>& a : adpcm) a.resize(samples / kMulBlockSamples * kMulBlockBytes);
    MulHeader header{};
    header.sampleRate = desc.sampleRate;
    header.loopStart = desc.loopStart;
    header.length = desc.lengthOverride >= 0 ? desc.lengthOverride : int32_t(samples);
    header.channelCount = desc.channelCountOverride >= 0 ? desc.channelCountOverride : int32_t(count);
    header.route = desc.route;
    header.cinematic = desc.cinematic;
    header.cineData = desc.cineData;
    header.duration = desc.duration;
    std::vector<uint8_t> file(kMulDataOffset, 0);
    memcpy(file.data(), &header, sizeof header);

    const size_t blocks = count ? adpcm[0].size() / kMulBlockBytes : 0;
    const size_t per = std::max<size_t>(1, desc.blocksPerChunk);
    // Rounds up: 250 blocks at 100 a chunk make 3 chunks, of 100, 100 and 50 blocks.
    const uint32_t chunks = uint32_t((blocks + per - 1) / per);
    auto extras = [&](uint32_t index) {
        for (const MulExtraChunk& e : desc.extra)
            if (e.beforeAudioChunk == index) AUDIOKIT_AppendMulChunk(file, e.type, e.bytes);
    };
    for (uint32_t k = 0; k < chunks; ++k) {
        extras(k);
        const size_t first = k * per, n = std::min(per, blocks - first);
        const uint32_t run = uint32_t(n * kMulBlockBytes);
        std::vector<uint8_t> body(16, 0);
        // The body's first word is the byte total of all runs, low byte first: two channels of 100
        // blocks at 36 bytes give 7200, in hex 20 1C 00 00.
        body[0] = uint8_t(run * count);
        body[1] = uint8_t((run * count) >> 8);
        body[2] = uint8_t((run * count) >> 16);
        body[3] = uint8_t((run * count) >> 24);
        for (const std::vector<uint8_t>& a : adpcm)
            body.insert(body.end(), a.begin() + long(first * kMulBlockBytes),
                        a.begin() + long(first * kMulBlockBytes + run));
        AUDIOKIT_AppendMulChunk(file, MULCHUNK_AUDIO, body);
    }
    // Takes the indices the loop did not reach, which is all of them when there is no audio.
    for (const MulExtraChunk& e : desc.extra)
        if (e.beforeAudioChunk >= chunks) AUDIOKIT_AppendMulChunk(file, e.type, e.bytes);
    return file;
}
