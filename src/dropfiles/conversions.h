#ifndef DROPFILES_CONVERSIONS_H_
#define DROPFILES_CONVERSIONS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

// The text and number conversions every drop-file reader and writer shares. All are pure.
namespace dropfiles {

// The numeric value of a text: the decimal number at its start (leading blanks skipped; an
// optional sign, digits, a decimal point and an exponent), 0 when it does not start with one.
double ValueOf(std::string_view text);

// A value stored into a 16-bit or 32-bit field: rounded to the nearest integer, halves to the
// even one; a value the field cannot hold is limited to the field's smallest or largest.
// A BBS writes what its own fields hold (Magicka writes 32768 files a day), and no number in
// a drop file may end the door: a line the door only carries goes back to the BBS as it was
// read.
int16_t LimitToInt16(double value);
int32_t LimitToInt32(double value);
inline int16_t Int16Of(std::string_view text) { return LimitToInt16(ValueOf(text)); }
inline int32_t Int32Of(std::string_view text) { return LimitToInt32(ValueOf(text)); }

// A numeric line the door only carries, as it is written back: the line `n` of `lines_read`
// as it was read (a number its field could not hold, an empty line, text) while the field's
// `value` is still what reading that line gave, so that the BBS gets back what it wrote;
// `formatted` (the format's form of `value`) when the line read was just that number in plain
// form, when the value was changed since, and for a session not read from a file.
std::string CarriedNumber(const std::vector<std::string>& lines_read, size_t n, long long value,
                          const std::string& formatted);

// The line end of a text file: CR LF, LF or CR, as its first line ends; CR LF when it has
// none.
std::string LineEndOf(std::string_view bytes);

// Minutes after midnight of "HH:MM": value of the first two characters x 60 + value of the
// last two.
int MinutesOfTime(std::string_view hh_mm);

// The port number of a port name ("COM2:", "COM2"): the value of the text after its first
// three characters when it is 1 to 15, else 0 (no port the door can use).
int PortNumberOf(std::string_view port_name);

// Whether a port name says the call is local: port 0 ("COM0", "COM0:") or the word LOCAL, in
// any case. A port the door cannot use (COM16, COM-1, an empty line, other text) says nothing
// of the kind: such a call is not taken for a local one (which the sysop makes), and the line
// goes back to the BBS as it was read.
bool PortNameSaysLocal(std::string_view port_name);

// Whether a yes/no line says the literal `yes` ("Y", "TRUE"), blanks around it and the case of
// its letters aside: a BBS that writes "y" means yes.
bool SaysYes(std::string_view line, std::string_view yes);

// Blanks (spaces) removed from both ends / the start / the end.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);

// Characters `first` (counted from 1) to `first + count - 1`, as far as the text reaches.
std::string Mid(std::string_view text, size_t first, size_t count);
// The last `count` characters (the whole text when it is shorter).
std::string Right(std::string_view text, size_t count);

// The lines of a text drop file, at most `max_lines`, padded with empty lines up to
// `max_lines`. A line ends at CR LF, at LF alone or at CR alone; a Ctrl-Z ends the file.
// With `strip` each line loses the blanks at both ends.
std::vector<std::string> SplitLines(std::string_view bytes, size_t max_lines, bool strip);
// The same without the padding: as many lines as the file holds, at most `max_lines`.
std::vector<std::string> SplitLinesUnpadded(std::string_view bytes, size_t max_lines, bool strip);

// A text drop file cut as SplitLinesUnpadded cuts it, every byte kept: each line as the BBS
// wrote it (blanks included), the line end that followed it ("" for a last line without one),
// and what follows the last line taken (further lines, a Ctrl-Z and what comes after it).
// Lines, ends and rest joined in order give the file's bytes back.
struct FileLines {
  std::vector<std::string> lines;
  std::vector<std::string> ends;
  std::string rest;
};
FileLines SplitFileLines(std::string_view bytes, size_t max_lines);

// Line `n` (counted from 1) of a table from SplitLines; empty past its end.
const std::string& LineAt(const std::vector<std::string>& lines, size_t n);

// Lines joined with `line_end` after each: CR LF, the form every text drop file is written
// in unless it was read with other line ends.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view line_end = "\r\n");

// A number in decimal, a minus sign only when negative ("plain form").
std::string Number(long long value);

inline std::string CarriedNumber(const std::vector<std::string>& lines_read, size_t n,
                                 long long value) {
  return CarriedNumber(lines_read, n, value, Number(value));
}

// "HH:MM" of a time of day and its minutes after midnight.
std::string HourMinute(const platform::LocalTime& now);
int MinuteOfDay(const platform::LocalTime& now);
// "MM-DD-YY" of a date.
std::string DateMmDdYy(const platform::LocalTime& now);

// CALLINFO.BBS line 2: a baud-rate code to its connect speed and back. A code or speed not in
// the table comes back unchanged.
std::string BaudOfCallInfoCode(std::string_view code);
std::string CallInfoCodeOfBaud(std::string_view connect_baud);

// GTUSER.BBS: the security level its first character stands for ("z" 1 .. "a" 26, "Z" 27 ..
// "A" 52, "9" 53 .. "0" 62, anything else 63).
int GtUserSecurityLevel(char first);

// PCBoard's 16-bit day number of a date (1 January 1900 is 1), and of a YYMMDD text read with
// year 1900 + YY (an empty or all-zero text gives 0).
int PcbDayNumber(int year, int month, int day);
int PcbDayNumberOfYymmdd(std::string_view yymmdd);

}  // namespace dropfiles

#endif  // DROPFILES_CONVERSIONS_H_
