/*
 * Builds the argument records that messages carry, each laid out byte by byte for its reader. Most
 * functions chain calls on a PayloadWriter, which takes a piece from MSG_Alloc or fills memory the
 * caller gives, and return the start of the record. Hit and contact records are filled through
 * their structs instead. The order of the chained calls is the layout, and it often differs from
 * the order of the parameters, so neither can be rearranged alone. One static scratch record
 * stands apart from these: it is refilled in place and recognised by its address.
 */
#include "world/messages/message_payloads.h"

#include <cstring>

#include "world/instance/instance.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_ring.h"

namespace {

// Writes the fields of one payload in order from its start; bytes it skips
// keep what was there.
class PayloadWriter {
public:
    // The size matters only when dest is null and a piece is allocated. Nothing compares the
    // writes with it, so the bytes of a chain, skips included, must add up to no more than the
    // size given or the room at dest.
    PayloadWriter(uint32_t size, void* dest = nullptr)
        : m_base(static_cast<uint8_t*>(dest ? dest : MSG_Alloc(size))), m_at(m_base) {}

    PayloadWriter& Word(int32_t v) { return Put(&v, 4); }
    PayloadWriter& Float(float v) { return Put(&v, 4); }
    PayloadWriter& Short(int16_t v) { return Put(&v, 2); }
    PayloadWriter& Byte(uint8_t v) { return Put(&v, 1); }
    // Pointers are stored as 32-bit words, with null written as 0 without asking MSG_Word.
    PayloadWriter& Pointer(const void* p) { return Word(int32_t(p ? MSG_Word(p) : 0)); }
    PayloadWriter& Vec(const Vector& v) { return Put(&v, sizeof v); }
    PayloadWriter& Skip(uint32_t n) {
        m_at += n;
        return *this;
    }
    PayloadWriter& Zero(uint32_t n) {
        memset(m_at, 0, n);
        return Skip(n);
    }
    void* Base() const { return m_base; }

private:
    // Copies bytes instead of storing through a typed pointer, so a field may land at any offset.
    PayloadWriter& Put(const void* v, uint32_t n) {
        memcpy(m_at, v, n);
        m_at += n;
        return *this;
    }

    uint8_t* m_base;
    uint8_t* m_at;
};

MessageScratch s_scratch;

}  // namespace

void* MSG_PushPointerInt(int32_t a, const void* b) {
    return PayloadWriter(16).Word(a).Pointer(b).Base();
}

SavedDataPair* MSG_PushSavedData(uint32_t size, const void* bytes) {
    return static_cast<SavedDataPair*>(MSG_PushPointerInt(int32_t(size), bytes));
}

HitPayload* MSG_NewHit(const Instance* source, const Instance* second, int32_t a, float amount, int32_t b, int32_t c,
                       int32_t j, int32_t k, int32_t kind, int32_t e, int32_t f, uint8_t h, const Vector* hitPoint,
                       const void* data, uint8_t g, int32_t d, int32_t l, const Vector* secondPoint, uint8_t i,
                       float scale) {
    HitPayload* hit = static_cast<HitPayload*>(MSG_Alloc(sizeof(HitPayload)));
    // Without a point the vector is left unwritten, so readers must go by hasHitPoint and
    // hasSecondPoint before they use either one.
    if (hitPoint) hit->hitPoint = *hitPoint;
    if (secondPoint) hit->secondPoint = *secondPoint;
    hit->source = const_cast<Instance*>(source);
    hit->second = const_cast<Instance*>(second);
    hit->wordA = a;
    hit->wordB = b;
    hit->wordC = c;
    hit->amount = amount;
    hit->kind = kind;
    hit->wordD = d;
    hit->wordE = e;
    hit->wordF = f;
    hit->data = data ? MSG_Word(data) : 0;
    hit->byteG = g;
    hit->byteH = h;
    hit->hasHitPoint = hitPoint ? 1 : 0;
    hit->byteI = i;
    hit->wordJ = j;
    hit->wordK = k;
    hit->wordL = l;
    hit->hasSecondPoint = secondPoint ? 1 : 0;
    hit->scale = scale;
    return hit;
}

void* MSG_PushInstanceFloatWords(const Instance* inst, float f, int32_t a, int32_t b, int32_t c, int16_t s, uint8_t x,
                                 uint8_t y) {
    return PayloadWriter(32).Pointer(inst).Float(f).Word(a).Word(b).Word(c).Short(s).Byte(x).Byte(y).Base();
}

