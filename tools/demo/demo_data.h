#pragma once
#include <string>

struct WorldKit;

// The demo's small world: two units joined at a portal and a few objects.
WorldKit DEMO_World();

// The small data set that ./run starts the game on, and that the shell's
// tests start it on: an archive with the general bank and the demo world in
// an edition folder. Writes BIGFILE.000 (and further parts when needed) into
// the folder.
bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error);
