#pragma once

// One run of the demo for the whole-frame benchmark, in a process of its own:
// backend "record" or "gl". Prints "demo-frame <frames> <median µs>" for the
// frames of play it timed; returns the game's result (2 for another backend).
int BENCH_DemoFrameRun(const char* backend);

// One run of the cast benchmark, in a process of its own: "<guards>,<objects>,
// <profile 0 or 1>". Prints "cast-frame <frames> <median µs> <enemies>
// <enemies that saw her> <enemies that hold her as a target>" and, when profiled, "cast-share <share> <median µs>"
// for every share of the frame.
int BENCH_CastFrameRun(const char* arguments);
