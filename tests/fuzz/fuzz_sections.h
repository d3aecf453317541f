#pragma once
// Resource files left behind by an input: loaded ones are unloaded, ones
// still loading are cancelled. After a normal end, or a relocation error
// (raised between the loader's steps, where a cancellation is handled as at
// any time), the reader is pumped until it has let go of them, so that their
// resources go back to their resolvers. Any other fatal error (`fatal` is
// its text) may have stopped the loader inside its header or its completion,
// where it cannot be told of the cancellation: the files are dropped without
// pumping and what the loader still holds is lost.
void FUZZ_UnloadSectionFiles(const char* fatal);
