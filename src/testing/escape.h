#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// An escape sequence from the text after its ESC, for the tests that write or expect
// terminal control sequences: Esc("[2J").
inline std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

}  // namespace testing_support
