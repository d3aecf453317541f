#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_queue.h"
#include "world/messages/message_records.h"
#include "world/statemachine/state_messages.h"

// The message catalogue: every message code and query number the heroine,
// the objects, the enemies and the world exchange, each declared once in
// message_catalogue.inc with its name and the kind of data it carries.
// Senders post and readers read a code only through its entry, so a code
// posted or read with another type than its entry's does not compile.
//
// Adding a code: one row in message_catalogue.inc, in the block of its
// range, named for what it tells:
//     MESSAGE(kMsgProxyContact, 0x200009, MsgRecord<ProxyContact>)
// The data kinds:
//     MsgNone                no data; readers ignore the word
//     MsgValue<T>            a value of T (an integer, enum, bool or float)
//                            carried in the word itself
//     MsgInstance            an instance, or none
//     MsgRecord<T>           the address of one T the reader reads, or none
//     MsgInOut<T>            the address of one T the reader also writes
//                            (an answer, a count), or none
//     MsgEngineRecord<T>     the address of one T only the engine builds:
//                            it holds the engine's own pointers, so level
//                            code may post the code only without data
//     MsgText                the address of a terminated text, or none
//     MsgStateArgument       the argument of a state change, whose meaning
//                            the state entered or left gives
// A record type lives in message_records.h or message_payloads.h (plain
// data, fixed-width fields, static_asserts on its size and the offsets that
// matter), never in a reader's or a sender's file. A code that means
// another thing to the heroine, the enemies or the objects gets a row for
// that receiver beside its row for the others:
//     MESSAGE_TO(kMsgEnemyNoStations, 0x2000002, MSGTO_ENEMY, MsgValue<int32_t>)
// A query has the kind of the data it is asked with (MsgNone without) and
// of its answer:
//     QUERY(kQueryModelPoint, 215, MsgInOut<ModelPointRequest>, MsgRecord<Vector>)
//
// Posting (instance messages, answered at once):
//     MSG_Post<kMsgProxyContact>(player, &contact);
//     MSG_Post<kMsgAnimEnd>(instance);
//     MSG_Broadcast<kMsgBreakBroadcast>(sender, kindMask, instance);
// Reading, in a message handler that has the code and the word:
//     if (const ProxyContact* c = MSG_Read<kMsgProxyContact>(code, word)) ...
// or from a message record (the heroine's and the state machines'
// {code, data}, a queue's pair), which answers nothing (null, 0, false)
// when the message carries another code:
//     if (const ProxyContact* c = MSG_Read<kMsgProxyContact>(*message)) ...
//     case kMsgAnimEnd.code: ...
// The heroine's messages carry pointer-sized data: MSG_Make<entry>(data)
// builds the {code, data} message and MSG_QueueAdd<entry>(queue, data,
// flags) queues one. Queries:
//     const Vector* point = MSG_Query<kQueryModelPoint>(object, &request);
//     ... in the query handler:
//     ModelPointRequest* request = MSG_QueryData<kQueryModelPoint>();
//     return MSG_Answer<kQueryModelPoint>(point);
//
// Level code and loaded data may post any code with any word: what they
// post passes the catalogue's guard (message_guard.h) where it enters.

// ---------------------------------------------------------------------------
// Data kinds.

enum MessageDataKind : uint8_t {
    MSGDATA_NONE,
    MSGDATA_VALUE,
    MSGDATA_INSTANCE,
    MSGDATA_RECORD,
    MSGDATA_INOUT,
    MSGDATA_ENGINE,
    MSGDATA_TEXT,
    MSGDATA_STATE,
};

