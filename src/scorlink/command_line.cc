/*
 * Parses the door's command tail into a door name, a configuration name and a hub flag, then looks
 * the door name up in the door table. The first failing check sets Error and stops parsing.
 * CommandLineMessage turns an error into the text of the error screen.
 */
#include "scorlink/command_line.h"

#include "scorlink/text_lines.h"

namespace scorlink {

CommandLine ParseCommandLine(std::string_view tail) {
  CommandLine cmd;
  size_t first = tail.find_first_not_of(' ');
  // The tail is upper-cased after its leading blanks are dropped. An all-blank tail gives empty
  // text and so the kMissing error.
  std::string text = first == std::string_view::npos ? "" : UpperCase(tail.substr(first));
  if (text.empty()) {
    cmd.Error = CommandLineError::kMissing;
    return cmd;
  }
  size_t blank = text.find(' ');
  // A single word is kept as the door name, but it has no configuration name to go with it.
  if (blank == std::string::npos) {
    cmd.DoorName = text;
    cmd.Error = CommandLineError::kNoConfigName;
    return cmd;
  }
  cmd.DoorName = text.substr(0, blank);
  std::string rest = text.substr(blank + 1);
  // HUB counts only as a word of its own: a configuration path such as
  // /HOME/BBS/GITHUB/KLUNE.CFG must not switch hub mode on or lose its tail.
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t word = rest.find_first_not_of(' ', pos);
    if (word == std::string::npos) break;
    size_t end = rest.find(' ', word);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(word, end - word, "HUB") == 0) {
      cmd.Hub = true;
      // Everything from HUB to the end is dropped, so "KLUNE HUB KLUNE.CFG" leaves an empty
      // configuration name. Only the one blank just before HUB is removed.
      rest.erase(word);
      if (!rest.empty() && rest.back() == ' ') rest.pop_back();
      break;
    }
    pos = end;
  }
  cmd.ConfigName = rest;
  cmd.Door = FindDoorByShortName(cmd.DoorName);
  // The names stay filled in even when the lookup fails.
  if (cmd.Door == nullptr) cmd.Error = CommandLineError::kInvalidDoor;
  return cmd;
}

std::string_view CommandLineMessage(CommandLineError error) {
  switch (error) {
    case CommandLineError::kMissing:
      return " Command Line Parameters Missing ";
    case CommandLineError::kNoConfigName:
      return " Configuration File Name Not Defined on Command Line ";
    case CommandLineError::kInvalidDoor:
      return " Invalid Door Name Defined - Check Spelling on Command Line ";
    case CommandLineError::kNone:
      break;
  }
  return "";
}

}  // namespace scorlink
