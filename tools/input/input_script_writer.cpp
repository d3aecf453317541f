/*
 * Writes a text to a file byte for byte, and reports success only if the whole of it arrived.
 */
#include "tools/input/input_script_writer.h"

#include <cstdio>

bool INPUTKIT_WriteScript(const std::string& folder, const char* name, const std::string& text, std::string* error) {
    const std::string path = folder + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    const bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose is called before `written` is tested, so a short write still closes the file. Its own
    // failure counts, as buffered bytes may go out only then.
    if (!out || fclose(out) != 0 || !written) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
