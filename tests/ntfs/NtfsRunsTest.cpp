// The runs of a loaded attribute: its run table against the mapping pairs
// it was decoded from, and transfers through it.
#include "ntfs/NtfsRuns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NtfsRecords.h"
#include "core/MemBlock.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

namespace {

using namespace ntfs_test;

// A loaded attribute of one fragment: `record` chained as its only fragment.
struct OneFragment {
  NtfsAttr attr;
  explicit OneFragment(const Bytes& record) {
    InstallHeapErrorHandler();
    attr.NonResident = 1;
    attr.FragmentCount = 1;
    auto* copy = static_cast<std::byte*>(MemAlloc(int32_t(record.size())));
    std::memcpy(copy, record.data(), record.size());
    EXPECT_EQ(AddFragment(&attr, copy), NtfsOk);
  }
  ~OneFragment() { ReleaseFragments(&attr); }
};

// A damaged run list can map one cluster twice; the VCN of a cluster is the
// one the mapping pairs give, where the later run answers.
TEST(LcnToVcn, AnswersAsTheMappingPairsDo) {
  // VCN 0..3 at LCN 48..51, then VCN 4..7 at LCN 48..51 again.
  const Bytes twice = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0x11, 0x04, 0x00, 0}), .lastVcn = 7});
  OneFragment f(twice);
  for (const int64_t lcn : {47, 48, 49, 51, 52}) {
    SCOPED_TRACE(lcn);
    EXPECT_EQ(LcnToVcn(&f.attr, lcn), MappingPairsLcnToVcn(twice, lcn));
  }
  EXPECT_EQ(LcnToVcn(&f.attr, 49), 5);
}

// A fragment may claim VCNs up to 2^48: on 64 KiB clusters its bytes pass
// 2^64, which must not wrap the part of a read that lies inside it.
TEST(TransferAt, ClusterCountsOfAFragmentDoNotWrapTheByteCount) {
  // A hole of one cluster, then no mapping pairs up to VCN 2^48 - 1.
  OneFragment f(NonResident({.pairs = Of({0x01, 0x01, 0}), .lastVcn = (int64_t(1) << 48) - 1}));
  ASSERT_EQ(VcnCount(&f.attr), int64_t(1) << 48);
  NtfsVolume volume;
  volume.BytesPerSector = 512;
  volume.SectorsPerCluster = 128;
  volume.BytesPerCluster = 65536;
  std::vector<uint8_t> buffer(100, 0xEE);
  IoRequest request{0, buffer.data(), uint16_t(buffer.size())};
  EXPECT_EQ(TransferAt(&volume, &f.attr, 0, 0, request), NtfsOk);
  EXPECT_EQ(request.Count, buffer.size()) << "the hole is part of the attribute";
  EXPECT_EQ(request.Buffer, buffer.data() + buffer.size());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0));
}

}  // namespace
