// brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR VERB ...
//   info              the layout as fsstat gives it: File System Type,
//                     Sector Size, Cluster Size, FAT k: a - b, Root
//                     Directory: a - b (FAT32: Root Cluster: c), Cluster
//                     Area: a - b (to the last whole cluster), Total
//                     Cluster Range: 2 - n (sectors from the volume's
//                     first)
//   ls PATH           the folder's entries in folder order, one a line (no
//                     labels, long-name pieces, "." or ".."): d or f, * for
//                     a deleted entry or -, start cluster, size (of a
//                     folder: its chain's bytes), name; tab-separated
//   cat PATH          the file's data: a live file through its chain as the
//                     table gives it, a deleted one from its start cluster
//                     on, contiguously
//   cat CLUSTER SIZE  SIZE bytes of the chain from CLUSTER as the program
//                     reads a file (continued contiguously where it breaks)
//   link              links the volume (the cluster link table) and prints
//                     "runs R", "chains C" and "clusters K" (the data
//                     clusters its runs cover), one a line
//   owner CLUSTER...  links, then prints for each cluster CLUSTER, START
//                     (the first cluster of the chain that owns it) and
//                     HOLDER (the first cluster of the folder holding that
//                     chain's entry: 0 for a FAT12/16 root, the root
//                     cluster for the FAT32 root), tab-separated, or
//                     CLUSTER and "none"
//   link cat CLUSTER SIZE  cat CLUSTER SIZE on the linked volume
// Linking takes extended memory (HOST_XMS); without a table (no driver, or
// the driver refuses) it is an error; so is a table that could not take
// every run (after the counts).
// PATH starts with "/" and is matched case-blind against the names
// (long names, else 8.3 names; a deleted 8.3 name starts with "_"). Names
// are UTF-8. The volume is read through the FAT engine alone, to check it
// against independent readers. Any error: one line on standard error,
// status 1 (a chain that breaks off or loops: its bytes up to there first).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fat/ChainRead.h"
#include "fat/ClusterLinkTable.h"
#include "fat/ClusterLinking.h"
#include "fat/DirReader.h"
#include "fat/FatChain.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "tests/fat/FatTestVolume.h"
#include "tests/fat/FatText.h"

namespace {

using fat_test::MountedImage;

int Fail(const std::string& what) {
  std::fprintf(stderr, "brindemar-fatread: %s\n", what.c_str());
  return 1;
}

bool Number(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text != 0 && *end == 0 && text[0] != '-';
}

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

const char* TypeName(FatType t) { return t == Fat12 ? "FAT12" : t == Fat16 ? "FAT16" : "FAT32"; }

int Info(MountedImage& m) {
  const FatVolume& v = *m.volume;
  const long long start = v.StartSector;
  std::printf("File System Type: %s\nSector Size: %u\nCluster Size: %u\n", TypeName(v.Type), unsigned(v.BytesPerSector),
              unsigned(v.BytesPerCluster));
  for (int k = 0; k < v.FatCount; ++k) {
    const long long first = v.ReservedSectors + (long long)k * v.SectorsPerFat;
    std::printf("FAT %d: %lld - %lld\n", k, first, first + v.SectorsPerFat - 1);
  }
  if (v.Type == Fat32)
    std::printf("Root Cluster: %d\n", int(v.RootCluster));
  else
    std::printf("Root Directory: %lld - %lld\n", v.RootSector - start, v.FirstDataSector - start - 1);
  std::printf("Cluster Area: %lld - %lld\nTotal Cluster Range: 2 - %d\n", v.FirstDataSector - start,
              v.FirstDataSector - start + (long long)v.ClusterCount * v.SectorsPerCluster - 1, int(v.HighestCluster));
  return 0;
}

// One entry of a folder as the tool shows it.
struct Item {
  FatDirEntry entry;
  std::u16string name;  // as listed
};

// The run list of the folder whose chain starts at `cluster` (0: the root).
bool OpenFolder(FatVolume& v, int32_t cluster, RunList& runs) {
  if (cluster == 0 && v.Type == Fat32) cluster = v.RootCluster;
  return OpenChain(v, cluster, 0, runs);
}

// The folder's entries in order; false (with `error`) when a sector could
// not be read.
bool ListFolder(FatVolume& v, const RunList& runs, std::vector<Item>& items, std::string& error) {
  DirReader reader;
  if (!reader.Open(v, runs)) {
    error = "Out of memory";
    return false;
  }
  while (reader.Next()) {
    const FatDirEntry& e = reader.Entry();
    if (!reader.IsShortEntry() || e.IsLabel() || e.IsDotEntry()) continue;
    LongName name;
    LongNameOfEntry(v, runs, reader.Position(), name);
    Item item{e, std::u16string(name.Units.data(), name.Length)};
    if (e.IsDeleted() && !name.FromPieces && !item.name.empty()) item.name[0] = u'_';
    items.push_back(item);
  }
  if (reader.UnreadableSectors() > 0) {
    error = std::to_string(reader.UnreadableSectors()) + " sectors of the folder cannot be read";
    return false;
  }
  return true;
}

// The entry that PATH names; `root` when it names the root folder.
bool Resolve(FatVolume& v, const std::string& path, FatDirEntry& found, bool& root, std::string& error) {
  if (path.empty() || path[0] != '/') {
    error = "a path starts with /";
    return false;
  }
  root = true;
  int32_t folder = 0;
  std::size_t at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    if (!root && !found.IsFolder()) {
      error = "not a folder on the way to " + path;
      return false;
    }
    RunList runs;
    std::vector<Item> items;
    if (!OpenFolder(v, folder, runs)) {
      error = "the folder of " + path + " cannot be opened";
      return false;
    }
    if (!ListFolder(v, runs, items, error)) return false;
    const std::u16string wanted = fat_test::Utf16FromUtf8(part);
    const Item* match = nullptr;
    for (const Item& item : items) {
      if (!fat_test::SameNameCaseBlind(item.name, wanted)) continue;
      if (!match || (match->entry.IsDeleted() && !item.entry.IsDeleted())) match = &item;
    }
    if (!match) {
      error = part + ": not in the folder";
      return false;
    }
    found = match->entry;
    root = false;
    folder = found.StartCluster(v.Type);
  }
  return true;
}

