#include "viewer/ObjectSearch.h"

#include <algorithm>
#include <cstring>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/TextConversions.h"
#include "disk/PhysicalDisk.h"
#include "viewer/FindBytes.h"
#include "viewer/ObjectView.h"

char SearchText[SearchTextMax + 1] = {};
uint8_t SearchCaseSensitive = 0;

namespace {

// (sector + offset / size, offset mod size) with a floor division; false
// when the result lies outside the object's totalSectors sectors.
bool NormaliseStart(ObjectPosition& p, int32_t totalSectors, uint32_t sectorSize) {
  if (sectorSize == 0) return false;
  const int64_t size = sectorSize;
  int64_t sector = int64_t(p.Sector) + p.Offset / size;
  int64_t offset = p.Offset % size;
  if (offset < 0) {
    offset += size;
    --sector;
  }
  if (sector < 0 || sector >= totalSectors) return false;
  p = {int32_t(sector), int32_t(offset)};
  return true;
}

uint32_t Read(SearchSource& source, int64_t sector, int64_t offset, std::size_t count, uint8_t* dest) {
  return std::min<uint32_t>(source.ReadObjectBytes(int32_t(sector), int32_t(offset), uint32_t(count), dest),
                            uint32_t(count));
}

}  // namespace

bool MessageLineSearchWatch::KeepSearching(int32_t sector, int32_t totalSectors) {
  ShowMessageLineF(" Object sector: %11ld %ld%%  Press <Esc> to cancel",
                   FormatArgs().Push32(uint32_t(sector)).Push32(uint32_t(Percent(sector + 1, totalSectors))));
  // Only the keys are taken: a command posted meanwhile or a mouse report
  // stays for the main loop.
  Event event;
  const bool esc = WaitEvent(event, EvKeyDown, false) && event.what == EvKeyDown && event.keyCode == KbEsc;
  if (!esc && !BreakPressed()) return true;
  // The progress gives way to how the search ended.
  ShowMessageLineF(" Search cancelled at object sector %ld", FormatArgs().Push32(uint32_t(sector)));
  return false;
}

SearchOutcome ScanObjectSectors(SearchSource& source, int32_t totalSectors, uint32_t sectorSize,
                                ObjectPosition start, std::span<const uint8_t> pattern, bool foldCase,
                                std::span<uint8_t> window, SearchWatch* watch, ObjectPosition& found) {
  if (!NormaliseStart(start, totalSectors, sectorSize)) return SearchOutcome::NotStarted;
  const std::size_t size = sectorSize;
  if (window.size() < SearchWindowSectors * size) return SearchOutcome::NotStarted;
  const int32_t step = int32_t(window.size() / size) - 1;
  const std::size_t windowBytes = std::size_t(step + 1) * size;
  const std::size_t stepBytes = std::size_t(step) * size;
  if (pattern.empty()) return SearchOutcome::EndReached;
  uint8_t* const buffer = window.data();

  // The first window holds the cursor's sector from the cursor on; matches
  // start one byte after the cursor.
  const std::size_t offset = std::size_t(start.Offset);
  std::size_t valid = offset + Read(source, start.Sector, start.Offset, windowBytes - offset,
                                    buffer + offset);
  std::size_t first = offset + 1;
  int64_t w = start.Sector;  // the window's first sector
  int32_t sinceReport = 0;
  for (;;) {
    // Starting positions in the first four sectors; the fifth only holds
    // the tails of matches, and starts the next window.
    const std::size_t end = std::min(valid, stepBytes + pattern.size() - 1);
    if (end > first) {
      const std::span<const uint8_t> part(buffer + first, end - first);
      const std::ptrdiff_t k = foldCase ? FindFoldedBytes(part, pattern) : FindBytes(part, pattern);
      if (k >= 0) {
        const std::size_t at = first + std::size_t(k);
        found = {int32_t(w + int64_t(at / size)), int32_t(at % size)};
        return SearchOutcome::Matched;
      }
    }
    first = 0;
    sinceReport += step;
    if (sinceReport >= SearchReportSectors) {
      sinceReport -= SearchReportSectors;  // a step that does not divide it keeps the pace on average
      if (watch != nullptr && !watch->KeepSearching(int32_t(w), totalSectors)) return SearchOutcome::Stopped;
    }
    w += step;
    if (w >= totalSectors) return SearchOutcome::EndReached;
    if (valid == windowBytes) {
      // The shared sector moves to the front; the next step's sectors
      // follow it, unless it is the object's last.
      std::memmove(buffer, buffer + stepBytes, size);
      valid = size;
      if (w + 1 < totalSectors) valid += Read(source, w + 1, 0, stepBytes, buffer + size);
    } else {
      // The shared sector was not read whole (a short read before the
      // object's end): what is left of it in the buffer is not the
      // object's, so the window is read again from its first sector.
      valid = Read(source, w, 0, windowBytes, buffer);
    }
  }
}

