/*
 * Checks the animation records of a loaded object and then answers lookups in them.
 * ANIM_CheckObjectData walks the animation list, the event lists and the graph programs, and
 * stores the animation count that later lookups use as their limit, so it has to run before them.
 * The lookups return null for a missing object or table and for a number out of range. The two
 * total-movement functions go from a table row to its first animation number and on to the loaded
 * block.
 */
#include "anim/anim_object_data.h"

#include <vector>

#include "anim/anim_decode.h"
#include "anim/anim_registry.h"
#include "core/resources/section_bounds.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// The largest count that fits the int16_t animIdCount.
constexpr int32_t kMaxAnimNumbers = 0x7FFF;

// The list stores no length and ends at an id of -1, so each pair is bounds-checked before it is
// read. A null list counts as 0.
int32_t CountAnimList(const SectionBounds& bounds, const AnimIdPair* list) {
    int32_t n = 0;
    for (; list; ++n) {
        bounds.Array(list + n, 1, "animation list");
        if (list[n].id == -1) break;
        // Entry n is a real animation here, so at n = 32767 the list already holds 32768, one more
        // than the count can store.
        if (n == kMaxAnimNumbers) bounds.Fail("animation list", "holds more than 32767 animations");
    }
    return n;
}

void CheckEvents(const SectionBounds& bounds, const uint8_t* events) {
    const uint8_t* at = events;
    for (;;) {
        // Only the 16-bit word is checked at first, since an end marker may be the last thing in
        // the section; the full record is checked once its length is known.
        bounds.Array(reinterpret_cast<const uint16_t*>(at), 1, "frame-event list");
        const uint16_t word = ANIM_ReadU16(at);
        if (word == kAnimEventListEnd) return;
        // The top four bits give the record's length in 32-bit words, header included: a 3 there
        // means 12 bytes.
        const uint32_t words = word >> 12;
        // A length of 0 would also keep the loop on the same record forever.
        if (words < 2) bounds.Fail("frame-event list", "holds a record shorter than its header");
        bounds.Array(reinterpret_cast<const uint32_t*>(at), words, "frame-event list");
        at += 4 * words;
    }
}

// Every word a run can reach from an entry lies in the code, literals
// included, and every jump lands in it.
void CheckCode(const SectionBounds& bounds, const uint32_t* code, uint32_t words, uint32_t start) {
    // Follows the control flow instead of reading the words in a row. pending holds branch targets
    // still to visit, and seen ends a path at a word already visited, so loops in the code cannot
    // keep the walk going.
    std::vector<bool> seen(words, false);
    std::vector<uint32_t> pending = {start};
    while (!pending.empty()) {
        uint32_t i = pending.back();
        pending.pop_back();
        for (;;) {
            // Must come before seen[i] and code[i] are read, as both hold exactly this many words.
            if (i >= words) bounds.Fail("anim-graph program", "runs past the end of its code");
            if (seen[i]) break;
            seen[i] = true;
            const uint32_t word = code[i];
            const uint32_t opcode = word >> 24;
            if (opcode == 123) break;
            // The word after opcode 2 is data and is stepped over; read as an instruction, its
            // bits would pass for an opcode.
            if (opcode == 2) {
                if (i + 1 >= words) bounds.Fail("anim-graph program", "pushes a literal past the end of its code");
                i += 2;
                continue;
            }
            if (opcode == 99 || opcode == 100) {
                // The low 24 bits are a signed offset from the word after the jump; shifting up
                // and back extends the sign. At word 10, an offset of -2 leads to word 9.
                const int32_t offset = int32_t(word << 8) >> 8;
                // In 64 bits the sum cannot wrap around before the range test.
                const int64_t target = int64_t(i) + 1 + offset;
                if (target < 0 || target >= int64_t(words)) bounds.Fail("anim-graph program", "jumps outside its code");
                // Opcode 99 always jumps. Opcode 100 may also fall through, so its target is
                // queued and the walk goes on with the next word.
                if (opcode == 99) {
                    i = uint32_t(target);
                    continue;
                }
                pending.push_back(uint32_t(target));
            }
            ++i;
        }
    }
}

