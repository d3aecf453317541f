/*
 * Turns a world description into archive entries. Each unit and object is built into bytes and
 * added under the edition folder, then come the object name list, the optional object lists, the
 * pictures and the further files. The first build that fails ends the work with false, and entries
 * already added are not taken back.
 */
#include "tools/units/world_kit.h"

#include <utility>

std::string WORLDKIT_DataName(const std::string& edition, const std::string& name) {
    return edition + "\\" + name + ".drm";
}

bool WORLDKIT_Add(const WorldKit& kit, ArchiveWriter* archive, std::string* error) {
    std::vector<uint8_t> bytes;
    for (const UnitDesc& unit : kit.units) {
        if (!UNIT_Build(unit).Write(&bytes, error)) return false;
        archive->AddData(WORLDKIT_DataName(kit.edition, unit.name), 0xFFFFFFFFu, bytes);
    }
    // Filled while the objects are added, so the name list keeps their order.
    std::vector<std::pair<int32_t, std::string>> names;
    for (const ObjectDesc& object : kit.objects) {
        if (!OBJFILE_Build(object).Write(&bytes, error)) return false;
        archive->AddData(WORLDKIT_DataName(kit.edition, object.name), 0xFFFFFFFFu, bytes);
        names.emplace_back(object.id, object.name);
    }
    const std::string folder = "\\ZOVE\\" + kit.edition + "\\";
    const std::string text = OBJNAMES_Build(names);
    archive->AddData(folder + "objectlist.txt", 0xFFFFFFFFu, std::vector<uint8_t>(text.begin(), text.end()));
    if (kit.objectLists) archive->AddData(folder + "objlist.dat", 0xFFFFFFFFu, OBJLIST_Build(kit.rows));
    for (const auto& [name, bytes] : kit.pictures)
        archive->AddData(kit.edition + "\\" + name + ".raw", 0xFFFFFFFFu, bytes);
    for (const ArchiveInput& file : kit.files) archive->AddData(file.name, file.languageMask, file.data);
    return true;
}
