/*
 * Runs the archive packer from a list of arguments in two stages. The first reads all options and
 * collects folders and lists as sources, so a usage error is reported before any input is read.
 * The second creates the writer with the final part size, feeds it the sources in command-line
 * order and writes the archive. That order decides where files lie in the parts. The first error
 * ends the run with a message on err, while the summary and the help text go to out.
 */
#include "tools/archive/pack_command.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/archive/archive_writer.h"

namespace {

const char kUsage[] =
    "Usage: bigfile-pack [options] ARCHIVE\n"
    "Builds the part files of an archive: ARCHIVE without its extension followed by\n"
    ".000, .001, ... (BIGFILE.DAT gives BIGFILE.000 and so on).\n"
    "\n"
    "  --folder DIR       add every file below DIR, named by its path below DIR with\n"
    "                     '\\' between folders\n"
    "  --prefix TEXT      put TEXT in front of the names of the following --folder\n"
    "                     options (for example \"PC-W\\\")\n"
    "  --mask MASK        language mask of the files of the following --folder\n"
    "                     options (default 0xFFFFFFFF: every language)\n"
    "  --list FILE        add the entries of a list file, one \"NAME MASK FILE [EXTRA]\"\n"
    "                     a line; FILE is relative to the list's folder, '#' begins a\n"
    "                     comment line\n"
    "  --part-size BYTES  largest part file, a multiple of 2048 up to 157286400\n"
    "                     (the default)\n"
    "  --help             show this text\n"
    "\n"
    "Files keep the order in which they are added; a file that does not fit the\n"
    "rest of a part starts the next part.\n";

// Base 0 lets the text choose its base, as in 0x800. An empty text has to be refused by hand
// because strtoull turns it into 0, and so does a minus sign, which it would wrap. On failure
// value is left alone.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = strtoull(begin, &end, 0);
    if (*begin == 0 || *begin == '-' || *end != 0 || errno != 0 || parsed > limit) return false;
    *value = parsed;
    return true;
}

// An empty file counts as read and gives an empty text. Failure here means that the file could not
// be opened.
bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

}  // namespace

int ARCHIVE_RunPackCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    uint64_t partSize = kBigFilePartStride;
    std::string archive;
    // Sources in order: the part size must be known before the writer exists.
    struct Source {
        bool isList;
        // The prefix and mask in force when the folder was named. Lists leave both unused, since
        // each of their lines carries its own name and mask.
        std::string path, prefix;
        uint32_t mask;
    };
    std::vector<Source> sources;
    // Prefix and mask stay in force until changed: "--prefix A --folder x --prefix B --folder y"
    // names x's files with A and y's with B.
    std::string prefix;
    uint32_t mask = 0xFFFFFFFFu;

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Ends the run at once, whatever follows it.
        if (option == "--help" || option == "-h") {
            out << kUsage;
            return 0;
        }
        const bool takesValue = option == "--folder" || option == "--prefix" || option == "--mask" ||
                                option == "--list" || option == "--part-size";
        // Guards each ++i below. The value is then taken as it stands, so it may begin with '-'.
        if (takesValue && i + 1 >= arguments.size()) {
            err << "bigfile-pack: " << option << " needs a value\n" << kUsage;
            return 2;
        }
        if (option == "--folder") {
            sources.push_back({false, arguments[++i], prefix, mask});
        } else if (option == "--list") {
            sources.push_back({true, arguments[++i], "", 0});
        } else if (option == "--prefix") {
            prefix = arguments[++i];
        } else if (option == "--mask") {
            uint64_t value = 0;
            if (!ParseNumber(arguments[++i], 0xFFFFFFFFu, &value) || value == 0) {
                // The index has already moved on to the value, so the message shows the bad mask
                // and not the option.
                err << "bigfile-pack: bad language mask " << arguments[i] << "\n";
                return 2;
            }
            mask = uint32_t(value);
        } else if (option == "--part-size") {
            // Tests the upper limit alone. Write refuses zero and sizes that are not whole
            // sectors.
            if (!ParseNumber(arguments[++i], kBigFilePartStride, &partSize)) {
                err << "bigfile-pack: bad part size " << arguments[i] << "\n";
                return 2;
            }
        } else if (!option.empty() && option[0] == '-') {
            err << "bigfile-pack: unknown option " << option << "\n" << kUsage;
            return 2;
        } else if (archive.empty()) {
            archive = option;
        } else {
            err << "bigfile-pack: more than one archive named\n" << kUsage;
            return 2;
        }
    }
    if (archive.empty()) {
        err << "bigfile-pack: no archive named\n" << kUsage;
        return 2;
    }

    ArchiveWriter writer(partSize);
    std::string error;
    for (const Source& source : sources) {
        if (!source.isList) {
            if (!writer.AddFolder(source.path, source.prefix, source.mask, &error)) {
                err << "bigfile-pack: " << error << "\n";
                return 1;
            }
            continue;
        }
        std::string text;
        if (!ReadText(source.path, &text)) {
            err << "bigfile-pack: cannot read " << source.path << "\n";
            return 1;
        }
        // A fresh vector for each list, so entries of an earlier list are not added twice.
        std::vector<ArchiveInput> inputs;
        // A list named without a folder gives an empty one here, and its relative files are then
        // looked up from the current directory.
        const std::string folder = std::filesystem::path(source.path).parent_path().string();
        if (!ARCHIVE_ParseList(text, folder, &inputs, &error)) {
            err << "bigfile-pack: " << source.path << ", " << error << "\n";
            return 1;
        }
        // Parsed entries name files on disk and carry no bytes, so these four fields are all there
        // is to pass on.
        for (const ArchiveInput& input : inputs) writer.AddFile(input.name, input.languageMask, input.path, input.extra);
    }

    std::vector<std::string> parts;
    // Files named by lists are first looked up here, so a missing one is reported now and not
    // while its list is parsed.
    if (!writer.Write(archive, &error, nullptr, &parts)) {
        err << "bigfile-pack: " << error << "\n";
        return 1;
    }
    // Counts entries, so one file listed under two masks counts twice.
    out << writer.GetInputs().size() << " files in " << parts.size() << (parts.size() == 1 ? " part" : " parts");
    for (const std::string& part : parts) out << " " << part;
    out << "\n";
    return 0;
}
