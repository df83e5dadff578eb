#include "framework/executable_name.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

std::string ExecutableBaseName() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        path = program_invocation_short_name;
    }
    return path.stem().string();
}
