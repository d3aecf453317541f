#pragma once
#include <cstdint>

#include "core/util/growable_array.h"
#include "render/scene/scene.h"

class DrawableModel;
class DrawableObject;
struct Instance;
struct ModelSegment;
struct UnitMesh;

// What the scene's objects draw: a unit's static mesh, or an instance's
// model with its segment matrices, fades and level of detail.

// The drawable of a scene object: its flags word (64: receives light; 65:
// also casts shadows) and its light mask.
constexpr uint32_t kProxyMeshFlags = 64;
constexpr uint32_t kProxyModelFlags = 65;

class UnitMeshProxy final : public SceneDrawable {
public:
    explicit UnitMeshProxy(UnitMesh* mesh) : m_mesh(mesh) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(Vector* centre, float* radius) override;
    bool GetBoundingBox(Vector*, Vector*) override { return false; }
    uint32_t GetFlags() override { return kProxyMeshFlags; }
    uint32_t GetLightMask() override { return 2; }
    void Draw(const Matrix& matrix) override;
    void Shadow(const Matrix&, SceneLight*, int32_t, int32_t) override {}
    ~UnitMeshProxy() override;

private:
    UnitMesh* m_mesh;
    DrawableObject* m_drawable = nullptr;
};

class InstanceProxy final : public SceneDrawable {
public:
    explicit InstanceProxy(Instance* instance) : m_instance(instance) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(Vector* centre, float* radius) override;
    bool GetBoundingBox(Vector* min, Vector* max) override;
    uint32_t GetFlags() override { return kProxyModelFlags; }
    uint32_t GetLightMask() override;
    void Draw(const Matrix& matrix) override;
    void Shadow(const Matrix&, SceneLight*, int32_t, int32_t) override {}
    ~InstanceProxy() override;

    const GrowableArray<Matrix>& Bones() const { return m_bones; }

private:
    Instance* m_instance;
    GrowableArray<Matrix> m_bones;
};

// The bone matrices of a drawable with `bones` bones from an instance's
// segment matrices: bone i has the rotation of segment matrix i and its
// translation applied to minus the segment's pivot (its offset plus its
// parent's pivot); bones past the model's segments are the identity.
void SCENE_ConvertBones(const Matrix* segmentMatrices, const ModelSegment* segments, int32_t segmentCount,
                        int32_t bones, GrowableArray<Matrix>* out);
// The fade an instance is drawn with this frame (0 opaque to 4096 unseen)
// and the fade style: its own fade, or near the camera (objects that ask,
// outside camera passes 11 and 12) unseen within 480 units and fading out
// from 1024.
struct InstanceDrawFade {
    float fade;
    int32_t style;
};
InstanceDrawFade SCENE_InstanceDrawFade(const Instance* instance, int32_t cameraMode);
