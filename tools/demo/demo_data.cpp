#include "tools/demo/demo_data.h"

#include <cstdint>
#include <vector>

#include "tools/archive/archive_writer.h"
#include "tools/resources/resource_writer.h"

bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error) {
    // The general bank: a resource file whose one plain-data section stands
    // for the general game data until the object loader reads it.
    ResourceWriter bank;
    ResourceSection data;
    data.type = 0;
    data.data.assign(64, 0);
    bank.AddSection(data);
    std::vector<uint8_t> bytes;
    if (!bank.Write(&bytes, error)) return false;

    ArchiveWriter writer;
    writer.AddData(editionFolder + "\\generalbank.drm", 0xFFFFFFFFu, bytes);
    return writer.Write(folder + "/BIGFILE.DAT", error);
}