// Writes `size` bytes of the chain; false (with `error`) on a failed read.
bool WriteChain(FatVolume& v, const RunList& runs, uint64_t size, std::string& error) {
  static uint8_t buffer[65024];
  for (uint64_t at = 0; at < size;) {
    IoRequest request{0, buffer, uint16_t(std::min<uint64_t>(sizeof buffer, size - at))};
    const uint16_t wanted = request.Count;
    const FatResult r = ReadChainBytes(v, runs, at, request);
    if (r != FatOk || request.Count != wanted) {
      char text[64];
      std::snprintf(text, sizeof text, "read at %llu: Error 0x%04x", (unsigned long long)at, unsigned(r));
      error = text;
      return false;
    }
    if (std::fwrite(buffer, 1, request.Count, stdout) != request.Count) {
      error = "cannot write the output";
      return false;
    }
    at += request.Count;
  }
  return true;
}

uint64_t ChainBytes(const FatVolume& v, const RunList& runs) { return uint64_t(runs.TotalLength()) * v.BytesPerCluster; }

int List(MountedImage& m, int argc, char** argv) {
  if (argc < 1) return Fail("no path");
  FatVolume& v = *m.volume;
  FatDirEntry entry;
  bool root = false;
  std::string error;
  if (!Resolve(v, argv[0], entry, root, error)) return Fail(error);
  if (!root && !entry.IsFolder()) return Fail(std::string(argv[0]) + ": not a folder");
  RunList runs;
  if (!OpenFolder(v, root ? 0 : entry.StartCluster(v.Type), runs)) return Fail("the folder cannot be opened");
  std::vector<Item> items;
  const bool whole = ListFolder(v, runs, items, error);
  for (const Item& item : items) {
    const FatDirEntry& e = item.entry;
    uint64_t size = e.Size();
    if (e.IsFolder()) {
      RunList chain;
      BuildChainRunList(v, chain, e.StartCluster(v.Type));
      size = ChainBytes(v, chain);
    }
    std::printf("%c\t%c\t%d\t%llu\t%s\n", e.IsFolder() ? 'd' : 'f', e.IsDeleted() ? '*' : '-', int(e.StartCluster(v.Type)),
                (unsigned long long)size, fat_test::Utf8FromUtf16(item.name).c_str());
  }
  return whole ? 0 : Fail(error);
}

int CatEntry(FatVolume& v, const FatDirEntry& e) {
  if (e.IsFolder()) return Fail("a folder");
  const uint64_t size = e.Size();
  if (size == 0) return 0;
  RunList runs;
  FatResult chain = FatOk;
  if (e.IsDeleted()) {
    // Its clusters are free now: read on from the start as they lay.
    if (!OpenChain(v, e.StartCluster(v.Type), uint32_t(size), runs)) return Fail("the chain cannot be opened");
  } else {
    chain = BuildChainRunList(v, runs, e.StartCluster(v.Type));
    if (chain == FatNoMemory) return Fail("Not enough memory to process runs");
  }
  const uint64_t have = std::min(size, ChainBytes(v, runs));
  std::string error;
  if (!WriteChain(v, runs, have, error)) return Fail(error);
  if (chain != FatOk) return Fail(std::string(MessageLine.text) + " after " + std::to_string(have) + " bytes");
  if (have < size) return Fail("the chain ends after " + std::to_string(have) + " bytes");
  return 0;
}

