// The FAT directory view's rows: where each value stands in the decoded
// value of an entry, and the fields of the two row layouts (value offset,
// size, screen column, width, format).
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/ObjectView.h"

namespace fat_dir_view {

// Offsets in the decoded value.
inline constexpr std::size_t ValName = 0;      // 8.3: 8 characters as stored
inline constexpr std::size_t ValFlag = 0;      // piece: blank, 07h last, E5h deleted
inline constexpr std::size_t ValSequence = 4;  // piece: its number (16-bit), 0 when deleted
inline constexpr std::size_t ValChecksum = 6;  // piece: the short name's checksum
inline constexpr std::size_t ValExtension = 8; // 8.3: 3 characters
inline constexpr std::size_t ValChars = 8;     // piece: 13 characters
inline constexpr std::size_t ValSize = 12;
inline constexpr std::size_t ValCluster = 24;
inline constexpr std::size_t ValAttr = 28;     // six letters R H S V D A, 4 bytes apart
inline constexpr std::size_t ValModified = 52; // day, month, year, hour, minute, second (16-bit each)
inline constexpr std::size_t ValCreated = 64;  // the same
inline constexpr std::size_t ValHundredths = 76;

// Field numbers shared by both layouts.
inline constexpr int FieldName = 0;
inline constexpr int FieldExtension = 1;
inline constexpr int FieldSize = 2;
inline constexpr int FieldCluster = 3;
inline constexpr int FieldFirstAttribute = 4;  // R; then H S V D A
inline constexpr int FieldLabel = 7;           // V
inline constexpr int FieldFolder = 8;          // D
inline constexpr int FieldLastAttribute = 9;

inline constexpr FieldInfo ShortFields[23] = {
    {0, 8, 1, 8, "%-8c"},     {8, 3, 10, 3, "%-3c"},    {12, 4, 14, 10, "%10lu"}, {24, 4, 25, 9, "%9lu"},
    {28, 1, 35, 1, "%c"},     {32, 1, 36, 1, "%c"},     {36, 1, 37, 1, "%c"},     {40, 1, 38, 1, "%c"},
    {44, 1, 39, 1, "%c"},     {48, 1, 40, 1, "%c"},     {52, 2, 42, 2, "%02hu."}, {54, 2, 45, 2, "%02hu."},
    {56, 2, 48, 2, "%02hu"},  {58, 2, 51, 2, "%02hu:"}, {60, 2, 54, 2, "%02hu:"}, {62, 2, 57, 2, "%02hu"},
    {64, 2, 60, 2, "%02hu."}, {66, 2, 63, 2, "%02hu."}, {68, 2, 66, 2, "%02hu"},  {70, 2, 69, 2, "%02hu:"},
    {72, 2, 72, 2, "%02hu:"}, {74, 2, 75, 2, "%02hu."}, {76, 1, 78, 2, "%02hu"},
};

inline constexpr FieldInfo LongFields[11] = {
    {0, 1, 1, 1, "%c"},    {4, 1, 2, 2, "%2hu"},  {8, 13, 10, 13, "%-13c"}, {24, 4, 25, 9, "%9lu"},
    {28, 1, 35, 1, "%c"},  {32, 1, 36, 1, "%c"},  {36, 1, 37, 1, "%c"},     {40, 1, 38, 1, "%c"},
    {44, 1, 39, 1, "%c"},  {48, 1, 40, 1, "%c"},  {6, 1, 42, 2, "%02hx"},
};

}  // namespace fat_dir_view
