// The engine's reads against sleuthkit's: every non-resident attribute of
// every kit volume, read whole and at offsets around run, fragment, chunk,
// unit and initialized-size edges, gives what icat gives, with the right
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/ntfs/NtfsEngineImages.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

using namespace ntfs_test;

// One read through the engine compared with the oracle's bytes.
void CheckRead(NtfsVolume* volume, NtfsFile& file, NtfsAttr& attr, const std::string& want, uint64_t offset,
               uint32_t length) {
  std::vector<uint8_t> buffer(length + 16, 0xA5);
  IoRequest request{0, buffer.data(), uint16_t(length)};
  const NtfsResult result = ReadAttrData(volume, &file, attr, offset, request);
  ASSERT_EQ(result, NtfsOk) << "at " << offset << " for " << length;
  const uint64_t expected = offset >= want.size() ? 0 : std::min<uint64_t>(length, want.size() - offset);
  ASSERT_EQ(request.Count, expected) << "at " << offset << " for " << length;
  ASSERT_EQ(request.Buffer, buffer.data() + expected);
  if (expected) {
    ASSERT_EQ(std::memcmp(buffer.data(), want.data() + offset, expected), 0) << "at " << offset << " for " << length;
  }
  for (uint64_t i = expected; i < length; ++i) ASSERT_EQ(buffer[i], 0) << "past the data at " << offset + i;
  ASSERT_EQ(buffer[length], 0xA5) << "wrote past the request";
}

// Offsets worth reading at: both sides of every edge of the attribute.
std::vector<uint64_t> Edges(const NtfsVolume& v, const NtfsAttr* attr) {
  std::set<uint64_t> edges = {0, attr->InitializedSize, attr->DataSize};
  const uint64_t bpc = v.BytesPerCluster;
  for (uint16_t f = 0; f < attr->FragmentsLoaded; ++f)
    for (uint32_t r = 0; r <= attr[f].RunsInFragment && edges.size() < 400; ++r)
      edges.insert(uint64_t(attr[f].Runs[r].Vcn) * bpc);
  for (uint64_t at = 4096; at < attr->DataSize && edges.size() < 600; at += at < 65536 * 4 ? 4096 : 65536)
    edges.insert(at);
  std::vector<uint64_t> out;
  for (uint64_t e : edges)
    for (uint64_t d : {uint64_t(0), uint64_t(1)}) {
      if (e >= d) out.push_back(e - d);
      out.push_back(e + d);
    }
  return out;
}

// The non-resident attributes of every record in use as the engine finds
// them, where istat was not asked: a volume of many records is listed by
// istat only in part.
void AddEngineAttrs(NtfsVolume* volume, std::vector<OracleAttr>& attrs) {
  std::set<uint64_t> known;
  for (const OracleAttr& a : attrs) known.insert(a.record);
  for (int32_t r = 16; r < volume->MftRecordCount; ++r) {
    if (known.count(uint64_t(r))) continue;
    NtfsFile file;
    if (OpenFile(file, volume, r) != NtfsOk) continue;
    const bool inUse = RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse;
    const bool base = RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::BaseRecord) == 0;
    for (const NtfsAttr& e : file.Table()) {
      if (!inUse || !base || e.Continuation || !e.NonResident) continue;
      OracleAttr a;
      a.record = uint64_t(r);
      a.type = e.Type;
      a.id = e.AttrId;
      for (std::size_t i = 0; i < e.NameLength; ++i) a.name += char(e.Name[2 * i]);  // names of ASCII
      a.size = e.DataSize;
      attrs.push_back(a);
    }
    CloseFile(file);
  }
}

TEST(NtfsRead, EveryNonResidentAttributeOfEveryKitVolumeReadsAsIcatReadsIt) {
  std::mt19937 random(2024);
  int checked = 0;
  for (const auto& [name, image, start] : NtfsImageVolumes()) {
    SCOPED_TRACE(name);
    SCOPED_TRACE("volume at " + std::to_string(start));
    MountedImage m;
    if (!MountImage(image, start, m)) {
      // The disk layer takes sectors of at most 2048 bytes.
      EXPECT_NE(m.error.find("does not take"), std::string::npos) << m.error;
      continue;
    }
    std::vector<OracleAttr> attrs = NonResidentAttrs(image, start);
    AddEngineAttrs(m.volume, attrs);
    for (const OracleAttr& a : attrs) {
      SCOPED_TRACE("record " + std::to_string(a.record) + " type " + std::to_string(a.type) + " " + a.name);
      // icat leaves out the data of the bad-cluster list, which on a sound
      // volume is one hole over the whole volume.
      const bool badList = a.record == 8 && a.name == "$Bad";
      const std::string want = badList ? std::string(a.size, '\0') : IcatData(image, start, a);
      NtfsFile file;
      ASSERT_EQ(OpenFile(file, m.volume, int32_t(a.record)), NtfsOk);
      if (RecordBytes({file.Record, file.RecordSize}).Get(FileRecordHeader::BaseRecord) != 0) {
        CloseFile(file);  // an extension record: its pieces are read through their base file
        continue;
      }
      const std::vector<std::byte> attrName = Utf16FromUtf8(a.name);
      int index = 0;
      NtfsAttr* attr = FindAttr(file, a.type, attrName, index);
      ASSERT_NE(attr, nullptr);
      ASSERT_EQ(LoadAttr(file, index), NtfsOk);
      attr = &file.Attrs[index];
      EXPECT_EQ(attr->DataSize, want.size());
      // Whole, in large requests.
      for (uint64_t at = 0; at < want.size() + 1 && !HasFatalFailure(); at += 65000)
        CheckRead(m.volume, file, *attr, want, at, 65000);
      // Around the edges, in lengths from one byte to a large request.
      std::vector<uint64_t> offsets = Edges(*m.volume, attr);
      std::shuffle(offsets.begin(), offsets.end(), random);
      offsets.resize(std::min<std::size_t>(offsets.size(), 60));
      for (int i = 0; i < 20; ++i) offsets.push_back(random() % (want.size() + 2));
      for (uint64_t at : offsets) {
        if (HasFatalFailure()) break;
        const uint32_t lengths[] = {1, 2, 511, 4097, uint32_t(1 + random() % 65535)};
        CheckRead(m.volume, file, *attr, want, at, lengths[random() % 5]);
      }
      CloseFile(file);
      ++checked;
      if (HasFatalFailure()) break;
    }
    Unmount(m);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(checked, 0) << "no attribute was compared";
}

}  // namespace
