#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/messages/message_records.h"

struct Instance;

// Message payloads: each builder cuts a piece of the message ring and fills
// it in one call, writing its fields in the order given and leaving every
// byte it does not name as an earlier payload left it. Words are 32 bits,
// instances and pointers travel as 32-bit addresses, vectors lie on 16-byte
// boundaries.

// The hit payload (messages 0x1000000, 0x1000071, 0x2000002).
struct HitPayload {
    Vector hitPoint;         // 0, written only when given
    Vector secondPoint;      // 16, written only when given (the attacker's position)
    Ptr32<Instance> source;  // 32
    Ptr32<Instance> second;  // 36
    int32_t wordA;           // 40
    int32_t wordB;           // 44
    int32_t wordC;           // 48
    float amount;            // 52
    int32_t kind;            // 56
    int32_t wordD;           // 60
    int32_t wordE;           // 64
    int32_t wordF;           // 68
    uint32_t data;           // 72: a pointer
    uint8_t byteG;           // 76
    uint8_t byteH;           // 77
    uint8_t hasHitPoint;     // 78
    uint8_t byteI;           // 79
    int32_t wordJ;           // 80
    int32_t wordK;           // 84
    int32_t wordL;           // 88
    uint8_t hasSecondPoint;  // 92
    uint8_t spare93[3];
    float scale;  // 96
    uint8_t spare100[12];
};
static_assert(sizeof(HitPayload) == 112);
static_assert(offsetof(HitPayload, source) == 32);
static_assert(offsetof(HitPayload, amount) == 52);
static_assert(offsetof(HitPayload, data) == 72);
static_assert(offsetof(HitPayload, hasHitPoint) == 78);
static_assert(offsetof(HitPayload, wordJ) == 80);
static_assert(offsetof(HitPayload, hasSecondPoint) == 92);
static_assert(offsetof(HitPayload, scale) == 96);

// The reaction payload (MSG_NewReaction; messages 0x200007, 0x2000003): the
// pusher, the limits a9 to a16, then the strength, heading and pitch (a2 to
// a4), the kind word a5 (-2 forces a knock-back through a hurt), a6, two
// shorts and a17, a18.
struct ReactionPayload {
    Ptr32<Instance> source;  // 0
    int32_t limits[8];       // 4: a9 to a16
    float strength;          // 36: a2
    float heading;           // 40: a3
    float pitch;             // 44: a4
    int32_t kind;            // 48: a5
    int32_t word;            // 52: a6
    int16_t shorts[2];       // 56
    int32_t words[2];        // 60: a17, a18
    uint8_t spare68[12];
};
static_assert(sizeof(ReactionPayload) == 80);
static_assert(offsetof(ReactionPayload, strength) == 36);
static_assert(offsetof(ReactionPayload, kind) == 48);

// The one static scratch record of message 0x800083; every fill overwrites it.
struct MessageScratch {
    Vector point;              // 0
    Vector vecA;               // 16
    Vector vecB;               // 32
    Vector vecC;               // 48
    Ptr32<Instance> instance;  // 64
    uint32_t extra;            // 68
    uint32_t kind;             // 72
    uint8_t spare76[4];
};
static_assert(sizeof(MessageScratch) == 80);
static_assert(offsetof(MessageScratch, instance) == 64);
static_assert(offsetof(MessageScratch, kind) == 72);

// The contact payload of message 0x1000008 (a bump). Both senders fill it:
// a collision with a box or mesh gives {contact point, position of the
// other, 0, other}; the enemy's post-move step gives {contact normal, the
// contact's two further vectors, what it touched}. Readers take the first
// vector as the push and the instance at +48 as the bumping one.
struct ContactPayload {
    Vector first;
    Vector second;
    Vector third;  // the collision's form uses only its first word
    Ptr32<Instance> instance;
    uint32_t spare[3];
};
static_assert(sizeof(ContactPayload) == 64);
static_assert(offsetof(ContactPayload, instance) == 48);