struct MsgNone {
    static constexpr MessageDataKind kind = MSGDATA_NONE;
};
template <class T>
struct MsgValue {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a value is a number, a flag or an enum");
    static_assert(sizeof(T) <= 4 || std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>,
                  "a message word holds 32 bits; only answers hold 64");
    using Type = T;
    static constexpr MessageDataKind kind = MSGDATA_VALUE;
};
struct MsgInstance {
    using Type = Instance;
    static constexpr MessageDataKind kind = MSGDATA_INSTANCE;
};
template <class T>
struct MsgRecord {
    using Type = T;
    static constexpr MessageDataKind kind = MSGDATA_RECORD;
};
template <class T>
struct MsgInOut {
    using Type = T;
    static constexpr MessageDataKind kind = MSGDATA_INOUT;
};
template <class T>
struct MsgEngineRecord {
    using Type = T;
    static constexpr MessageDataKind kind = MSGDATA_ENGINE;
};
struct MsgText {
    using Type = char;
    static constexpr MessageDataKind kind = MSGDATA_TEXT;
};
struct MsgStateArgument {
    static constexpr MessageDataKind kind = MSGDATA_STATE;
};

// Who reads a code: its row for every receiver, or the heroine's, the
// enemies' or the objects' own where one of them reads the code
// differently.
enum MessageReceiver : uint8_t {
    MSGTO_ANY,
    MSGTO_PLAYER,
    MSGTO_ENEMY,
    MSGTO_OBJECT,
};

// A catalogue entry. The data kind is in the type; the code is the value,
// which case labels and comparisons take as it is. Posting or asking with
// an entry goes through the typed helpers below: the untyped calls refuse
// an entry (they are deleted for it).
template <class Data>
struct MessageCode {
    uint32_t code;
    constexpr operator uint32_t() const { return code; }
};
template <class Data, class Answer>
struct QueryCode {
    uint32_t number;
    constexpr operator uint32_t() const { return number; }
};

// ---------------------------------------------------------------------------
// What a sender hands over and a reader gets, by data kind.

template <class Data>
struct MsgTraits;
template <>
struct MsgTraits<MsgNone> {};
template <class T>
struct MsgTraits<MsgValue<T>> {
    using Arg = T;
    using Read = T;
};
template <>
struct MsgTraits<MsgInstance> {
    using Arg = const Instance*;
    using Read = Instance*;
};
template <class T>
struct MsgTraits<MsgRecord<T>> {
    using Arg = const T*;
    using Read = const T*;
};
template <class T>
struct MsgTraits<MsgInOut<T>> {
    using Arg = T*;
    using Read = T*;
};
template <class T>
struct MsgTraits<MsgEngineRecord<T>> {
    using Arg = const T*;
    using Read = T*;  // the engine's own record: a reader may mark it
};
template <>
struct MsgTraits<MsgText> {
    using Arg = const char*;
    using Read = const char*;
};
template <>
struct MsgTraits<MsgStateArgument> {
    using Arg = uintptr_t;
    using Read = uintptr_t;
};

template <class Data>
inline constexpr bool kMsgCarries = Data::kind != MSGDATA_NONE;

