#ifndef SCORLINK_COMMAND_LINE_H_
#define SCORLINK_COMMAND_LINE_H_

#include <string>
#include <string_view>

#include "scorlink/door_table.h"

namespace scorlink {

enum class CommandLineError { kNone, kMissing, kNoConfigName, kInvalidDoor };

struct CommandLine {
  CommandLineError Error = CommandLineError::kNone;
  std::string DoorName;
  std::string ConfigName;
  bool Hub = false;
  const DoorRow* Door = nullptr;
};

// Parses the command tail ("KLUNE KLUNE.CFG HUB"): leading blanks removed, a-z upper-cased.
// The door name is the text before the first blank and the configuration name the text after
// it. Hub mode is on when a blank-separated word after the door name is HUB; the configuration
// name then ends before that word.
CommandLine ParseCommandLine(std::string_view tail);

// The error screen's message for `error`, blanks included.
std::string_view CommandLineMessage(CommandLineError error);

}  // namespace scorlink

#endif  // SCORLINK_COMMAND_LINE_H_
