# Cross build for 32-bit ARM Linux with hardware floating point (Debian armhf: every Raspberry
# Pi from the 2 on with a 32-bit system) with Debian's cross compiler (package
# g++-arm-linux-gnueabihf):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.toolchain.cmake \
#         -DKLUNE_TESTS=OFF
set(KLUNE_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KLUNE_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
