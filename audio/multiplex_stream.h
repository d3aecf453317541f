#pragma once

// Streamed sound and cinematic audio, several streams multiplexed in one
// file.

// Sets up the stream player (start-up).
void MUL_Init();
class MultiplexStream {
public:
    // Per-tick service of every open stream.
    static void Service();
};