// The two skips after s3 and s4 bring the next word back to a multiple of 4: s3 lies at 28 and f
// at 32, s4 at 36 and g at 40. The record then ends at 48 and fills its piece exactly.
void* MSG_PushInstanceShortWords(const Instance* inst, int32_t a, int16_t s1, int16_t s2, int32_t b, int32_t c,
                                 int32_t d, int32_t e, int16_t s3, int32_t f, int16_t s4, int32_t g, int16_t s5,
                                 int16_t s6) {
    return PayloadWriter(48)
        .Pointer(inst)
        .Word(a)
        .Short(s1)
        .Short(s2)
        .Word(b)
        .Word(c)
        .Word(d)
        .Word(e)
        .Short(s3)
        .Skip(2)
        .Word(f)
        .Short(s4)
        .Skip(2)
        .Word(g)
        .Short(s5)
        .Short(s6)
        .Base();
}

void* MSG_PushShort(int16_t s) {
    return PayloadWriter(16).Short(s).Base();
}

void* MSG_PushInstanceShortInts(const Instance* inst, int16_t s, int32_t a, int32_t b, int32_t c) {
    return PayloadWriter(32).Pointer(inst).Short(s).Skip(2).Word(a).Word(b).Word(c).Base();
}

// The last parameter, c, is written before other: c lies at 12 and the second instance at 16.
InstancePairPayload* MSG_PushInstancePair(const Instance* inst, int32_t a, int32_t b, const Instance* other,
                                          int32_t c) {
    return static_cast<InstancePairPayload*>(PayloadWriter(32).Pointer(inst).Word(a).Word(b).Word(c).Pointer(other).Base());
}

// The first two integers are converted by value, so 3 is stored as 3.0f, while c stays an integer.
// Two zero words close the record at 20 bytes.
void* MSG_PushFloatPair(int32_t a, int32_t b, int32_t c) {
    return PayloadWriter(32).Float(float(a)).Float(float(b)).Word(c).Word(0).Word(0).Base();
}

InstanceIntsPayload* MSG_PushInstanceInts(const Instance* inst, int32_t a, int32_t b) {
    return static_cast<InstanceIntsPayload*>(PayloadWriter(16).Pointer(inst).Word(a).Word(b).Base());
}

ContactPayload* MSG_PushContactHit(const Instance* inst, const Vector* position, const Vector* point) {
    auto* payload = static_cast<ContactPayload*>(MSG_Alloc(sizeof(ContactPayload)));
    *payload = ContactPayload{};
    // The parameters cross over here: point goes into first and position into second.
    payload->first = *point;
    payload->second = *position;
    payload->instance = const_cast<Instance*>(inst);
    return payload;
}

void* MSG_PushPoint(const Vector* point) {
    return PayloadWriter(16).Float(point->x).Float(point->y).Float(point->z).Base();
}

// The shorts are stored as s1, s4, s2, s3 at offsets 4, 6, 8 and 10, which puts w at 12.
void* MSG_PushInstanceShorts(const Instance* inst, int16_t s1, int16_t s2, int16_t s3, int16_t s4, int32_t w) {
    return PayloadWriter(16).Pointer(inst).Short(s1).Short(s4).Short(s2).Short(s3).Word(w).Base();
}

void* MSG_PushMarkerPosition(int32_t marker, int32_t unit, uint16_t lo, uint16_t hi) {
    Vector position;
    // Returns before anything is allocated when the marker has no position, so callers must be
    // ready for null.
    if (!MARKER_GetWorldPosition(&position, marker, unit)) return nullptr;
    // The two halves form one unsigned integer that is then converted by value: hi 1 and lo 2 give
    // 65538, stored as 65538.0f. Widening hi first keeps the shift out of the sign bit, and values
    // above 2^24 may be rounded.
    const float value = float(uint32_t(hi) << 16 | lo);
    return PayloadWriter(16).Float(position.x).Float(position.y).Float(position.z).Float(value).Base();
}

// The float, though last among the parameters, is written at 12, between b and c. A zero word at
// 28 brings the closing zero vector to offset 32.
void* MSG_PushAction(const Instance* inst, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, float f) {
    return PayloadWriter(48)
        .Pointer(inst)
        .Word(a)
        .Word(b)
        .Float(f)
        .Word(c)
        .Word(d)
        .Word(e)
        .Word(0)
        .Vec(MATH_VectorZero)
        .Base();
}

