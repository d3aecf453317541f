#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// The drawable object of a model, as the scene's proxies use it. The device
// does not draw models yet: a drawable records what it was asked, so tests
// compare what would have been drawn, with which colour, alpha and lights.

class DrawableObject;

class DrawableModel {
public:
    // A draw as recorded: the state the model had and the matrices it was
    // given (one matrix, or one per bone).
    struct Draw {
        Vector colour;
        float alpha;
        uint64_t lightGroups;  // bit n - 1 for group n
        std::vector<Matrix> matrices;
    };

    // segmentRecords: two Vectors per segment, the renderer's record of the
    // segment's extent (null when the model gives none).
    explicit DrawableModel(int32_t boneCount, const Vector* segmentRecords = nullptr)
        : m_boneCount(boneCount), m_segmentRecords(segmentRecords) {}

    int32_t BoneCount() const { return m_boneCount; }
    const Vector* SegmentRecords() const { return m_segmentRecords; }
    // Group -1 is every group; the recording keeps one value for all.
    void SetColour(int32_t group, const Vector& colour);
    void SetAlpha(int32_t group, float alpha);
    // Groups 1 to 64.
    void SetLightGroup(int32_t group, bool on);
    void DrawBones(const Matrix* bones, int32_t count);
    void DrawMatrix(const Matrix& matrix);
    // A per-object drawable of this model; the caller releases it.
    DrawableObject* CreateObjectDrawable();

    const std::vector<Draw>& Draws() const { return m_draws; }
    float Alpha() const { return m_alpha; }
    uint64_t LightGroups() const { return m_lightGroups; }

private:
    int32_t m_boneCount;
    const Vector* m_segmentRecords;
    Vector m_colour{1.0f, 1.0f, 1.0f, 1.0f};
    float m_alpha = 1.0f;
    uint64_t m_lightGroups = 0;
    std::vector<Draw> m_draws;
};

// A drawable of one placed object: its model and matrix.
class DrawableObject {
public:
    explicit DrawableObject(DrawableModel* model) : m_model(model) {}
    void SetMatrix(const Matrix& matrix) { m_matrix = matrix; }
    const Matrix& GetMatrix() const { return m_matrix; }
    DrawableModel* Model() const { return m_model; }
    void Draw() { m_model->DrawMatrix(m_matrix); }
    void Release() { delete this; }

private:
    DrawableModel* m_model;
    Matrix m_matrix = MATH_IdentityMatrix;
};

// The drawable of a model record (an object's model or a unit mesh's),
// kept beside the record by the renderer; null takes it away.
void GFX_SetModelDrawable(const void* model, DrawableModel* drawable);
DrawableModel* GFX_GetModelDrawable(const void* model);
