/*
 * Maps DOS-style names onto a case-sensitive file system and lists files by DOS wildcard.
 * ResolvePath normalises separators, drops a drive letter and padding, then walks the components
 * from the root or from `base`, asking MatchComponent for the on-disk spelling of each until one
 * is missing. ResolvePathIn and PathExists build on ResolvePath. FindFiles filters one directory
 * listing through WildcardMatch. Filesystem calls report errors through error_code, so an
 * unreadable directory just yields no match.
 */
#include "platform/path_resolver.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Equal length and every byte equal after toupper; the unsigned char cast keeps bytes above 127
// valid input to toupper.
bool SameBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The entry of `dir` that `component` names, whatever its case; the component itself when
// nothing matches.
std::string MatchComponent(const fs::path& dir, const std::string& component) {
  std::error_code ec;
  // An exact spelling wins without listing the directory.
  if (fs::exists(dir / component, ec)) return component;
  std::vector<std::string> hits;
  // An error opening or advancing the iterator ends the loop, leaving the component as written.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (SameBlind(name, component)) hits.push_back(name);
  }
  if (hits.empty()) return component;
  // Entries may differ only in case: "Klune.usr" and "KLUNE.USR" sort to "KLUNE.USR" ('L' is 76,
  // 'l' is 108), so the choice never depends on listing order.
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

}  // namespace

fs::path ResolvePath(std::string_view name) { return ResolvePath(name, fs::path()); }

fs::path ResolvePath(std::string_view name, const fs::path& base) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  // A DOS drive letter ("C:\PCB\USERS") has no meaning here: the path is taken from the root.
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::string rest = text.substr(2);
    // "C:/PCB" keeps "/PCB"; "C:PCB" becomes "/PCB"; a bare "C:" becomes "/".
    text = rest.empty() || rest[0] != '/' ? "/" + rest : rest;
  }
  // Blanks around a name never belong to it (configuration lines are often padded).
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t first = text.find_first_not_of(' ');
  // An all-blank name ends up empty and returns an empty path.
  text = first == std::string::npos ? "" : text.substr(first);
  if (text.empty()) return fs::path();

  fs::path result;
  fs::path probe;  // where the directory walk happens on disk
  size_t pos = 0;
  // An absolute name walks from the root; a relative one searches `base` on disk but `result`
  // stays relative.
  if (text[0] == '/') {
    result = "/";
    probe = "/";
    pos = 1;
  } else {
    probe = base;
  }
  bool exists_so_far = true;
  // `<=` lets the part after the last slash be handled: for "A/B", "B" sets pos to 4, past size 3,
  // ending the loop.
  while (pos <= text.size()) {
    size_t slash = text.find('/', pos);
    std::string component = text.substr(pos, slash == std::string::npos ? std::string::npos
                                                                        : slash - pos);
    pos = slash == std::string::npos ? text.size() + 1 : slash + 1;
    if (component.empty() || component == ".") continue;
    // ".." is kept literally, and probe follows it so later components are searched in the parent.
    if (component == "..") {
      result /= component;
      probe /= component;
      continue;
    }
    std::string actual = exists_so_far ? MatchComponent(probe, component) : component;
    std::error_code ec;
    // Once a component is missing nothing below it can exist, so later components skip the
    // directory scan.
    if (exists_so_far && !fs::exists(probe / actual, ec)) exists_so_far = false;
    result /= actual;
    probe /= actual;
  }
  return result;
}

fs::path ResolvePathIn(const fs::path& dir, std::string_view name) {
  fs::path resolved = ResolvePath(name, dir);
  // An absolute result is used as it is.
  return resolved.is_absolute() ? resolved : dir / resolved;
}

bool PathExists(std::string_view name) {
  fs::path p = ResolvePath(name);
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // `star` is the last '*' seen and `mark` the name position it began covering; on a mismatch the
  // star absorbs one more character and matching resumes after it.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto up = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<fs::path> FindFiles(const fs::path& dir, std::string_view pattern) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Directories and other non-regular entries are skipped.
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    // An empty `dir` yields bare names.
    if (WildcardMatch(pattern, name)) out.push_back(dir.empty() ? fs::path(name) : dir / name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace platform
