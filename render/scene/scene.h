#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/pc/render_interface.h"
#include "render/pc/render_view.h"
#include "render/scene/bounds.h"
#include "render/scene/cell_format.h"

// The scene of the shader path: cell groups made of cells joined by portals,
// scene objects and scene lights in the cells, the walk that finds what the
// camera sees through the portals, and the choice of the lights that reach
// each drawn object and mesh node.

class Cell;
class CellGroup;
class Portal;
class Scene;
class SceneLight;
class SceneObject;

// An object the owner of a scene, group or cell keeps with it: taking it adds
// a reference, replacing or dropping it releases one.
class SceneUserObject {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~SceneUserObject() = default;
};

// What a scene object draws, given by the object's owner and owned by the
// object.
class SceneDrawable {
public:
    virtual void Release() = 0;
    // A sphere in object space, when it has one.
    virtual bool GetBoundingSphere(Vector* centre, float* radius) = 0;
    // A box in object space, when it has one.
    virtual bool GetBoundingBox(Vector* minimum, Vector* maximum) = 0;
    // Bit 0: casts shadows; bits 5 and 6 holding 2: receives light.
    virtual uint32_t GetFlags() = 0;
    virtual uint32_t GetLightMask() = 0;
    virtual void Draw(const Matrix& matrix) = 0;
    // A shadow-casting light reaches the object.
    virtual void Shadow(const Matrix& matrix, SceneLight* light, int32_t a, int32_t b) = 0;
    virtual void Unused8() {}
    virtual void Unused9() {}

protected:
    virtual ~SceneDrawable() = default;
};

constexpr uint32_t kDrawableCastsShadows = 0x1;
constexpr uint32_t kDrawableLightBits = 0x60;
constexpr uint32_t kDrawableReceivesLight = 0x40;

// A mesh of a cell: its tree of nodes, drawn node by node.
class SceneMesh {
public:
    virtual void Release() = 0;
    virtual void BeginDraw(const Matrix& matrix) = 0;
    virtual void EndDraw() = 0;
    virtual const MeshNode* GetNodes() = 0;
    // The nodes in the array GetNodes answers; children index into it.
    virtual int32_t GetNodeCount() = 0;
    virtual void GetDequantization(Vector* scale, Vector* offset) = 0;
    virtual void DrawNode(const MeshNode* node) = 0;
    virtual void DrawNodeShadow(const MeshNode* node, RendererLight* const* lights, uint32_t count) = 0;

protected:
    ~SceneMesh() = default;
};

// Asked before each mesh of a cell is drawn: false skips it; the matrix
// may be changed.
class SceneMeshFilter {
public:
    virtual bool Filter(SceneMesh* mesh, void* user, Matrix* matrix) = 0;

protected:
    ~SceneMeshFilter() = default;
};

struct SceneKey {
    const char* name;
    int32_t id;
};
// Both words -1: no key.
inline const SceneKey kNoSceneKey{reinterpret_cast<const char*>(intptr_t(-1)), -1};

// The run-time form of a portal: crossed from its front side (its normal
// points into the cell that owns it).
struct PortalPolygon {
    std::vector<Vector> points;
    Cell* target = nullptr;
    Vector normal{0.0f, 0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    Vector minimum{0.0f, 0.0f, 0.0f, 0.0f};
    Vector maximum{0.0f, 0.0f, 0.0f, 0.0f};
    Matrix placement = MATH_IdentityMatrix;
    uint8_t walking = 0;
    uint32_t targetWord = 0;  // internal portals: as the record gave it
};

// Whether the bounds of the portal meet the region.
bool PortalInRegion(const PortalPolygon& p, const ConvexRegion& region);

// Finds cells under a group or a cell: its cells and its plane tree.
struct CellLocator {
    Scene* scene = nullptr;
    Cell* const* cells = nullptr;
    int32_t count = 0;
    int32_t nodeCount = 0;
    const PlaneNode* nodes = nullptr;

