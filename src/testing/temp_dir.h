#ifndef TESTING_TEMP_DIR_H_
#define TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh temporary directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support

#endif  // TESTING_TEMP_DIR_H_
