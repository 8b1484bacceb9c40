# What the two toolchain files share: Debian's cross compilers for KLUNE_CROSS_TRIPLET, the
# target's libraries in /usr/<triplet> (where Debian's cross packages put the C and C++
# runtimes), and the host's programs (CMake, scdoc, gzip) for the build's own steps.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KLUNE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KLUNE_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KLUNE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${KLUNE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (nlohmann-json) are the same for every architecture and installed once,
# for the host: their CMake files are looked for in the target's folder first, then the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
