/*
 * Holds one global orbit for the camera: setting it clears the stored point, the first later call
 * with a target latches that target's position, and further calls keep to that point even when the
 * target moves.
 */
#include "world/instance/orbit_camera.h"

#include "camera/camera.h"
#include "camera/camera_math.h"
#include "world/instance/instance.h"

WorldOrbit g_worldOrbit;

void WORLD_SetOrbit(float orbit, float distance) {
    g_worldOrbit = WorldOrbit{};
    g_worldOrbit.rotation.x = orbit;
    g_worldOrbit.distance = distance;
}

void WORLD_OrbitCamera(Camera* camera) {
    WorldOrbit& orbit = g_worldOrbit;
    if (!orbit.hasPoint) {
        const Instance* target = camera->target;
        if (!target) return;
        orbit.point = target->position;
        orbit.hasPoint = true;
    }
    Vector eye;
    CAMERA_OrbitPoint(&eye, orbit.point, orbit.rotation, orbit.distance);
    // The offset shifts only the eye; the focus stays on the point.
    camera->position = Vector(eye.x + orbit.offset.x, eye.y + orbit.offset.y, eye.z + orbit.offset.z);
    camera->focus = orbit.point;
    camera->rotation = orbit.rotation;
}
