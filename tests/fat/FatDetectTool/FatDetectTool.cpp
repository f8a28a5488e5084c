// brindemar-fatdetect IMAGE[:ss=N] [FIRST LAST]
//   Runs the FAT detection scan over the image (the sectors FIRST..LAST,
//   the whole disk by default) to its end, through the engine alone, and
//   prints what it found: a line a candidate volume in the order found,
//     volume ROW spc=K data=D root=R rootcluster=C fat=P fat1=0|1 fat2=0|1
//     boot=B kind=unknown|FAT12|FAT16|FAT32 hits=H
//   (-1 where nothing was found), then "directories N" (the runs of folder
//   sectors met) and "steps N" (the scan's steps). Any error: one line on
//   standard error, status 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/Partition.h"
#include "fat/FatDetectionScan.h"
#include "fat/FatDetector.h"
#include "tests/fat/FatTestVolume.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "brindemar-fatdetect: %s\n", what.c_str());
  return 1;
}

bool Number(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return *text != 0 && *end == 0;
}

const char* KindName(uint8_t kind) {
  switch (kind) {
    case FoundKindFat12: return "FAT12";
    case FoundKindFat16: return "FAT16";
    case FoundKindFat32: return "FAT32";
    default: return "unknown";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return Fail("usage: brindemar-fatdetect IMAGE[:ss=N] [FIRST LAST]");
  std::string path = argv[1], options;
  if (const auto colon = path.rfind(":ss="); colon != std::string::npos) {
    options = path.substr(colon + 1);
    path.resize(colon);
  }
  fat_test::MountedImage m;
  if (!fat_test::AttachImage(path, options, m)) return Fail(m.error);
  if (!CreateFatDetector(m.disk)) return Fail("no memory for the detector");
  FatDetector& d = *FatDetectorOf(m.disk);
  if (argc == 4) {
    long long first = 0, last = 0;
    if (!Number(argv[2], first) || !Number(argv[3], last) || first < 0 || last < first ||
        last >= m.disk->TotalSectors)
      return Fail("the range must lie on the disk");
    d.RangeFirst = int32_t(first);
    d.RangeLast = int32_t(last);
  }
  if (!AllocFatScanBuffer(d)) return Fail("no memory for the scan buffer");
  InitFatScanOrder(d);
  long long steps = 0;
  while (ScanFatChunk(d)) ++steps;
  for (int i = 0; i < d.VolumeCount; ++i) {
    const FoundFatVolume& v = d.Volumes[size_t(i)];
    std::printf("volume %d spc=%u data=%d root=%d rootcluster=%d fat=%d fat1=%u fat2=%u boot=%d kind=%s hits=%d\n", i,
                unsigned(v.SectorsPerCluster), int(v.DataStart), int(v.RootDirectorySector), int(v.RootCluster),
                int(v.FatPosition), unsigned(v.Fat1Found), unsigned(v.Fat2Found), int(v.BootSector),
                KindName(v.Kind), int(v.Hits));
  }
  std::printf("directories %d\nsteps %lld\n", int(d.DirectorySectors.Count()), steps);
  FreePartitionList(m.disk);
  fat_test::Unmount(m);
  return 0;
}
