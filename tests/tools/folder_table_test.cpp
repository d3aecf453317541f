// The README's folder table and docs/architecture.md against the tree: every
// top folder (one with a CMakeLists.txt of its own, below none but the root's)
// has a row, every row names a folder that exists, and every row links to an
// anchor of docs/architecture.md whose heading names that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/source_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Folders below `root` with a CMakeLists.txt, not looking inside one that has
// it; build trees and hidden folders are not the project's.
void CollectTopFolders(const fs::path& root, const fs::path& folder, std::set<std::string>* out) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_directory() || entry.is_symlink()) continue;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || (folder == root && name == "build")) continue;
        if (fs::exists(entry.path() / "CMakeLists.txt"))
            out->insert(fs::relative(entry.path(), root).generic_string() + "/");
        else
            CollectTopFolders(root, entry.path(), out);
    }
}

// README rows: | [`folder/`](docs/architecture.md#anchor) | what |
std::map<std::string, std::string> FolderTableRows(const std::string& readme) {
    static const std::regex row(R"(^\| \[`([^`]+)`\]\(docs/architecture\.md#([A-Za-z0-9_-]+)\) \|)");
    std::map<std::string, std::string> rows;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) rows[m[1]] = m[2];
    }
    return rows;
}

// Each anchor of the architecture page with the first heading after it.
std::map<std::string, std::string> AnchorHeadings(const std::string& page) {
    static const std::regex anchor(R"re(^<a id="([A-Za-z0-9_-]+)"></a>$)re");
    std::map<std::string, std::string> headings;
    std::istringstream lines(page);
    std::string open;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, anchor)) {
            open = m[1];
            headings[open] = "";
        } else if (!open.empty() && line.rfind("#", 0) == 0) {
            headings[open] = line;
            open.clear();
        }
    }
    return headings;
}

TEST(FolderTable, EveryTopFolderHasARowAndEveryRowItsSection) {
    const fs::path root = HALCYRA_SourceDir();
    std::set<std::string> folders;
    CollectTopFolders(root, root, &folders);
    // The walk must see the tree, or every check below passes on nothing.
    for (const char* known : {"core/", "platform/host/", "tools/"}) EXPECT_TRUE(folders.count(known)) << known;

    const std::map<std::string, std::string> rows = FolderTableRows(ReadFile(root / "README.md"));
    const std::map<std::string, std::string> headings = AnchorHeadings(ReadFile(root / "docs/architecture.md"));

    for (const std::string& folder : folders)
        EXPECT_TRUE(rows.count(folder)) << "README.md's folder table has no row for " << folder;
    for (const auto& [folder, anchor] : rows) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << "README.md's folder table names " << folder
                                                     << ", which is not a folder";
        const auto heading = headings.find(anchor);
        if (heading == headings.end()) {
            ADD_FAILURE() << folder << " links to #" << anchor << ", which docs/architecture.md does not have";
            continue;
        }
        EXPECT_NE(heading->second.find("`" + folder + "`"), std::string::npos)
            << "#" << anchor << " is headed \"" << heading->second << "\", not " << folder;
    }
}

}  // namespace