    Cell* FindCell(const Vector& point) const;
    // True when part of the object lies outside these cells.
    bool LinkObject(SceneObject* object) const;
    bool LinkLight(SceneLight* light) const;

private:
    // Plane trees stay where the unit's data put them while the group moves
    // (only portals and light reach move with it): world points are taken
    // back by the group's offset before they meet a tree.
    Vector ToTreeSpace(const Vector& point) const;
};

// The box of a mesh node with the lights that reach it (bit n: light n of
// the mesh's list).
struct MeshNodeBox {
    AxisBox box;
    uint64_t mask;
    const MeshNode* node;
    int32_t subtree;
    int32_t childCount;
    uint32_t flags;  // bit 0 geometry, bit 1 own mask not empty, bit 2 a light here or below
};
constexpr uint32_t kBoxGeometry = 1;
constexpr uint32_t kBoxOwnLight = 2;
constexpr uint32_t kBoxLightBelow = 4;

struct MeshLights {
    std::vector<SceneLight*> lights;  // the cached lights that reach the mesh; position = bit
    std::vector<MeshNodeBox> boxes;   // depth first, parent before children
};

// A cached light and the portal regions through which it enters a cell; no
// region: it reaches the whole cell.
struct LightReach {
    SceneLight* light;
    std::vector<ConvexRegion> regions;
};

class Portal {
public:
    void Release();
    bool IsOpen() const { return m_open != 0; }
    void SetOpen(bool open) { m_open = open; }
    Cell* GetCell() const { return m_owner; }
    Cell* GetTarget() const { return m_polygon.target; }
    void SetTarget(Cell* target) { m_polygon.target = target; }

    PortalPolygon& Polygon() { return m_polygon; }

private:
    friend class Cell;
    Portal() = default;
    ~Portal() = default;

    PortalPolygon m_polygon;
    uint8_t m_open = 0;
    Cell* m_owner = nullptr;
};

class Cell {
public:
    CellGroup* GetGroup() const { return m_group; }
    // Keeps a copy of the record; its meshes are released with the cell
    // when it owns them.
    void Setup(const CellRecord& record, bool ownsMeshes);
    void Clear();
    void SetOwnsMeshes(bool owns) { m_ownsMeshes = owns; }
    ::Portal* CreatePortal(Cell* target, const Vector* points, int32_t count);
    int32_t GetPortalCount() const { return int32_t(m_portals.size()); }
    // None and a warning outside the portals.
    ::Portal* GetPortal(int32_t index) const;
    void SetUserObject(SceneUserObject* object);
    SceneUserObject* GetUserObject() const { return m_user; }
    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name; }

    void AddObject(SceneObject* object);
    // Fills the three lists (discovery order, no repeats) with what is seen
    // from the camera through the region.
    void CollectVisible(const Vector& camera, const ConvexRegion& region, std::vector<SceneObject*>* objects,
                        std::vector<SceneLight*>* lights, std::vector<Cell*>* cells);

    const CellLocator& Locator() const { return m_locator; }
    Cell* GetParent() const { return m_parent; }
    const std::vector<SceneObject*>& Objects() const { return m_objects; }
    const std::vector<SceneLight*>& Lights() const { return m_lights; }
    const std::vector<LightReach>& Reaches() const { return m_reaches; }
    const std::vector<MeshLights>& MeshLightRecords() const { return m_meshLights; }
    const CellRecord& Record() const { return m_record; }
    int32_t GetInternalPortalCount() const { return int32_t(m_internal.size()); }
    const PortalPolygon& InternalPortal(int32_t i) const { return m_internal[size_t(i)]; }
    // The regions the cell was seen through this frame.
    int32_t SeenRegionCount() const;
    const ConvexRegion& SeenRegion(int32_t i) const { return m_seen[size_t(i)]; }

private:
    friend class Portal;
    friend class CellGroup;
    friend class Scene;
    friend class SceneObject;
    friend class SceneLight;
    friend struct CellLocator;
    friend struct SceneLightWork;
    friend void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region);
    friend void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                                       std::vector<SceneObject*>* out);
    friend void SCENE_AssignLights(Cell* cell, RenderInterface* renderer, const ConvexRegion& view,
                                   SceneMeshFilter* filter);
    explicit Cell(CellGroup* group);
    ~Cell();

    void ResetFrame();
    void Translate(const Vector& offset);
    void RemoveObject(SceneObject* object);
    void RemoveLight(SceneLight* light);
    LightReach* FindReach(SceneLight* light);
    void AddCachedLightToMeshes(SceneLight* light);
    void RemoveCachedLight(SceneLight* light);
    void LinkCachedObject(SceneObject* object);
    void ResolveTargets();
    // The internal portals, then the open portal objects that have a target.
    template <class F>
    void ForEachPortal(F&& f) {
        for (PortalPolygon& p : m_internal) f(p);
        for (size_t i = 0; i < m_portals.size(); ++i) {
            ::Portal* portal = m_portals[i];
            if (portal->IsOpen() && portal->GetTarget()) f(portal->Polygon());
        }
    }

    CellLocator m_locator;
    CellGroup* m_group;
    Cell* m_parent = nullptr;
    std::vector<PortalPolygon> m_internal;
    std::vector<::Portal*> m_portals;
    CellRecord m_record{};
    uint8_t m_hasRecord = 0;
    uint8_t m_ownsMeshes = 0;
    std::vector<MeshLights> m_meshLights;
    SceneUserObject* m_user = nullptr;
    const char* m_name = "Cell";
    uint32_t m_frameStamp = 0;
    uint32_t m_visibleStamp = 0;
    std::vector<SceneObject*> m_objects;
    std::vector<SceneLight*> m_lights;
    std::vector<SceneLight*> m_frameLights;
    SceneLight* m_lastLight = nullptr;
    std::vector<ConvexRegion> m_seen;  // reused: only the first m_seenCount hold this frame's
    int32_t m_seenCount = 0;
    uint8_t m_walking = 0;
    std::vector<LightReach> m_reaches;
};

