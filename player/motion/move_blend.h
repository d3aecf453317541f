#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The push and roll states drive her base animation from the velocity of
// the body she moves: the velocity becomes a point of the unit square in her
// own frame, the point follows at a bounded speed, and the speed picks an
// idle or a moving animation and the moving one's playback rate. And the
// carrier she stands on and moves with.

struct MoveAnimParams {
    float speedScale;     // the rotated velocity is divided by twice this
    float maxBlendSpeed;  // the farthest the point moves per unit of frame time
    int16_t idleAnim;     // her animation list's entries: nearly still, moving
    int16_t moveAnim;
    float rateBySpeed;  // playback rate per unit of horizontal speed
    float rateBySide;   // per unit of sideways speed
};

// The blend point of v in the frame of the three rows: turned by 5π/4 about
// z, scaled by 1 / (2 speedScale) about (0.5, 0.5), x and y clamped to
// [0, 1]; z the scaled third part, w the scale.
Vector* PLAYER_DirectionBlendPoint(Vector* out, const Vector* v, float speedScale, const Vector* row0,
                                   const Vector* row1, const Vector* row2);
// One frame of the movement blend for the body's velocity.
void PLAYER_UpdateMoveAnimation(const Vector* velocity, Vector* blendPoint, const MoveAnimParams* params);
// Makes the object her carrier: her placement in its frame and its motion
// over the last frame. Nothing for an object whose matrices have never been
// updated.
void PLAYER_SetCarrier(Instance* player, Instance* object);
