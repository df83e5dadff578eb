#include "framework/executable_name.h"

#include <windows.h>

#include <filesystem>

std::string ExecutableBaseName() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return std::filesystem::path(std::string(path, length)).stem().string();
}
