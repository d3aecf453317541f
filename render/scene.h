#pragma once
#include "core/math/matrix.h"
#include "core/math/vector.h"

class CellGroup;

// A light of the renderer's scene as the world sets it up: colours, range,
// intensity, placement and, for spot lights, the cone.
class SceneLight {
public:
    void SetColours(const Vector& first, const Vector& second) {
        colours[0] = first;
        colours[1] = second;
    }
    void SetRange(float value) { range = value; }
    void SetIntensity(float value) { intensity = value; }
    void SetMatrix(const Matrix& value) { matrix = value; }
    void SetCone(float inner, float outer) {
        cone[0] = inner;
        cone[1] = outer;
    }

    float range = 0.0f;
    Vector colours[2] = {Vector(1.0f, 1.0f, 1.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)};
    float intensity = 1.0f;
    Matrix matrix = MATH_IdentityMatrix;
    float cone[2] = {};
};
