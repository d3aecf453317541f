#include "audio/multiplex_stream.h"

#include "core/trace/call_record.h"

// Streams come with the audio layer; until then none is open.
void MultiplexStream::Service() {}

void MUL_Init() {
    TRACE_NoteCall("MUL_Init");
}