namespace msgdetail {

template <class E>
struct EntryTypes;
template <class D>
struct EntryTypes<MessageCode<D>> {
    using Data = D;
};
template <class D, class A>
struct EntryTypes<QueryCode<D, A>> {
    using Data = D;
    using Answer = A;
};

template <auto entry>
using Data = typename EntryTypes<std::remove_cvref_t<decltype(entry)>>::Data;
template <auto query>
using Answer = typename EntryTypes<std::remove_cvref_t<decltype(query)>>::Answer;

template <class E>
inline constexpr bool kIsMessage = false;
template <class D>
inline constexpr bool kIsMessage<MessageCode<D>> = true;
template <class E>
inline constexpr bool kIsQuery = false;
template <class D, class A>
inline constexpr bool kIsQuery<QueryCode<D, A>> = true;

// The word a datum travels as. Signed values are widened with their sign, as
// the pointer-sized messages of the state machines carry them.
template <class D>
uintptr_t Encode(typename MsgTraits<D>::Arg a) {
    if constexpr (D::kind == MSGDATA_VALUE) {
        using T = typename D::Type;
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<uint32_t>(a);
        else if constexpr (std::is_same_v<T, bool>)
            return a ? 1u : 0u;
        else if constexpr (std::is_enum_v<T>)
            return uintptr_t(intptr_t(std::underlying_type_t<T>(a)));
        else if constexpr (std::is_signed_v<T>)
            return uintptr_t(intptr_t(a));
        else
            return uintptr_t(a);
    } else if constexpr (D::kind == MSGDATA_STATE) {
        return a;
    } else {
        return reinterpret_cast<uintptr_t>(a);
    }
}

template <class D>
typename MsgTraits<D>::Read Decode(uintptr_t word) {
    using R = typename MsgTraits<D>::Read;
    if constexpr (D::kind == MSGDATA_VALUE) {
        using T = typename D::Type;
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<float>(uint32_t(word));
        else if constexpr (std::is_same_v<T, bool>)
            return uint32_t(word) != 0;
        else if constexpr (sizeof(T) == 8)
            return T(word);
        else
            return T(uint32_t(word));
    } else if constexpr (D::kind == MSGDATA_STATE) {
        return word;
    } else {
        return reinterpret_cast<R>(word);
    }
}

// A datum of a 32-bit transport: addresses must lie below 4 GB.
template <class D>
uint32_t Word32(typename MsgTraits<D>::Arg a) {
    if constexpr (D::kind == MSGDATA_VALUE || D::kind == MSGDATA_STATE)
        return uint32_t(Encode<D>(a));
    else
        return PTR32_Address(a);
}

}  // namespace msgdetail

// ---------------------------------------------------------------------------
// The untyped calls do not take an entry: its data would go unchecked.

template <class D>
uint64_t INSTANCE_Post(Instance*, MessageCode<D>, uint32_t) = delete;
template <class D>
void INSTANCE_Broadcast(Instance*, uint32_t, MessageCode<D>, uint32_t) = delete;
template <class D>
void MSG_QueueAdd(StateMessageQueue*, MessageCode<D>, uintptr_t, uint32_t) = delete;
template <class D>
void MSG_QueueAdd(MessageQueue*, MessageCode<D>, uint32_t, uint32_t) = delete;
template <class D, class A>
uint64_t INSTANCE_QueryWithData(Instance*, QueryCode<D, A>, uint32_t) = delete;
// A query asked without data answers a plain value through the untyped
// call; one asked with data, or answering an address, goes through
// MSG_Query.
template <class D, class A>
    requires(D::kind != MSGDATA_NONE || A::kind != MSGDATA_VALUE)
uint64_t INSTANCE_Query(Instance*, QueryCode<D, A>) = delete;

// ---------------------------------------------------------------------------
// Instance messages (INSTANCE_Post, INSTANCE_Broadcast).

