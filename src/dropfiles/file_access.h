#ifndef DROPFILES_FILE_ACCESS_H_
#define DROPFILES_FILE_ACCESS_H_

#include <filesystem>
#include <string>
#include <string_view>

// File access of the drop-file readers and writers. Paths are already resolved
// (platform::ResolvePath); every failure throws platform::RuntimeError with the error number of
// its errno and the given error-log line.
namespace dropfiles {

// At most `limit` bytes from the start of a file.
std::string ReadFileBytes(const std::filesystem::path& path, size_t limit, int label);

// Record `number` (counted from 1) of a file of `size`-byte records. A number below 1 or a
// record that is not wholly in the file throws RuntimeError{63 "Bad record number", label}.
std::string ReadRecord(const std::filesystem::path& path, long number, size_t size, int label);

// What WriteRecord does when the file is not there.
enum class IfMissing {
  kCreate,  // the file is created
  kFail,    // RuntimeError{53 "File not found", label}; nothing is created
};

// Writes `bytes` as record `number` of a file of records of that size, in place (other
// records and any bytes after the record stay as they are), and flushes it to disk.
void WriteRecord(const std::filesystem::path& path, long number, std::string_view bytes, int label,
                 IfMissing if_missing = IfMissing::kCreate);

// Replaces the whole file with `bytes` so that no reader ever sees it half written
// (platform::WriteFileDurably): the new contents go to a temporary file beside it
// (".NAME.xxxxxx"), are flushed to disk and renamed over the old file (a symbolic link is
// followed: its target is replaced). The file keeps its permission bits. Where the folder does
// not let us create the temporary file, the file is rewritten in place. The temporary file is
// locked until it has its new name; temporary files of the same file that a killed writer left
// behind are removed first (platform::RemoveDeadScratchFiles).
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes, int label);

// A file without any write permission bit is write-protected, for root as well: writing it
// throws RuntimeError{70 "Permission denied", label}, as does a file the process may not write.
// A missing file passes.
void CheckWritable(const std::filesystem::path& path, int label);

}  // namespace dropfiles

#endif  // DROPFILES_FILE_ACCESS_H_
