#!/usr/bin/env bash
# Cross-builds wrenset.exe and wrenset-cli.exe for Windows (i686, statically linked) with
# MinGW-w64, with the unit tests, and packs the ZIP and the NSIS installer. Needs the Windows
# part of scripts/setup.sh. Everything lands in build-windows/ (or $WRENSET_WINDOWS_BUILD_DIR):
#     build-windows/ui/wrenset.exe, build-windows/cli/wrenset-cli.exe,
#     build-windows/Wrenset-2.0-win32.zip, build-windows/Wrenset-2.0-win32.exe (the installer)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${WRENSET_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DWRENSET_WERROR=ON \
    -DWRENSET_LINUX_BUILD_DIR="$PWD/${WRENSET_BUILD_DIR:-build}" "$@"
cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && cpack -G "ZIP;NSIS")
