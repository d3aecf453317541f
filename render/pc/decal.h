#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/pc/render_primitives.h"
#include "render/pc/render_resource.h"

struct DecalDesc;
struct DecalSourceMesh;
struct PlaneSet;

// The triangles a projector cut from the meshes offered to it, in world
// space, with texture coordinates from the projection; drawn in the
// depth-biased decal list so that it lies on the surfaces it came from.
class PCDecalMesh : public PCRenderResource {
public:
    static constexpr uint32_t kType = 4;

    // Builds the projector's volume (into planes) and projection.
    PCDecalMesh(PCRenderDevice* renderer, const DecalDesc& desc, PlaneSet* planes);

    uint32_t GetType() const { return kType; }
    // Nothing without triangles; texture null draws with the projector's.
    void Draw(uint32_t flags, uint32_t ignored, const PCTexture* texture);
    void GetBounds(Vector* centre, float* radius) const;

    // Clips the mesh's triangles against the volume and adds what is left.
    void AddMesh(const DecalSourceMesh& mesh);
    // The collector: one vertex of the projection's clip coordinates at a
    // world position; Finish counts the triangles and takes the bounds.
    void AddVertex(const Vector& position, const Vector& clip);
    void Finish();

    const Matrix& GetProjection() const { return m_projection; }
    const Matrix& GetProjectorView() const { return m_projectorView; }
    const Vector& GetDirection() const { return m_direction; }
    const std::vector<RenderVertexA>& GetVertices() const { return m_vertices; }
    uint32_t GetTriangleCount() const { return m_triangleCount; }

private:
    Matrix m_projection;
    Vector m_direction;
    Matrix m_projectorView;
    std::vector<RenderVertexA> m_vertices;
    uint32_t m_triangleCount = 0;
    PCTexture* m_texture;
    Vector m_centre{0, 0, 0, 0};
    float m_radius = 0.0f;
};

// Offered meshes use at most this many vertices.
constexpr uint32_t kDecalMaxVertices = 65535;
