#pragma once

// Where the build put the level-code test modules (NAME.dll). Kept out of
// the compile lines of the tests themselves: a path there would differ in
// every clone and keep the compile cache from serving them.
const char* HALCYRA_ModuleDir();
