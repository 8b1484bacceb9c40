#ifndef NIGHTLY_PROGRAMS_H_
#define NIGHTLY_PROGRAMS_H_

// Running the programs the nightly event calls (SCORLINK, binkd) and finding them.

#include <filesystem>
#include <string>
#include <vector>

namespace nightly {

// Runs `argv` in `dir` (empty: here) with its output (standard output and error) to `out_fd`
// and no input: its exit code, 127 when it could not be started, 128 + the signal that ended
// it. argv[0] without a "/" is looked for on PATH.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir, int out_fd);

bool IsExecutable(const std::filesystem::path& path);

// `name` on PATH, then in the `also` folders; empty when none has it.
std::string FindProgram(const std::string& name, const std::vector<std::string>& also);

}  // namespace nightly

#endif  // NIGHTLY_PROGRAMS_H_
