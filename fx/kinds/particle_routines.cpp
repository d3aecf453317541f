/*
 * Sets up how emitted particles collide, moves single particles under the player's push or toward
 * a segment, and finds random points on an instance's posed triangles. Both particle updates run
 * the ordinary record update first and go on only while the record's callback is still set. In the
 * push, a particle's offset is its velocity, carried from call to call. The random choices draw on
 * one shared generator, so an added or removed draw shifts the results that follow.
 */
#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "fx/kinds/emitter.h"
#include "fx/record_update.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Stable values for the push of the player on nearby particles.
constexpr float kEffectScale = 1.0f;
constexpr float kPushDrift = 0.0f;

// Keeps 12 bits, so the result moves in steps of 1/4096 from 0 up to 4095/4096 and never reaches
// 1.
float Random4096Unit() {
    return float(RAND_Next() & 4095) / 4096.0f;
}

}  // namespace

// The counter lives in the emitter, so its particles share it: with collideEvery 3, two calls pass
// and the third marks its record. Zero turns collision off. A decal list selects FXR_COLLIDE,
// otherwise the record gets FXR_BOUNCE.
void FX_SetParticleCollision(EffectRecord* r, EffectEmitter* e) {
    if (e->collideEvery == 0) return;
    if (++e->collideCounter < e->collideEvery) return;
    e->collideCounter = 0;
    if (e->decalList && e->decalCount > 0) {
        r->decalTexture = int16_t(e->decalList[RAND_Next() % e->decalCount] & 0xFFFF);
        int32_t lead = e->probeLead;
        // A spread of 3 gives 7 outcomes, -3 to 3. The sum is clamped because the record keeps the
        // lead in one byte.
        if (e->leadSpread) lead += RAND_Next() % (2 * e->leadSpread + 1) - e->leadSpread;
        r->probeLead = uint8_t(std::clamp(lead, 0, 255));
        r->probeRandom = e->probeSlack;
        r->flags |= FXR_COLLIDE;
        if (e->flagsB & EMITB_COLLIDE_ALWAYS) r->drawFlags |= 0x2000;
        return;
    }
    // The low four bits of the spread go into the top four of spawnModes; the 12 bits below are
    // kept.
    r->spawnModes = uint16_t((r->spawnModes & 0x0FFF) | (e->leadSpread & 0xF) << 12);
    r->probeLead = e->probeLead;
    r->probeRandom = e->probeSlack;
    r->flags |= FXR_BOUNCE;
    if (!(e->flagsB & EMITB_COLLIDE_ALWAYS)) {
        r->flags |= FXR_SPARSE_PROBE;
        const Instance* host = e->hostInstance ? e->hostInstance : e->instance;
        // Goes up one parent only; without any host the height is taken from 0.
        if (host && host->parent) host = host->parent;
        r->probeInterval = FX_WholeHeight(host ? host->groundPoint.z : 0.0f);
    }
    r->bounce = e->followFactor;
    r->decalTexture = r->textureFrame;
}

void FX_RepelFromPlayerUpdate(EffectRecord* r, int32_t frames, int32_t ticks) {
    FX_UpdateEffectRecord(r, frames, ticks);
    if (!FX_SlotCallback(r)) return;  // it ended
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player) return;
    const float dx = r->position.x - player->position.x, dy = r->position.y - player->position.y;
    const float d = sqrtf(dx * dx + dy * dy);
    // The push falls off linearly: at distance 128 it adds 128 / 18000, about 0.007, to the
    // velocity. A distance of 0 has no direction and would divide by zero, so it takes the slowing
    // branch.
    if (d < 256.0f && d > 0.0f) {
        const float push = (256.0f - d) * kEffectScale / 18000.0f;
        r->offset.x += dx / d * push + kPushDrift / d;
        r->offset.y += dy / d * push + kPushDrift / d;
        r->position.x += r->offset.x;
        r->position.y += r->offset.y;
        return;
    }
    const float speedSq = r->offset.x * r->offset.x + r->offset.y * r->offset.y;
    // Outside the push the speed drops by 1/12 a call: 0.25 becomes about 0.167. The limit is the
    // square of 1/12, so the kept share stays positive and the particle cannot be turned
    // backwards.
    if (speedSq > 1.0f / 144.0f) {
        const float speed = sqrtf(speedSq), kept = (speed - 1.0f / 12.0f) / speed;
        r->offset.x *= kept;
        r->offset.y *= kept;
        r->position.x += r->offset.x;
        r->position.y += r->offset.y;
    } else {
        r->offset.x = r->offset.y = 0.0f;
    }
}

