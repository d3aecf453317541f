#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// The renderer's scene: cell groups made of cells, scene objects linked to
// the cells they overlap, and scene lights. The device does not draw the
// scene yet: every object keeps what it was given, so the world's side of
// the scene can be read back, and a scene draw only counts.

struct LightDescription;
class CellGroup;
class RendererProjector;
class Scene;
class SceneDrawList;

// What the scene asks of the thing an object draws; ten operations in this
// slot order.
class DrawableProxy {
public:
    // Destroys the proxy and frees it.
    virtual void Release() = 0;
    // A zero centre and a word from the drawn thing, or false.
    virtual bool SphereQuery(Vector* centre, uint32_t* word) = 0;
    virtual bool BoundsQuery(Vector* min, Vector* max) = 0;
    virtual int32_t Kind() const = 0;
    virtual int32_t Order() const = 0;
    // Draws with the matrix (null: its own).
    virtual void Draw(const Matrix* matrix) = 0;
    // Hands its drawable to the list, making it on first use.
    virtual void Submit(SceneDrawList* list) = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual ~DrawableProxy() = default;
};

// The renderer's light template: made once from a light description, or
// built in for the lights the world makes itself.
class LightTemplate {
public:
    uint32_t kind = 0;
    float intensity = 1.0f;
    uint32_t texture = 0;  // the texture the description's id named
    float attenuation[2][256] = {};
    float falloff = 0.0f;
};

// The device's template from a copy of the description; the caller keeps it
// (with the description) and releases it.
LightTemplate* RENDER_MakeLightTemplate(const LightDescription& description);
void RENDER_ReleaseLightTemplate(LightTemplate* light);

class SceneLight {
public:
    SceneLight(Scene* scene, const LightTemplate* light) : m_scene(scene), lightTemplate(light) {}
    void SetOn(bool value) { on = value; }
    void SetCellGroup(CellGroup* group) { cellGroup = group; }
    void SetShadow(bool value) { shadow = value; }
    void SetRange(float value) { range = value; }
    void SetColours(const Vector& first, const Vector& second) {
        colours[0] = first;
        colours[1] = second;
    }
    void SetIntensity(float value) { intensity = value; }
    void SetMatrix(const Matrix& value) { matrix = value; }
    void SetCone(float inner, float outer) {
        cone[0] = inner;
        cone[1] = outer;
    }
    void SetOptions(uint32_t bits) { options = bits; }
    void Release();

    Scene* m_scene;
    const LightTemplate* lightTemplate;
    bool on = true;
    CellGroup* cellGroup = nullptr;
    bool shadow = false;
    float range = 0.0f;
    Vector colours[2] = {Vector(1.0f, 1.0f, 1.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)};
    float intensity = 1.0f;
    Matrix matrix = MATH_IdentityMatrix;
    float cone[2] = {};
    uint32_t options = 0;
    // A projected light's light object (its template is null); the dynamic
    // light that holds it keeps it.
    RendererProjector* projector = nullptr;
};

class SceneObject {
public:
    explicit SceneObject(Scene* scene) : m_scene(scene) {}
    // The object owns the proxy from now on.
    void AttachProxy(DrawableProxy* value) { proxy = value; }
    void PlaceIn(CellGroup* group) { cellGroup = group; }
    void SetOn(bool value) { on = value; }
    void SetMatrix(const Matrix& value) { matrix = value; }
    // Releases the proxy and the object.
    void Release();

    Scene* m_scene;
    DrawableProxy* proxy = nullptr;
    CellGroup* cellGroup = nullptr;
    bool on = false;
    Matrix matrix = MATH_IdentityMatrix;
};

// A cell-list entry: a cell of the renderer, whether it goes with the
// camera, its mask, and the geometry group behind it (null for a cell
// without a group).
struct SceneCell {
    void* cellObject;
    uint32_t cameraWord;
    uint32_t maskWord;
    void* group;
};

