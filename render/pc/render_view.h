#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class PCRenderDevice;

// A camera view as handed to the renderer: 48 words.
struct RenderViewDesc {
    float x, y, width, height;  // of the target, 0 to 1
    float minZ, maxZ;           // depth range
    float nearDistance, farDistance;
    float fieldOfView;  // vertical, radians; 0: orthographic
    float aspect;
    float orthoWidth, orthoHeight;
    Matrix camera;      // rows right, up, forward, position
    int32_t clearMode;  // 0 none, 1 and 2 colour, 3 colour by a quad, 4 depth and stencil, 5 all
    float clearColour[4];
    uint8_t flag, zero, unused33[2];
    uint32_t words[2];
    uint8_t flag2, reflection, unused36[2];
    uint32_t notCopied[3];
    float clipPlane[4];  // normal and distance, for reflection views
    float blendLevel[4];
};
static_assert(sizeof(RenderViewDesc) == 192);
static_assert(offsetof(RenderViewDesc, camera) == 48);
static_assert(offsetof(RenderViewDesc, clearMode) == 112);
static_assert(offsetof(RenderViewDesc, clipPlane) == 160);

// The defaults: the whole target, depth 0 to 1, near 1, far 100,
// orthographic 1 by 1, identity camera, clear everything to black.
void RENDER_InitViewDesc(RenderViewDesc* desc);

// Six planes for four-at-a-time evaluation: the x, y, z components and the
// offsets of planes 0 to 3 in the first four places of each array, those of
// planes 4 and 5 in the next two. A plane with inward normal n through a is
// stored as (-n, n . a): inside points give negative values.
struct PlaneSet {
    float x[8], y[8], z[8], d[8];
};

// Stores plane k with its inward normal through the point.
void RENDER_SetPlane(PlaneSet* set, int k, const Vector& normal, const Vector& point);
// True when the sphere (its centre moved by the matrix) lies wholly outside
// at least one of the six planes.
bool RENDER_IsSphereOutside(const PlaneSet& set, const Matrix& matrix, const Vector& centre, float radius);

// The culling volume of the part (x0..x1, y0..y1: fractions of the width
// and height, top left 0) of a perspective view: its six planes between the
// near and the far distance on the side the projection shows, every normal
// turned into the volume (a mirrored camera included).
void RENDER_BuildViewVolume(PlaneSet* set, const RenderViewDesc& desc, float x0, float x1, float y0, float y1);

// One view of a frame, in the renderer's transient heap: its matrices and the
// constants it sets when it is applied.
class PCRenderView {
public:
    PCRenderView(PCRenderDevice* renderer, int32_t index, const RenderViewDesc& desc, uint32_t fogColour);

    int32_t GetIndex() const { return m_index; }
    // Makes this the renderer's current view: the target's viewport, the
    // transforms, the camera position and the screen matrix.
    void Apply();
    void Close();

    const RenderViewDesc& GetDesc() const { return m_desc; }
    const Matrix& GetViewMatrix() const { return m_view; }
    const Matrix& GetProjection() const { return m_projection; }
    // Screen coordinates 0 to 1 and view depth to clip space.
    const Matrix& GetScreenMatrix() const { return m_screen; }
    uint32_t GetFogColour() const { return m_fogColour; }
    // View then projection.
    Matrix GetViewProjection() const;

private:
    int32_t m_index;
    RenderViewDesc m_desc;
    Matrix m_view, m_projection, m_screen;
    uint32_t m_fogColour;
    PCRenderDevice* m_renderer;
};
