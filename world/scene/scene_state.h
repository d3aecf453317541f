#pragma once
#include "core/math/vector.h"
#include "core/util/growable_array.h"

class CellGroupListener;
class RenderInterface;
class RenderLightSource;
class Scene;
class SceneLight;
class Portal;
class CellGroup;
struct StreamUnit;

// A portal of a unit waiting for the unit behind it; joined, it is a portal
// object of the owner's cell that holds the portal's centre.
struct PendingPortalLink {
    StreamUnit* owner;
    int32_t portal;
    CellGroup* target;
    Portal* joined;
};

// What the glue keeps beside the scene: made with it, freed with it.
struct SceneGlueLists {
    PtrVector<PendingPortalLink> pendingLinks;
    PtrVector<CellGroupListener> listeners;
    PtrVector<SceneLight> frameLights;  // made for dynamic lights this frame
};

struct SceneGlueState {
    Scene* scene;
    RenderInterface* renderer;
    RenderLightSource* pointSource;
    RenderLightSource* spotSource;
    SceneGlueLists* lists;
    bool enabled;
    bool dirty;
    bool relinkPending;  // a unit's data arrived: relink the lights once
    bool shiftPending;
    Vector shift;  // accumulated world shift not yet applied to the cell groups
};

extern SceneGlueState g_sceneGlue;

// The shift of a unit's cell group waiting for the next upkeep.
Vector* SCENE_PendingGroupShift(CellGroup* group);
