// The run table of a loaded attribute against the mapping pairs it was
// decoded from.
#include "ntfs/NtfsRuns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NtfsRecords.h"
#include "core/MemBlock.h"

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

}  // namespace