void FX_HomingUpdate(EffectRecord* r, int32_t frames, int32_t ticks) {
    FX_UpdateEffectRecord(r, frames, ticks);
    if (!FX_SlotCallback(r)) return;
    Matrix m;
    // Closes 1 / lifetime of the remaining gap: a quarter at lifetime 4, all of it at 1. The
    // target is resolved anew each call, so a moving segment is followed. Lifetime 0 is left out
    // as it is the divisor.
    if (r->lifetime != 0 && r->instance && r->instance->matrices && FX_ResolveSegmentMatrix(r->instance, r->segment, &m)) {
        const float d = r->lifetime;
        r->position.x += (m.m[3][0] - r->position.x) / d;
        r->position.y += (m.m[3][1] - r->position.y) / d;
        r->position.z += (m.m[3][2] - r->position.z) / d;
    }
    if (r->lifetime < 3) r->flags |= FXR_AT_REST;
}

void FX_CameraFacingMatrix(Matrix* out, const Vector& point) {
    const Vector& eye = g_camera.position;
    const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    // A point level with the eye gives pitch 0; one straight along +x gives yaw of a quarter turn.
    const float pitch = -atan2f(dz, sqrtf(dx * dx + dy * dy));
    const float yaw = atan2f(dy, dx) + 1.5707964f;
    out->FromEulerXYZ(Vector(pitch, 0.0f, yaw));
}

// Triangles are chosen by count, so small ones are as likely as large. On failure `out` is left
// alone, and a rejected slope is not retried here.
bool FX_RandomInstanceSurfacePoint(Instance* instance, const ObjectData* surfaces, uint32_t flags, Vector* out,
                                   float rangeStart, float rangeEnd, Vector* outNormal, int32_t index) {
    const ObjectModel* model = OBJECT_GetModel(surfaces, index);
    if (!instance || !model || !model->groups || !model->vertices) return false;
    // A random triangle among the model's material groups.
    int32_t triangles = 0;
    int32_t walked = 0;
    // The 4096 limit ends the count on a list that loops. The second walk needs none, since pick
    // is below the total counted here.
    for (const ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0 && walked < 4096;
         g = g->next.Get(), ++walked)
        triangles += g->indexCount / 3;
    if (triangles == 0) return false;
    int32_t pick = RAND_Next() % triangles;
    const uint16_t* corner = nullptr;
    for (const ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0; g = g->next.Get()) {
        // With groups of 10 and 5 triangles, pick 12 skips the first group and takes triangle 2 of
        // the second, from index 6.
        if (pick < g->indexCount / 3) {
            corner = g->Indices() + 3 * pick;
            break;
        }
        pick -= g->indexCount / 3;
    }
    if (!corner) return false;
    Vector p[3], n[3];
    for (int k = 0; k < 3; ++k) {
        if (corner[k] >= model->vertexCount) return false;
        const ModelVertex& v = model->vertices[corner[k]];
        Matrix m;
        // Each corner is posed by its own segment, so a triangle across a joint follows both.
        if (!FX_ResolveSegmentMatrix(instance, v.segment, &m)) return false;
        MATH_TransformPoint(&p[k], m, Vector(v.x, v.y, v.z, 1.0f));
        MATH_TransformDirection(&n[k], m, Vector(v.nx / 127.0f, v.ny / 127.0f, v.nz / 127.0f));
    }
    // Without 0x400 the second corner's normal decides the slope; with it the blended normal does,
    // below.
    if (n[1].z < 0.5f && !(flags & 0x400)) return false;
    // u runs from the first corner to the opposite edge and w along that edge, so the point stays
    // inside the triangle.
    const float u = Random4096Unit(), w = Random4096Unit();
    Vector point, normal;
    for (int a = 0; a < 3; ++a) {
        const float* A = &p[0].x;
        const float* B = &p[1].x;
        const float* C = &p[2].x;
        (&point.x)[a] = (A[a] * (1 - u) + B[a] * u) * (1 - w) + (A[a] * (1 - u) + C[a] * u) * w;
        const float* nA = &n[0].x;
        const float* nB = &n[1].x;
        const float* nC = &n[2].x;
        (&normal.x)[a] = (nA[a] * (1 - u) + nB[a] * u) * (1 - w) + (nA[a] * (1 - u) + nC[a] * u) * w;
    }
    normal.Normalize();
    if ((flags & 0x400) && normal.z < 0.25f) return false;
    if ((flags & 0x800) && outNormal) *outNormal = normal;
    const float push = rangeStart + (rangeEnd - rangeStart) * Random4096Unit();
    point = Vector(point.x + normal.x * push, point.y + normal.y * push, point.z + normal.z * push);
    if ((flags & 0x1000) && outNormal) *outNormal = normal;
    *out = point;
    return true;
}
