#pragma once
#include <ostream>
#include <string>
#include <vector>

// The archive packer's command line: arguments without the program name.
// Returns the process exit code: 0 on success, 1 on bad input, 2 on bad usage.
int ARCHIVE_RunPackCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
