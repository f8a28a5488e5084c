// Mounts a mutated small FAT volume from memory and reads it all through
// the engine. The input is a list of sectors of a 40 MiB volume of 512-byte
// sectors, each a 3-byte little-endian sector number (taken modulo the
// volume's size) and its 512 bytes; the sectors not given are zeros. The
// volume is attached through the emulated PC from an in-memory file; the
// parameters come from its boot sector and go through the mount check as
// the mount dialog takes them (and, when the check refuses them, are opened
// unchecked if they describe a volume at all, as a detected volume may be).
// Then every sector given is put to the sector recognisers, and the folders
// are walked from the root: every entry read with its long name, its chain
// built and opened with its size, its data read, its entry searched for by
// its cluster, a deleted FAT32 entry's start guessed. Besides memory errors
// it stops when a read says it gave more than asked or moves the buffer by
// another amount, when a run list's clusters and their units disagree, or
// when the volume does not give back every byte of the heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fat/ChainRead.h"
#include "fat/DirReader.h"
#include "fat/FatChain.h"
#include "fat/FolderSearch.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "fat/SectorRecognisers.h"
#include "host/Heap.h"
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
using fat_fuzz::SectorSize;
constexpr int MostFolders = 48;
constexpr int MostEntries = 400;
constexpr uint32_t MostBytesRead = 1 << 18;

void CheckRead(FatVolume& v, const RunList& runs, uint64_t at, uint16_t count) {
  static uint8_t buffer[65536 + 16];
  IoRequest request{0, buffer, count};
  ReadChainBytes(v, runs, at, request);
  Require(request.Count <= count);
  Require(request.Buffer == buffer + request.Count);
}

void CheckRuns(const RunList& runs) {
  int64_t unit = 0;
  for (int32_t i = 0; i < runs.Count(); ++i) {
    int32_t first = -1, length = 0;
    Require(runs.GetRun(i, first, length) && length > 0);
    Require(runs.VcnToCluster(unit) == first);
    unit += length;
  }
  Require(unit == runs.TotalLength());
}

void ReadFile(FatVolume& v, const FatDirEntry& e) {
  const int32_t start = e.StartCluster(v.Type);
  RunList runs;
  BuildChainRunList(v, runs, start);
  CheckRuns(runs);
  FatResult chain = FatOk;
  if (!OpenChain(v, start, e.Size(), runs, &chain)) return;
  CheckRuns(runs);
  const uint64_t end = std::min<uint64_t>(e.Size(), MostBytesRead);
  for (uint64_t at = 0; at < end; at += 40000) CheckRead(v, runs, at, 40000);
  for (uint64_t at : {uint64_t(e.Size()), uint64_t(1) << 32, uint64_t(runs.TotalLength()) * v.BytesPerCluster - 1})
    CheckRead(v, runs, at, 4097);
  if (v.Type == Fat32 && e.IsDeleted() && e.Field(FatDirEntryLayout::ClusterHigh) == 0)
    GuessStartCluster(v, uint16_t(start), e.Size());
}

// Walks the folders from the root, breadth first.
void WalkFolders(FatVolume& v) {
  std::vector<int32_t> folders = {v.Type == Fat32 ? v.RootCluster : 0};
  for (std::size_t f = 0; f < folders.size() && f < MostFolders; ++f) {
    RunList runs;
    if (!OpenChain(v, folders[f], 0, runs)) continue;
    CheckRuns(runs);
    DirReader reader;
    if (!reader.Open(v, runs)) continue;
    for (int n = 0; n < MostEntries && reader.Next(); ++n) {
      const FatDirEntry e = reader.Entry();
      if (!reader.IsShortEntry() || e.IsLabel() || e.IsDotEntry()) continue;
      LongName name;
      LongNameOfEntry(v, runs, reader.Position(), name);
      Require(name.Length <= MaxLongName && name.Units[name.Length] == 0);
      char text[MaxLongName + 1];
      LongNameOfEntry(v, runs, reader.Position(), text);
      FindEntryOfCluster(v, runs, e.StartCluster(v.Type), nullptr);
      if (e.IsFolder() && !e.IsDeleted() && folders.size() < MostFolders) folders.push_back(e.StartCluster(v.Type));
      ReadFile(v, e);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fat_fuzz::WithFuzzVolume("fat-fuzz", data, size, [](FatVolume* volume, const auto& given) {
    for (const fat_fuzz::GivenSector& g : given) {
      const std::span<const uint8_t> sector(g.Bytes, SectorSize);
      bool startsFolder = false;
      int32_t index = 0;
      IsDirectorySector(SectorSize, sector, 0x0FFFFFFF, &startsFolder);
      IsDirectorySector(SectorSize, sector, 4095, nullptr, Fat16);
      Require(!IsFat16TableSector(SectorSize, sector, index) ? index == 0 : index >= 0);
      Require(!IsFat32TableSector(SectorSize, sector, index) ? index == 0 : index >= 0);
    }
    if (volume) WalkFolders(*volume);
  });
  return 0;
}
