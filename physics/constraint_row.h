#pragma once
#include "core/math/vector.h"

// The island solver's row format, shared by the row builders of contacts
// and joints. A row is one scalar constraint between a first body (which may
// be absent or immovable) and a second body; its Jacobian is four vectors
// with w = 0, zero-filled by the solver before the builders run. The error,
// target velocity and bounds of each row sit in parallel arrays.
struct alignas(64) JacobianRow {
    Vector linear1, angular1;
    Vector linear2, angular2;
};
static_assert(sizeof(JacobianRow) == 64);

// The step values every row builder is handed.
struct StepInfo {
    float dt;
    float depthAllowance;
    float bounceThreshold;
    float inverseErrorReduction;  // 0 when the world's error reduction is not above 0
};
