/*
 * Turns SCORLINK's output into short notes for the nightly log. StripEscapes removes CRs and ANSI
 * sequences from the captured screen, and TroubleOnScreen keeps only the closing summary lines of
 * that cleaned text. TroubleByPacket walks the log lines once and files each trouble line under
 * the packet named by the latest " Imported: " line. Every test is a case-sensitive substring
 * match, and no state is kept between calls.
 */
#include "nightly/scorlink_output.h"

#include "nightly/packet_names.h"
#include "scoreboard/score_file.h"
#include "scorlink/text_lines.h"

namespace nightly {

namespace {

// A line is trouble when it contains any one of these phrases anywhere in it.
bool IsPacketTrouble(std::string_view line) {
  static const char* const kMarks[] = {"REJECTED",
                                       "Invalid Node Number",
                                       "Unknown Header Doorname",
                                       "Set Aside",
                                       "Shorter Than One Record",
                                       "Left Over",
                                       "Damaged Header",
                                       "Expecting: "};
  for (const char* mark : kMarks) {
    if (line.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string StripEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    // A sequence is ESC, '[', any number of digits and semicolons, then one final byte. Setting i
    // to that final byte and letting the loop step past it drops the whole sequence.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      // When the text ends inside a sequence that has no final byte, the ESC and the rest are
      // copied through as they are.
      if (j < text.size()) {
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string TroubleOnScreen(std::string_view screen) {
  std::string trouble;
  for (const std::string& line : scorlink::SplitLines(StripEscapes(screen))) {
    if (line.find("see SCORLINK.LOG") != std::string::npos ||
        line.find("summed up in SCORLINK.LOG") != std::string::npos ||
        line.find("No log written") != std::string::npos) {
      // The ";" goes only between lines, never before the first one.
      trouble += (trouble.empty() ? "" : ";") + line;
    }
  }
  return trouble;
}

std::map<std::string, std::vector<std::string>> TroubleByPacket(std::string_view log_text) {
  std::map<std::string, std::vector<std::string>> trouble;
  std::string current;
  for (const std::string& line : scorlink::SplitLines(log_text)) {
    size_t imported = line.find(" Imported: ");
    if (imported != std::string::npos) {
      // 11 is the length of " Imported: ". The name is trimmed and upper-cased so the keys match
      // however the log wrote it. Trouble lines that come before the first Imported line are
      // dropped, because `current` is still empty.
      current = scorlink::UpperCase(scoreboard::TrimTrailingBlanks(line.substr(imported + 11)));
      continue;
    }
    if (!current.empty() && IsPacketTrouble(line)) {
      // Without the log stamp ("MM-DD HH:MM").
      std::string said = line.size() > 11 ? line.substr(11) : line;
      size_t first = said.find_first_not_of(' ');
      trouble[current].push_back(first == std::string::npos ? said : said.substr(first));
    }
  }
  return trouble;
}

}  // namespace nightly
