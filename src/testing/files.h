#ifndef TESTING_FILES_H_
#define TESTING_FILES_H_

// Whole files for tests: read or write every byte at once, and lines joined as the door's text
// files end them (CR LF).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Every byte of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Makes the file at `path` hold exactly `bytes` (created or cut to nothing first).
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace testing_support

#endif  // TESTING_FILES_H_
