/*
 * Decodes hand-written NTFS run lists and checks the runs, the place where decoding stops and the
 * lookup from a cluster on the volume back to its position in the file. Decode calls
 * DecodeMappingPair over and over with one cursor and one run, since a run's offset is relative to
 * the LCN before it. The lookup tests put such lists into non-resident attributes with chosen VCN
 * bounds.
 */
#include "ntfs/MappingPairs.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"

namespace {

using namespace ntfs_test;

struct Decoded {
  uint32_t length;
  int64_t lcn;
  bool sparse;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& r) {
  return os << "{" << r.length << " at " << r.lcn << (r.sparse ? " sparse" : "") << "}";
}

// Decodes a list from LCN 0 until -1; the cursor where it stopped.
std::vector<Decoded> Decode(const Bytes& pairs, std::size_t* stop = nullptr) {
  // `run` must live across the calls because its Lcn is the base for the next offset. The end of
  // the list and a damaged run both stop the loop, so the runs before the damage are still
  // returned.
  std::vector<Decoded> runs;
  std::size_t cursor = 0;
  MappingPair run;
  while (DecodeMappingPair(pairs, cursor, run) == 0) runs.push_back({run.Length, run.Lcn, run.Sparse});
  if (stop) *stop = cursor;
  return runs;
}

TEST(DecodeMappingPair, DecodesRunsRelativeToThePreviousOne) {
  // The low half of a header byte gives the number of length bytes, the high half that of offset
  // bytes; offsets are signed. 11 18 34 is 0x18 = 24 clusters at 0x34 = 52. 01 10 has no offset:
  // 16 sparse clusters that leave the LCN at 48, so the next offset 5 leads to 53. FE FF FF is -2,
  // taking 100 to 98. From 2, an offset of FD (-3) would give -1 and is refused.
  const struct {
    const char* what;
    Bytes pairs;
    std::vector<Decoded> runs;
  } cases[] = {
      {"one run", Of({0x11, 0x18, 0x34, 0}), {{24, 52, false}}},
      {"sparse keeps the LCN", Of({0x11, 0x04, 0x30, 0x01, 0x10, 0x11, 0x02, 0x05, 0}),
       {{4, 48, false}, {16, 48, true}, {2, 53, false}}},
      {"3-byte offset -2", Of({0x11, 0x08, 0x64, 0x31, 0x01, 0xFE, 0xFF, 0xFF, 0}),
       {{8, 100, false}, {1, 98, false}}},
      {"3-byte length", Of({0x13, 0x00, 0x00, 0x01, 0x05, 0}), {{65536, 5, false}}},
      {"4-byte fields", Of({0x44, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00, 0x10, 0}),
       {{0x0FFFFFFF, 0x10000000, false}}},
      {"largest length, sparse", Of({0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0}), {{0x7FFFFFFF, 0, true}}},
      {"last cluster is the largest", Of({0x41, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0}), {{1, 0x7FFFFFFF, false}}},
      {"end at once", Of({0, 0x11, 0x01, 0x01}), {}},
      {"one byte left", Of({0x11}), {}},
      {"header 05: 5-byte length", Of({0x05, 1, 0, 0, 0, 0, 0}), {}},
      {"header 10: no length", Of({0x10, 0x05, 0}), {}},
      {"header 51: 5-byte offset", Of({0x51, 1, 1, 0, 0, 0, 0, 0}), {}},
      {"length 0", Of({0x11, 0x00, 0x05, 0}), {}},
      {"length 0x80000000", Of({0x14, 0x00, 0x00, 0x00, 0x80, 0x05, 0}), {}},
      {"fields past the end", Of({0x11, 0x18, 0x34, 0x22, 0x01}), {{24, 52, false}}},
      {"cluster below 0", Of({0x11, 0x04, 0x02, 0x11, 0x01, 0xFD, 0}), {{4, 2, false}}},
      {"long sparse run after the largest cluster",
       Of({0x41, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0}),
       {{1, 0x7FFFFFFF, false}, {0x7FFFFFFF, 0x7FFFFFFF, true}}},
      {"run past the largest cluster", Of({0x41, 0x02, 0xFF, 0xFF, 0xFF, 0x7F, 0}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.pairs), c.runs);
  }
}

// At the end of a list the cursor stays on the 0 that ends it; a damaged
// run leaves it past what was read.
TEST(DecodeMappingPair, CursorAfterTheLastRun) {
  std::size_t stop = 0;
  Decode(Of({0x11, 0x18, 0x34, 0, 0xFF}), &stop);
  EXPECT_EQ(stop, 3u);
  // The header 05 at position 3 asks for five length bytes; the cursor passes the header and those
  // bytes, 3 + 1 + 5 = 9.
  Decode(Of({0x11, 0x18, 0x34, 0x05, 1, 2, 3, 4, 5, 0}), &stop);
  EXPECT_EQ(stop, 9u);
  // The header 44 needs eight bytes and two are left, so the cursor moves past the header alone.
  Decode(Of({0x11, 0x18, 0x34, 0x44, 1, 2}), &stop);
  EXPECT_EQ(stop, 4u);

  // A failed run does not change the caller's LCN.
  const Bytes pairs = Of({0x11, 0x00, 0x05});
  std::size_t cursor = 0;
  MappingPair run;
  // A value that decoding would not produce here, so a write to Lcn on failure would show.
  run.Lcn = 77;
  EXPECT_EQ(DecodeMappingPair(pairs, cursor, run), -1);
  EXPECT_EQ(run.Lcn, 77);
  // A cursor outside the list is refused before anything is read and stays where it was.
  cursor = 5;  // past the end
  EXPECT_EQ(DecodeMappingPair(pairs, cursor, run), -1);
  EXPECT_EQ(cursor, 5u);
}

TEST(MappingPairsLcnToVcn, FindsTheVcnOfACluster) {
  // VCN 10..13 at LCN 48..51, 14..29 sparse, 30..31 at LCN 53..54.
  const Bytes attr = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0x01, 0x10, 0x11, 0x02, 0x05, 0}),
                                  .startVcn = 10, .lastVcn = 31, .allocated = 22 * 4096});
  // LCN 51 is 3 into the first run, so VCN 10 + 3 = 13. The sparse run carries LCN 48 along, yet
  // 48 must give 10 and not 14: sparse runs cover no cluster.
  const struct {
    int64_t lcn, vcn;
  } cases[] = {{48, 10}, {51, 13}, {52, -1}, {53, 30}, {54, 31}, {55, -1}, {0, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(MappingPairsLcnToVcn(attr, c.lcn), c.vcn) << c.lcn;

  // The walk stops at the last VCN; when two runs cover a cluster the later
  // one answers.
  const Bytes twice = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0x11, 0x04, 0x00, 0}), .lastVcn = 7});
  // The second run has offset 0 and so covers LCN 48..51 again, from VCN 4 on; 49 gives 4 + 1 = 5.
  EXPECT_EQ(MappingPairsLcnToVcn(twice, 49), 5);
  const Bytes shortLast = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0x11, 0x04, 0x00, 0}), .lastVcn = 3});
  // The last VCN is 3, so the second run is not reached and the first answers with 0 + 1.
  EXPECT_EQ(MappingPairsLcnToVcn(shortLast, 49), 1);
}

TEST(MappingPairsLcnToVcn, NoAnswerWithoutRuns) {
  EXPECT_EQ(MappingPairsLcnToVcn(Resident(AttrData, Of({1, 2, 3})), 0), -1);
  Bytes pairsOutside = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0}), .lastVcn = 3});
  // The pairs now start where the attribute ends, which leaves no list to read.
  Put(pairsOutside, NonResidentAttr::PairsOffset, pairsOutside.size());
  EXPECT_EQ(MappingPairsLcnToVcn(pairsOutside, 48), -1);
  // A length field longer than the bytes given reads only those.
  Bytes longer = NonResident({.pairs = Of({0x11, 0x04, 0x30, 0}), .lastVcn = 3});
  Put(longer, AttrHeader::Length, 0x10000);
  EXPECT_EQ(MappingPairsLcnToVcn(longer, 49), 1);
  // 40 bytes are fewer than the 64 of a non-resident header, so its fields are not used at all.
  EXPECT_EQ(MappingPairsLcnToVcn(std::span(longer).first(40), 49), -1) << "header cut short";
}

}  // namespace
