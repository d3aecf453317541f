#pragma once
#include <cstdint>

struct Instance;
struct Matrix;
struct Vector;

// Arithmetic, float comparisons, a random number and the spatial questions
// level code asks: distances, whether points lie in spheres, cylinders and
// boxes around others, and in which direction one thing lies from another.
// Unless a service says otherwise results are integers truncated toward zero.

bool EVENT_IsGreater(float a, float b);
bool EVENT_IsLess(float a, float b);
bool EVENT_IsGreaterOrEqual(float a, float b);
bool EVENT_IsLessOrEqual(float a, float b);
bool EVENT_IsEqual(float a, float b);
bool EVENT_IsNotEqual(float a, float b);

// lo + r mod (hi - lo) with r drawn from the shared seed; equal bounds answer
// the bound.
int32_t EVENT_RandomRange(int32_t lo, int32_t hi);
int32_t EVENT_SquareRoot(int32_t x);
int32_t EVENT_FloatToInt(float x);
int32_t EVENT_Distance(const Vector* a, const Vector* b);
int32_t EVENT_InstanceDistance(const Instance* a, const Instance* b);
// Record {instance A, point a, instance B, point b}.
int32_t EVENT_PointDistance(const int32_t* record);
int32_t EVENT_DistanceToPoint(Instance* a, Instance* b, int32_t point);
void EVENT_GetPointPosition(Vector* out, Instance* instance, int32_t point);

// Intro tests: {instance A, segment a, intro B, segment b, sizes...};
// point tests: {instance A, segment a, instance B, attachment point b,
// sizes...}.
bool EVENT_IsWithinSphere(const int32_t* test);
bool EVENT_IsWithinCylinder(const int32_t* test);
bool EVENT_IsWithinBox(const int32_t* test);
bool EVENT_IsPointNear(const int32_t* test);
bool EVENT_IsPointInCylinder(const int32_t* test);
bool EVENT_IsPointInBox(const int32_t* test);

// Degrees in (-180, 180] of b as seen from a (in a's frame).
int32_t EVENT_HeadingToInstance(const Instance* a, const Instance* b);
int32_t EVENT_PitchToInstance(const Instance* a, const Instance* b);
int32_t EVENT_HeadingToCamera(const Instance* instance);
int32_t EVENT_PitchToCamera(const Instance* instance);
int32_t EVENT_CameraHeadingTo(const Instance* instance);
int32_t EVENT_CameraPitchTo(const Instance* instance);
// Degrees in [0, 360).
int32_t EVENT_GetRotationZDegrees(const Instance* instance);
int32_t EVENT_GetRotationYDegrees(const Instance* instance);
int32_t EVENT_GetVectorZDegrees(const Vector* angles);
int32_t EVENT_GetVectorYDegrees(const Vector* angles);

// A rotation from Euler angles (x-y-z) with the record's four words as its
// fourth row.
void MATRIX_FromEulerAndTranslation(Matrix* out, const Vector& euler, const int32_t* translation);
