#pragma once
#include <cstdint>

#include "world/messages/message_catalogue.h"

struct Instance;

// The guard of messages from outside: level code may post any code with any
// word, and so may loaded data that names a code. Every place where such a
// message enters hands it to this guard before a handler sees it; the guard
// reads the code's row in the catalogue for the receiver and passes the
// message on only when its data is what the row says:
// - no data, or a value: always;
// - an instance: none, or a full instance of the pool;
// - a text: none, or a terminated text wholly in the memory level code may
//   read;
// - a record: none, or the record's whole size in the memory level code may
//   read (write, for a record the reader writes into), with a record's own
//   instance and address fields checked likewise; level code keeps its
//   records on 4 bytes, so a record that asks for more is handed over as an
//   aligned copy (copied back after delivery when the reader writes);
// - a record only the engine builds, or a state change's argument: none.
// A code the catalogue does not know for that receiver is refused. Every
// refusal is warned about, naming the code, its row and where it came from.
class OutsideMessage {
public:
    // receiver: whom the message goes to (its row decides); from: where it
    // came from, for the warning.
    OutsideMessage(uint32_t code, uint32_t word, const Instance* receiver, const char* from);
    // A query's data word, by the query's row.
    static OutsideMessage Query(uint32_t number, uint32_t word, const char* from);
    ~OutsideMessage();
    OutsideMessage(const OutsideMessage&) = delete;
    OutsideMessage& operator=(const OutsideMessage&) = delete;
    OutsideMessage(OutsideMessage&& other);

    bool Accepted() const { return m_accepted; }
    // The word to deliver: the one given, or the address of an aligned copy.
    uint32_t Word() const { return m_word; }

private:
    OutsideMessage() = default;

    bool m_accepted = false;
    uint32_t m_word = 0;
    // An aligned copy the reader may write: copied back to level code's
    // record when the delivery is over.
    uint32_t m_copyBackTo = 0;
    uint16_t m_copySize = 0;
};

// The one check behind OutsideMessage: whether the data word of a row may be
// handed to its reader, with *word replaced by an aligned copy where one is
// needed (*copyBack then names the record to copy back to, or 0). The name
// and code are for the warning.
bool MSG_CheckOutsideData(const char* name, uint32_t code, MessageDataKind kind, uint16_t size, uint16_t alignment,
                          uint32_t* word, uint32_t* copyBack, const char* from);

// Whether level code is running a service now: what the engine is handed
// then comes from it.
bool MSG_FromLevelCode();
