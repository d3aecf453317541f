// Writes the demo data set into a folder: halcyra-demo-data [--front-end]
// [--start UNIT] FOLDER;
// halcyra-demo-data --font-sheet FILE.png writes the font's first picture for
// a look.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/port/picture.h"
#include "tools/demo/demo_data.h"
#include "tools/render/font_writer.h"

namespace {

// The picture's A8R8G8B8 texels as an RGBA PNG: the glyphs white on
// transparency.
bool WriteSheet(const char* path) {
    // The first picture is a whole picture file in memory: a header, then texels starting at the
    // header's dataOffset.
    const std::vector<uint8_t>& file = DEMO_Font().pictures[0];
    PictureFileHeader header;
    memcpy(&header, file.data(), sizeof header);
    FILE* out = fopen(path, "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure by jumping back to this setjmp with a nonzero value, so an error in
    // the png calls below also ends here. The destroy call copes with a null png or info, which
    // lets one branch serve the failed creations too.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, header.width, header.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(header.width) * 4);
    for (uint32_t y = 0; y < header.height; ++y) {
        // Rows are read as tightly packed, width * 4 bytes each with no padding between them.
        const uint8_t* texel = file.data() + header.dataOffset + size_t(y) * header.width * 4;
        for (uint32_t x = 0; x < header.width; ++x) {
            // An A8R8G8B8 texel lies in memory as blue, green, red, alpha, while the PNG row wants
            // red first, so bytes 0 and 2 change places: 10 20 30 FF becomes 30 20 10 FF.
            row[4 * x] = texel[4 * x + 2];
            row[4 * x + 1] = texel[4 * x + 1];
            row[4 * x + 2] = texel[4 * x];
            row[4 * x + 3] = texel[4 * x + 3];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only here; the result
    // therefore decides success.
    return fclose(out) == 0;
}

constexpr char kUsage[] =
    "usage: halcyra-demo-data [--front-end] [--start UNIT] FOLDER\n"
    "       halcyra-demo-data --font-sheet FILE.png\n"
    "Writes the demo archive (BIGFILE.000, ...), its movies and its scripts of\n"
    "input into FOLDER, which is made when it is not there. Play starts in the\n"
    "hall, or in UNIT (demo_hall or demo_yard) with --start; with --front-end the\n"
    "game shows its splash screens, movies and front end first. --font-sheet\n"
    "writes the first picture of the demo's font as a PNG.\n";

}  // namespace

// Exits with 0 on success, 1 when the work fails and 2 when the arguments don't parse.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--font-sheet") {
        if (WriteSheet(argv[2])) return 0;
        fprintf(stderr, "halcyra-demo-data: cannot write %s\n", argv[2]);
        return 1;
    }
    // Options, then the folder.
    bool frontEnd = false;
    std::string startUnit = kDemoStartUnit;
    int at = 1;
    // The last argument is left out of the loop because it is the folder. --start needs both a
    // value and a folder after it: in "--start demo_yard out" argc is 4, the value is taken from
    // argv[2] and the loop ends at 3, the folder. In "--start out" the test fails and the usage is
    // printed.
    for (; at < argc - 1; ++at) {
        const std::string option = argv[at];
        if (option == "--front-end")
            frontEnd = true;
        else if (option == "--start" && at + 2 < argc)
            startUnit = argv[++at];
        else
            break;
    }
    // Also catches a call with no arguments, where at is 1 and argc - 1 is 0.
    if (at != argc - 1) {
        fputs(kUsage, stderr);
        return 2;
    }
    // The folder is made, with the folders above it, when it is not there.
    const char* folder = argv[argc - 1];
    std::error_code made;
    // The error_code form reports failure through made instead of throwing, and a folder that
    // already exists is no error.
    std::filesystem::create_directories(folder, made);
    if (made) {
        fprintf(stderr, "halcyra-demo-data: cannot create the folder %s: %s\n", folder, made.message().c_str());
        return 1;
    }
    std::string error;
    if (!DEMO_WriteArchive(folder, "PC-W", &error, frontEnd, startUnit)) {
        fprintf(stderr, "halcyra-demo-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
