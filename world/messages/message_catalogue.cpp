/*
 * Builds two constant tables, messages and queries, by including the same catalogue list twice
 * under different macro definitions. Compile-time checks prove the tables sorted, and the lookups
 * rely on that order for their binary searches. Message lookups also weigh the receiver and fall
 * back to a shared row for action codes. The pointers handed out refer to static tables, so
 * callers never free them.
 */
#include "world/messages/message_catalogue.h"

#include <cstddef>

#include "core/math/matrix.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

template <class D>
constexpr bool kHasRecordSize = D::kind == MSGDATA_RECORD || D::kind == MSGDATA_INOUT;

// Only the records level code may hand over are measured: an engine
// record's type may be one the world layer only names.
template <class D>
constexpr uint16_t SizeOf() {
    // The discarded branch is never instantiated, so sizeof is not applied to a type that is only
    // declared here.
    if constexpr (kHasRecordSize<D>)
        return uint16_t(sizeof(typename D::Type));
    else
        return 0;
}
template <class D>
constexpr uint16_t AlignOf() {
    if constexpr (kHasRecordSize<D>)
        return uint16_t(alignof(typename D::Type));
    else
        return 1;
}

constexpr MessageInfo kMessages[] = {
#define MESSAGE(name, code, data) {#name, code, MSGTO_ANY, data::kind, SizeOf<data>(), AlignOf<data>()},
#define MESSAGE_TO(name, code, receiver, data) {#name, code, receiver, data::kind, SizeOf<data>(), AlignOf<data>()},
#define QUERY(name, number, data, answer)
#define QUERY_ALSO(name, number, data, answer)
#include "world/messages/message_catalogue.inc"
#undef MESSAGE
#undef MESSAGE_TO
#undef QUERY
#undef QUERY_ALSO
};
constexpr int32_t kMessageCount = int32_t(sizeof kMessages / sizeof kMessages[0]);

// QUERY_ALSO expands to nothing here, so a further name for a number adds no row and the numbers
// can stay strictly rising.
constexpr QueryInfo kQueries[] = {
#define MESSAGE(name, code, data)
#define MESSAGE_TO(name, code, receiver, data)
#define QUERY(name, number, data, answer) {#name, number, data::kind, SizeOf<data>(), AlignOf<data>(), answer::kind},
#define QUERY_ALSO(name, number, data, answer)
#include "world/messages/message_catalogue.inc"
#undef MESSAGE
#undef MESSAGE_TO
#undef QUERY
#undef QUERY_ALSO
};
constexpr int32_t kQueryCount = int32_t(sizeof kQueries / sizeof kQueries[0]);

// Rows rise by code; the rows of one code rise by receiver (its row for any
// receiver first), one each.
constexpr bool MessagesAreOrdered() {
    for (int32_t i = 1; i < kMessageCount; ++i) {
        const MessageInfo& a = kMessages[i - 1];
        const MessageInfo& b = kMessages[i];
        // Equal receivers under one code fail too, which rules out duplicate rows.
        if (a.code > b.code || (a.code == b.code && a.receiver >= b.receiver)) return false;
    }
    return true;
}
static_assert(MessagesAreOrdered(), "message rows rise by code, and the rows of one code by receiver");

constexpr bool QueriesAreOrdered() {
    for (int32_t i = 1; i < kQueryCount; ++i)
        if (kQueries[i - 1].number >= kQueries[i].number) return false;
    return true;
}
static_assert(QueriesAreOrdered(), "query rows rise by number, one row each");

// A code no row names is unknown, except the heroine's action codes.
constexpr MessageInfo kActionRow{"an action", 0, MSGTO_ANY, MSGDATA_NONE, 0, 1};

// Lower bound: the first row whose code is not below the one asked, or kMessageCount when there is
// none. With codes 5, 5, 9, asking for 5 gives index 0 and asking for 7 gives 2, so callers must
// still compare the code.
int32_t FirstRowOf(uint32_t code) {
    int32_t lo = 0, hi = kMessageCount;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (kMessages[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

const MessageInfo* MSG_FindMessage(uint32_t code, MessageReceiver receiver) {
    const MessageInfo* any = nullptr;
    for (int32_t i = FirstRowOf(code); i < kMessageCount && kMessages[i].code == code; ++i) {
        if (kMessages[i].receiver == receiver) return &kMessages[i];
        // The row for any receiver sorts first, so it is only remembered while the scan goes on to
        // look for the receiver's own.
        if (kMessages[i].receiver == MSGTO_ANY) any = &kMessages[i];
    }
    if (any) return any;
    // Reached only when no row fits. The shared row's code is 0, so callers must not read the
    // asked code back from it.
    if (MSG_IsActionCode(code)) return &kActionRow;
    return nullptr;
}

// Returns how many rows were stored, not how many exist: a code with three rows and a capacity of
// 2 gives 2.
int32_t MSG_FindMessageRows(uint32_t code, const MessageInfo** rows, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = FirstRowOf(code); i < kMessageCount && kMessages[i].code == code; ++i)
        if (n < capacity) rows[n++] = &kMessages[i];
    if (n == 0 && MSG_IsActionCode(code) && capacity > 0) rows[n++] = &kActionRow;
    return n;
}

const QueryInfo* MSG_FindQuery(uint32_t number) {
    int32_t lo = 0, hi = kQueryCount;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (kQueries[mid].number < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search may end one past the last row, so the bound is tested before the row is read.
    return lo < kQueryCount && kQueries[lo].number == number ? &kQueries[lo] : nullptr;
}

const MessageInfo* MSG_MessageRows(int32_t* count) {
    *count = kMessageCount;
    return kMessages;
}

const QueryInfo* MSG_QueryRows(int32_t* count) {
    *count = kQueryCount;
    return kQueries;
}

MessageReceiver MSG_ReceiverOf(const Instance* instance) {
    const ObjectData* object = instance ? instance->object : nullptr;
    // A null instance and one without object data both read codes as a plain object.
    if (!object) return MSGTO_OBJECT;
    // The enemy flag is tested before the character flag, so an object with both counts as an
    // enemy, not as the player.
    if (object->flags2 & kObjectEnemy) return MSGTO_ENEMY;
    if (object->flags & kObjectCharacter) return MSGTO_PLAYER;
    return MSGTO_OBJECT;
}