template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && !kMsgCarries<msgdetail::Data<entry>>)
uint64_t MSG_Post(Instance* target) {
    return INSTANCE_Post(target, entry.code, 0);
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
uint64_t MSG_Post(Instance* target, typename MsgTraits<msgdetail::Data<entry>>::Arg data) {
    return INSTANCE_Post(target, entry.code, msgdetail::Word32<msgdetail::Data<entry>>(data));
}

template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && !kMsgCarries<msgdetail::Data<entry>>)
void MSG_Broadcast(Instance* sender, uint32_t kindMask) {
    INSTANCE_Broadcast(sender, kindMask, entry.code, 0);
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
void MSG_Broadcast(Instance* sender, uint32_t kindMask, typename MsgTraits<msgdetail::Data<entry>>::Arg data) {
    INSTANCE_Broadcast(sender, kindMask, entry.code, msgdetail::Word32<msgdetail::Data<entry>>(data));
}

// The word of a message as its 32-bit transports carry it (a queue node, a
// stored wave post).
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
uint32_t MSG_WordOf(typename MsgTraits<msgdetail::Data<entry>>::Arg data) {
    return msgdetail::Word32<msgdetail::Data<entry>>(data);
}

// ---------------------------------------------------------------------------
// Pointer-sized messages: the heroine's and the state machines'.

template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && !kMsgCarries<msgdetail::Data<entry>>)
StateMessage MSG_Make() {
    return StateMessage{entry.code, 0};
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
StateMessage MSG_Make(typename MsgTraits<msgdetail::Data<entry>>::Arg data) {
    return StateMessage{entry.code, msgdetail::Encode<msgdetail::Data<entry>>(data)};
}

template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && !kMsgCarries<msgdetail::Data<entry>>)
void MSG_QueueAdd(StateMessageQueue* queue, uint32_t flags) {
    MSG_QueueAdd(queue, entry.code, 0, flags);
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
void MSG_QueueAdd(StateMessageQueue* queue, typename MsgTraits<msgdetail::Data<entry>>::Arg data, uint32_t flags) {
    MSG_QueueAdd(queue, entry.code, msgdetail::Encode<msgdetail::Data<entry>>(data), flags);
}

// ---------------------------------------------------------------------------
// Reading. A handler reads the word of the code it was handed; the forms
// with a message record answer nothing for a message of another code.

template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
typename MsgTraits<msgdetail::Data<entry>>::Read MSG_Read(uint32_t code, uintptr_t word) {
    using Read = typename MsgTraits<msgdetail::Data<entry>>::Read;
    return code == entry.code ? msgdetail::Decode<msgdetail::Data<entry>>(word) : Read{};
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
typename MsgTraits<msgdetail::Data<entry>>::Read MSG_Read(uint32_t code, const void* data) {
    return MSG_Read<entry>(code, reinterpret_cast<uintptr_t>(data));
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
typename MsgTraits<msgdetail::Data<entry>>::Read MSG_Read(const StateMessage& message) {
    return MSG_Read<entry>(message.code, message.data);
}
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>>)
typename MsgTraits<msgdetail::Data<entry>>::Read MSG_Read(const MessagePair& message) {
    return MSG_Read<entry>(message.code, uintptr_t(message.data));
}

// One reading for several codes of one data kind (a case that handles
// them alike).
template <auto first, auto... others>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(first)>> &&
             (std::is_same_v<msgdetail::Data<first>, msgdetail::Data<others>> && ...))
typename MsgTraits<msgdetail::Data<first>>::Read MSG_ReadAny(uint32_t code, uintptr_t word) {
    using Read = typename MsgTraits<msgdetail::Data<first>>::Read;
    if (code != first.code && ((code != others.code) && ...)) return Read{};
    return msgdetail::Decode<msgdetail::Data<first>>(word);
}
template <auto first, auto... others>
typename MsgTraits<msgdetail::Data<first>>::Read MSG_ReadAny(const StateMessage& message) {
    return MSG_ReadAny<first, others...>(message.code, message.data);
}

// ---------------------------------------------------------------------------
// Queries (INSTANCE_Query, INSTANCE_QueryWithData).

template <auto query>
using MsgAnswer = typename MsgTraits<msgdetail::Answer<query>>::Read;

template <auto query>
    requires(msgdetail::kIsQuery<std::remove_cvref_t<decltype(query)>> && !kMsgCarries<msgdetail::Data<query>>)
MsgAnswer<query> MSG_Query(Instance* target) {
    return msgdetail::Decode<msgdetail::Answer<query>>(uintptr_t(INSTANCE_Query(target, query.number)));
}
template <auto query>
    requires(msgdetail::kIsQuery<std::remove_cvref_t<decltype(query)>> && kMsgCarries<msgdetail::Data<query>>)
MsgAnswer<query> MSG_Query(Instance* target, typename MsgTraits<msgdetail::Data<query>>::Arg data) {
    const uint64_t answer =
        INSTANCE_QueryWithData(target, query.number, msgdetail::Word32<msgdetail::Data<query>>(data));
    return msgdetail::Decode<msgdetail::Answer<query>>(uintptr_t(answer));
}

// In a query handler: the data the query was asked with.
template <auto query>
    requires(msgdetail::kIsQuery<std::remove_cvref_t<decltype(query)>> && kMsgCarries<msgdetail::Data<query>>)
typename MsgTraits<msgdetail::Data<query>>::Read MSG_QueryData() {
    return msgdetail::Decode<msgdetail::Data<query>>(INSTANCE_GetQueryData());
}

// A query handler's answer.
template <auto query>
    requires(msgdetail::kIsQuery<std::remove_cvref_t<decltype(query)>>)
uint64_t MSG_Answer(typename MsgTraits<msgdetail::Answer<query>>::Arg answer) {
    using A = msgdetail::Answer<query>;
    if constexpr (A::kind == MSGDATA_VALUE && sizeof(typename A::Type) == 8)
        return uint64_t(answer);
    else
        return msgdetail::Word32<A>(answer);
}

// ---------------------------------------------------------------------------
// The entries.

#define MESSAGE(name, code, data) inline constexpr MessageCode<data> name{code};
#define MESSAGE_TO(name, code, receiver, data) inline constexpr MessageCode<data> name{code};
#define QUERY(name, number, data, answer) inline constexpr QueryCode<data, answer> name{number};
#define QUERY_ALSO(name, number, data, answer) inline constexpr QueryCode<data, answer> name{number};
#include "world/messages/message_catalogue.inc"
#undef MESSAGE
#undef MESSAGE_TO
#undef QUERY
#undef QUERY_ALSO

// The heroine's input messages: action n (1 to 235) held, pressed or
// released. They carry no data.
inline constexpr uint32_t kMsgActionPressed = 0x80000000u;
inline constexpr uint32_t kMsgActionReleased = 0x20000000u;
constexpr uint32_t MSG_ActionHeld(int32_t action) {
    return uint32_t(action);
}
constexpr uint32_t MSG_ActionPressed(int32_t action) {
    return kMsgActionPressed | uint32_t(action);
}
constexpr uint32_t MSG_ActionReleased(int32_t action) {
    return kMsgActionReleased | uint32_t(action);
}
// Whether a code is one of them.
constexpr bool MSG_IsActionCode(uint32_t code) {
    const uint32_t action = code & ~(kMsgActionPressed | kMsgActionReleased);
    const uint32_t mode = code & (kMsgActionPressed | kMsgActionReleased);
    return action >= 1 && action <= 235 && mode != (kMsgActionPressed | kMsgActionReleased);
}

// ---------------------------------------------------------------------------
// The catalogue at run time: what the guard of level code's messages and
// the warnings read.

struct MessageInfo {
    const char* name;
    uint32_t code;
    MessageReceiver receiver;
    MessageDataKind kind;
    uint16_t size;       // of the record (0 for the kinds without one)
    uint16_t alignment;  // of the record (1 for the kinds without one)
};
struct QueryInfo {
    const char* name;
    uint32_t number;
    MessageDataKind kind;  // of the data it is asked with
    uint16_t size;
    uint16_t alignment;
    MessageDataKind answer;
};

// The row of a code for a receiver: the receiver's own row, else the row for
// any; null for a code the catalogue does not know for it. An action code
// answers a row of its own with no data.
const MessageInfo* MSG_FindMessage(uint32_t code, MessageReceiver receiver);
// Every row of a code (one per receiver that reads it its own way).
int32_t MSG_FindMessageRows(uint32_t code, const MessageInfo** rows, int32_t capacity);
const QueryInfo* MSG_FindQuery(uint32_t number);
// All rows, in rising code order.
const MessageInfo* MSG_MessageRows(int32_t* count);
const QueryInfo* MSG_QueryRows(int32_t* count);
// The receiver an instance reads codes as: the heroine (a character object
// that is not an enemy), an enemy, or an object.
MessageReceiver MSG_ReceiverOf(const Instance* instance);
