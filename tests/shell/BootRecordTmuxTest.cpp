// The real program in tmux on a private copy of the kit's sample disk: a
// sector reached with Alt+P shows the bytes xxd shows, F7 shows the FAT32
// boot record with the values fsstat reads, and the volume label edited
// (Del included) and written with Ctrl+W and Yes changes exactly its bytes
// on the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/host/DiskImages.h"
#include "tests/support/NtfsKit.h"
#include "tests/support/TmuxSession.h"

namespace {

namespace fs = std::filesystem;
using tmuxsession::Tmux;

constexpr int32_t Fat32 = 67584;  // the sample's FAT32 volume

std::string Binary() { return tmuxsession::BuiltProgram("brindemar-ntfs"); }

// The screen row that starts with `start`, empty when none does.
std::string RowStarting(const std::string& screen, const std::string& start) {
  std::istringstream in(screen);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(start, 0) == 0) return line;
  return "";
}
// The value of a labelled field row: from column 25, trailing blanks and the
// scroll bar dropped.
std::string FieldValue(const std::string& screen, const std::string& label) {
  std::string row = RowStarting(screen, " " + label);
  if (row.size() <= 25) return "";
  row = row.substr(25, 54);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}
std::string FsstatValue(const std::string& image, const std::string& key) {
  std::istringstream in(ntfs_kit::Shell("fsstat -o " + std::to_string(Fat32) + " '" + image + "' 2>&1"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  return "";
}

TEST(BootRecordTmux, AFat32LabelEditedAndWrittenChangesExactlyItsBytes) {
  ASSERT_TRUE(tmuxsession::HaveTmux());
  ASSERT_TRUE(fs::exists(Binary()));
  const std::string pristine = ntfs_kit::Image("sample");
  ASSERT_FALSE(pristine.empty());
  disk_images::Scoped copy(disk_images::Copy(pristine, "tmux-label"));
  Tmux tmux("bootrecord", tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + Binary() + " '" + copy.path + "'"),
            80, 40);
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("v01.35(ntfs)")) << tmux.Screen();
  // A hard disk's window opens with the Partitions dialog.
  ASSERT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();

  // Alt+P to the FAT32 boot sector, shown in hex.
  tmux.Keys("M-p");
  ASSERT_TRUE(tmux.WaitFor("Goto physical sector")) << tmux.Screen();
  tmux.Keys("End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace");
  tmux.Keys(std::to_string(Fat32) + " Enter");
  ASSERT_TRUE(tmux.WaitFor(" phys.sec:" + std::to_string(Fat32))) << tmux.Screen();
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor(" 0010: ")) << tmux.Screen();
  std::string xxd = ntfs_kit::Shell("xxd -s " + std::to_string(uint64_t(Fat32) * 512) + " -l 16 -g1 -u -c16 '" +
                                    copy.path + "'");
  const std::string hexBytes = xxd.substr(xxd.find(": ") + 2, 47);
  EXPECT_EQ(RowStarting(tmux.Screen(), " 0000: ").substr(7, 47), hexBytes) << tmux.Screen();

  // F7: the field list, with what fsstat reads.
  tmux.Keys("F7");
  ASSERT_TRUE(tmux.WaitFor(" FAT32 boot record")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Volume Name")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_EQ(FieldValue(screen, "OEM identifier"), FsstatValue(copy.path, "OEM Name"));
  EXPECT_EQ(FieldValue(screen, "Hidden Sectors"), FsstatValue(copy.path, "Sectors before file system"));
  EXPECT_EQ(FieldValue(screen, "Volume Name"), FsstatValue(copy.path, "Volume Label (Boot Sector)"));
  std::string serial = FsstatValue(copy.path, "Volume ID");  // 0x1234abcd
  for (char& c : serial) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ("0X" + FieldValue(screen, "Serial Number(hex)"), serial);

  // Edit mode, down to the label (row 26), typed over, Ctrl+W and Yes.
  tmux.Keys("C-e");
  std::string down;
  for (int i = 0; i < 26; ++i) down += " Down";
  tmux.Keys(down);
  // Del is the shortcut of " Remove NT file...", disabled here: the field
  // editor takes it.
  tmux.Keys("DC");
  EXPECT_TRUE(tmuxsession::WaitUntil([&] { return FieldValue(tmux.Screen(), "Volume Name") == "AT32SAMPLE"; }))
      << tmux.Screen();
  tmux.Keys("N E W L A B E L Space Space Space");
  ASSERT_TRUE(tmux.WaitFor("NEWLABEL")) << tmux.Screen();
  tmux.Keys("C-w");
  ASSERT_TRUE(tmux.WaitFor("Sector " + std::to_string(Fat32) + " was modified.")) << tmux.Screen();
  tmux.Keys("Enter");  // the focus starts on Yes
  ASSERT_TRUE(tmux.WaitFor("was modified.", false)) << tmux.Screen();
  EXPECT_TRUE(tmuxsession::WaitUntil([&] { return FsstatValue(copy.path, "Volume Label (Boot Sector)") == "NEWLABEL   "; }));

  std::istringstream cmp(ntfs_kit::Shell("cmp -l '" + pristine + "' '" + copy.path + "'"));
  std::string line;
  int changed = 0;
  const uint64_t first = uint64_t(Fat32) * 512 + 0x47 + 1;  // cmp counts from 1
  while (std::getline(cmp, line)) {
    unsigned long long at = 0;
    int before = 0, after = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu %o %o", &at, &before, &after), 3) << line;
    EXPECT_GE(at, first);
    EXPECT_LT(at, first + 11);
    ++changed;
  }
  EXPECT_EQ(changed, 11) << "every byte of FAT32SAMPLE differs from NEWLABEL and its blanks";
  tmux.Keys("M-x");
  EXPECT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
}

}  // namespace