// The passage from a portal of one cell group into another group.
class PortalLink {
public:
    PortalLink(CellGroup* owner, int32_t portal, CellGroup* target) : owner(owner), portal(portal), target(target) {}
    // Whether both cell groups have completed their cell lists.
    bool BothComplete() const;
    // Joins the link to the target's cell list.
    void Join() { joined = true; }
    void Release();

    CellGroup* owner;
    int32_t portal;
    CellGroup* target;
    bool joined = false;
};

class CellGroup {
public:
    explicit CellGroup(Scene* scene) : m_scene(scene) {}
    void AttachListener(void* value) { listener = value; }
    void SetOffset(const Vector& value) { offset = value; }
    void SetUnitId(int32_t value) { unitId = value; }
    void AddPortalPolygon(const Vector corners[4]);
    // The cell list; clearing it makes the group incomplete again.
    void ClearCells();
    void AddCell(const SceneCell& cell) { cells.push_back(cell); }
    void JoinCell(void* cellObject, int32_t entry) { joins.push_back({cellObject, entry}); }
    void Build() { ++builds; }
    void MarkComplete() { complete = true; }
    // The link for the portal, made once and kept by the group; a second
    // request names the target again.
    PortalLink* MakePortalLink(int32_t portal, CellGroup* target);
    void UnregisterUnit() { unitRegistered = false; }
    void Move(const Vector& delta);
    // Releases the group with its links; links of other groups that lead
    // here lose their target.
    void Release();

    Scene* m_scene;
    void* listener = nullptr;
    Vector offset{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t unitId = -1;
    std::vector<Vector> portalCorners;  // four per portal
    std::vector<SceneCell> cells;
    struct Join {
        void* cellObject;
        int32_t entry;
    };
    std::vector<Join> joins;
    int32_t builds = 0;
    bool complete = false;
    bool unitRegistered = true;
    // The translation row is the shift waiting to be applied.
    Matrix matrix = MATH_IdentityMatrix;
    // Every move of the group, shifts of the scene included.
    Vector moved{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<PortalLink*> links;
};

// Asked, while a cell group is drawn, about the geometry group behind each
// cell: false skips the cell; the matrix may be moved.
class ScenePlacement {
public:
    virtual ~ScenePlacement() = default;
    virtual bool Place(void* cellObject, void* group, Matrix* matrix) = 0;
};

struct RenderViewDesc;

class Scene {
public:
    Scene(void* device, uint32_t keyA, uint32_t keyB) : device(device), key{keyA, keyB} {}
    // Releases the scene and everything it still holds.
    void Release();
    // Draws the current cell group into a view.
    void DrawInto(const RenderViewDesc* view);
    CellGroup* CreateCellGroup();
    SceneObject* CreateObject();
    SceneLight* CreateLight(const LightTemplate* light);
    // A light projected from a renderer light object.
    SceneLight* CreateProjectedLight(RendererProjector* projector);
    void SetWord(uint32_t value) { word = value; }
    void SetPlacement(ScenePlacement* value) { placement = value; }
    void SetCurrentCellGroup(CellGroup* group) { current = group; }
    // Moves every cell group, object and light.
    void Shift(const Vector& delta);
    // The per-frame update: clears the objects' frame marks and rebuilds
    // what changed.
    void Update() { ++updates; }

    void Forget(CellGroup* group);
    void Forget(SceneObject* object);
    void Forget(SceneLight* light);

    void* device;
    uint32_t key[2];
    uint32_t word = 0xFFFFFFFFu;
    ScenePlacement* placement = nullptr;
    CellGroup* current = nullptr;
    int32_t updates = 0;
    int32_t draws = 0;
    const RenderViewDesc* lastView = nullptr;
    std::vector<CellGroup*> cellGroups;
    std::vector<SceneObject*> objects;
    std::vector<SceneLight*> lights;
};

// The scene registry's create operation: a scene for the device under a key.
Scene* RENDER_CreateScene(void* device, uint32_t keyA, uint32_t keyB);

// An object told which cell group the scene draws from; the port layer
// registers them.
class CellGroupListener {
public:
    virtual void OnCellGroup(CellGroup* group) = 0;
    virtual void Release() = 0;

protected:
    ~CellGroupListener() = default;
};
