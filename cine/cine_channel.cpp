#include "cine/cine_channel.h"

#include <algorithm>
#include <cstring>

namespace {

MultiplexStream* s_currentStream;

}  // namespace

CineChannel::CineChannel(uint32_t ringBytes) : m_ring(ringBytes) {
}

bool CineChannel::Write(const uint8_t* data, uint32_t bytes) {
    if (bytes > FreeSpace()) return false;
    const uint32_t size = uint32_t(m_ring.size());
    const uint32_t at = (m_readAt + m_held) % size;
    const uint32_t first = std::min(bytes, size - at);
    memcpy(m_ring.data() + at, data, first);
    memcpy(m_ring.data(), data + first, bytes - first);
    m_held += bytes;
    m_taken += bytes;
    if (m_state == STATE_WAITING) m_state = STATE_READY;
    return true;
}

void CineChannel::Start() {
    if (m_state != STATE_ENDED) m_state = STATE_RUNNING;
}

void CineChannel::Update() {
    if (m_state != STATE_RUNNING) return;
    // Without a decoder the data is taken as it comes.
    m_readAt = (m_readAt + m_held) % uint32_t(m_ring.size());
    m_held = 0;
    if (m_dataEnded) m_state = STATE_ENDED;
}

void CineChannel::Stop() {
    m_state = STATE_ENDED;
}

void CineChannel::SetParameters(int32_t takesCamera, int32_t restoreObjects, int32_t endTrigger) {
    m_parameters[0] = takesCamera;
    m_parameters[1] = restoreObjects;
    m_parameters[2] = endTrigger;
}

MultiplexStream* CINE_GetCurrentStream() {
    return s_currentStream;
}

void CINE_SetCurrentStream(MultiplexStream* stream) {
    s_currentStream = stream;
}
