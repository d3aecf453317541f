#pragma once

// The source tree the tests were built from, for tests that read its files.
// Defined in a file of its own, like the module folder, so that the path
// stays out of the test files' compile lines.
const char* HALCYRA_SourceDir();
