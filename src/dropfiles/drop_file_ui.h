#ifndef DROPFILES_DROP_FILE_UI_H_
#define DROPFILES_DROP_FILE_UI_H_

#include <exception>
#include <string>

// What reading and writing back a drop file needs from the door's screen. The framework
// implements it; the drop-file code never draws anything itself.
namespace dropfiles {

// Texts of the local messages, exactly as the sysop sees them.
inline constexpr const char* kErrorReadingSystemFile = "Error reading System File!!";
inline constexpr const char* kErrorWritingSystemFile = "Error writing System File!!";
inline constexpr const char* kErrorReadingPcboardSys = "Error reading PCBOARD.SYS";
inline constexpr const char* kConfigurationErrorLines[3] = {
    "Configuration error!  You must specify the path to one of the following:",
    "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
    "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.",
};

class DropFileUi {
 public:
  virtual ~DropFileUi() = default;
  // The drop file is missing (CheckDropFile). Local screen only: clear it, beep, bright red
  // (12) on black at row 19, column 20 kErrorReadingSystemFile, wait 3 seconds (a local key
  // ends the wait early). ReadDropFile then throws RuntimeError{53, reader's line}.
  virtual void ShowMissingDropFile() = 0;
  // The drop-file path names no known kind. Local screen only: beep, an empty line, the three
  // kConfigurationErrorLines, wait 3 seconds. ReadDropFile then throws EndProgram.
  virtual void ShowConfigurationError() = 0;
  // USERS.SYS set-up whose PCBOARD.SYS is missing or shorter than 128 bytes. Local screen:
  // beep, kErrorReadingPcboardSys, wait 4 seconds (a local key ends it early). ReadDropFile
  // then throws EndProgram.
  virtual void ShowPcboardSysError() = 0;
  // WriteBackDropFile with no drop file read (kind 0 or unknown). Local screen: beep, clear,
  // big "ERROR!" of "#" at row 8, column 20 in blinking bright white on red, at row 20,
  // column 20 kErrorWritingSystemFile, wait 4 seconds. WriteBackDropFile then returns normally.
  virtual void ShowWriteError() = 0;
};

// Thrown when the door must end at once, without writing the drop file back (exit code 0):
// after ShowConfigurationError and ShowPcboardSysError, and when PCBOARD.SYS gives no connect
// speed. It carries the error number, line and cause start-up logs for the sysop. Run-time
// failures are platform::RuntimeError instead and go to HandleError.
class EndProgram : public std::exception {
 public:
  EndProgram(int code, int line, std::string why)
      : code_(code), line_(line), why_(std::move(why)) {}
  const char* what() const noexcept override { return why_.c_str(); }
  int code() const { return code_; }
  int line() const { return line_; }

 private:
  int code_;
  int line_;
  std::string why_;
};

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_UI_H_
