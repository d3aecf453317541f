#pragma once
#include <cstdint>

#include "core/util/growable_array.h"
#include "render/scene.h"

class DrawableModel;
class DrawableObject;
struct Instance;
struct ModelSegment;
struct UnitMesh;

// What the scene's objects draw: a unit's static mesh, or an instance's
// model with its segment matrices, fades and level of detail.

class UnitMeshProxy final : public DrawableProxy {
public:
    explicit UnitMeshProxy(UnitMesh* mesh) : m_mesh(mesh) {}
    void Release() override { delete this; }
    bool SphereQuery(Vector* centre, uint32_t* word) override;
    bool BoundsQuery(Vector*, Vector*) override { return false; }
    int32_t Kind() const override { return 64; }
    int32_t Order() const override { return 2; }
    void Draw(const Matrix* matrix) override;
    void Submit(SceneDrawList* list) override;
    void Reserved7() override {}
    void Reserved8() override {}
    ~UnitMeshProxy() override;

private:
    // Made on first use; false while the mesh is hidden or has no drawable.
    bool Prepare();

    UnitMesh* m_mesh;
    DrawableObject* m_drawable = nullptr;
};

class InstanceProxy final : public DrawableProxy {
public:
    explicit InstanceProxy(Instance* instance) : m_instance(instance) {}
    void Release() override { delete this; }
    bool SphereQuery(Vector* centre, uint32_t* word) override;
    bool BoundsQuery(Vector* min, Vector* max) override;
    int32_t Kind() const override { return 65; }
    int32_t Order() const override;
    void Draw(const Matrix* matrix) override;
    void Submit(SceneDrawList* list) override;
    void Reserved7() override {}
    void Reserved8() override {}
    ~InstanceProxy() override;

    const GrowableArray<Matrix>& Bones() const { return m_bones; }

private:
    Instance* m_instance;
    DrawableObject* m_drawable = nullptr;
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
