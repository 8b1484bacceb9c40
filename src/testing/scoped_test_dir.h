#ifndef TESTING_SCOPED_TEST_DIR_H_
#define TESTING_SCOPED_TEST_DIR_H_

// A fresh temporary directory made the current directory for the life of the object (the
// game's data files live in the current directory), removed afterwards.

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace testing_support {

class ScopedTestDir {
 public:
  ScopedTestDir() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~ScopedTestDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  ScopedTestDir(const ScopedTestDir&) = delete;
  ScopedTestDir& operator=(const ScopedTestDir&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

  // A file in the current directory.
  static void Write(const std::string& name, std::string_view bytes) { WriteFile(name, bytes); }
  static std::string Read(const std::string& name) { return ReadFile(name); }

 private:
  std::filesystem::path old_;
  TempDir dir_;  // removed after the old current directory is back
};

}  // namespace testing_support

#endif  // TESTING_SCOPED_TEST_DIR_H_