class CellGroup {
public:
    // Removes the group from its scene (a scene left without groups makes a
    // new default group) and destroys it.
    void Release();
    Scene* GetScene() const { return m_scene; }
    int32_t GetCellCount() const { return int32_t(m_cells.size()); }
    // None and a warning outside the cells.
    Cell* GetCell(int32_t index) const;
    void Translate(const Vector& offset);
    const Vector& GetOffset() const { return m_offset; }
    bool HasNoCellTable() const { return false; }
    void SetUserObject(SceneUserObject* object);
    SceneUserObject* GetUserObject() const { return m_user; }
    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name; }

    const CellLocator& Locator() const { return m_locator; }
    const BoundingShape& Shape() const { return m_shape; }
    Cell* const* Cells() const { return m_cells.data(); }

private:
    friend class Scene;
    friend class Cell;
    CellGroup(Scene* scene, const CellTable* table);
    ~CellGroup();

    CellLocator m_locator;
    Scene* m_scene;
    std::vector<Cell*> m_cells;
    BoundingShape m_shape;
    CellTableHeader m_header{};
    const PlaneNode* m_nodes = nullptr;
    SceneUserObject* m_user = nullptr;
    Vector m_offset{0.0f, 0.0f, 0.0f, 0.0f};
    const char* m_name = "CellGroup";
};

class SceneObject {
public:
    virtual void SetMatrix(const Matrix& matrix);
    const Matrix& GetMatrix() const { return m_matrix; }
    void SetDrawable(SceneDrawable* drawable);
    SceneDrawable* GetDrawable() const { return m_drawable; }
    void Update() { UpdateObject(false); }
    virtual void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled != 0; }
    virtual void SetHomeCell(Cell* cell);
    Scene* GetScene() const { return m_scene; }
    int32_t GetCells(std::vector<Cell*>* out) const;
    void Release() { delete this; }
    virtual void Translate(const Vector& offset);

    Cell* GetHomeCell() const { return m_home; }
    const BoundingShape& Shape() const { return m_shape; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetLightMask() const { return m_lightMask; }
    const std::vector<SceneLight*>& CachedLights() const { return m_cachedLights; }
    bool IsCached() const { return m_mode != kPerFrame; }
    bool DrawnThisFrame() const;

    static constexpr int32_t kPerFrame = 2;

protected:
    friend class Scene;
    friend class Cell;
    friend class SceneLight;
    friend struct CellLocator;
    friend void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region);
    friend void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                                       std::vector<SceneObject*>* out);
    explicit SceneObject(Scene* scene);
    virtual ~SceneObject();

    void UpdateObject(bool relink);
    void ResetFrame();
    void LeaveCells();
    void LeaveCachedLights();
    bool ReceivesLight() const { return (m_flags & kDrawableLightBits) == kDrawableReceivesLight; }
    bool CastsShadows() const { return (m_flags & kDrawableCastsShadows) != 0; }

    Scene* m_scene;
    int32_t m_index = -1;
    Matrix m_matrix = MATH_IdentityMatrix;
    int32_t m_mode = kPerFrame;
    uint8_t m_enabled = 1;
    SceneDrawable* m_drawable = nullptr;
    Cell* m_home = nullptr;
    std::vector<Cell*> m_cells;
    uint32_t m_flags = 0;
    uint32_t m_lightMask = 0xFFFFFFFFu;
    BoundingShape m_shape;
    uint32_t m_frameStamp = 0;
    uint8_t m_drawn = 0;
    SceneLight* m_lastLight = nullptr;
    uint8_t m_lastResult = 0;
    uint8_t m_collected = 0;
    std::vector<SceneLight*> m_frameLights;
    std::vector<SceneLight*> m_cachedLights;
    uint32_t m_propStamp[2] = {0, 0};
    uint8_t m_propOverlap = 0;
    uint8_t m_propLinked = 0;
};

