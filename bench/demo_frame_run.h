#pragma once

// One run of the demo for the whole-frame benchmark, in a process of its own:
// backend "record" or "gl". Prints "demo-frame <frames> <median µs>" for the
// frames of play it timed; returns the game's result (2 for another backend).
int BENCH_DemoFrameRun(const char* backend);
