#ifndef PLATFORM_PATH_RESOLVER_H_
#define PLATFORM_PATH_RESOLVER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Turns a DOS-style name ("C:\BBS\NODE1\DOOR.SYS" is not expected, but "\BBS\NODE1\DOOR.SYS",
// "/BBS/NODE1/DOOR.SYS" or "KLUNE.USR" are) into the path of the file on this case-sensitive
// file system. Each component is matched against the directory entries whatever their case;
// an exact match wins, otherwise the first case-blind match in name order. `\` counts as a
// separator. Components that do not exist are kept as written, so a new file is created with
// the name as the program spells it. Relative names resolve against `base` (default: the
// current directory) but are returned relative as well.
std::filesystem::path ResolvePath(std::string_view name);
std::filesystem::path ResolvePath(std::string_view name, const std::filesystem::path& base);

// The file `name` names in the folder `dir` (empty: the current one), to open as it is:
// ResolvePath against `dir`, joined to `dir` when it is relative. "KLUNE.CFG" in /bbs/door finds
// /bbs/door/klune.cfg.
std::filesystem::path ResolvePathIn(const std::filesystem::path& dir, std::string_view name);

// True when ResolvePath(name) names an existing file or directory.
bool PathExists(std::string_view name);

// Files of directory `dir` whose names match the DOS wildcard `pattern` ("*.ISC", "KLUNE??.*"),
// compared case-blind; full paths, sorted by name so every run sees the same order.
std::vector<std::filesystem::path> FindFiles(const std::filesystem::path& dir,
                                             std::string_view pattern);

// Case-blind DOS wildcard match: "*" any run, "?" any one character.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform

#endif  // PLATFORM_PATH_RESOLVER_H_