// Seven floats take 28 bytes and the skip of 4 puts the first vector at 32. When dest is given,
// those 4 bytes and everything after the last vector keep the caller's contents.
void* MSG_PushFloatsAndVectors(void* dest, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6,
                               int32_t i7, const Vector& vecA, const Vector& vecB, const Vector& vecC) {
    return PayloadWriter(128, dest)
        .Float(float(i1))
        .Float(float(i2))
        .Float(float(i3))
        .Float(float(i4))
        .Float(float(i5))
        .Float(float(i6))
        .Float(float(i7))
        .Skip(4)
        .Vec(vecA)
        .Vec(vecB)
        .Vec(vecC)
        .Base();
}

// The shorts are stored in the order of their numbers, although s3 comes before s2 among the
// parameters. They take 10 bytes, and the skip of 6 puts the vector at 16.
void* MSG_PushPositioned(int16_t s1, const Vector& v, int16_t s3, int16_t s2, int16_t s4, int16_t s5) {
    return PayloadWriter(48).Short(s1).Short(s2).Short(s3).Short(s4).Short(s5).Skip(6).Vec(v).Base();
}

// The fields up to the two zero shorts take 40 bytes. Bytes 40 to 79 are left as they were, and
// bytes 80 to 111 are cleared, which ends the record at 112. A caller who passes dest and needs
// the middle part defined must set it.
void* MSG_FillPointRecord(void* dest, const Vector& point, int32_t a, int32_t b, float f, int32_t c, int32_t d) {
    return PayloadWriter(112, dest)
        .Vec(point)
        .Word(a)
        .Word(b)
        .Float(f)
        .Word(c)
        .Word(d)
        .Short(0)
        .Short(0)
        .Skip(40)
        .Zero(32)
        .Base();
}

// Takes words 1, 2, 3 and 5 of the source and leaves out 0 and 4, so the source must hold at least
// six words.
void* MSG_PushInstanceRecord(const Instance* inst, const int32_t* record) {
    return PayloadWriter(32).Pointer(inst).Word(record[1]).Word(record[2]).Word(record[3]).Word(record[5]).Base();
}

ShortIntsPayload* MSG_PushShortInts(int16_t s, int32_t a, int32_t b) {
    return static_cast<ShortIntsPayload*>(PayloadWriter(16).Short(s).Skip(2).Word(a).Word(b).Base());
}

// The point is written by component so that the fourth float is 0 whatever the vector held there.
// The source follows at 16 and the value at 20.
PointSourcePayload* MSG_PushPointSource(const Vector& point, const Instance* source, float value) {
    return static_cast<PointSourcePayload*>(PayloadWriter(32)
                                                .Float(point.x)
                                                .Float(point.y)
                                                .Float(point.z)
                                                .Float(0.0f)
                                                .Pointer(source)
                                                .Float(value)
                                                .Base());
}

void* MSG_PushShortsInt(int16_t s1, int16_t s2, int32_t w) {
    return PayloadWriter(16).Short(s1).Short(s2).Word(w).Base();
}

void* MSG_PushShortPair(int16_t s1, int16_t s2) {
    return PayloadWriter(16).Short(s1).Short(s2).Base();
}

void* MSG_PushInstanceIntRecord(const Instance* inst, int32_t a, const int32_t* record) {
    PayloadWriter w(32);
    w.Pointer(inst).Word(a);
    for (int i = 0; i < 5; ++i) w.Word(record[i]);
    // After the five words at 8 to 27, this copies only the byte at offset 20 of the source, which
    // directly follows them there. The source must therefore be readable for at least 21 bytes.
    return w.Byte(reinterpret_cast<const uint8_t*>(record)[20]).Base();
}

// Parameters a9 to a16 come right after the instance, at 4 to 35, and a2 to a6 follow at 36 to 55.
// The two shorts share the word at 56, and a17 and a18 end the record at 68 of its 80 bytes.
// Swapping arguments of the same type compiles without complaint, so check calls against this
// order.
ReactionPayload* MSG_NewReaction(const Instance* inst, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int16_t s7,
                                 int16_t s8, int32_t a9, int32_t a10, int32_t a11, int32_t a12, int32_t a13, int32_t a14,
                                 int32_t a15, int32_t a16, int32_t a17, int32_t a18) {
    return static_cast<ReactionPayload*>(PayloadWriter(80)
        .Pointer(inst)
        .Word(a9)
        .Word(a10)
        .Word(a11)
        .Word(a12)
        .Word(a13)
        .Word(a14)
        .Word(a15)
        .Word(a16)
        .Word(a2)
        .Word(a3)
        .Word(a4)
        .Word(a5)
        .Word(a6)
        .Short(s7)
        .Short(s8)
        .Word(a17)
        .Word(a18)
        .Base());
}

