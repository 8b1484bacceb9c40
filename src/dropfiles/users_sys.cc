// USERS.SYS: a header and a copy of the caller's user record, 258 or 285 bytes.
#include <algorithm>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"

namespace dropfiles {

namespace {

using namespace userssys;

// Text of the user record: NUL padding read as blanks, then trimmed.
std::string UserText(std::string_view rec, size_t off, size_t width) {
  // Field offsets are relative to the user record, so the header size is added. NULs become blanks
  // before trimming, so a NUL-padded field trims down to its text.
  std::string text = DecodeText(rec, kHeaderSize + off, width);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return Trim(text);
}

// Versions at or above kLongVersion use the long record, and only that record carries the alias
// fields.
size_t RecordSizeOf(int version) { return version >= kLongVersion ? kLongSize : kShortSize; }

}  // namespace

// Length is checked twice. The first check, against the short size, makes the version word
// readable. The second checks the full size that version calls for.
void ParseUsersSys(std::string_view bytes, SessionInfo& info) {
  if (bytes.size() < kShortSize)
    throw platform::RuntimeError(platform::DosError::kInputPastEnd, kLabelUsersSys,
                                 "USERS.SYS is too short");
  info.UsersSysVersion = DecodeInt16(bytes, kVersion);
  const size_t size = RecordSizeOf(info.UsersSysVersion);
  if (bytes.size() < size)
    throw platform::RuntimeError(platform::DosError::kInputPastEnd, kLabelUsersSys,
                                 "USERS.SYS is too short");
  // Bytes past the record are ignored. The whole record, header included, is kept in
  // UsersSysRecord so FormatUsersSys can write back the bytes it never decodes.
  const std::string_view rec = bytes.substr(0, size);
  info.UsersSysRecord = std::string(rec);
  auto i16 = [&](size_t off) { return DecodeInt16(rec, kHeaderSize + off); };
  auto i32 = [&](size_t off) { return DecodeInt32(rec, kHeaderSize + off); };
  auto byte = [&](size_t off) { return DecodeByte(rec, kHeaderSize + off); };

  info.CallerName = UserText(rec, kName, 26);
  info.CallerCity = UserText(rec, kCity, 25);
  info.Password = UserText(rec, kPassword, 13);
  info.DataPhone = UserText(rec, kDataPhone, 14);
  info.HomePhone = UserText(rec, kHomePhone, 14);
  // The last-on time and protocol are taken as stored, without trimming or NUL replacement.
  info.LastTimeOn = DecodeText(rec, kHeaderSize + kLastTimeOn, 6);
  // Only a stored byte of exactly 1 counts as expert. Any other value gives "N".
  info.ExpertMode = byte(kExpert) == 1 ? "Y" : "N";
  info.DefaultProtocol = DecodeText(rec, kHeaderSize + kProtocol, 1);
  info.SecurityLevel = i16(kSecurity);
  info.TimesOn = i16(kTimesOn);
  info.ScreenLength = byte(kPageLength);
  info.Uploads = i16(kUploads);
  info.Downloads = i16(kDownloads);
  info.DownloadBytesToday = i32(kBytesToday);
  info.UserComment = UserText(rec, kComment, 31);
  info.ElapsedTimeOn = i16(kElapsed);
  info.ExpiredSecurityLevel = i16(kExpiredSecurity);
  info.LastConference = i16(kLastConference);
  info.DownloadBytesTotal = i32(kBytesDownTotal);
  info.UploadBytesTotal = i32(kBytesUpTotal);
  info.DeleteFlag = byte(kDeleteFlag);
  // The counters are 32-bit in the record, but only the low 16 bits are kept, read as signed. For
  // example, 70000 (0x11170) becomes 4464 (0x1170).
  info.MessagesRead = static_cast<int16_t>(i32(kMessagesRead) & 0xFFFF);
  info.MessagesLeft = static_cast<int16_t>(i32(kMessagesLeft) & 0xFFFF);
  // The alias is cleared first so a short record, or an alias flag of '0', leaves no alias from an
  // earlier parse.
  info.AliasName.clear();
  if (size == kLongSize && rec[kHeaderSize + kAliasFlag] != '0')
    info.AliasName = UserText(rec, kAlias, 26);
}

std::string FormatUsersSys(const SessionInfo& info, int sysop_time_adjust,
                           const platform::LocalTime& now) {
  // Writing starts from the stored record so undecoded bytes round-trip. The resize cuts the
  // record, or pads a missing or short one with NULs, to the size the version calls for.
  std::string rec = info.UsersSysRecord;
  const size_t size = RecordSizeOf(info.UsersSysVersion);
  rec.resize(size, '\0');
  auto at = [](size_t off) { return kHeaderSize + off; };
  // kUpdated is written without the header offset, unlike every other field here.
  EncodeByte(rec, kUpdated, 1);
  EncodeText(rec, at(kLastTimeOn), 6, HourMinute(now) + " ");
  EncodeText(rec, at(kProtocol), 1, info.DefaultProtocol);
  EncodeInt16(rec, at(kSecurity), info.SecurityLevel);
  // Screen length is clamped to 0-255 so it fits in one byte.
  EncodeByte(rec, at(kPageLength), static_cast<int>(std::clamp(info.ScreenLength, 0, 255)));
  EncodeInt16(rec, at(kUploads), info.Uploads);
  EncodeInt16(rec, at(kDownloads), info.Downloads);
  EncodeInt32(rec, at(kBytesToday), info.DownloadBytesToday);
  if (size == kLongSize) EncodeText(rec, at(kAlias), 26, info.AliasName);
  // The sysop adjustment is added in long long so the sum cannot overflow int before it is clamped
  // into the 16-bit field.
  EncodeInt16Clamped(rec, at(kElapsed),
                     static_cast<long long>(sysop_time_adjust) + info.ElapsedTimeOn);
  // ExpirationDate is converted by PcbDayNumberOfYymmdd into the stored 16-bit day number.
  EncodeInt16(rec, at(kExpiry), PcbDayNumberOfYymmdd(info.ExpirationDate));
  EncodeInt16(rec, at(kLastConference), info.LastConference);
  EncodeInt32(rec, at(kBytesDownTotal), info.DownloadBytesTotal);
  EncodeInt32(rec, at(kBytesUpTotal), info.UploadBytesTotal);
  EncodeByte(rec, at(kDeleteFlag), info.DeleteFlag);
  // This mirrors the parse. The count is cut to int16 and then sign-extended into the 32-bit
  // field, so -1 is written as 0xFFFFFFFF.
  EncodeInt32(rec, at(kMessagesRead), static_cast<int16_t>(info.MessagesRead));
  EncodeInt32(rec, at(kMessagesLeft), static_cast<int16_t>(info.MessagesLeft));
  return rec;
}

}  // namespace dropfiles
