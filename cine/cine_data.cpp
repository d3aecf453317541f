/*
 * Turns a cinematic data block into a CineData, evaluates the key curves of its tracks and keeps
 * the loaded cinematics in a reference-counted list searched by name. CINE_CreateCineData drives
 * the load: a CineReader walks the bytes once, front to back, through LoadCineData, LoadCineSpline
 * and the CINE_Read functions, so the order of the reads is the format. Kept texts stay pointers
 * into the block, with their slots gathered in the reader, until CINE_CopyNames moves them into
 * storage the CineData owns. Malformed data ends the program, while a wrong version makes the load
 * answer null.
 */
#include "cine/cine_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cine/cine_events.h"
#include "cine/cinematics.h"
#include "core/util/text.h"
#include "platform/pc/fatal_error.h"

namespace {

// Null until the first CINE_AddCineData and again after CINE_ReleaseAllCineData. The list holds
// one reference to each entry.
std::vector<CineData*>* s_list;

// Callers ask ClampedKey first, so t lies strictly between the first and last key times and the
// key after the answer exists.
template <class Key>
int32_t FindSegment(const std::vector<Key>& keys, float t) {
    // The last key at or before t; keys are in ascending time.
    int32_t lo = 0, hi = int32_t(keys.size()) - 1;
    while (lo < hi) {
        // Rounding up keeps the loop moving: with lo 0 and hi 1, mid is 1 and either branch ends
        // the search. Rounding down would give mid 0 and could set lo to 0 without end.
        const int32_t mid = (lo + hi + 1) / 2;
        if (keys[mid].time <= t) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// The key that holds outside the keys' span (and for a single key), or -1
// inside it.
template <class Key>
int32_t ClampedKey(const std::vector<Key>& keys, float t) {
    // front() needs a key, so callers turn an empty list away before coming here.
    if (keys.size() == 1 || t <= keys.front().time) return 0;
    if (t >= keys.back().time) return int32_t(keys.size()) - 1;
    return -1;
}

// Segment parameter; 0 for keys that share a time.
float SegmentU(float ta, float tb, float t, float* d) {
    *d = tb - ta;
    // The threshold keeps a zero or vanishing span out of the division.
    return *d > 0x1p-128f ? (t - ta) / *d : 0.0f;
}

// A cubic Bezier in one component. The slope is per unit of u, not per second, so callers divide
// it by the segment's length. For points 0, 0, 1, 1 at u 0.5 the value is 0.5 and the slope 1.5;
// over a two-second segment that is 0.75 per second.
float Bezier(float p0, float p1, float p2, float p3, float u, float* slope) {
    const float v = 1.0f - u;
    *slope = 3.0f * v * v * (p1 - p0) + 6.0f * v * u * (p2 - p1) + 3.0f * u * u * (p3 - p2);
    return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
}

}  // namespace

void CINE_FreeEvents(std::vector<CineEvent*>* events) {
    for (CineEvent* e : *events) delete e;
    events->clear();
}

CineTrack::~CineTrack() {
    for (CineEventKey& k : eventKeys) CINE_FreeEvents(&k.events);
    for (CineVectorKey& k : positionKeys) CINE_FreeEvents(&k.events);
    for (CineVectorKey& k : scaleKeys) CINE_FreeEvents(&k.events);
}

// Keys ascend in time, so the last key of a list carries its largest time. Starting at 0 also
// means the answer is not negative.
float CineTrack::EndTime() const {
    float end = 0.0f;
    if (!eventKeys.empty()) end = std::max(end, eventKeys.back().time);
    if (!scalarKeys.empty()) end = std::max(end, scalarKeys.back().time);
    if (!positionKeys.empty()) end = std::max(end, positionKeys.back().time);
    if (!scaleKeys.empty()) end = std::max(end, scaleKeys.back().time);
    return end;
}

// Merges two lists that are each in time order. Position keys at 0 and 2 with event keys at 1 and
// 2 give 0, 1, 2 (position), 2 (event). Keys without events are left out, and events on scale keys
// are not gathered. The answers point into the track's own keys, so changing those lists
// invalidates them.
void CineTrack::CollectEvents(std::vector<EventKeyRef>* out) const {
    out->clear();
    if (kind == CINETRACK_SCALAR) return;
    size_t p = 0, e = 0;
    const bool entity = kind == CINETRACK_ENTITY;
    while ((entity && p < positionKeys.size()) || e < eventKeys.size()) {
        // On equal times the position key goes first, because the comparison is <=.
        const bool takePosition =
            entity && p < positionKeys.size() && (e >= eventKeys.size() || positionKeys[p].time <= eventKeys[e].time);
        if (takePosition) {
            if (!positionKeys[p].events.empty()) out->push_back({positionKeys[p].time, &positionKeys[p].events});
            ++p;
        } else {
            if (!eventKeys[e].events.empty()) out->push_back({eventKeys[e].time, &eventKeys[e].events});
            ++e;
        }
    }
}

bool CINE_EvaluateVectorKeys(const std::vector<CineVectorKey>& keys, float t, Vector* value, Vector* derivative) {
    *derivative = Vector(0, 0, 0, 0);
    // The value is left untouched here, so callers must not read it after false; the derivative is
    // already zero.
    if (keys.empty()) return false;
    if (const int32_t end = ClampedKey(keys, t); end >= 0) {
        *value = keys[size_t(end)].value;
        return true;
    }
    const int32_t i = FindSegment(keys, t);
    const CineVectorKey& a = keys[i];
    const CineVectorKey& b = keys[i + 1];
    float d;
    const float u = SegmentU(a.time, b.time, t, &d);
    float out[3], slope[3];
    for (int c = 0; c < 3; ++c) {
        const float va = (&a.value.x)[c], vb = (&b.value.x)[c];
        const float ha = (&a.handle.x)[c], hb = (&b.handle.x)[c];
        // A handle is a point whose offset from the key's value is scaled by the segment length:
        // value 10, handle 12 and length 0.5 put the control point at 11. The same offset is added
        // when leaving a key and subtracted when arriving, so the derivative at a key is three
        // times the offset on both sides and does not jump.
        out[c] = Bezier(va, va + (ha - va) * d, vb - (hb - vb) * d, vb, u, &slope[c]);
        slope[c] = d > 0x1p-128f ? slope[c] / d : 0.0f;
    }
    *value = Vector(out[0], out[1], out[2], 0);
    *derivative = Vector(slope[0], slope[1], slope[2], 0);
    return true;
}

bool CINE_EvaluateScalarKeys(const std::vector<CineScalarKey>& keys, float t, float* value, float* derivative) {
    *derivative = 0.0f;
    if (keys.empty()) return false;
    if (const int32_t end = ClampedKey(keys, t); end >= 0) {
        *value = keys[size_t(end)].value;
        return true;
    }
    const int32_t i = FindSegment(keys, t);
    const CineScalarKey& a = keys[i];
    const CineScalarKey& b = keys[i + 1];
    float d;
    // Here the key stores the offset itself as its slope, so no value is subtracted from it as
    // with a vector handle.
    const float u = SegmentU(a.time, b.time, t, &d);
    *value = Bezier(a.value, a.value + a.slope * d, b.value - b.slope * d, b.value, u, derivative);
    *derivative = d > 0x1p-128f ? *derivative / d : 0.0f;
    return true;
}

CineData::~CineData() {
    // Entries may be null for tracks of an unreadable kind, which delete accepts.
    for (CineTrack* t : tracks) delete t;
    delete[] namePool;
}

void CineData::Release() {
    // The guard stops the unsigned count from wrapping below 0. An object that was not referenced
    // at all is destroyed as well.
    if (refCount > 0) --refCount;
    if (refCount == 0) delete this;
}

// --- Reader ------------------------------------------------------------------------------

void CineReader::Fail(const char* what, const char* field) {
    const uint32_t at = Offset();
    PC_FatalError("LoadCineData() \"%s\": %s %s at cine offset %u (0x%x)", blockName, field, what, at, at);
}

void CineReader::Need(size_t bytes, const char* field) {
    if (Left() < bytes) Fail("runs past the data", field);
}

void CineReader::Align2() {
    if (Offset() & 1) ++cursor;
}

void CineReader::Align4() {
    // The outer mask turns a step of 4 into 0: offset 5 moves by 3, offset 8 stays.
    cursor += (4 - (Offset() & 3)) & 3;
}

const char* CineReader::Text(const char* field) {
    Need(1, field);
    // The search stops at the end of the data, so a text without its zero byte is reported instead
    // of being followed further.
    const void* zero = memchr(cursor, 0, size_t(end - cursor));
    if (!zero) Fail("runs past the data", field);
    const char* text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(zero) + 1;
    return text;
}

// --- Block bodies --------------------------------------------------------------------------

void CINE_ReadEventList(CineReader* r, std::vector<CineEvent*>* events) {
    r->Align2();
    const int16_t count = r->S16("event count");
    // The old events are freed before the count is tested, so a count of zero or below leaves an
    // empty list.
    CINE_FreeEvents(events);
    if (count <= 0) return;
    events->reserve(size_t(count));
    for (int16_t i = 0; i < count; ++i) events->push_back(CINE_LoadEvent(r));
}

void CINE_ReadEventKeys(CineReader* r, std::vector<CineEventKey>* keys) {
    r->Align2();
    const int16_t count = r->S16("event-key count");
    keys->clear();
    if (count <= 0) return;
    keys->resize(size_t(count));
    for (CineEventKey& k : *keys) {
        // Aligned per key, because the event list before it can end at any offset: a key at offset
        // 8 without events ends at 14, and the next starts at 16.
        r->Align4();
        k.time = r->F32("event-key time");
        CINE_ReadEventList(r, &k.events);
    }
}

void CINE_ReadScalarKeys(CineReader* r, std::vector<CineScalarKey>* keys) {
    r->Align2();
    const int16_t count = r->S16("scalar-key count");
    keys->clear();
    if (count <= 0) return;
    keys->resize(size_t(count));
    for (CineScalarKey& k : *keys) {
        r->Align4();
        k.value = r->F32("scalar key");
        k.slope = r->F32("scalar key");
        k.time = r->F32("scalar key");
    }
}

void CINE_ReadVectorKeys(CineReader* r, std::vector<CineVectorKey>* keys) {
    r->Align2();
    const int16_t count = r->S16("vector-key count");
    keys->clear();
    if (count <= 0) return;
    keys->resize(size_t(count));
    for (CineVectorKey& k : *keys) {
        r->Align4();
        float w[7];
        // The stored order is three floats of value, three of handle, then the time.
        for (float& f : w) f = r->F32("vector key");
        k.value = Vector(w[0], w[1], w[2], 0);
        k.handle = Vector(w[3], w[4], w[5], 0);
        k.time = w[6];
        CINE_ReadEventList(r, &k.events);
    }
}

void CINE_ReadEntityRecord(CineReader* r, CineTrack* t) {
    // The label is not kept; reading it moves the cursor to the fields behind it.
    r->Text("entity label");
    r->Align4();
    t->targetTrack = r->S32("entity target");
    // The block stores three components, so the fourth keeps its default of 1.
    for (int i = 0; i < 3; ++i) {
        r->Align4();
        t->vectorParam[i] = r->F32("entity vector");
    }
    t->bindKey = r->S32("entity bind key");
    for (bool& f : t->flags) f = r->U8("entity flags") != 0;
    r->Align4();
    t->bindingType = r->U32("entity binding type");
    // The lists follow in channel order: position, roll, scale, events.
    CINE_ReadVectorKeys(r, &t->positionKeys);
    CINE_ReadScalarKeys(r, &t->scalarKeys);
    CINE_ReadVectorKeys(r, &t->scaleKeys);
    CINE_ReadEventKeys(r, &t->eventKeys);
}

bool LoadCineSpline(CineReader* r, CineTrack** out) {
    *out = nullptr;
    r->Align2();
    const uint16_t mark = r->U16("track mark");
    if (mark != kCineMark) {
        const uint32_t at = r->Offset();
        PC_FatalError("LoadCineSpline() failed %d at cine offset %u (0x%x)", int16_t(mark), at, at);
    }
    const uint8_t kind = r->U8("track kind");
    // An unknown kind leaves the slot null and the cursor just behind the kind byte. Its body is
    // not skipped, so the next mark must follow directly.
    if (kind < CINETRACK_EVENTS || kind > CINETRACK_ENTITY) return false;
    CineTrack* t = new CineTrack;
    t->kind = kind;
    *out = t;
    switch (kind) {
        case CINETRACK_SCALAR: CINE_ReadScalarKeys(r, &t->scalarKeys); break;
        case CINETRACK_ENTITY: CINE_ReadEntityRecord(r, t); break;
        default: CINE_ReadEventKeys(r, &t->eventKeys); break;
    }
    return true;
}

bool LoadCineData(CineReader* r, CineData* cine) {
    r->Align2();
    // Checked before anything else is read; this is the one failure that answers false instead of
    // ending the program.
    if (r->U16("version") != kCineBlockVersion) return false;
    r->Align2();
    r->flags = r->U16("flags");
    cine->name = r->Text("name");
    // From here on, read errors name this cinematic.
    r->blockName = cine->name;
    r->nameSlots.push_back(&cine->name);
    r->Align4();
    cine->triggerNumber = r->S32("trigger number");
    r->U32("reserved word");
    cine->length = r->F32("length");
    r->Align2();
    const int16_t trackCount = r->S16("track count");
    if (trackCount > 0) {
        cine->tracks.reserve(size_t(trackCount));
        for (int16_t i = 0; i < trackCount; ++i) {
            // Stored before its body is read, so the CineData owns it even
            // when the body turns out to be bad.
            cine->tracks.push_back(nullptr);
            // The result is ignored on purpose of position: a null entry stays in the list, so
            // later tracks keep their indices.
            LoadCineSpline(r, &cine->tracks.back());
        }
    }
    const uint32_t at = r->Offset();
    r->Align2();
    const uint16_t endMark = r->U16("end mark");
    if (endMark != kCineMark)
        PC_FatalError("LoadCineData() \"%s\" failed %d at cine offset %u (0x%x)", cine->name, int16_t(endMark), at, at);
    return true;
}

// The first pass sums the sizes and the second copies: "Intro" and "A" need 6 + 2 = 8 bytes. The
// caller owns the result and frees it with delete[].
char* CINE_CopyNames(CineReader* r) {
    size_t bytes = 0;
    for (const char** slot : r->nameSlots) bytes += strlen(*slot) + 1;
    if (!bytes) return nullptr;
    char* pool = new char[bytes];
    char* at = pool;
    for (const char** slot : r->nameSlots) {
        const size_t n = strlen(*slot) + 1;
        memcpy(at, *slot, n);
        *slot = at;
        at += n;
    }
    r->nameSlots.clear();
    return pool;
}

CineData* CINE_CreateCineData(const void* block, size_t size, bool copyNames) {
    if (!s_list) QENCine_Init();
    CineData* cine = new CineData;
    CineReader reader(block, size);
    if (!LoadCineData(&reader, cine)) {
        delete cine;
        return nullptr;
    }
    // The slots live in the local reader, so the copy has to happen before it goes. Without a copy
    // the names still point into the block, which must then outlive the CineData.
    if (copyNames) cine->namePool = CINE_CopyNames(&reader);
    cine->transform = MATH_IdentityMatrix;
    // The list takes the one reference, so the pointer answered below is borrowed.
    CINE_AddCineData(cine);
    return cine;
}

// --- The list ------------------------------------------------------------------------------

const std::vector<CineData*>& CINE_GetCineList() {
    static const std::vector<CineData*> empty;
    return s_list ? *s_list : empty;
}

CineData* CINE_FindCineData(const char* name) {
    if (!s_list || !name) return nullptr;
    for (CineData* c : *s_list)
        if (UTIL_CompareNoCase(c->name, name) == 0) return c;
    return nullptr;
}

void CINE_AddCineData(CineData* cine) {
    if (!s_list) {
        s_list = new std::vector<CineData*>;
        s_list->reserve(32);
    }
    // The old cinematic leaves the list first, so a lookup finds the new one. It survives as long
    // as others still hold references to it.
    if (CineData* old = CINE_FindCineData(cine->name)) CINE_RemoveCineData(old);
    cine->AddRef();
    s_list->push_back(cine);
}

void CINE_RemoveCineData(CineData* cine) {
    if (!s_list) return;
    auto it = std::find(s_list->begin(), s_list->end(), cine);
    if (it == s_list->end()) return;
    // Erased before the release, which may destroy the object.
    s_list->erase(it);
    cine->Release();
}

void CINE_ReleaseAllCineData() {
    if (!s_list) return;
    std::vector<CineData*>* list = s_list;
    // Cleared first, so code reached while the entries are released sees no list rather than one
    // half destroyed.
    s_list = nullptr;
    for (CineData* c : *list) c->Release();
    delete list;
}

bool CINE_HasCineList() {
    return s_list != nullptr;
}
