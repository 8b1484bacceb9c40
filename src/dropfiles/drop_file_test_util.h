#ifndef DROPFILES_DROP_FILE_TEST_UTIL_H_
#define DROPFILES_DROP_FILE_TEST_UTIL_H_

// Tests only: a temporary BBS folder, a recording DropFileUi and field-table checks.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_ui.h"
#include "dropfiles/session_fields_test_util.h"
#include "dropfiles/session_info.h"
#include "platform/clock.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace dropfiles {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir : public testing_support::TempDir {
 public:
  std::string operator/(const std::string& name) const { return (path() / name).string(); }
  // The folder's path in upper case, as start-up hands the drop-file path over.
  std::string Upper(const std::string& name) const { return UpperCase((path() / name).string()); }
};

using testing_support::ReadFile;
using testing_support::WriteFile;

// Records which messages the door would have shown.
class RecordingUi : public DropFileUi {
 public:
  void ShowMissingDropFile() override { shown.push_back("missing"); }
  void ShowConfigurationError() override { shown.push_back("configuration"); }
  void ShowPcboardSysError() override { shown.push_back("pcboard.sys"); }
  void ShowWriteError() override { shown.push_back("write"); }
  std::vector<std::string> shown;
};

inline platform::LocalTime At(int hour, int minute, int year = 1994, int month = 3, int day = 7) {
  return platform::LocalTime{
      .year = year, .month = month, .day = day, .hour = hour, .minute = minute};
}

// Compares the named fields with their expected values (numbers in decimal).
inline void ExpectFields(const SessionInfo& info,
                         std::initializer_list<std::pair<const char*, std::string>> expected) {
  const std::map<std::string, std::string> actual = SessionFields(info);
  for (const auto& [name, value] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      ADD_FAILURE() << "no field " << name;
      continue;
    }
    EXPECT_EQ(it->second, value) << "field " << name;
  }
}

// `lines` with some lines (counted from 1) replaced, then joined with CR LF.
inline std::string WithLines(std::vector<std::string> lines,
                             std::initializer_list<std::pair<int, std::string>> changes) {
  for (const auto& [n, text] : changes) lines.at(static_cast<size_t>(n - 1)) = text;
  return testing_support::JoinLines(lines);
}

// What the framework's time keeping and the sysop do to SessionInfo during a call: the door
// ran `minutes_in_door` minutes, the sysop gave `given` minutes and set a new level.
inline void SimulateSession(SessionInfo& info, int minutes_in_door, int given, int new_level,
                            const platform::LocalTime& now) {
  info.MinutesInDoor = minutes_in_door;
  info.MinutesLeftNow = info.TimeLeftMinutes + given - minutes_in_door;
  if (info.MinutesLeftNow < 1) info.MinutesLeftNow = 0;
  info.MinutesUsed = now.hour * 60 + now.minute - info.LogonMinute;
  if (info.MinutesUsed < 0) info.MinutesUsed += 1440;
  info.SecurityLevel = new_level;
}

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_TEST_UTIL_H_
