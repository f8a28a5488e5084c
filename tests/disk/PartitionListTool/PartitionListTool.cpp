// partition-list [--boot-info] [--options TEXT] IMAGE
// Prints the partition list that the program builds for an image, one row
// per line in display order; with --boot-info after the boundary probes.
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/BootSector.h"
#include "tests/disk/PartitionTestDisk.h"

int main(int argc, char** argv) {
  bool bootInfo = false;
  std::string options, image;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--boot-info") == 0) {
      bootInfo = true;
    } else if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
      options = argv[++i];
    } else {
      image = argv[i];
    }
  }
  if (image.empty()) {
    std::fprintf(stderr, "usage: partition-list [--boot-info] [--options TEXT] IMAGE\n");
    return 2;
  }
  std::string error;
  PhysicalDisk* disk = partition_test::OpenImage(image, error, options);
  if (!disk) {
    std::fprintf(stderr, "partition-list: %s\n", error.c_str());
    return 1;
  }
  EnsurePartitionList(disk);
  if (!disk->DiskPartitions) {
    std::fprintf(stderr, "partition-list: no memory for the partition list\n");
    partition_test::CloseImage(disk);
    return 1;
  }
  if (bootInfo) LoadBootInfo(*disk->DiskPartitions);
  std::fputs(partition_test::FormatRows(*disk->DiskPartitions).c_str(), stdout);
  partition_test::CloseImage(disk);
  return 0;
}
