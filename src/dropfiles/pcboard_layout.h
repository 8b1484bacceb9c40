#ifndef DROPFILES_PCBOARD_LAYOUT_H_
#define DROPFILES_PCBOARD_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Byte layouts of the PCBoard files, shared by their readers and writers. Numbers are
// little-endian; int16 and int32 signed. Bytes not listed are carried through unchanged.
namespace dropfiles {

// PCBOARD.SYS, record 1 (128 bytes). "W" marks what the door writes back at exit.
//
//   off len  field                                 off len  field
// Minutes (54, 109) are written held within the int16 range, not wrapped.
//
//     0   2  display on "-1"/" 0"           W       54   2  minutes used int16          W
//     2   2  printer on                     W       56   5  logon time HH:MM
//     4   2  page bell                      W       61   2  minutes allowed int16
//     6   2  caller alarm                   W       63   2  kilobytes allowed int16     W
//     8   1  sysop flag                     W       65   1  conference number byte
//     9   2  error corrected "-1"/" 0"              80   4  language extension      W (kind 1)
//    11   1  graphics "Y"/other             W       84  25  full name
//    12   1  node chat status               W      109   2  minutes left int16          W
//    13   5  port speed                            111   1  node number byte
//    18   5  connect speed ("Local")               125   1  serial port digit
//    23   2  users-file record number int16
//    25  15  first name
//    40  12  password
//    52   2  logon minute int16
namespace pcbsys {
constexpr size_t kRecordSize = 128;
constexpr size_t kDisplay = 0, kPrinter = 2, kPageBell = 4, kAlarm = 6, kSysopFlag = 8,
                 kErrorCorrected = 9, kGraphics = 11, kNodeChat = 12, kPortBaud = 13,
                 kConnectBaud = 18, kUserRecord = 23, kFirstName = 25, kPassword = 40,
                 kLogonMinute = 52, kMinutesUsed = 54, kLogonTime = 56, kTimeAllowed = 61,
                 kKilobytesAllowed = 63, kConference = 65, kLanguage = 80, kFullName = 84,
                 kMinutesLeft = 109, kNode = 111, kComPort = 125;
}  // namespace pcbsys

// The PCBoard users file: 400-byte records, the caller's is record UserRecordNumber (from 1).
//
//   off len  field                       off len  field
//    25  24  city               W        107   1  security level byte      W
//    61  13  business phone     W        108   2  number of calls int16    W
//    74  13  home phone         W        110   1  page length byte         W
//    87   6  last call YYMMDD   W        111   2  uploads int16            W
//    98   1  expert mode        W        113   2  downloads int16          W
//    99   1  default protocol   W        123  30  comment                  W
//   101   6  last files scan    W        183   2  minutes used today int16
//                                        185   6  expiry YYMMDD            W
namespace pcbuser {
constexpr size_t kRecordSize = 400;
constexpr size_t kCity = 25, kDataPhone = 61, kHomePhone = 74, kLastCall = 87, kExpert = 98,
                 kProtocol = 99, kLastScan = 101, kSecurity = 107, kTimesOn = 108,
                 kPageLength = 110, kUploads = 111, kDownloads = 113, kComment = 123,
                 kElapsed = 183, kExpiry = 185;
}  // namespace pcbuser

// USERS.SYS, record 1: a 40-byte header (int16 version at 0, "updated" byte at 39), then the
// user record; text fields padded with NULs. Offsets below are from the start of the user
// record; add kHeaderSize for the file. Minutes (180) are written held within the int16 range.
//
//   off len  field                          off len  field
//     0  26  name                           180   2  minutes used today int16      W
//    26  25  city                           182   2  expiry day number              W
//    51  13  password                       184   2  security after expiry int16
//    64  14  business phone                 186   2  last conference int16          W
//    78  14  home phone                     188   4  bytes downloaded total int32   W
//    92   2  last call day number           192   4  bytes uploaded total int32     W
//    94   6  time of last call      W       196   1  delete flag byte               W
//   100   1  expert mode byte (1 = Y)       210   4  messages read int32            W
//   101   1  default protocol       W       214   4  messages left int32            W
//   105   2  security level int16   W       -- version 1500 and later only --
//   107   2  number of calls int16          218   1  alias flag ("0" = none)
//   109   1  page length byte       W       219  26  alias                          W
//   110   2  uploads int16          W
//   112   2  downloads int16        W
//   114   4  bytes downloaded today W
//   118  31  comment
namespace userssys {
constexpr size_t kHeaderSize = 40;
constexpr size_t kShortSize = 258;  // header + 218-byte user record
constexpr size_t kLongSize = 285;   // version 1500 and later
constexpr int kLongVersion = 1500;
constexpr size_t kVersion = 0, kUpdated = 39;
constexpr size_t kName = 0, kCity = 26, kPassword = 51, kDataPhone = 64, kHomePhone = 78,
                 kLastTimeOn = 94, kExpert = 100, kProtocol = 101, kSecurity = 105, kTimesOn = 107,
                 kPageLength = 109, kUploads = 110, kDownloads = 112, kBytesToday = 114,
                 kComment = 118, kElapsed = 180, kExpiry = 182, kExpiredSecurity = 184,
                 kLastConference = 186, kBytesDownTotal = 188, kBytesUpTotal = 192,
                 kDeleteFlag = 196, kMessagesRead = 210, kMessagesLeft = 214, kAliasFlag = 218,
                 kAlias = 219;
}  // namespace userssys

// Little-endian fields of a record held in a string. The record must be long enough.
inline int DecodeByte(std::string_view rec, size_t off) {
  return static_cast<unsigned char>(rec[off]);
}
inline int16_t DecodeInt16(std::string_view rec, size_t off) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(DecodeByte(rec, off) | (DecodeByte(rec, off + 1) << 8)));
}
inline int32_t DecodeInt32(std::string_view rec, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint32_t>(DecodeByte(rec, off + i));
  return static_cast<int32_t>(v);
}
inline void EncodeByte(std::string& rec, size_t off, int value) {
  rec[off] = static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}
// The low 16 bits of `value`.
inline void EncodeInt16(std::string& rec, size_t off, long long value) {
  EncodeByte(rec, off, static_cast<int>(value & 0xFF));
  EncodeByte(rec, off + 1, static_cast<int>((value >> 8) & 0xFF));
}
// `value` held within the range of a signed 16-bit field (-32768 to 32767). For minutes: their
// low 16 bits would turn 40000 minutes left into -25536, and the BBS would end the call.
inline void EncodeInt16Clamped(std::string& rec, size_t off, long long value) {
  EncodeInt16(rec, off, value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value));
}
inline void EncodeInt32(std::string& rec, size_t off, long long value) {
  for (int i = 0; i < 4; ++i) EncodeByte(rec, off + i, static_cast<int>((value >> (8 * i)) & 0xFF));
}
// The text left-justified in `width` bytes: padded with `pad` or cut.
inline void EncodeText(std::string& rec, size_t off, size_t width, std::string_view text,
                       char pad = ' ') {
  for (size_t i = 0; i < width; ++i) rec[off + i] = i < text.size() ? text[i] : pad;
}
inline std::string DecodeText(std::string_view rec, size_t off, size_t width) {
  return std::string(rec.substr(off, width));
}

}  // namespace dropfiles

#endif  // DROPFILES_PCBOARD_LAYOUT_H_