int Cat(MountedImage& m, int argc, char** argv) {
  if (argc < 1) return Fail("no path");
  FatVolume& v = *m.volume;
  if (argv[0][0] != '/') {
    uint64_t cluster = 0, size = 0;
    if (argc < 2 || !Number(argv[0], cluster) || cluster > INT32_MAX || !Number(argv[1], size) || size > UINT32_MAX)
      return Fail("cat CLUSTER SIZE: bad numbers");
    RunList runs;
    if (!OpenChain(v, int32_t(cluster), uint32_t(size), runs)) return Fail("no chain at cluster " + std::string(argv[0]));
    const uint64_t have = std::min(size, ChainBytes(v, runs));
    std::string error;
    if (!WriteChain(v, runs, have, error)) return Fail(error);
    return have < size ? Fail("the chain ends after " + std::to_string(have) + " bytes") : 0;
  }
  FatDirEntry entry;
  bool root = false;
  std::string error;
  if (!Resolve(v, argv[0], entry, root, error)) return Fail(error);
  if (root) return Fail("/ is a folder");
  return CatEntry(v, entry);
}

// Links the volume; false (with `error`) without a table.
bool Link(FatVolume& v, std::string& error) {
  if (LinkVolume(v) == LinkOutcome::NoTable) {
    error = "no cluster link table: not enough extended memory";
    return false;
  }
  return true;
}

// What LinkVolume left on the message line (a table that was full).
int LinkWarning() { return MessageLine.text[0] ? Fail(MessageLine.text) : 0; }

int LinkCounts(MountedImage& m, int argc, char** argv) {
  FatVolume& v = *m.volume;
  std::string error;
  if (argc > 0 && std::string(argv[0]) == "cat") {
    if (!Link(v, error)) return Fail(error);
    if (MessageLine.text[0]) return LinkWarning();
    return Cat(m, argc - 1, argv + 1);
  }
  if (argc > 0) return Fail("link takes no arguments but cat CLUSTER SIZE");
  if (!Link(v, error)) return Fail(error);
  ClusterLinkTable& table = *v.LinkTable;
  std::printf("runs %d\nchains %d\nclusters %lld\n", int(table.Count()), int(table.ChainCount()),
              (long long)table.LinkedClusters());
  return LinkWarning();
}

int Owner(MountedImage& m, int argc, char** argv) {
  if (argc < 1) return Fail("no cluster");
  std::vector<int32_t> clusters;
  for (int i = 0; i < argc; ++i) {
    uint64_t c = 0;
    if (!Number(argv[i], c) || c > INT32_MAX) return Fail(std::string("bad cluster ") + argv[i]);
    clusters.push_back(int32_t(c));
  }
  FatVolume& v = *m.volume;
  std::string error;
  if (!Link(v, error)) return Fail(error);
  for (const int32_t c : clusters) {
    int32_t cursor = -1, holder = -1;
    const int32_t start = OwnerOfCluster(v, c, cursor, holder);
    if (start < 0)
      std::printf("%d\tnone\n", int(c));
    else
      std::printf("%d\t%d\t%d\n", int(c), int(start), int(holder));
  }
  return LinkWarning();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR info\n"
                         "       brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR ls PATH\n"
                         "       brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR cat PATH\n"
                         "       brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR cat CLUSTER SIZE\n"
                         "       brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR link [cat CLUSTER SIZE]\n"
                         "       brindemar-fatread IMAGE[:ss=N] FIRST-SECTOR owner CLUSTER...\n");
    return 1;
  }
  std::string image = argv[1], options;
  // "IMAGE:opts" unless the whole argument names a file.
  const std::size_t colon = image.rfind(':');
  if (colon != std::string::npos && !Exists(image)) {
    options = image.substr(colon + 1);
    image.resize(colon);
  }
  uint64_t first = 0;
  if (!Number(argv[2], first) || first > INT32_MAX) return Fail("bad first sector");
  const std::string verb = argv[3];
  struct Verb {
    const char* name;
    int (*run)(MountedImage&, int, char**);
  };
  static const Verb verbs[] = {
      {"info", [](MountedImage& m, int, char**) { return Info(m); }},
      {"ls", [](MountedImage& m, int n, char** a) { return List(m, n, a); }},
      {"cat", [](MountedImage& m, int n, char** a) { return Cat(m, n, a); }},
      {"link", [](MountedImage& m, int n, char** a) { return LinkCounts(m, n, a); }},
      {"owner", [](MountedImage& m, int n, char** a) { return Owner(m, n, a); }},
  };
  const Verb* chosen = nullptr;
  for (const Verb& v : verbs)
    if (verb == v.name) chosen = &v;
  if (!chosen) return Fail("unknown verb " + verb);
  MountedImage m;
  if (!fat_test::MountImage(image, options, int32_t(first), m)) return Fail(m.error);
  const int status = chosen->run(m, argc - 4, argv + 4);
  const bool flushed = std::fflush(stdout) == 0;
  fat_test::Unmount(m);
  if (!flushed && status == 0) return Fail("cannot write the output");
  return status;
}