// The records of the builders below that messages name.
// MSG_PushInstancePair: {inst, a, b, c, other}.
struct InstancePairPayload {
    Ptr32<Instance> instance;
    int32_t a;                // 4
    int32_t b;                // 8
    int32_t c;                // 12: an attach point
    Ptr32<Instance> other;    // 16: the holder
    uint8_t unwritten[12];
};
static_assert(sizeof(InstancePairPayload) == 32);
static_assert(offsetof(InstancePairPayload, other) == 16);
// MSG_PushInstanceInts: {inst, a, b}.
struct InstanceIntsPayload {
    Ptr32<Instance> instance;
    int32_t a;  // 4
    int32_t b;  // 8
    uint8_t unwritten[4];
};
static_assert(sizeof(InstanceIntsPayload) == 16);
// MSG_PushPointInstanceInt: {point (w 0), inst, w}.
struct PointInstancePayload {
    Vector point;
    Ptr32<Instance> instance;  // 16
    int32_t word;              // 20
    uint8_t unwritten[8];
};
static_assert(sizeof(PointInstancePayload) == 32);
static_assert(offsetof(PointInstancePayload, instance) == 16);
// MSG_PushInstanceVector: {inst, twelve unwritten bytes, v}.
struct InstanceVectorPayload {
    Ptr32<Instance> instance;
    uint8_t unwritten[12];
    Vector vector;  // 16
};
static_assert(sizeof(InstanceVectorPayload) == 32);
static_assert(offsetof(InstanceVectorPayload, vector) == 16);
// MSG_PushInstanceData: {inst, p, a, b}.
struct InstanceDataPayload {
    Ptr32<Instance> instance;
    Ptr32<const void> pointer;  // 4
    int32_t a;                  // 8
    int32_t b;                  // 12
};
static_assert(sizeof(InstanceDataPayload) == 16);

// A {code, data} pair as queues and records hold it.
struct MessagePair {
    uint32_t code;
    uint32_t data;
};
static_assert(sizeof(MessagePair) == 8);

// 16 bytes: a, b.
void* MSG_PushPointerInt(int32_t a, const void* b);
// The same as a record of saved bytes (0x100007): the size, the bytes.
SavedDataPair* MSG_PushSavedData(uint32_t size, const void* bytes);
// The arguments a caller passes when it has nothing special to say: A, B,
// C and J 0, K -1, E 0, F -1, H 0, hitPoint null, data null, G 255, D -1,
// L 0, secondPoint null, I 0, scale 1.0.
HitPayload* MSG_NewHit(const Instance* source, const Instance* second, int32_t a, float amount, int32_t b, int32_t c,
                       int32_t j, int32_t k, int32_t kind, int32_t e, int32_t f, uint8_t h, const Vector* hitPoint,
                       const void* data, uint8_t g, int32_t d, int32_t l, const Vector* secondPoint, uint8_t i,
                       float scale);
// 32 bytes: inst, f, a, b, c, s (short), x, y (bytes).
void* MSG_PushInstanceFloatWords(const Instance* inst, float f, int32_t a, int32_t b, int32_t c, int16_t s, uint8_t x,
                                 uint8_t y);
// 48 bytes: inst, a, s1, s2, b, c, d, e, s3, two unwritten bytes, f, s4, two
// unwritten bytes, g, s5, s6.
void* MSG_PushInstanceShortWords(const Instance* inst, int32_t a, int16_t s1, int16_t s2, int32_t b, int32_t c,
                                 int32_t d, int32_t e, int16_t s3, int32_t f, int16_t s4, int32_t g, int16_t s5,
                                 int16_t s6);
void* MSG_PushShort(int16_t s);
// 32 bytes: inst, s and two unwritten bytes, a, b, c.
void* MSG_PushInstanceShortInts(const Instance* inst, int16_t s, int32_t a, int32_t b, int32_t c);
// 32 bytes: inst, a, b, c, other.
InstancePairPayload* MSG_PushInstancePair(const Instance* inst, int32_t a, int32_t b, const Instance* other, int32_t c);
// 32 bytes: a and b as floats, c, two zero words.
void* MSG_PushFloatPair(int32_t a, int32_t b, int32_t c);
// 16 bytes: inst, a, b.
InstanceIntsPayload* MSG_PushInstanceInts(const Instance* inst, int32_t a, int32_t b);
// 64 bytes, a ContactPayload: {point, position, a zero word, inst}.
ContactPayload* MSG_PushContactHit(const Instance* inst, const Vector* position, const Vector* point);
// 16 bytes: x, y, z of the point; the fourth word unwritten.
void* MSG_PushPoint(const Vector* point);
// 16 bytes: inst, s1, s4, s2, s3 (shorts), w.
void* MSG_PushInstanceShorts(const Instance* inst, int16_t s1, int16_t s2, int16_t s3, int16_t s4, int32_t w);
// 16 bytes: the marker's world position and the float of (hi << 16) | lo;
// null, cutting nothing, when the marker is not found.
void* MSG_PushMarkerPosition(int32_t marker, int32_t unit, uint16_t lo, uint16_t hi);
// 48 bytes: inst, a, b, f (float), c, d, e, a zero word, a zero vector.
void* MSG_PushAction(const Instance* inst, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, float f);
// 128 bytes: i1 to i7 as floats, an unwritten word, then the three vectors;
// into dest when given, else cut.
void* MSG_PushFloatsAndVectors(void* dest, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6,
                               int32_t i7, const Vector& vecA, const Vector& vecB, const Vector& vecC);
