/*
 * Keeps the fixed table of the sixteen doors as a compile-time constant and finds rows in it by
 * short name or by header name. Both lookups scan the rows in table order, return a pointer into
 * the static table (valid for the whole program) on the first exact match, and return nullptr when
 * no row matches. The header-name lookup first strips the trailing blanks that a padded header
 * field carries.
 */
#include "scorlink/door_table.h"

#include <array>

#include "scoreboard/score_file.h"

namespace scorlink {

namespace {

// Short aliases so that each row's rule fits in its line.
constexpr MergeRule kRep = MergeRule::kReplace;
constexpr MergeRule kHigh = MergeRule::kKeepHigher;

// short, header, node, A, B, C, text1, text2, text3, extra lines, count, first code, rule
constexpr std::array<DoorRow, 16> kDoors{{
    {"VARSO", "VARSO", 33, 6, 16, 17, 14, 0, 0, 0, 0, 0, kHigh},
    {"PLOVARE", "PLOVARES", 32, 7, 9, 16, 0, 0, 0, 0, 0, 0, kRep},
    {"QUORBIN", "QUORBINE", 32, 6, 15, 16, 0, 0, 0, 0, 0, 0, kHigh},
    {"SKELDAN", "SKELDANR", 32, 6, 15, 16, 0, 0, 0, 0, 0, 0, kHigh},
    {"MIRTELO", "MIRTELO", 32, 7, 9, 16, 0, 0, 0, 0, 0, 0, kHigh},
    {"TAVU", "TAVU", 32, 7, 9, 16, 0, 0, 0, 0, 0, 0, kHigh},
    {"GRONTEL", "GRONTEL", 44, 6, 27, 28, 0, 14, 0, 15, 11, 5, kRep},
    {"FENRASK", "FENRASKE", 40, 7, 15, 16, 0, 0, 0, 32, 8, 4, kHigh},
    {"HOLTIVE", "HOLTIVE", 34, 6, 17, 18, 0, 0, 0, 14, 2, 4, kRep},
    {"ZORB3", "ZORB3", 32, 6, 15, 16, 0, 0, 0, 0, 0, 0, kRep},
    {"MAXTUL", "MAXTUL", 43, 6, 26, 27, 0, 0, 0, 14, 11, 5, kRep},
    {"LUDRA", "LUDRA", 32, 6, 15, 16, 0, 0, 0, 0, 0, 0, kHigh},
    {"KLUNE", "KLUNE", 32, 6, 15, 16, 0, 0, 0, 0, 0, 0, kRep},
    {"CRONDA", "CRONDA", 33, 6, 15, 16, 0, 0, 32, 0, 0, 0, kRep},
    {"TIRMEN", "TIRMEN", 35, 6, 15, 16, 0, 0, 0, 32, 3, 5, kRep},
    {"QUINTOR", "QUINTOR", 34, 6, 17, 18, 0, 0, 0, 0, 0, 0, kHigh},
}};

// Adding rows beyond kDoorTableRoom (30) stops the build here.
static_assert(kDoors.size() <= kDoorTableRoom);

}  // namespace

std::span<const DoorRow> DoorTable() { return kDoors; }

const DoorRow* FindDoorByShortName(std::string_view name) {
  for (const DoorRow& row : kDoors) {
    // Case-sensitive exact comparison; with a duplicate name the earlier row wins.
    if (row.ShortName == name) return &row;
  }
  return nullptr;
}

const DoorRow* FindDoorByHeaderName(std::string_view header_name) {
  // Example: a header holding "QUORBINE  " becomes "QUORBINE" and finds the QUORBIN row, whose
  // short name differs.
  std::string trimmed = scoreboard::TrimTrailingBlanks(header_name);
  for (const DoorRow& row : kDoors) {
    if (row.HeaderName == trimmed) return &row;
  }
  return nullptr;
}

}  // namespace scorlink
