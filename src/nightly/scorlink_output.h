#ifndef NIGHTLY_SCORLINK_OUTPUT_H_
#define NIGHTLY_SCORLINK_OUTPUT_H_

// What the nightly event reads back from SCORLINK: its screen (captured) and the lines a
// round added to SCORLINK.LOG.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nightly {

// The text without CRs and without ANSI sequences (ESC [ digits ; letter).
std::string StripEscapes(std::string_view text);

// SCORLINK's closing screen lines that count what it rejected, set aside or skipped, joined
// with ";"; empty when there are none.
std::string TroubleOnScreen(std::string_view screen);

// The lines of a part of SCORLINK.LOG that tell of trouble with a packet (rejected, skipped,
// damaged, cut short, set aside), without their stamps, by the packet's name upper-cased: a
// line belongs to the packet of the " Imported: " line before it.
std::map<std::string, std::vector<std::string>> TroubleByPacket(std::string_view log_text);

}  // namespace nightly

#endif  // NIGHTLY_SCORLINK_OUTPUT_H_
