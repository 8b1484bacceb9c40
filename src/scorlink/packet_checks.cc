/*
 * Checks the header of an incoming score packet against this BBS's configuration lines, fills a
 * header with this BBS's own settings, rules on what the hub does with a record's month, and finds
 * headers whose fixed-form fields hold impossible values. SettingsErrorCode and FillOwnSettings
 * read the same lines named by the same DoorRow. A header filled by one BBS therefore passes the
 * check of another BBS with the same configuration. A door line number of 0 means the row has no
 * such field.
 */
#include "scorlink/packet_checks.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "scorlink/text_lines.h"

namespace scorlink {

int SettingsErrorCode(const scoreboard::ScoreHeader& header, const DoorRow& row,
                      const std::vector<std::string>& lines) {
  // Each failing test overwrites code instead of returning, so when A and C both differ the result
  // is 4, not 1.
  int code = 0;
  // Compared as numbers: a header "10" matches a configuration line " 10 turns", since both read
  // as 10.
  if (NumericValue(header.SettingA) != NumericValue(LineAt(lines, row.LineA))) code = 1;
  // The whole line is upper-cased and compared with the one-character field, so a line "YES" never
  // matches "Y". A header whose B is one zero byte skips this test.
  if (header.SettingB != UpperCase(LineAt(lines, row.LineB)) &&
      header.SettingB != std::string(1, '\0')) {
    code = 2;
  }
  if (UpperCase(header.SettingC) != UpperCase(LineAt(lines, row.LineC))) code = 4;
  if (row.DoorText1Line != 0 &&
      NumericValue(LineAt(lines, row.DoorText1Line)) != NumericValue(header.DoorText1)) {
    code = 3;
  }
  // Unlike DoorText1 and DoorText3, this is an exact text comparison, so "q" fails against "Q".
  if (row.DoorText2Line != 0 && header.DoorText2 != LineAt(lines, row.DoorText2Line)) code = 3;
  if (row.DoorText3Line != 0 &&
      NumericValue(LineAt(lines, row.DoorText3Line)) != NumericValue(header.DoorText3)) {
    code = 3;
  }
  // Extra k is read from line ExtraFirstLine + k and fails with code ExtraFirstCode + k. Indexes
  // from kExtraValueCount on are never touched.
  for (int k = 0; k < row.ExtraCount && k < scoreboard::kExtraValueCount; ++k) {
    if (header.ExtraValues[k] != NumericValue(LineAt(lines, row.ExtraFirstLine + k))) {
      code = row.ExtraFirstCode + k;
    }
  }
  return code;
}

void FillOwnSettings(const DoorRow& row, const std::vector<std::string>& lines,
                     scoreboard::ScoreHeader& header) {
  // FitText cuts or pads to the field width: a line "1234567" gives "12345", and a name "KLUNE"
  // gives "KLUNE   ".
  header.SettingA = scoreboard::FitText(LineAt(lines, row.LineA), 5);
  // Only B is upper-cased when stored. C keeps its case, and the settings check upper-cases both
  // sides.
  header.SettingB = scoreboard::FitText(UpperCase(LineAt(lines, row.LineB)), 1);
  header.SettingC = scoreboard::FitText(LineAt(lines, row.LineC), 1);
  header.HeaderDoorName = scoreboard::FitText(row.HeaderName, 8);
  if (row.DoorText1Line != 0) {
    header.DoorText1 = scoreboard::FitText(LineAt(lines, row.DoorText1Line), 10);
  }
  if (row.DoorText2Line != 0) {
    header.DoorText2 = scoreboard::FitText(LineAt(lines, row.DoorText2Line), 1);
  }
  if (row.DoorText3Line != 0) {
    header.DoorText3 = scoreboard::FitText(LineAt(lines, row.DoorText3Line), 3);
  }
  for (int k = 0; k < row.ExtraCount && k < scoreboard::kExtraValueCount; ++k) {
    header.ExtraValues[k] = NumericValue(LineAt(lines, row.ExtraFirstLine + k));
  }
  header.Reserved.assign(1, ' ');
}

// With T=3: a record of month 3 is dropped on day 1 and merged on any other day. A record of
// another month is merged only on day 1 with ProcessedFlag 0, and bypassed otherwise.
MonthVerdict CheckMonth(int day, int processed_flag, int this_month, int record_month) {
  if (record_month == this_month) {
    return day == 1 ? MonthVerdict::kDropped : MonthVerdict::kMerged;
  }
  if (day == 1 && processed_flag == 0) return MonthVerdict::kMerged;
  return MonthVerdict::kBypassed;
}

// Any value up to 1, including 0 or a negative one, gives 12.
int PreviousMonth(int month) { return month <= 1 ? 12 : month - 1; }

namespace {

// Text a writer puts in a fixed field: no control characters (zero bytes pad some fields).
bool IsFieldText(std::string_view text) {
  // Zero bytes and bytes from 0x80 up pass. Only bytes 1 through 0x1f, and 0x7f, fail.
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u != 0 && u < 0x20) || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string HeaderDamage(const scoreboard::ScoreHeader& header) {
  std::string damage;
  auto add = [&damage](const char* what) { damage += (damage.empty() ? "" : ", ") + std::string(what); };
  const std::string& month = header.WinnerMonth;
  // Two ASCII digits worth at most 12: "12" passes, while "13" and "ab" fail.
  bool month_ok = month.size() == 2 && std::isdigit(static_cast<unsigned char>(month[0])) &&
                  std::isdigit(static_cast<unsigned char>(month[1])) &&
                  (month[0] - '0') * 10 + (month[1] - '0') <= 12;
  if (!month_ok) add("Winner Month Not a Month");
  // Rejects NaN and both infinities.
  if (!std::isfinite(header.WinnerScore)) add("Winner Score Not a Number");
  if (!IsFieldText(header.HeaderDoorName)) add("Door Name Not Text");
  if (!IsFieldText(header.SettingA) || !IsFieldText(header.SettingB) ||
      !IsFieldText(header.SettingC)) {
    add("Settings Not Text");
  }
  return damage;
}

}  // namespace scorlink
