#pragma once

// Streamed sound and cinematic audio, several streams multiplexed in one
// file.
class MultiplexStream {
public:
    // Per-tick service of every open stream.
    static void Service();
};
