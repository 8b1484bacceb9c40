# Cross build for 64-bit ARM Linux (Debian arm64: Raspberry Pi 3, 4 and 5 with a 64-bit system)
# with Debian's cross compiler (package g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.toolchain.cmake \
#         -DKLUNE_TESTS=OFF
set(KLUNE_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KLUNE_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