bool SearchObjectSectors(SearchSource& source, int32_t totalSectors, uint32_t sectorSize, ObjectPosition start,
                         char* text, bool caseSensitive, SearchWatch& watch, ObjectPosition& found) {
  if (!NormaliseStart(start, totalSectors, sectorSize)) return false;
  // The larger window of a source that reads whole, or (for any other
  // source, or when memory is short) five sectors.
  const auto bytesOf = [sectorSize](int64_t sectors) {
    return int32_t(std::min<uint64_t>(uint64_t(sectors) * sectorSize, uint64_t(MaxMemBlock) + 1));
  };
  int32_t windowBytes = bytesOf(int64_t(WholeSearchStepSectors(sectorSize)) + 1);
  MemBlock window = source.ReadsWhole() ? MemAlloc(windowBytes) : nullptr;
  if (window == nullptr) window = MemAlloc(windowBytes = bytesOf(SearchWindowSectors));
  if (window == nullptr) return false;

  std::size_t length = 0;
  while (length < SearchTextMax && text[length] != 0) ++length;
  uint8_t pattern[SearchTextMax];
  std::memcpy(pattern, text, length);
  if (!caseSensitive) {
    FoldCase(pattern, length);
    // The text is kept upper-cased for the next search and the dialog; a
    // character whose upper case is NUL stays as it is, or the text would
    // end there.
    for (std::size_t i = 0; i < length; ++i)
      if (pattern[i] != 0) text[i] = char(pattern[i]);
  }

  const SearchOutcome outcome = ScanObjectSectors(
      source, totalSectors, sectorSize, start, {pattern, length}, !caseSensitive,
      {static_cast<uint8_t*>(window), std::size_t(windowBytes)}, &watch, found);
  if (outcome == SearchOutcome::Matched)
    ShowMessageLine(" <Ctrl+G> - search next");
  else if (outcome == SearchOutcome::EndReached)
    ShowMessageLine("Not found");
  ClearBreakPressed();
  MemFree(window);
  return outcome == SearchOutcome::Matched;
}

uint32_t DescriptorSearchSource::ReadObjectBytes(int32_t sector, int32_t offset, uint32_t count, uint8_t* dest) {
  uint32_t read = 0;
  const PhysicalDisk* disk = descriptor_.Range.RangeDisk;
  const uint32_t size = disk ? disk->SectorSize : 0;
  if (ReadsWhole() && offset == 0 && size != 0 && count % size == 0)
    ReadRangeSectors(descriptor_.Range, sector, count / size, dest, read);
  else
    ReadObjectSector(descriptor_, {sector, offset}, count, dest, read);
  return read;
}

bool DescriptorSearchSource::ReadsWhole() const { return descriptor_.Kind == ObjectKind::SectorRange; }

int32_t WholeSearchStepSectors(uint32_t sectorSize) {
  if (sectorSize == 0) return SearchStepSectors;
  return std::clamp(int32_t(uint32_t(MaxMemBlock) / sectorSize) - 1, SearchStepSectors, SearchWholeStepMax);
}

bool FindInObject(char* text, const ObjectDescriptor& d, int32_t& record, int32_t& offset) {
  if (d.Disk == nullptr) return false;
  DescriptorSearchSource source(d);
  MessageLineSearchWatch watch;
  ObjectPosition found;
  if (!SearchObjectSectors(source, ObjectSizeInSectors(d), d.Disk->SectorSize,
                           RecordToObjectSector(d, d.CursorRecord, d.CursorOffset), text, SearchCaseSensitive != 0,
                           watch, found))
    return false;
  record = 0;
  offset = 0;
  ObjectSectorToRecord(d, found, record, offset);
  return true;
}

bool SearchInObject(char* text, ObjectView& view) {
  int32_t record = 0, offset = 0;
  if (!FindInObject(text, view.Descriptor, record, offset)) return false;
  const int32_t item = view.ItemOfOffset(record, offset);
  const int32_t perRow = view.ItemsPerRow > 0 ? view.ItemsPerRow : 1;
  view.SetPosition(record, item, item > 0 ? item % perRow : 0, true);
  return true;
}
