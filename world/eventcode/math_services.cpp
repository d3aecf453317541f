/*
 * Gives level code comparisons, random numbers, distances, containment tests and angles, with
 * fractions dropped from its whole-number answers. A containment test reads a record of 32-bit
 * words: IntroOffset or PointOffset checks it and finds the offset from A to B, then InSphere,
 * InCylinder or InBox judges that offset. The heading and pitch services turn an offset into the
 * viewer's frame with Seen or SeenFromCamera and pass the angle through SignedDegrees.
 * EVENT_RandomRange advances the shared g_randSeed.
 */
#include "world/eventcode/math_services.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/util/random.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/units/unit_format.h"

namespace {

constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Slots of the test records, in 32-bit words.
enum TestField { TEST_A, TEST_SEGMENT_A, TEST_B, TEST_POINT_B, TEST_SIZE };

// The full instance a record's field names; null (warned) when it names none.
Instance* InstanceAt(const int32_t* record, int field, const char* service) {
    // Going through uint32_t stops sign extension on a 64-bit host: the word 0x80000000 stays that
    // address instead of gaining high bits.
    return EVENT_Instance(reinterpret_cast<Instance*>(uintptr_t(uint32_t(record[field]))), service);
}

// The test record when its words lie in level code's memory, else null.
const int32_t* Record(const int32_t* record, int words, const char* service) {
    // The count must cover the size words as well as the four leading ones: a sphere test passes 5
    // words, or 20 bytes.
    return EVENT_Readable(record, service, sizeof(int32_t) * size_t(words));
}

// A segment's position: the fourth row of its matrix, or the instance's own
// position while it has no matrices; false (warned) for a segment beyond
// them.
bool SegmentPosition(const Instance* instance, int32_t segment, Vector* out, const char* service) {
    // The segment number is ignored in this case, so any number gives the instance's position.
    if (!instance->matrices) {
        *out = instance->position;
        return true;
    }
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, service);
    if (m) *out = m->Row(3);
    return m != nullptr;
}

Vector PointPosition(Instance* instance, int32_t point) {
    Matrix m;
    INSTANCE_GetSegmentMatrix(instance, point, &m, 0);
    return m.Row(3);
}

float ReduceAngle(float a) {
    // The floor rounds down for negative angles too, which lifts them into range: -pi/2 gives
    // floor(-0.25) = -1, so one full turn is added and the result is 3pi/2.
    return a - std::floor(a / kTwoPi) * kTwoPi;
}

int32_t Degrees(float radians) {
    return int32_t(ReduceAngle(radians) * kDegreesPerRadian);
}

// An angle reduced into [0, 2pi), then past pi taken the other way round, in
// whole degrees.
int32_t SignedDegrees(float radians) {
    float h = ReduceAngle(radians);
    // An angle of 270.5 degrees becomes -89.5, and the cast below drops the fraction towards zero
    // to give -89. Exactly pi stays positive because the test is strict.
    if (h > kPi) h -= kTwoPi;
    return int32_t(h * kDegreesPerRadian);
}