enum SceneLightKind : uint32_t {
    SCENELIGHTKIND_POINT = 0,
    SCENELIGHTKIND_SPOT = 1,
    SCENELIGHTKIND_BEAM = 2,
};

class SceneLight final : public SceneObject {
public:
    void SetMatrix(const Matrix& matrix) override;
    void SetMode(int32_t mode) override;
    void SetEnabled(bool enabled) override;
    void SetHomeCell(Cell* cell) override;
    void Translate(const Vector& offset) override;

    RenderLightSource* GetSource() const { return m_source; }
    void SetRange(float range);
    float GetRange() const { return m_range; }
    RendererLight* GetRendererLight() const { return m_rendererLight; }
    int32_t GetReachedCells(std::vector<Cell*>* out) const;
    uint32_t GetMask() const { return m_mask; }
    void SetMask(uint32_t mask) { m_mask = mask; }
    void SetStaysInCell(bool stays) { m_staysInCell = stays; }
    bool StaysInCell() const { return m_staysInCell != 0; }

    const BoundingShape& Volume() const { return m_volume; }
    const BoundingShape& ShadowHull() const { return m_hullShape; }
    Cell* GetCurrentCell() const { return m_currentCell; }
    bool CastsLightShadows() const { return m_castsShadows != 0; }
    const std::vector<SceneObject*>& LitObjects() const { return m_objects; }
    const std::vector<Cell*>& ReachedCells() const { return m_reached; }
    bool ReachesView() const;

private:
    friend class Scene;
    friend class Cell;
    friend class SceneObject;
    friend struct CellLocator;
    friend void SCENE_UpdateLight(SceneLight* light, bool relink);
    friend void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region);
    friend void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                                       std::vector<SceneObject*>* out);
    friend void SCENE_AssignLights(Cell* cell, RenderInterface* renderer, const ConvexRegion& view,
                                   SceneMeshFilter* filter);
    SceneLight(Scene* scene, RenderLightSource* source);
    ~SceneLight() override;

    void ResetLightFrame();
    void MakeVolume();
    void LeaveReach(bool keepCells);
    void ForgetCachedObjects();

    int32_t m_lightIndex = -1;
    RenderLightSource* m_source;
    RendererLight* m_rendererLight = nullptr;
    uint32_t m_mask = 0xFFFFFFFFu;
    float m_range = 1.0f;
    std::vector<Cell*> m_reached;
    uint8_t m_staysInCell = 0;
    uint32_t m_kind = SCENELIGHTKIND_POINT;
    float m_spread = 0.0f;
    uint8_t m_castsShadows = 0;
    BoundingShape m_volume;
    Cell* m_currentCell = nullptr;
    uint32_t m_lightFrameStamp = 0;
    uint32_t m_walkStamp[2] = {0, 0};
    uint8_t m_insideView = 0;
    uint8_t m_reachesView = 0;
    BoundingShape m_hullShape;  // of kind hull
    uint32_t m_propagation[2] = {0, 0};
    std::vector<SceneObject*> m_objects;
};

// A light's work record while a mesh is lit.
struct SceneLightWork {
    uint8_t active;
    uint8_t castsShadows;
    RendererLight* rendererLight;
    SceneLight* light;
    BoundingShape volume;
    ConvexHull hull;
};

