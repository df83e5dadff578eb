#!/usr/bin/env bash
# Cross-builds wrenset.exe, wrenset-cli.exe and wrenset-commission.exe for Windows (i686,
# statically linked) with MinGW-w64, with the unit tests, and packs the ZIP and the NSIS
# installer. Needs what `scripts/setup.sh --windows` installs. Everything lands in
# build-windows/ (or $WRENSET_WINDOWS_BUILD_DIR):
#     build-windows/ui/wrenset.exe, build-windows/cli/wrenset-cli.exe,
#     build-windows/commission_ui/wrenset-commission.exe,
#     build-windows/Wrenset-2.0-win32.zip, build-windows/Wrenset-2.0-win32.exe (the installer)
# The Windows tests run against the Linux test peer and hold the Windows summaries against the
# Linux wrenset-cli's, which are built too, in build/ (or
# $WRENSET_BUILD_DIR): that build's own settings are kept, and a new one is made without the
# desktop program, which neither needs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${WRENSET_WINDOWS_BUILD_DIR:-build-windows}
linux_dir=${WRENSET_BUILD_DIR:-build}
if [ ! -f "$linux_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$linux_dir" -DWRENSET_WERROR=ON -DWRENSET_BUILD_GUI=OFF
fi
cmake --build "$linux_dir" --target wrenset-test-peer wrenset-cli -j"$(nproc)"
linux_dir=$(cd "$linux_dir" && pwd)

cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DWRENSET_WERROR=ON \
    -DWRENSET_LINUX_BUILD_DIR="$linux_dir" "$@"
cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && cpack -G "ZIP;NSIS")
