// The string search through an object. The object is read in a window of
// five sectors that slides four sectors at a time; neighbouring windows
// share a sector, so a text of up to one sector + 1 byte that crosses from
// one window into the next is still found (search texts are at most 64
// characters, sectors at least 128 bytes). A source that always gives the
// whole of what it is asked for (a sector range) is read in a window of
// nearly 64 KiB instead: the same bytes are searched in the same order, so
// the hits are the same, with fewer and larger reads. The window reads
// through a SearchSource, so the same loop runs over any kind of object.
// Positions here are (object sector, byte offset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "viewer/ObjectDescriptor.h"

class ObjectView;

constexpr int SearchTextMax = 64;

// The text and the case flag of the "Search string" dialog, kept for the
// whole run. A case-insensitive search leaves the text upper-cased.
extern char SearchText[SearchTextMax + 1];
extern uint8_t SearchCaseSensitive;

constexpr int32_t SearchWindowSectors = 5;
constexpr int32_t SearchStepSectors = 4;
constexpr int32_t SearchReportSectors = 256;  // how often the watch is asked
constexpr int32_t SearchWholeStepMax = 127;  // sectors of one BIOS call

// The sectors the window moves by for a source that reads whole: as many
// as a heap block holds but one, at most one BIOS call's worth, at least
// SearchStepSectors.
int32_t WholeSearchStepSectors(uint32_t sectorSize);

// Where the search reads the object.
class SearchSource {
 public:
  // Up to count bytes of the object from object sector `sector`, byte
  // `offset` (below the sector size), into dest. Returns the bytes given:
  // fewer at the object's end or where a read failed.
  virtual uint32_t ReadObjectBytes(int32_t sector, int32_t offset, uint32_t count, uint8_t* dest) = 0;
  // True when a read gives all it is asked for up to the object's end (a
  // failed part comes as zeros, never as a short read): the search may then
  // read it in larger windows.
  virtual bool ReadsWhole() const { return false; }

 protected:
  ~SearchSource() = default;
};

// Asked every SearchReportSectors sectors whether the search goes on.
class SearchWatch {
 public:
  // sector: the first sector of the window just searched.
  virtual bool KeepSearching(int32_t sector, int32_t totalSectors) = 0;

 protected:
  ~SearchWatch() = default;
};

// The program's watch: the progress text on the message line, the keys
// polled without waiting (posted commands and the mouse are left queued);
// Esc and Ctrl+Break stop the search, and the message line then says where.
class MessageLineSearchWatch final : public SearchWatch {
 public:
  bool KeepSearching(int32_t sector, int32_t totalSectors) override;
};

enum class SearchOutcome : uint8_t {
  Matched,
  EndReached,  // the object's end was reached
  Stopped,     // the watch said no
  NotStarted,  // the start is outside the object, or there is no window
};

// The window loop on its own, without messages. Matches start from the byte
// after `start` (which is normalised first, so its offset may exceed a
// sector); the whole match lies in bytes that were read. window holds at
// least SearchWindowSectors x sectorSize bytes; a window of more sectors
// moves by all of them but one (for a source that reads whole). With foldCase the data are
// compared in their upper case (FoldCase) with pattern, which must be
// upper-cased already; otherwise as they are. watch may be nil.
SearchOutcome ScanObjectSectors(SearchSource& source, int32_t totalSectors, uint32_t sectorSize,
                                ObjectPosition start, std::span<const uint8_t> pattern, bool foldCase,
                                std::span<uint8_t> window, SearchWatch* watch, ObjectPosition& found);

// The search as the user sees it, from one byte after `start` for text (at
// most SearchTextMax characters are used). Returns true with the position
// of the match's first byte and " <Ctrl+G> - search next" on the message
// line. Without a match: "Not found"; stopped by the watch: the watch's
// own message. A start outside the object, or no memory for the window: false
// without a message. Unless caseSensitive, text is upper-cased in place
// first (a character whose upper case would be NUL is kept, so the text
// keeps its length) and the data are compared upper-cased. Ctrl+Break is
// cleared at the end.
bool SearchObjectSectors(SearchSource& source, int32_t totalSectors, uint32_t sectorSize, ObjectPosition start,
                         char* text, bool caseSensitive, SearchWatch& watch, ObjectPosition& found);

// The object of a descriptor, read with ReadObjectSector (a failed part of
// a sector range reads as zeros, a stream stops short).
// A sector range reads whole, its whole sectors past the sector cache in
// large BIOS calls (ReadRangeSectors).
class DescriptorSearchSource final : public SearchSource {
 public:
  explicit DescriptorSearchSource(const ObjectDescriptor& descriptor) : descriptor_(descriptor) {}
  uint32_t ReadObjectBytes(int32_t sector, int32_t offset, uint32_t count, uint8_t* dest) override;
  bool ReadsWhole() const override;

 private:
  const ObjectDescriptor& descriptor_;
};

// The string search of a view (the "Search string" command and Ctrl+G):
// from one byte after the view's cursor through its object, with the
// progress watch and SearchCaseSensitive. Matched: the cursor moves to the
// match's first byte (kept visible) and true.
bool SearchInObject(char* text, ObjectView& view);
// The same search without moving the cursor: the match's record and byte
// offset in it.
bool FindInObject(char* text, const ObjectDescriptor& d, int32_t& record, int32_t& offset);
