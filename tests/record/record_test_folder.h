// A folder of the test's own under the system's temporary folder, removed with all it holds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class RecordTestFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place to make a folder of its own, and the path is
    // kept only when it succeeds.
    RecordTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wrenset-record-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~RecordTestFolder() {
        // remove_all takes an error_code, so a folder that cannot be removed does not make the
        // destructor throw.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    RecordTestFolder(const RecordTestFolder&) = delete;
    RecordTestFolder& operator=(const RecordTestFolder&) = delete;

    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text) {
    // Binary and truncating, so the file holds exactly the given text, including bytes such as a
    // torn tail or a carriage return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
