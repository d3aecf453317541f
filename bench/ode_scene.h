#pragma once
#include <ode/ode.h>

#include <algorithm>
#include <vector>

// ODE's world as ours is set for the dynamic scenes.
inline dWorldID OdeWorld() {
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, 0, -3);
    dWorldSetERP(world, 0.1);
    dWorldSetQuickStepNumIterations(world, 5);
    dWorldSetContactSurfaceLayer(world, 1.0);
    dWorldSetAutoDisableFlag(world, 1);
    dWorldSetAutoDisableLinearThreshold(world, 0.01);
    dWorldSetAutoDisableAngularThreshold(world, 0.01);
    dWorldSetAutoDisableSteps(world, 30);
    dWorldSetAutoDisableTime(world, 0);
    dWorldSetAutoDisableAverageSamplesCount(world, 1);
    return world;
}

// An ODE scene on a plane (or a terrain's trimesh): its world, space and
// contact group, its bodies, and the step that collides (at most 4 points a
// pair, bounce above 5, the friction pyramid of mu) and quick-steps.
struct OdeScene {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;
    double mu;
    bool skipJoined = false;  // no contacts between bodies a joint connects
    bool watch = false;
    double deepest = 0.0;

    explicit OdeScene(double friction, dTriMeshDataID terrain = nullptr)
        : world(OdeWorld()),
          space(dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ)),
          contacts(dJointGroupCreate(0)),
          mu(friction) {
        if (terrain)
            dCreateTriMesh(space, terrain, nullptr, nullptr, nullptr);
        else
            dCreatePlane(space, 0, 0, 1, 0);
    }
    ~OdeScene() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    OdeScene(const OdeScene&) = delete;
    OdeScene& operator=(const OdeScene&) = delete;

    static void Near(void* data, dGeomID a, dGeomID b) {
        OdeScene* self = static_cast<OdeScene*>(data);
        const dBodyID first = dGeomGetBody(a), second = dGeomGetBody(b);
        if (self->skipJoined && first && second && dAreConnectedExcluding(first, second, dJointTypeContact)) return;
        dContact found[4];
        const int n = dCollide(a, b, 4, &found[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            dContact& c = found[i];
            c.surface.mode = dContactBounce | dContactApprox1;
            c.surface.mu = self->mu;
            c.surface.bounce = 0.0;
            c.surface.bounce_vel = 5.0;
            if (self->watch) self->deepest = std::max(self->deepest, double(c.geom.depth));
            dJointAttach(dJointCreateContact(self->world, self->contacts, &c), first, second);
        }
    }
    void Step() {
        dSpaceCollide(space, this, Near);
        dWorldQuickStep(world, 1.0);
        dJointGroupEmpty(contacts);
    }
    bool AllAsleep() const {
        for (dBodyID body : bodies)
            if (dBodyIsEnabled(body)) return false;
        return true;
    }
};