class Scene {
public:
    void Release() { delete this; }
    void Render(const RenderViewDesc& view);
    CellGroup* CreateCellGroup(const CellTable* table);
    int32_t GetCellGroupCount() const { return int32_t(m_groups.size()); }
    // None and a warning outside the groups.
    CellGroup* GetCellGroup(int32_t index) const;
    SceneObject* CreateObject();
    SceneLight* CreateLight(RenderLightSource* source) { return CreateLightObject(source); }
    void SetMeshFilter(SceneMeshFilter* filter) { m_filter = filter; }
    SceneMeshFilter* GetMeshFilter() const { return m_filter; }
    uint32_t GetLightMask() const { return m_lightMask; }
    void SetLightMask(uint32_t mask) { m_lightMask = mask; }
    void SetLocateByCamera(bool locate) { m_locateByCamera = locate; }
    bool GetLocateByCamera() const { return m_locateByCamera != 0; }
    void SetCurrentCell(Cell* cell) { m_currentCell = cell; }
    void UpdateAllObjects();
    void Translate(const Vector& offset);
    void RelinkLights();
    void SetUserObject(SceneUserObject* object);
    SceneUserObject* GetUserObject() const { return m_user; }
    SceneLight* CreateLightObject(RenderLightSource* source);

    RenderInterface* GetRenderer() const { return m_renderer; }
    Cell* GetCurrentCell() const { return m_currentCell; }
    uint32_t GetFrame() const { return m_frame; }
    const ConvexRegion& ViewRegion() const { return m_viewRegion; }
    const std::vector<SceneObject*>& Objects() const { return m_objects; }
    const std::vector<SceneLight*>& Lights() const { return m_lights; }
    bool HasDefaultGroup() const { return m_defaultGroup != 0; }

private:
    friend class CellGroup;
    friend class Cell;
    friend class SceneObject;
    friend class SceneLight;
    friend struct CellLocator;
    friend Scene* SCENE_CreateScene(RenderInterface* renderer, const SceneKey& key);
    friend void SCENE_UpdateLight(SceneLight* light, bool relink);
    friend void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region);
    friend void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                                       std::vector<SceneObject*>* out);
    friend void SCENE_AssignLights(Cell* cell, RenderInterface* renderer, const ConvexRegion& view,
                                   SceneMeshFilter* filter);
    explicit Scene(RenderInterface* renderer);
    ~Scene();

    void RemoveGroup(CellGroup* group);
    void AdvanceTraversal();
    ConvexRegion* WalkRegion(int32_t depth);
    void CollectCachedLightObjects(SceneLight* light, uint32_t lightBits, std::vector<SceneObject*>* out);
    void BuildShadowHull(SceneLight* light);
    void WarnOncePerFrame(const char* what);

    RenderInterface* m_renderer;
    uint8_t m_locateByCamera = 1;
    std::vector<CellGroup*> m_groups;
    uint8_t m_defaultGroup = 0;
    SceneMeshFilter* m_filter = nullptr;
    Cell* m_currentCell = nullptr;
    std::vector<SceneObject*> m_objects;
    std::vector<SceneLight*> m_lights;
    RenderViewDesc m_view{};
    ConvexRegion m_viewRegion;
    uint32_t m_lightMask = 0xFFFFFFFFu;
    uint32_t m_frame = 1;
    uint32_t m_traversal[2] = {0, 0};
    std::vector<ConvexRegion> m_scratch;
    std::vector<SceneLightWork> m_work[2];
    std::vector<ConvexRegion*> m_walkRegions;  // one per depth of the walks, kept
    int32_t m_walkDepth = 0;
    SceneUserObject* m_user = nullptr;
    uint32_t m_warnedFrame = 0;
    const char* m_warned[4] = {};
};

// The registry: scenes by key, and scenes made without one.
Scene* SCENE_CreateScene(RenderInterface* renderer, const SceneKey& key);
void SCENE_UnregisterScene(Scene* scene);
// The scene registered under the key, or none.
Scene* SCENE_FindScene(const SceneKey& key);
int32_t SCENE_GetRegisteredCount();
int32_t SCENE_GetUnkeyedCount();

void SCENE_UpdateLight(SceneLight* light, bool relink);
void SCENE_PropagateLight(Cell* cell, SceneLight* light, const ConvexRegion* region);
void SCENE_GatherLitObjects(Cell* cell, SceneLight* light, const ConvexRegion* region, uint32_t lightBits,
                            std::vector<SceneObject*>* out);
void SCENE_AssignLights(Cell* cell, RenderInterface* renderer, const ConvexRegion& view, SceneMeshFilter* filter);

// Shortages of the scene are warned of on standard error, once per frame
// for each; the count of warnings so far is kept for tests.
int32_t SCENE_GetWarningCount();
void SCENE_Warning(const char* text);
