/*
 * Turns directory entries into the panel's text lines and keeps recently shown ones, so that
 * redrawing need not read the folder again. On a miss the cache reads the entry, builds its name
 * and stores both; the formatter then lays out name, size, write time and start cluster in fixed
 * columns.
 */
#include "fatui/FatPanelLines.h"

#include <cstring>
#include <utility>

#include "core/FormatText.h"
#include "core/TextConversions.h"
#include "fat/DosDateTime.h"
#include "fatui/FatPanelScan.h"
#include "host/CodePage866.h"

namespace {

constexpr std::size_t LineRoom = 255;

void Append(char* out, const char* text) {
  const std::size_t used = std::strlen(out);
  if (used >= LineRoom) return;
  std::strncat(out, text, LineRoom - used);
}

}  // namespace

void PanelEntryName(const FatDirEntry& entry, const LongName& name, char (&text)[MaxLongName + 1]) {
  const std::size_t length = std::min<std::size_t>(name.Length, MaxLongName);
  // The table is entered at 128, past its ASCII half.
  Utf16ToOem(name.Units.data(), reinterpret_cast<uint8_t*>(text), host::kCp866Unicode.data() + 128, length);
  text[length] = 0;
  // Deletion overwrites the first byte of the short name, so a placeholder stands there; a name
  // joined from long-name pieces keeps its first letter.
  if (!name.FromPieces && entry.IsDeleted() && length > 0) text[0] = '_';
}

void FormatFatPanelLine(const FatDirEntry& entry, const char* name, FatType type, char* text) {
  char fitted[FatLineNameColumns + 1];
  ShortenFileName(fitted, name, FatLineNameColumns);
  FormatText(text, "%-26S", FormatArgs().PushText(fitted), LineRoom);
  char field[64];
  if (entry.IsFolder()) {
    Append(text, "  <FOLDER>");
  } else {
    FormatText(field, "%10lu", FormatArgs().Push32(entry.Size()), 63);
    Append(text, field);
  }
  DateTimeRec t;
  UnpackDosDateTime(entry.Field(FatDirEntryLayout::WriteDate) << 16 | entry.Field(FatDirEntryLayout::WriteTime), t);
  FormatText(field, " %02hu.%02hu.%04hu %02hu:%02hu:%02hu",
             FormatArgs().Push16(t.Day).Push16(t.Month).Push16(t.Year).Push16(t.Hour).Push16(t.Minute).Push16(t.Second),
             63);
  Append(text, field);
  FormatText(field, " %10lu", FormatArgs().Push32(uint32_t(entry.StartCluster(type))), 63);
  Append(text, field);
}

// The position is the whole key, so cached lines hold for one folder only. The pointer returned is
// good until the next call, which may reorder or replace the lines.
const FatPanelLine* FatPanelLineCache::Lookup(FatVolume& volume, const RunList& folder, int32_t position) {
  for (int i = 0; i < count_; ++i) {
    if (lines_[i].Position != position) continue;
    // Most recently used first.
    for (int k = i; k > 0; --k) std::swap(lines_[k], lines_[k - 1]);
    return &lines_[0];
  }
  if (position < 0) return nullptr;
  FatPanelLine line;
  LongName name;
  if (!ReadPanelEntry(volume, folder, uint32_t(position), line.Entry, name)) return nullptr;
  PanelEntryName(line.Entry, name, line.Name);
  line.Position = position;
  if (count_ < Size) ++count_;
  // Shifted from the back so that no line is overwritten before it is copied; in a full cache the
  // least recently used one drops out.
  for (int k = count_ - 1; k > 0; --k) lines_[k] = lines_[k - 1];
  lines_[0] = line;
  return &lines_[0];
}
