/*
 * Builds the mass, centre and inertia of simple shapes and moves, turns and sums them into
 * compound bodies. The shape setters overwrite the whole record with a tensor for a shape centred
 * on the origin. From then on the inertia is kept about that origin, not about the centre of mass,
 * so parts must be translated and rotated into one common frame before MASS_Add sums them.
 */
#include "physics/mass.h"

#include <algorithm>

namespace {

// Upper off-diagonal terms from the lower ones: the tensor is symmetric.
void MirrorLower(Matrix* m) {
    m->m[0][1] = m->m[1][0];
    m->m[0][2] = m->m[2][0];
    m->m[1][2] = m->m[2][1];
}

// inertia ± mass·(|c|²·1 − c·cᵀ) on the diagonal and lower triangle.
void ParallelAxis(MassProperties* m, const Vector& c, float sign) {
    const float k = sign * m->mass;
    float(&i)[4][4] = m->inertia.m;
    i[0][0] += k * (c.y * c.y + c.z * c.z);
    i[1][1] += k * (c.x * c.x + c.z * c.z);
    i[2][2] += k * (c.x * c.x + c.y * c.y);
    i[1][0] -= k * c.x * c.y;
    i[2][0] -= k * c.x * c.z;
    i[2][1] -= k * c.y * c.z;
}

void Diagonal(MassProperties* m, float mass, float xx, float yy, float zz) {
    m->mass = mass;
    m->centre = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The identity supplies row and column 3; the three moments then replace its upper diagonal.
    m->inertia = MATH_IdentityMatrix;
    m->inertia.m[0][0] = xx;
    m->inertia.m[1][1] = yy;
    m->inertia.m[2][2] = zz;
}

}  // namespace

// A NaN in any of the four values fails its comparison and makes the record invalid.
bool MASS_IsValid(const MassProperties& m) {
    return m.mass > 0.0f && m.inertia.m[0][0] > 0.0f && m.inertia.m[1][1] > 0.0f && m.inertia.m[2][2] > 0.0f;
}

void MASS_SetZero(MassProperties* m) {
    m->mass = 0.0f;
    m->centre = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    m->inertia = Matrix{};
}

void MASS_SetSphere(MassProperties* m, float mass, float radius) {
    const float i = 0.4f * mass * radius * radius;
    Diagonal(m, mass, i, i, i);
}

// Uses the solid box's m/12 formula. Sides of 10, 10 and 1 count as 10, 10 and 2, so the x term is
// mass·104/12.
void MASS_SetBox(MassProperties* m, float mass, const Vector& sides) {
    const float least = 0.2f * std::max(sides.x, std::max(sides.y, sides.z));
    const float x = std::max(sides.x, least), y = std::max(sides.y, least), z = std::max(sides.z, least);
    const float twelfth = 0.083333336f;
    Diagonal(m, mass, mass * (y * y + z * z) * twelfth, mass * (x * x + z * z) * twelfth,
             mass * (x * x + y * y) * twelfth);
}

void MASS_SetCapsule(MassProperties* m, float mass, float radius, float length) {
    // The length is that of the cylinder between the caps. Radius and length must not both be 0,
    // or share divides by zero.
    const float r = std::max(radius, 0.2f * length), l = length;
    const float cap = 0.6666667f * r * r * r;
    const float cylinder = 3.1415927f * r * r * l;
    const float share = 1.0f / (cylinder + 2.0f * cap);
    const float capMass = mass * cap * share, cylinderMass = mass * cylinder * share;
    // Distance from the middle to a cap's own centre of mass, 3/8 of the radius beyond the
    // cylinder's end.
    const float d = 0.375f * r + 0.5f * l;
    const float across = 2.0f * 0.259375f * capMass * r * r + cylinderMass * l * l / 12.0f + 2.0f * capMass * d * d +
                         0.25f * cylinderMass * r * r;
    const float along = 2.0f * 0.4f * capMass * r * r + 0.5f * cylinderMass * r * r;
    Diagonal(m, mass, across, across, along);
}

void MASS_Translate(MassProperties* m, const Vector& offset) {
    // The old shift must come off before the centre changes. For mass 2 moved from x = 1 to x = 3,
    // the y term loses 2 and gains 18; shifting by the offset alone would add just 8.
    ParallelAxis(m, m->centre, -1.0f);
    m->centre = Vector(m->centre.x + offset.x, m->centre.y + offset.y, m->centre.z + offset.z, m->centre.w);
    ParallelAxis(m, m->centre, 1.0f);
    MirrorLower(&m->inertia);
}

void MASS_Rotate(MassProperties* m, const Matrix& r) {
    Vector centre;
    r.MulDirection(&centre, m->centre);
    centre.w = m->centre.w;
    m->centre = centre;
    // Each new term reads the whole old tensor, so the results wait here until all nine are done.
    float rotated[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) sum += r.m[k][i] * m->inertia.m[k][l] * r.m[l][j];
            rotated[i][j] = sum;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->inertia.m[i][j] = rotated[i][j];
    MirrorLower(&m->inertia);
}

void MASS_Add(MassProperties* a, const MassProperties& b) {
    const float total = a->mass + b.mass;
    // A reference to the old centre: the new vector is complete before it is assigned, and a->mass
    // changes only afterwards. The total must not be 0.
    const Vector& c = a->centre;
    a->centre = Vector((a->mass * c.x + b.mass * b.centre.x) / total, (a->mass * c.y + b.mass * b.centre.y) / total,
                       (a->mass * c.z + b.mass * b.centre.z) / total, c.w);
    a->mass = total;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a->inertia.m[i][j] += b.inertia.m[i][j];
}
