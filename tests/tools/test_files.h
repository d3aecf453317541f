#pragma once
// Temporary folders and file contents for tests that build data with the kit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes, or at exit when a death test ends the process
// while it still lives.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        m_path = pattern;
        Live().push_back(m_path);
        static const bool registered = atexit(RemoveLive) == 0;
        (void)registered;
    }
    ~TempFolder() {
        Remove(m_path);
        std::vector<std::string>& live = Live();
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i] == m_path) live.erase(live.begin() + long(i));
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    static std::vector<std::string>& Live() {
        static std::vector<std::string> live;
        return live;
    }
    static void Remove(const std::string& path) {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    static void RemoveLive() {
        for (const std::string& path : Live()) Remove(path);
    }

    std::string m_path;
};

// Bytes that differ from file to file and along a file, so that a piece read
// from the wrong place never matches.
inline std::vector<uint8_t> TestBytes(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = uint8_t(x >> 24);
    }
    return bytes;
}

inline void WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
