#pragma once
// Resource files left behind by an input: loaded ones are unloaded, ones
// still loading are cancelled and the reader pumped until it has let go of
// them, so that their resources go back to their resolvers. After a fatal
// error raised while a file's header was being read (`fatal` is its text),
// the half-made loader cannot be told of the cancellation: the files are
// dropped and the reader is not pumped; what the loader holds is lost.
void FUZZ_UnloadSectionFiles(const char* fatal);