void* MSG_PushInstancePointerInts(const Instance* inst, const void* p, int32_t a, int32_t b, int32_t c) {
    return PayloadWriter(32).Pointer(inst).Pointer(p).Word(a).Word(b).Word(c).Base();
}

void* MSG_PushInstancesVectors(const Instance* instA, const Instance* instB, const Vector& vA, int32_t a, int32_t b,
                               const Vector& vB) {
    return PayloadWriter(48).Vec(vA).Vec(vB).Pointer(instA).Pointer(instB).Word(a).Word(b).Base();
}

PointInstancePayload* MSG_PushPointInstanceInt(const Instance* inst, const Vector* point, int32_t w) {
    // The fourth component is forced to 0, and a missing point becomes the zero vector, so the
    // reader cannot tell it from a point at the origin.
    const Vector p = point ? Vector(point->x, point->y, point->z, 0.0f) : MATH_VectorZero;
    return static_cast<PointInstancePayload*>(PayloadWriter(32).Vec(p).Pointer(inst).Word(w).Base());
}

Vector* MSG_PushVector(const Vector& v) {
    return static_cast<Vector*>(PayloadWriter(16).Vec(v).Base());
}

void* MSG_PushInstanceIntByte(const Instance* inst, int32_t a, uint8_t b) {
    return PayloadWriter(16).Pointer(inst).Word(a).Byte(b).Base();
}

InstanceDataPayload* MSG_PushInstanceData(const Instance* inst, const void* p, int32_t a, int32_t b) {
    return static_cast<InstanceDataPayload*>(PayloadWriter(16).Pointer(inst).Pointer(p).Word(a).Word(b).Base());
}

// vA is written first although vB comes first among the parameters. The skip leaves 16 bytes
// unwritten and puts the instance at 48.
void* MSG_PushVectorsInstance(const Instance* inst, const Vector& vB, const Vector& vA) {
    return PayloadWriter(64).Vec(vA).Vec(vB).Skip(16).Pointer(inst).Base();
}

// The skip of 12 after the 4-byte instance word starts the vector at offset 16.
InstanceVectorPayload* MSG_PushInstanceVector(const Instance* inst, const Vector& v) {
    return static_cast<InstanceVectorPayload*>(PayloadWriter(32).Pointer(inst).Skip(12).Vec(v).Base());
}

// Has the same field order as MSG_PushInstancesVectors, but can fill the caller's own 48 bytes. A
// null dest takes a piece from the ring instead.
void* MSG_InitContact(void* dest, const Instance* instA, const Instance* instB, const Vector& vA, const Vector& vB,
                      int32_t value, int32_t third) {
    return PayloadWriter(48, dest).Vec(vA).Vec(vB).Pointer(instA).Pointer(instB).Word(value).Word(third).Base();
}

void* MSG_InitPair(void* dest, int32_t a, int32_t b) {
    return PayloadWriter(8, dest).Word(a).Word(b).Base();
}

// Every call overwrites the same static record, so a returned pointer shows the newest contents
// and an earlier message's data is gone after the next fill.
MessageScratch* MSG_FillScratch(uint32_t kind, const Instance* inst, const Vector* point, const Vector* vecA,
                                const Vector* vecB, const Vector* vecC, uint32_t extra) {
    MessageScratch& s = s_scratch;
    // A given point wins, then the instance's position, and the zero vector serves when both are
    // null.
    s.point = point ? *point : inst ? inst->position : MATH_VectorZero;
    s.vecA = vecA ? *vecA : MATH_VectorZero;
    s.vecB = vecB ? *vecB : MATH_VectorZero;
    s.vecC = vecC ? *vecC : MATH_VectorZero;
    s.instance = const_cast<Instance*>(inst);
    s.extra = extra;
    s.kind = kind;
    return &s;
}

const MessageScratch* MSG_ScratchOf(uint32_t payload) {
    // Compares addresses only, so the word is never followed. A match yields whatever the last
    // fill left there, and any other word yields null.
    return payload == PTR32_Address(&s_scratch) ? &s_scratch : nullptr;
}
