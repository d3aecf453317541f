#pragma once
#include <string>
#include <vector>

#include "tools/archive/archive_writer.h"
#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// A small world for an archive: units and objects under the edition folder,
// the object name list and the per-unit object lists under
// "\ZOVE\<edition>\".
struct WorldKit {
    std::string edition = "PC-W";
    std::vector<UnitDesc> units;
    std::vector<ObjectDesc> objects;  // their names and ids make objectlist.txt
    bool objectLists = true;          // false: no objlist.dat
    std::vector<ObjectListDesc> rows;
    // Picture files (.raw) of the edition folder by name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    // Further files by their archive name, each in its language mask (the
    // localization tables).
    std::vector<ArchiveInput> files;
};

// Adds every file of the world to the archive.
bool WORLDKIT_Add(const WorldKit& kit, ArchiveWriter* archive, std::string* error);
// The archive name of a unit's or object's file.
std::string WORLDKIT_DataName(const std::string& edition, const std::string& name);