// 48 bytes: s1, s2, s3, s4, s5, six unwritten bytes, v, sixteen unwritten.
void* MSG_PushPositioned(int16_t s1, const Vector& v, int16_t s3, int16_t s2, int16_t s4, int16_t s5);
// 112 bytes: point, a, b, f, c, d, two zero shorts, forty unwritten bytes,
// thirty-two zero bytes; into dest when given, else cut.
void* MSG_FillPointRecord(void* dest, const Vector& point, int32_t a, int32_t b, float f, int32_t c, int32_t d);
// 32 bytes: inst, then words 1, 2, 3 and 5 of the record.
void* MSG_PushInstanceRecord(const Instance* inst, const int32_t* record);
// 16 bytes: s and two unwritten bytes, a, b.
ShortIntsPayload* MSG_PushShortInts(int16_t s, int32_t a, int32_t b);
// A point with a source and a value (a fire's reach): {x, y, z, 0, source,
// value}.
struct PointSourcePayload {
    Vector point;
    Ptr32<Instance> source;  // 16
    float value;             // 20
    uint8_t spare24[8];
};
static_assert(sizeof(PointSourcePayload) == 32);
PointSourcePayload* MSG_PushPointSource(const Vector& point, const Instance* source, float value);
// 16 bytes: s1, s2, w.
void* MSG_PushShortsInt(int16_t s1, int16_t s2, int32_t w);
void* MSG_PushShortPair(int16_t s1, int16_t s2);
// 32 bytes: inst, a, the record's first five words, its twenty-first byte.
void* MSG_PushInstanceIntRecord(const Instance* inst, int32_t a, const int32_t* record);
// 80 bytes: inst, a9 to a16, a2 to a6, s7, s8, a17, a18, twelve unwritten.
ReactionPayload* MSG_NewReaction(const Instance* inst, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int16_t s7,
                                 int16_t s8, int32_t a9, int32_t a10, int32_t a11, int32_t a12, int32_t a13, int32_t a14,
                                 int32_t a15, int32_t a16, int32_t a17, int32_t a18);
// 32 bytes: inst, p, a, b, c.
void* MSG_PushInstancePointerInts(const Instance* inst, const void* p, int32_t a, int32_t b, int32_t c);
// 48 bytes: vA, vB, instA, instB, a, b.
void* MSG_PushInstancesVectors(const Instance* instA, const Instance* instB, const Vector& vA, int32_t a, int32_t b,
                               const Vector& vB);
// 32 bytes: the point with w 0.0 (zero without one), inst, w.
PointInstancePayload* MSG_PushPointInstanceInt(const Instance* inst, const Vector* point, int32_t w);
Vector* MSG_PushVector(const Vector& v);
// 16 bytes: inst, a, b (byte).
void* MSG_PushInstanceIntByte(const Instance* inst, int32_t a, uint8_t b);
// 16 bytes: inst, p, a, b.
InstanceDataPayload* MSG_PushInstanceData(const Instance* inst, const void* p, int32_t a, int32_t b);
// 64 bytes: vA, vB, sixteen unwritten bytes, inst, twelve unwritten.
void* MSG_PushVectorsInstance(const Instance* inst, const Vector& vB, const Vector& vA);
// 32 bytes: inst, twelve unwritten bytes, v.
InstanceVectorPayload* MSG_PushInstanceVector(const Instance* inst, const Vector& v);

// Records the caller owns. Contact: 48 bytes vA, vB, instA, instB, value,
// third. Pair: two words.
void* MSG_InitContact(void* dest, const Instance* instA, const Instance* instB, const Vector& vA, const Vector& vB,
                      int32_t value, int32_t third);
void* MSG_InitPair(void* dest, int32_t a, int32_t b);
// Fills the static scratch record: the point, else the instance's position,
// else zero; the vectors when given, else zero; then inst, extra, kind.
MessageScratch* MSG_FillScratch(uint32_t kind, const Instance* inst, const Vector* point, const Vector* vecA,
                                const Vector* vecB, const Vector* vecC, uint32_t extra);
// The scratch record a message payload names, or null when it names another
// address: level code can post any code with any payload, so receivers of
// 0x800083 read only the record the game fills.
const MessageScratch* MSG_ScratchOf(uint32_t payload);