void CheckProgram(const SectionBounds& bounds, const AnimProgram* program) {
    bounds.Record(program, "anim-graph program", false);
    const Ptr32<uint32_t>* entries = bounds.Array(program->entries.Get(), kAnimProgramEntries, "anim-graph entries");
    if (!entries) bounds.Fail("anim-graph entries", "are missing");
    const uint32_t* code = bounds.Array(program->code.Get(), int64_t(program->codeWords), "anim-graph code");
    for (int32_t e = 0; e < kAnimProgramEntries; ++e) {
        // Entries are addresses, compared as integers because one may lie outside the code, where
        // ordering pointers means nothing. An entry 12 bytes past the start becomes word 3; one
        // between two words is refused.
        const uintptr_t at = reinterpret_cast<uintptr_t>(entries[e].Get());
        const uintptr_t base = reinterpret_cast<uintptr_t>(code);
        if (!code || at < base || at >= base + 4 * uintptr_t(program->codeWords) || (at - base) % 4 != 0)
            bounds.Fail("anim-graph entry", "does not begin a word of its program's code");
        CheckCode(bounds, code, program->codeWords, uint32_t((at - base) / 4));
    }
}

}  // namespace

void ANIM_CheckObjectData(const SectionBounds& bounds, ObjectData* object) {
    // Comes first because the event lists run parallel to the animation list and are checked up to
    // this count.
    object->animIdCount = int16_t(CountAnimList(bounds, object->animIds.Get()));
    bounds.Array(object->animTable.Get(), object->animTable ? object->animCount : 0, "animation table");
    if (object->eventLists) {
        const Ptr32<uint8_t>* lists = bounds.Array(object->eventLists.Get(), object->animIdCount, "frame-event lists");
        for (int32_t n = 0; n < object->animIdCount; ++n)
            if (lists[n]) CheckEvents(bounds, lists[n]);
    }
    if (object->programs) {
        const Ptr32<AnimProgram>* programs = bounds.Array(object->programs.Get(), object->programCount, "anim-graph programs");
        for (int32_t p = 0; p < object->programCount; ++p)
            if (programs[p]) CheckProgram(bounds, programs[p]);
    } else if (object->programCount != 0) {
        // A count without a table is cleared, so a loop up to programCount does not follow a null
        // table.
        object->programCount = 0;
    }
}

const AnimData* OBJECT_GetAnimEntry(const ObjectData* object, int32_t n) {
    if (!object || !object->animIds || n < 0 || n >= object->animIdCount) return nullptr;
    // n only picks the pair; the registry is asked for the row stored in it.
    return ANIM_GetCheckedAnim(object->animIds[n].row);
}

const AnimEntry* OBJECT_GetAnimTableRow(const ObjectData* object, int32_t n) {
    if (!object || !object->animTable || n < 0 || n >= object->animCount) return nullptr;
    return &object->animTable[n];
}

const AnimEntry* OBJECT_FindAnimTableRow(const ObjectData* object, uint32_t address) {
    // Addresses below the table are refused first, so the unsigned subtraction cannot wrap.
    if (!object || !object->animTable || address < object->animTable.Raw()) return nullptr;
    const uint32_t offset = address - object->animTable.Raw();
    if (offset % sizeof(AnimEntry) != 0) return nullptr;
    // An address past the last row is caught by the range test in this call.
    return OBJECT_GetAnimTableRow(object, int32_t(offset / sizeof(AnimEntry)));
}

const AnimEntry* ANIM_GetAnimEntry(const Instance* instance, int32_t n) {
    // A negative 16-bit number widened to 32 bits, such as -1, has this bit set as well.
    if (!instance || (n & 0x8000)) return nullptr;
    return OBJECT_GetAnimTableRow(instance->object, n);
}

const uint8_t* OBJECT_GetAnimEvents(const ObjectData* object, int32_t n) {
    // The event lists have no count of their own; they share the animation list's.
    if (!object || !object->eventLists || n < 0 || n >= object->animIdCount) return nullptr;
    return object->eventLists[n];
}

const AnimProgram* OBJECT_GetAnimProgram(const ObjectData* object, int32_t state) {
    if (!object || !object->programs || state < 0 || state >= object->programCount) return nullptr;
    return object->programs[state];
}

namespace {

const AnimData* FirstAnimOf(const Instance* instance, int32_t row) {
    const AnimEntry* entry = ANIM_GetAnimEntry(instance, row);
    return entry ? OBJECT_GetAnimEntry(instance->object, entry->anims[0]) : nullptr;
}

}  // namespace

Vector ANIM_GetTotalDisplacement(const Instance* instance, int32_t row) {
    const AnimData* anim = FirstAnimOf(instance, row);
    return anim ? ANIM_GetTotalDisplacementVector(anim) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

Quaternion ANIM_GetTotalRotation(const Instance* instance, int32_t row) {
    // The identity rotation is the answer when the row or its animation is missing.
    Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    if (const AnimData* anim = FirstAnimOf(instance, row)) q.FromRotationVector(ANIM_GetTotalRotationVector(anim));
    return q;
}
