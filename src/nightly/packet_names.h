#ifndef NIGHTLY_PACKET_NAMES_H_
#define NIGHTLY_PACKET_NAMES_H_

// Names the nightly event reads and writes: packet names as SCORLINK writes them (and binkd
// renames a second copy of one), the spool's numbered names, BSO outbound names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nightly {

// True when the whole of `name` is stem + "." + 1 to 3 letters or digits, optionally followed
// by binkd's duplicate suffix "." + digits. Letter case is ignored.
bool IsPacketName(std::string_view name, std::string_view stem);
// The packet name without binkd's duplicate suffix: "KLUNE0.100.1" -> "KLUNE0.100".
std::string BaseName(std::string_view name);
// binkd's duplicate number, 0 for a name without one.
long DupNumber(std::string_view name);
// The node number a packet name ends with: the last three characters of its base name.
std::string NodeOfPacket(std::string_view base_name);

// Spool names: an 8-digit number, "-", the packet's base name.
std::string SpoolName(long seq, std::string_view base);
// The largest number a spool name can carry (nine digits).
constexpr long kMaxSeq = 999999999;
// The spool's counter file as written ("N\n", N a number 0 to kMaxSeq - 1), or nothing for
// anything else: a damaged or planted counter, a number too large to count on from.
std::optional<long> ParseSeqCounter(std::string_view text);
// The number of a spool name, or nothing for a name of another form.
std::optional<long> SeqOfSpoolName(std::string_view name);

// The BSO file-attach list of a link: zone:net/node -> OUTBOUND/NNNNFFFF.flo, a point
// zone:net/node.point -> OUTBOUND/NNNNFFFF.pnt/0000PPPP.flo (hexadecimal). Nothing for an
// address of another form.
std::optional<std::filesystem::path> FloPath(const std::filesystem::path& outbound,
                                             std::string_view address);
// The zone of an FTN address, or nothing when it names none ("1/100") or is not an address.
std::optional<int> ZoneOf(std::string_view address);
// binkd's outbound of a zone: `outbound` itself for its main zone, else the folder beside it
// named `outbound` + "." + the zone in three hexadecimal digits (outb.001 for zone 1).
std::filesystem::path ZoneOutbound(const std::filesystem::path& outbound, int zone, int main_zone);
// A link's address as a folder name: "21:1/100.5@fidonet" -> "21-1_100-5".
std::string LinkSlug(std::string_view address);

// A .flo file's contents with `lines` appended, each a line of its own: a last line without
// its line end gets one first, so an attach is never glued onto it.
std::string FloWithLines(std::string_view existing, std::string_view lines);

// The configuration line that holds the BBS's node number (the door's row of SCORLINK's door
// table; 32 for a door the table does not name, as SCORLINK will refuse it anyway).
int NodeLineOf(std::string_view door);

}  // namespace nightly

#endif  // NIGHTLY_PACKET_NAMES_H_
