#pragma once

#include "core/math/matrix.h"
#include "core/math/vector.h"

// Mass, centre of mass and inertia (rows 0 to 2 the tensor; row 3 is
// carried along), built by the helpers below and handed to
// PHYS_SetBodyMass.
struct MassProperties {
    float mass;
    Vector centre;
    Matrix inertia;
};

// Mass above 0 and the three diagonal terms of the inertia above 0.
bool MASS_IsValid(const MassProperties& m);
void MASS_SetZero(MassProperties* m);
void MASS_SetSphere(MassProperties* m, float mass, float radius);
// Full side lengths; a side below a fifth of the largest counts as that
// fifth, so a flat box still turns like a body.
void MASS_SetBox(MassProperties* m, float mass, const Vector& sides);
// Along z. A radius below a fifth of the length counts as that fifth. The
// caps' share of the mass weighs them as (2/3)·r³, without π: caps carry
// less mass than their volume would.
void MASS_SetCapsule(MassProperties* m, float mass, float radius, float length);
// Moves the centre by offset and the inertia with it (parallel axes).
void MASS_Translate(MassProperties* m, const Vector& offset);
// By the rotation rows of r: centre × r, inertia rᵀ·I·r.
void MASS_Rotate(MassProperties* m, const Matrix& r);
// a += b: mass-weighted centre, summed mass and all sixteen inertia terms.
void MASS_Add(MassProperties* a, const MassProperties& b);
