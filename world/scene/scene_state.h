#pragma once
#include "core/math/vector.h"
#include "core/util/growable_array.h"

class CellGroupListener;
class LightTemplate;
class PortalLink;
class Scene;
class SceneLight;

// What the glue keeps beside the scene: made with it, freed with it.
struct SceneGlueLists {
    PtrVector<PortalLink> pendingLinks;
    PtrVector<CellGroupListener> listeners;
    PtrVector<SceneLight> frameLights;  // made for dynamic lights this frame
};

struct SceneGlueState {
    Scene* scene;
    LightTemplate* pointTemplate;
    LightTemplate* spotTemplate;
    SceneGlueLists* lists;
    bool enabled;
    bool dirty;
    bool shiftPending;
    Vector shift;  // accumulated world shift not yet applied to the cell groups
};

extern SceneGlueState g_sceneGlue;
