#include "tools/demo/demo_data.h"

#include <cstdint>
#include <vector>

#include "tools/archive/archive_writer.h"

bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error) {
    ArchiveWriter writer;
    // The general bank's contents come with the object loader; the shell
    // only needs it to be there to choose the edition.
    writer.AddData(editionFolder + "\\generalbank.drm", 0xFFFFFFFFu, std::vector<uint8_t>(2048, 0));
    return writer.Write(folder + "/BIGFILE.DAT", error);
}
