// Walks the folder indexes of a mutated small NTFS volume mounted from
// memory. The input is a list of sectors of a 2 MiB volume of 512-byte
// sectors, each a 2-byte little-endian sector number and its 512 bytes; the
// sectors not given are zeros. Every folder among the first records is
// enumerated, the names it gave are searched for (without regard to case and
// exactly) and located, and a few clusters are looked up by owner. Besides
// memory errors it stops when a walk does not end within the bound the
// volume's size sets, when the cursor stands outside its node, or when a
// mount and its walks do not give back every byte of the heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Events.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/ReverseLookups.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int32_t MostRecords = 40;
constexpr std::size_t MostNames = 24;
// No walk over a 2 MiB volume meets more entries than 16-byte entries in
// every one of its bytes.
constexpr uint64_t MostSteps = VolumeSectors * SectorBytes / 16 + 4096;

void CheckPlace(const IndexCursor& c) {
  Require(c.Node != nullptr && c.NodeLength <= c.NodeSize);
  const std::span<const std::byte> entry = c.Entry();
  Require(!entry.empty());
  Require(entry.data() >= c.Node && entry.data() + entry.size() <= c.Node + c.NodeLength);
  Require(c.Depth <= MaxIndexDepth);
}

void WalkFolder(NtfsFile& folder) {
  std::vector<std::vector<std::byte>> names;
  IndexCursor c;
  NtfsResult error = NtfsOk;
  if (FindFirstEntry(c, folder, error)) {
    uint64_t steps = 0;
    do {
      CheckPlace(c);
      Require(++steps < MostSteps);
      if (c.IsReal && names.size() < MostNames) {
        const Utf16Bytes name = IndexEntryName(c.Entry());
        names.emplace_back(name.begin(), name.end());
      }
    } while (FindNextEntry(c, error));
    FindCloseEntry(c);
  }
  names.push_back({});
  names.push_back({std::byte{'z'}, std::byte{0}});
  for (const std::vector<std::byte>& name : names) {
    for (IndexMatch match : {IndexMatch::NoCase, IndexMatch::Exact}) {
      bool found = false;
      if (!FindEntry(c, folder, name, found, error, match)) continue;
      CheckPlace(c);
      Require(found == (c.State == 0));
      if (found) Require(CompareNamesNoCase(IndexEntryName(c.Entry()), name, c.Upcase) == 0);
      FindCloseEntry(c);
    }
  }
  if (!names.empty()) {
    int32_t node = -1, ordinal = -1;
    if (LocateNameInFolder(folder, names.front(), node, ordinal)) Require(node >= 0 && ordinal >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> image = VolumeFromSectorList(data, size);
  ResetEventQueues();
  WithMountedVolume(image, [](NtfsVolume* volume, PhysicalDisk*) {
    if (!volume || !volume->SystemFiles) return;
    for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords); ++r) {
      NtfsFile file;
      int index = 0;
      if (OpenFile(file, volume, r) == NtfsOk && FindAttr(file, AttrIndexRoot, I30Name, index)) WalkFolder(file);
      CloseFile(file);
    }
    for (int64_t lcn : {int64_t(0), int64_t(16), int64_t(300), int64_t(4095), int64_t(-1), int64_t(1) << 40}) {
      int32_t holding = 0;
      uint16_t id = 0;
      const int32_t owner = FindClusterOwner(volume, lcn, lcn * 8 + 3, holding, id, true);
      Require(owner >= -1 && (owner == -1) == (holding == -1));
    }
  });
  return 0;
}
