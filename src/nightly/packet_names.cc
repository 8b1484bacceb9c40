/*
 * Parses and builds the names the nightly run handles from text alone, without touching the file
 * system. These are packet names with binkd's duplicate suffix, the spool's numbered names and
 * counter, BSO attach lists, zone outbounds and link folder names. Numbers are read only from
 * all-digit text of bounded length, so strtol never meets a sign, a space or a value too large for
 * long.
 */
#include "nightly/packet_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "scorlink/door_table.h"
#include "scorlink/text_lines.h"

namespace nightly {

namespace {

// Empty text is not a number, so a name ending in a dot fails.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Unlike AllDigits this accepts empty text; the caller checks for that first.
bool AllAlnum(std::string_view text) {
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Digits of a number part of an FTN address, or -1.
long NumberOf(std::string_view text) {
  // At most five digits, so values up to 99999 reach the callers' own range checks (0xffff,
  // 32767).
  if (!AllDigits(text) || text.size() > 5) return -1;
  return std::strtol(std::string(text).c_str(), nullptr, 10);
}

}  // namespace

bool IsPacketName(std::string_view name, std::string_view stem) {
  // The name must be longer than stem plus dot so an extension can follow; the stem is compared
  // upper-cased.
  if (name.size() <= stem.size() + 1 ||
      scorlink::UpperCase(name.substr(0, stem.size())) != scorlink::UpperCase(stem) ||
      name[stem.size()] != '.') {
    return false;
  }
  std::string_view rest = name.substr(stem.size() + 1);
  // For KLUNE0.100.12 the extension is 100; with no second dot it runs to the end.
  std::string_view ext = rest.substr(0, rest.find('.'));
  if (ext.empty() || ext.size() > 3 || !AllAlnum(ext)) return false;
  if (ext.size() == rest.size()) return true;
  // Only digits may follow the second dot; an empty suffix fails AllDigits.
  return AllDigits(rest.substr(ext.size() + 1));
}

std::string BaseName(std::string_view name) {
  size_t first = name.find('.');
  if (first == std::string_view::npos) return std::string(name);
  // For KLUNE0.100.2 the second dot is at index 10, keeping KLUNE0.100; with no second dot npos
  // keeps the whole name.
  size_t second = name.find('.', first + 1);
  return std::string(name.substr(0, second));
}

long DupNumber(std::string_view name) {
  size_t first = name.find('.');
  if (first == std::string_view::npos) return 0;
  size_t second = name.find('.', first + 1);
  if (second == std::string_view::npos) return 0;
  std::string_view digits = name.substr(second + 1);
  // Nine digits at most keeps the value within long; anything else counts as no duplicate.
  if (!AllDigits(digits) || digits.size() > 9) return 0;
  return std::strtol(std::string(digits).c_str(), nullptr, 10);
}

std::string NodeOfPacket(std::string_view base_name) {
  return std::string(base_name.size() >= 3 ? base_name.substr(base_name.size() - 3) : base_name);
}

std::string SpoolName(long seq, std::string_view base) {
  char digits[32];
  // %08ld pads to at least eight digits; a nine-digit number prints in full, which SeqOfSpoolName
  // still reads.
  std::snprintf(digits, sizeof digits, "%08ld-", seq);
  return digits + std::string(base);
}

std::optional<long> SeqOfSpoolName(std::string_view name) {
  size_t dash = name.find('-');
  std::string_view digits = name.substr(0, dash);
  // With no dash, npos makes substr take the whole name, which then fails the digit check.
  if (digits.size() < 8 || digits.size() > 9 || !AllDigits(digits)) return std::nullopt;
  return std::strtol(std::string(digits).c_str(), nullptr, 10);
}

std::optional<long> ParseSeqCounter(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!AllDigits(text) || text.size() > 9) return std::nullopt;
  long n = std::strtol(std::string(text).c_str(), nullptr, 10);
  // kMaxSeq itself is refused, since the next number after it would need ten digits.
  if (n >= kMaxSeq) return std::nullopt;
  return n;
}

std::optional<int> ZoneOf(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  long zone = NumberOf(address.substr(0, colon));
  if (zone <= 0 || zone > 32767) return std::nullopt;
  return static_cast<int>(zone);
}

std::filesystem::path ZoneOutbound(const std::filesystem::path& outbound, int zone, int main_zone) {
  if (zone == main_zone) return outbound;
  char ext[16];
  // Zone 1 gives .001 and 4095 gives .fff; zones above 0xfff print four digits.
  std::snprintf(ext, sizeof ext, ".%03x", static_cast<unsigned>(zone));
  std::filesystem::path named = outbound;
  if (!named.has_filename()) named = named.parent_path();  // "outb/" names outb
  named += ext;
  return named;
}

std::optional<std::filesystem::path> FloPath(const std::filesystem::path& outbound,
                                             std::string_view address) {
  // The @domain and the zone before the colon are dropped; only net/node and an optional point are
  // used.
  std::string_view addr = address.substr(0, address.find('@'));
  size_t colon = addr.find(':');
  if (colon != std::string_view::npos) addr = addr.substr(colon + 1);
  size_t slash = addr.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  long net = NumberOf(addr.substr(0, slash));
  std::string_view node_part = addr.substr(slash + 1);
  long point = 0;
  size_t dot = node_part.find('.');
  if (dot != std::string_view::npos) {
    point = NumberOf(node_part.substr(dot + 1));
    node_part = node_part.substr(0, dot);
  }
  long node = NumberOf(node_part);
  // NumberOf's -1 for bad text fails here too, as does any part above four hex digits.
  if (net < 0 || node < 0 || point < 0 || net > 0xffff || node > 0xffff || point > 0xffff) {
    return std::nullopt;
  }
  char name[64];
  // Point 0 is written like a plain node address.
  if (point != 0) {
    std::snprintf(name, sizeof name, "%04lx%04lx.pnt/%08lx.flo", net, node, point);
  } else {
    std::snprintf(name, sizeof name, "%04lx%04lx.flo", net, node);
  }
  return outbound / name;
}

std::string LinkSlug(std::string_view address) {
  std::string slug(address.substr(0, address.find('@')));
  for (char& c : slug) {
    if (c == ':' || c == '.')
      c = '-';
    else if (c == '/')
      c = '_';
    else if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  }
  return slug;
}

std::string FloWithLines(std::string_view existing, std::string_view lines) {
  std::string out(existing);
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += lines;
  return out;
}

int NodeLineOf(std::string_view door) {
  const scorlink::DoorRow* row = scorlink::FindDoorByShortName(scorlink::UpperCase(door));
  return row != nullptr ? row->NodeLine : 32;
}

}  // namespace nightly
