// The sizes the programs rely on, checked when this file compiles: on every target, 32-bit ARM
// included, file offsets, inode numbers and times are 64 bits wide (the build sets
// _FILE_OFFSET_BITS and _TIME_BITS where the C library's default is narrower). A build that
// lost those settings stops here instead of failing at run time on large folders, large files
// or dates after January 2038.
#include <sys/types.h>

#include <ctime>

static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) == 8, "ino_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits: build with -D_TIME_BITS=64");
