#include "audio/multiplex_stream.h"

// Streams come with the audio layer; until then none is open.
void MultiplexStream::Service() {}
