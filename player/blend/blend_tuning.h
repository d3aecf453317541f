#pragma once
#include <cstdint>

// Offsets of the player's tuning block that the blend controller and her
// animation helpers read.
constexpr uint32_t kTuningReach = 8;                // float: reach height above her (also the headroom reach)
constexpr uint32_t kTuningIdleTable = 100;          // pointer: idle variation records
constexpr uint32_t kTuningIdleCount = 104;          // int32
constexpr uint32_t kTuningCostumeTable = 120;       // pointer: one animation array per costume
constexpr uint32_t kTuningSwimSideRate = 360;       // int16: percent per frame
constexpr uint32_t kTuningSwimForwardRate = 362;    // int16: percent per frame
constexpr uint32_t kTuningSwimTiltRange = 382;      // int16: degrees
constexpr uint32_t kTuningDefaultTurnRate = 612;    // int16: 1/4096 turn per frame; also the heading tolerance
constexpr uint32_t kTuningCostume = 688;            // int16: the costume, also the transitions' variant number
constexpr uint32_t kTuningSectorWidening = 1420;    // float: degrees
constexpr uint32_t kTuningLeanRate = 1424;          // float: per frame
constexpr uint32_t kTuningSlopeRate = 1428;         // float: per frame
constexpr uint32_t kTuningFacingRate = 1432;        // float: per frame
constexpr uint32_t kTuningObstacleAngle1 = 1508;    // float: degrees, stance 1
constexpr uint32_t kTuningObstacleAngle3 = 1512;    // float: degrees, stance 3
constexpr uint32_t kTuningReachOutTime = 1520;      // float: frames
constexpr uint32_t kTuningReachOutDistance = 1536;  // float
constexpr uint32_t kTuningObstacleCount = 1568;     // int32
constexpr uint32_t kTuningObstacleTable = 1572;     // pointer: pointers to ObstacleRecord
constexpr uint32_t kTuningFrameWindows[4] = {1944, 1948, 1952, 1956};  // pointers: null-terminated tables
constexpr uint32_t kTuningIdleDefault = 3404;       // pointer: the default idle variation
constexpr uint32_t kTuningIdleRadius = 3408;        // float
