// The MFT record view in the real program in tmux, as a new user meets it
// on a kit NTFS volume with nothing mounted: the MFT record search shows
// record 0 as a record, its lines as istat lists them; Space on the header
// shows its 15 rows, on $DATA its run as istat -r; View as MFT record on a
// folder's record and Space on its $INDEX_ROOT list the entry fls lists;
// a torn record and one whose attribute runs past the record's end are
// drawn, and the program goes on to quit cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/DiskImages.h"
#include "tests/ntfsui/MftRecordRig.h"
#include "tests/shell/DiskWindowTmux.h"
#include "tests/support/NtfsKit.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using mft_rig::Bytes;
using tmuxsession::Repeat;
using tmuxsession::Tmux;

class MftRecordTmux : public ::testing::Test {
 protected:
  void Start(const std::string& image) {
    const std::string binary = tmuxsession::BuiltProgram("brindemar-ntfs");
    ASSERT_TRUE(tmuxsession::HaveTmux());
    ASSERT_TRUE(fs::exists(binary));
    tmux = std::make_unique<Tmux>(
        "mftview", tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + binary + " '" + image + "':ro"), 100, 40);
    disk_window_tmux::OpenDiskWindow(*tmux);
  }
  // Alt+P to a sector, then View as MFT record.
  void ShowAsRecord(int64_t sector) {
    tmux->Keys("M-p");
    ASSERT_TRUE(tmux->WaitFor("Goto physical sector")) << tmux->Screen();
    tmux->Keys("End" + Repeat("BSpace", 10) + " " + std::to_string(sector) + " Enter");
    ASSERT_TRUE(tmux->WaitFor(" phys.sec:" + std::to_string(sector) + " ")) << tmux->Screen();
    tmux->Keys("M-F5");
    ASSERT_TRUE(tmux->WaitFor(" MFT record: ")) << tmux->Screen();
  }
  bool Shows(const std::string& text) const { return tmux->WaitFor(text); }

  std::unique_ptr<Tmux> tmux;
};

TEST_F(MftRecordTmux, ANewUserFollowsRecordsWithNothingMounted) {
  const mft_rig::KitVolume kit("ntfs-c4096");
  ASSERT_FALSE(kit.v.Image.empty());
  // A private copy with two damaged copies of DOCS's record planted in
  // free space: one torn, one with an attribute running past the end.
  disk_images::Scoped copy(disk_images::Copy(kit.v.Image, "tmux-mft-view"));
  constexpr int64_t Torn = 15000, PastEnd = 15010;
  {
    const Bytes docs = kit.Record(64);
    Bytes torn = mft_rig::Protected(docs);
    torn.at(1022) ^= 0x55;
    Bytes long_ = docs;
    mft_rig::SetLong(long_, mft_rig::AttrOffset(long_, 0x50) + 4, 0x2000);
    long_ = mft_rig::Protected(long_);
    FILE* f = std::fopen(copy.path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, Torn * 512, SEEK_SET);
    std::fwrite(torn.data(), 1, torn.size(), f);
    std::fseek(f, PastEnd * 512, SEEK_SET);
    std::fwrite(long_.data(), 1, long_.size(), f);
    std::fclose(f);
  }
  Start(copy.path);

  // Tools, Search special sector, Search MFT record: record 0.
  tmux->Keys("M-t" + Repeat("Up", 6) + " Enter");
  tmux->Keys(Repeat("Up", 2) + " Enter");
  ASSERT_TRUE(Shows(" MFT record: -1          /   2 sectors/ number: 0 ")) << tmux->Screen();
  for (const objects_test::IstatAttr& a : objects_test::IstatAttrs(kit.v, 0)) {
    char head[16];
    std::snprintf(head, sizeof head, "[%5u] 0x%X", a.Id, a.Type);
    const std::string tail = a.Resident ? "" : "Size:" + std::to_string(a.Size) + " ";
    EXPECT_TRUE(std::regex_search(tmux->Screen(), std::regex(std::regex_replace(head, std::regex(R"([\[\]])"), R"(\$&)") +
                                                                " +\\$[A-Z_]+: " + tail)))
        << head << "\n" << tmux->Screen();
  }

  // Space on the header: 15 rows, the sequence number and links as istat.
  tmux->Keys("Space");
  ASSERT_TRUE(Shows("update seq. num: ")) << tmux->Screen();
  EXPECT_TRUE(Shows("sequence number: 1 ")) << tmux->Screen();
  EXPECT_TRUE(Shows("hard links number: 1 ")) << tmux->Screen();
  // Space again closes them; Space on $DATA shows its run.
  tmux->Keys("Space" + Repeat("Down", 3) + " Space");
  const objects_test::IstatAttr* data = objects_test::FindIstat(kit.mft, 0x80);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->Runs.size(), 1u);
  char run[64];
  std::snprintf(run, sizeof run, "cluster allocation: %10lld length: ", static_cast<long long>(data->Runs[0].Lcn));
  EXPECT_TRUE(Shows(run)) << tmux->Screen();
  EXPECT_TRUE(Shows("<terminating null>")) << tmux->Screen();

  // DOCS (record 64): its root lists notes.txt, as fls lists it.
  ShowAsRecord(int64_t(kit.OffsetOf(64) / 512));
  tmux->Keys(Repeat("Down", 4) + " Space");
  std::smatch m;
  const std::string fls = ntfs_kit::Shell("fls '" + kit.v.Image + "' 64");
  ASSERT_TRUE(std::regex_search(fls, m, std::regex(R"(r/r (\d+)-128-\d+:\tnotes\.txt)"))) << fls;
  EXPECT_TRUE(Shows("     " + m[1].str() + " notes.txt ")) << tmux->Screen();
  EXPECT_TRUE(Shows("        <LAST ENTRY>")) << tmux->Screen();

  // The damaged records are drawn as far as they go, and the program goes on.
  ShowAsRecord(Torn);
  EXPECT_TRUE(Shows("$FILE_NAME: \"DOCS\"")) << tmux->Screen();
  ShowAsRecord(PastEnd);
  EXPECT_TRUE(Shows("    <INVALID/UNSUPPORTED ATTRIBUTE>")) << tmux->Screen();
  tmux->Keys("Down Down Down Space Enter");
  tmux->Keys("M-x");
  EXPECT_TRUE(tmux->WaitFor("EXIT=0")) << tmux->Screen();
}

}  // namespace
