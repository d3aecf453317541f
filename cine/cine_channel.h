#pragma once
#include <cstdint>
#include <vector>

struct MultiplexStream;

// The cinematic data a multiplexed stream carries, kept in a ring until the
// decoder takes it. The stream writes its cinematic chunks here (asking the
// free space first, writing with wrap-around), starts, updates and stops the
// channel. No keys are decoded yet: a running channel drops what it holds,
// and ends once the stream has delivered its last byte and nothing is left.
class CineChannel {
public:
    static constexpr uint32_t kRingBytes = 65536;

    explicit CineChannel(uint32_t ringBytes = kRingBytes);

    uint32_t FreeSpace() const { return uint32_t(m_ring.size()) - m_held; }
    uint32_t Held() const { return m_held; }
    // Bytes written since the channel was made.
    uint64_t Taken() const { return m_taken; }
    // False, and nothing written, when the bytes do not fit.
    bool Write(const uint8_t* data, uint32_t bytes);
    // The stream has no more data for the channel.
    void MarkDataEnd() { m_dataEnded = true; }
    bool WantsData() const { return !m_dataEnded && m_state != STATE_ENDED; }

    // Ready once it holds data or its stream has none left.
    bool IsReady() const { return m_state != STATE_WAITING || m_held > 0 || m_dataEnded; }
    bool IsRunning() const { return m_state == STATE_RUNNING; }
    bool HasEnded() const { return m_state == STATE_ENDED; }
    // Whether decoded keys are there to pose instances or the camera.
    bool HasKeys() const { return false; }
    void Start();
    void Update();
    void Stop();

    // The three values the stream hands over at creation: whether the
    // cinematic takes the camera, restores objects, and its end trigger.
    void SetParameters(int32_t takesCamera, int32_t restoreObjects, int32_t endTrigger);
    int32_t Parameter(int32_t index) const { return m_parameters[index]; }
    // The frame the cinematic's keys start at; 0 while none are decoded.
    float StartFrame() const { return 0.0f; }

private:
    enum State { STATE_WAITING, STATE_READY, STATE_RUNNING, STATE_ENDED };

    std::vector<uint8_t> m_ring;
    uint32_t m_readAt = 0;
    uint32_t m_held = 0;
    uint64_t m_taken = 0;
    bool m_dataEnded = false;
    State m_state = STATE_WAITING;
    int32_t m_parameters[3] = {};
};

// The current cinematic stream, or null.
MultiplexStream* CINE_GetCurrentStream();
void CINE_SetCurrentStream(MultiplexStream* stream);