float Length(const Vector& d) {
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Vector Difference(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

bool InSphere(const Vector& d, int32_t radius) {
    const float r = float(radius);
    // Comparing squares avoids a root, and the surface counts as inside: the offset (3, 4, 0)
    // passes for radius 5, as 25 <= 25.
    return d.x * d.x + d.y * d.y + d.z * d.z <= r * r;
}

bool InCylinder(const Vector& d, int32_t radius, int32_t height) {
    // The height is the full extent, centred on A's segment, and is halved in whole numbers: a
    // height of 5 reaches 2 up and 2 down.
    const float half = float(height / 2), r = float(radius);
    return -half <= d.z && d.z <= half && d.x * d.x + d.y * d.y <= r * r;
}

bool InBox(const Vector& d, const int32_t* size) {
    // The three sizes are full extents as well, so 101 allows 50 to each side. The offset is not
    // rotated, so the box does not turn with A.
    return std::fabs(d.x) <= float(size[0] / 2) && std::fabs(d.y) <= float(size[1] / 2) &&
           std::fabs(d.z) <= float(size[2] / 2);
}

// B's place minus A's segment for an intro test; false when A is missing.
bool IntroOffset(const int32_t* test, int words, Vector* d, const char* service) {
    // No word may be read before this check, since the record's address comes from level code.
    if (!(test = Record(test, words, service))) return false;
    const Instance* a = InstanceAt(test, TEST_A, service);
    const Intro* intro = EVENT_Readable(reinterpret_cast<const Intro*>(uintptr_t(uint32_t(test[TEST_B]))), service);
    if (!a || !intro) return false;
    const Instance* b = INSTANCE_FindByIntroId(intro->introId);
    // The intro's own position stands in when no instance with its id is found; a live instance
    // replaces it below.
    Vector place = intro->position, from;
    // In the intro tests this word is a segment number of B, whereas PointOffset reads it as an
    // attachment point.
    if (b && !SegmentPosition(b, test[TEST_POINT_B], &place, service)) return false;
    if (!SegmentPosition(a, test[TEST_SEGMENT_A], &from, service)) return false;
    *d = Difference(place, from);
    return true;
}

// B's attachment point minus A's segment; false when A, B or the point is
// missing.
bool PointOffset(const int32_t* test, int words, Vector* d, const char* service) {
    if (!(test = Record(test, words, service))) return false;
    Instance* a = InstanceAt(test, TEST_A, service);
    Instance* b = InstanceAt(test, TEST_B, service);
    if (!a || !b) return false;
    Matrix m;
    Vector from;
    // A point that cannot be found fails the test, so m is never used unfilled.
    if (!INSTANCE_GetSegmentMatrix(b, test[TEST_POINT_B], &m, 0) ||
        !SegmentPosition(a, test[TEST_SEGMENT_A], &from, service))
        return false;
    *d = Difference(m.Row(3), from);
    return true;
}

// v turned into the frame whose rotation is R (by R's transpose).
Vector IntoFrame(const Matrix& rotation, const Vector& v) {
    Matrix inverse;
    // The transpose undoes a pure rotation only; a matrix that also scales would not be inverted
    // this way.
    MATH_TransposeRotation(&inverse, rotation);
    Vector out;
    MATH_TransformDirection(&out, inverse, v);
    return out;
}

Vector Seen(const Instance* from, const Vector& target) {
    Matrix rotation;
    rotation.FromEulerXYZ(from->rotation);
    // The position is subtracted before turning, so the result is relative to where the instance
    // stands and how it is rotated.
    return IntoFrame(rotation, Difference(target, from->position));
}

Vector SeenFromCamera(const Instance* instance) {
    // viewToWorld turns view directions into world ones, so its transpose takes the world offset
    // into the camera's view.
    return IntoFrame(g_camera.viewToWorld, Difference(instance->position, g_camera.position));
}

}  // namespace

// With a NaN operand this and the other comparisons answer false, except EVENT_IsNotEqual, which
// answers true.
bool EVENT_IsGreater(float a, float b) {
    return a > b;
}
bool EVENT_IsLess(float a, float b) {
    return a < b;
}
bool EVENT_IsGreaterOrEqual(float a, float b) {
    return a >= b;
}
bool EVENT_IsLessOrEqual(float a, float b) {
    return a <= b;
}
bool EVENT_IsEqual(float a, float b) {
    return a == b;
}
bool EVENT_IsNotEqual(float a, float b) {
    return a != b;
}

int32_t EVENT_RandomRange(int32_t lo, int32_t hi) {
    // Unsigned arithmetic lets the product wrap modulo 2^32. The seed advances even when the
    // bounds turn out equal.
    g_randSeed = g_randSeed * 1103515245u + 12345u;
    const int32_t r = int32_t((g_randSeed >> 16) & 0x7FFF);
    // Equal bounds would divide by zero.
    const int64_t span = int64_t(hi) - lo;
    if (span == 0) return lo;
    // For lo below hi, hi itself is not returned: bounds 10 and 15 with r = 32767 give 10 + 32767
    // % 5 = 12. As r stays below 32768, a wider span is reached only in its first 32768 values.
    return int32_t(lo + r % span);
}

int32_t EVENT_SquareRoot(int32_t x) {
    return MATH_TruncateToInt32(std::sqrt(float(x)));
}

int32_t EVENT_FloatToInt(float x) {
    return MATH_TruncateToInt32(x);
}

int32_t EVENT_Distance(const Vector* a, const Vector* b) {
    // Both pointers are followed without a test here and must be valid. The fraction is dropped,
    // so a distance of 1.73 answers 1.
    return MATH_TruncateToInt32(Length(Difference(*a, *b)));
}

int32_t EVENT_InstanceDistance(const Instance* a, const Instance* b) {
    return EVENT_Distance(&a->position, &b->position);
}

int32_t EVENT_PointDistance(const int32_t* record) {
    const char* service = "EVENT_PointDistance";
    // The four words are instance, point, instance, point. A refused record answers 0, the same as
    // two points that coincide.
    if (!(record = Record(record, 4, service))) return 0;
    Instance* first = InstanceAt(record, 0, service);
    Instance* second = InstanceAt(record, 2, service);
    if (!first || !second) return 0;
    const Vector a = PointPosition(first, record[1]);
    const Vector b = PointPosition(second, record[3]);
    return EVENT_Distance(&a, &b);
}

int32_t EVENT_DistanceToPoint(Instance* a, Instance* b, int32_t point) {
    // The point belongs to b, while a is measured from its own position, so swapping the instances
    // changes the answer.
    const Vector p = PointPosition(b, point);
    return EVENT_Distance(&a->position, &p);
}

void EVENT_GetPointPosition(Vector* out, Instance* instance, int32_t point) {
    *out = PointPosition(instance, point);
}

bool EVENT_IsWithinSphere(const int32_t* test) {
    Vector d;
    // The radius is read only after IntroOffset has checked the record, so the order of the two
    // operands matters.
    return IntroOffset(test, TEST_SIZE + 1, &d, "EVENT_IsWithinSphere") && InSphere(d, test[TEST_SIZE]);
}

bool EVENT_IsWithinCylinder(const int32_t* test) {
    Vector d;
    // The radius comes first and the height second, which makes a record of 6 words.
    return IntroOffset(test, TEST_SIZE + 2, &d, "EVENT_IsWithinCylinder") &&
           InCylinder(d, test[TEST_SIZE], test[TEST_SIZE + 1]);
}

bool EVENT_IsWithinBox(const int32_t* test) {
    Vector d;
    return IntroOffset(test, TEST_SIZE + 3, &d, "EVENT_IsWithinBox") && InBox(d, test + TEST_SIZE);
}

bool EVENT_IsPointNear(const int32_t* test) {
    Vector d;
    // B is given here by its instance address rather than by an intro, so there is no stored
    // position to fall back on.
    return PointOffset(test, TEST_SIZE + 1, &d, "EVENT_IsPointNear") && InSphere(d, test[TEST_SIZE]);
}

bool EVENT_IsPointInCylinder(const int32_t* test) {
    Vector d;
    return PointOffset(test, TEST_SIZE + 2, &d, "EVENT_IsPointInCylinder") &&
           InCylinder(d, test[TEST_SIZE], test[TEST_SIZE + 1]);
}

bool EVENT_IsPointInBox(const int32_t* test) {
    Vector d;
    return PointOffset(test, TEST_SIZE + 3, &d, "EVENT_IsPointInBox") && InBox(d, test + TEST_SIZE);
}

int32_t EVENT_HeadingToInstance(const Instance* a, const Instance* b) {
    // The angle is measured in a's own frame, so it changes when a turns and differs from the
    // heading from b to a.
    return SignedDegrees(MATH_HeadingOfVector(Seen(a, b->position)));
}

int32_t EVENT_PitchToInstance(const Instance* a, const Instance* b) {
    return SignedDegrees(MATH_PitchOfVector(Seen(a, b->position)));
}

int32_t EVENT_HeadingToCamera(const Instance* instance) {
    return SignedDegrees(MATH_HeadingOfVector(Seen(instance, g_camera.position)));
}

int32_t EVENT_PitchToCamera(const Instance* instance) {
    return SignedDegrees(MATH_PitchOfVector(Seen(instance, g_camera.position)));
}

int32_t EVENT_CameraHeadingTo(const Instance* instance) {
    // The reverse view of EVENT_HeadingToCamera: the camera is the observer and the instance the
    // target.
    return SignedDegrees(MATH_HeadingOfVector(SeenFromCamera(instance)));
}

int32_t EVENT_CameraPitchTo(const Instance* instance) {
    return SignedDegrees(MATH_PitchOfVector(SeenFromCamera(instance)));
}

int32_t EVENT_GetRotationZDegrees(const Instance* instance) {
    // Unlike the heading services this stays unsigned: a quarter turn backwards reads as about
    // 270, not -90.
    return Degrees(instance->rotation.z);
}

int32_t EVENT_GetRotationYDegrees(const Instance* instance) {
    return Degrees(instance->rotation.y);
}

int32_t EVENT_GetVectorZDegrees(const Vector* angles) {
    return Degrees(angles->z);
}

int32_t EVENT_GetVectorYDegrees(const Vector* angles) {
    return Degrees(angles->y);
}

void MATRIX_FromEulerAndTranslation(Matrix* out, const Vector& euler, const int32_t* translation) {
    out->FromEulerXYZ(euler);
    // The words are copied bit for bit with no conversion from integer, so they must already hold
    // the matrix's element format. The whole fourth row is replaced, so the caller supplies its
    // last element too.
    memcpy(out->m[3], translation, sizeof out->m[3]);
}
