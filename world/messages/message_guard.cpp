/*
 * Decides whether a data word that comes from outside may reach the reader of a message or query.
 * Both ways of building an OutsideMessage look up a catalogue row and pass it to
 * MSG_CheckOutsideData, which tests the word by the row's kind, swaps a misaligned record for a
 * copy and then has FieldsPass test the addresses inside. The object remembers a copy that must be
 * written back and does so in its destructor, so it has to live until delivery is over. Callers
 * ask Accepted before they deliver Word.
 */
#include "world/messages/message_guard.h"

#include <cstdio>
#include <cstring>

#include "platform/guest/guest.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/messages/message_ring.h"

namespace {

const void* Address(uint32_t word) {
    return reinterpret_cast<const void*>(uintptr_t(word));
}

// A field of an outside record that names an instance: none, or one of the
// pool.
bool InstanceField(Ptr32<Instance> field, const char* who) {
    return field.Raw() == 0 || EVENT_Instance(field.Get(), who) != nullptr;
}

// The fields a reader follows in the records level code may hand over.
bool FieldsPass(uint32_t code, const void* record, const char* who) {
    // The casts rely on the caller having checked the record's whole size first, since each case
    // reads fields straight out of it. Codes without a case have no fields tested here.
    switch (code) {
    case kMsgHit.code:
    case kMsgSecondaryHit.code:
    case kMsgAttackHit.code: {
        const auto* hit = static_cast<const HitPayload*>(record);
        return InstanceField(hit->source, who) && InstanceField(hit->second, who);
    }
    case kMsgAnimRequest.code: {
        const auto* request = static_cast<const AnimRequestRecord*>(record);
        return InstanceField(request->instance, who) && InstanceField(request->other, who);
    }
    case kMsgKnockBack.code:
    case kMsgPushed.code:
        return InstanceField(static_cast<const ReactionPayload*>(record)->source, who);
    case kMsgProxyTouchedObject.code:
        return InstanceField(static_cast<const ContactPayload*>(record)->instance, who);
    case kMsgStrikeWarning.code:
        return InstanceField(static_cast<const StrikeWarning*>(record)->enemy, who);
    case kMsgAskContacts.code: {
        const auto* query = static_cast<const PlayerContactQuery*>(record);
        return InstanceField(query->instance, who) &&
               (query->out.Raw() == 0 || EVENT_IsWritable(query->out.Get(), sizeof(uint32_t), who));
    }
    case kMsgRestoreState.code: {
        const auto* saved = static_cast<const SavedDataPair*>(record);
        // The record gives its own length, so the range tested is exactly as many bytes as it
        // claims to hold.
        return saved->data.Raw() == 0 || EVENT_IsReadable(saved->data.Get(), saved->size, who);
    }
    default:
        return true;
    }
}

}  // namespace

bool MSG_FromLevelCode() {
    return EVENT_InLevelCodeService();
}

bool MSG_CheckOutsideData(const char* name, uint32_t code, MessageDataKind kind, uint16_t size, uint16_t alignment,
                          uint32_t* word, uint32_t* copyBack, const char* from) {
    *copyBack = 0;
    // Keeps the original address, because *word may be replaced below while the copy back still
    // needs the old one.
    const uint32_t data = *word;
    char who[160];
    snprintf(who, sizeof who, "%s (message 0x%X, %s)", from, code, name);
    switch (kind) {
    case MSGDATA_NONE:
    case MSGDATA_VALUE:
        return true;
    case MSGDATA_INSTANCE:
        return data == 0 || EVENT_Instance(const_cast<Instance*>(static_cast<const Instance*>(Address(data))), who);
    case MSGDATA_TEXT:
        return data == 0 || EVENT_Text(static_cast<const char*>(Address(data)), who);
    case MSGDATA_ENGINE:
    case MSGDATA_STATE:
        if (data == 0) return true;
        EVENT_Warn("%s carries a record only the engine builds; refused", who);
        return false;
    case MSGDATA_RECORD:
    case MSGDATA_INOUT:
        break;
    }
    if (data == 0) return true;
    const bool writes = kind == MSGDATA_INOUT;
    if (writes ? !EVENT_IsWritable(const_cast<void*>(Address(data)), size, who)
               : !EVENT_IsReadable(Address(data), size, who))
        return false;
    const void* record = Address(data);
    // With an alignment of 16, a record at 0x1004 leaves 4 and is copied, while one at 0x1010
    // leaves 0 and is delivered in place.
    if (data % alignment != 0) {
        // The ring's pieces lie on 16 bytes, enough for every record.
        void* copy = MSG_Alloc(size);
        memcpy(copy, record, size);
        *word = MSG_Word(copy);
        if (writes) *copyBack = data;
        record = copy;
    }
    // Comes last because only now is the record known to be readable in full and aligned for its
    // type.
    return FieldsPass(code, record, who);
}

OutsideMessage::OutsideMessage(uint32_t code, uint32_t word, const Instance* receiver, const char* from) {
    m_word = word;
    // The receiver takes part in the lookup, so one code can be accepted for one receiver and
    // refused for another.
    const MessageInfo* row = MSG_FindMessage(code, MSG_ReceiverOf(receiver));
    if (!row) {
        EVENT_Warn("%s: message 0x%X is not in the message catalogue for its receiver; refused", from, code);
        return;
    }
    uint32_t back = 0;
    m_accepted = MSG_CheckOutsideData(row->name, code, row->kind, row->size, row->alignment, &m_word, &back, from);
    // A refused message leaves m_copyBackTo at 0, so the destructor writes nothing to level code's
    // record even if a copy was made before its fields failed.
    if (m_accepted && back) {
        m_copyBackTo = back;
        m_copySize = row->size;
    }
}

OutsideMessage OutsideMessage::Query(uint32_t number, uint32_t word, const char* from) {
    OutsideMessage m;
    m.m_word = word;
    const QueryInfo* row = MSG_FindQuery(number);
    if (!row) {
        EVENT_Warn("%s: query %u is not in the message catalogue; refused", from, number);
        return m;
    }
    uint32_t back = 0;
    m.m_accepted = MSG_CheckOutsideData(row->name, number, row->kind, row->size, row->alignment, &m.m_word, &back, from);
    if (m.m_accepted && back) {
        m.m_copyBackTo = back;
        m.m_copySize = row->size;
    }
    return m;
}

OutsideMessage::OutsideMessage(OutsideMessage&& other)
    : m_accepted(other.m_accepted), m_word(other.m_word), m_copyBackTo(other.m_copyBackTo), m_copySize(other.m_copySize) {
    // Only one of the two objects may write back, so the moved-from one gives up its target.
    other.m_copyBackTo = 0;
}

OutsideMessage::~OutsideMessage() {
    // Here m_word is the address of the aligned copy, as a target is only set when one was made.
    if (m_copyBackTo) memcpy(const_cast<void*>(Address(m_copyBackTo)), Address(m_word), m_copySize);
}
