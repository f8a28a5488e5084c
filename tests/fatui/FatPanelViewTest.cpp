// The panel as a view: its header and lines, Enter into folders and back
// (".." to the top level and its root line), the deleted view and its
// title, lost folders and their "..", the path at its 259-character limit
// and the depth at 130 levels, and which lines offer Ctrl+U.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fatui/FatStreamContext.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "shell/Commands.h"
#include "tests/fatui/FatPanelViewRig.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ViewCommands.h"
#include "viewer/ViewCommands.h"

namespace {

using namespace fat_panel_test;
using Panel = PanelViewTest;

TEST_F(Panel, EnterWalksIntoFoldersAndBackToTheTopLevel) {
  ASSERT_TRUE(Open("fat12-names"));
  EXPECT_EQ(Title(), "\\\\");
  EXPECT_EQ(Row(1), " Name                            Size       Date     Time    Cluster");
  std::vector<std::string> root = Lines();
  ASSERT_GT(root.size(), 4u);
  EXPECT_EQ(root[0], "..");
  EXPECT_EQ(root[1], "$$\\Deleted_files\\");
  // Folders first, then the files in folder order.
  EXPECT_EQ(root[2].substr(0, 36), "DOCS                        <FOLDER>");
  EXPECT_EQ(root[3].substr(0, 36), "Empty                       <FOLDER>");
  EXPECT_EQ(root[4], "Big spanning file.bin         204723 02.01.2024 03:04:04          2");
  // A long name fitted to its column, its extension kept.
  EXPECT_NE(LineOf("Twenty-six charact...text"), -1);
  EXPECT_NE(LineOf("LLLLLLLLLLLLLLLLLLL...txt"), -1);

  EnterLine(2);  // DOCS
  EXPECT_EQ(Title(), "\\\\DOCS\\");
  const int sub = LineOf("Sub folder");
  ASSERT_EQ(sub, 2);
  EnterLine(sub);
  EXPECT_EQ(Title(), "\\\\DOCS\\Sub folder\\");
  EXPECT_NE(LineOf("inner.txt"), -1);
  EXPECT_EQ(LineOf(".."), 0);  // only the pseudo line: the folder's own ".." is not listed

  // Its deleted view, and back.
  EnterLine(0);
  EXPECT_EQ(Title(), "\\\\DOCS\\");
  EnterLine(1);
  EXPECT_EQ(Title(), "\\\\DOCS\\x");
  std::vector<std::string> gone = Lines();
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[1].substr(0, 9), "_ONE.TXT ");
  EnterLine(0);
  EXPECT_EQ(Title(), "\\\\DOCS\\");
  EnterLine(0);
  EXPECT_EQ(Title(), "\\\\");
  EXPECT_EQ(Lines(), root);

  // ".." at the root: the top level, whose first line is the root folder.
  EnterLine(0);
  EXPECT_EQ(Title(), "x");
  EXPECT_EQ(Lines(), std::vector<std::string>{"$$\\Root_folder\\"});
  EXPECT_EQ(state.NavDepth, 0);
  EnterLine(0);
  EXPECT_EQ(Title(), "\\\\");
  EXPECT_EQ(Lines(), root);
}

// The top level with the detection's candidates: fat-lost's lost folders
// as "$$\Folder_N\" lines; one entered shows "\?\" and its ".." entry,
// whose Enter lists the root folder.
TEST_F(Panel, ALostFolderIsEnteredFromTheTopLevelAndItsDotDotLeadsToTheRoot) {
  SectorList sectors;
  {
    MountedVolume probe(VolumesOf("fat-lost").at(0));
    ASSERT_TRUE(probe.ok());
  }
  // The first sectors of the three folders, from their "." entries.
  std::ifstream in(KitImage("fat-lost"), std::ios::binary);
  std::string sector(512, '\0');
  for (int32_t n = 0; in.read(sector.data(), 512); ++n)
    if (sector.compare(0, 11, ".          ") == 0 && sector.compare(32, 11, "..         ") == 0)
      sectors.Sectors.push_back(n);
  ASSERT_EQ(sectors.Sectors.size(), 3u);
  ASSERT_TRUE(Open(VolumesOf("fat-lost").at(0), &sectors));
  EnterLine(0);  // to the top level
  const std::vector<std::string> top = Lines();
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0], "$$\\Root_folder\\");
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(top[i], "$$\\Folder_" + std::to_string((sectors.Sectors[i - 1] - 98) / 2 + 2) + "\\");
  int lost = -1;
  for (int i = 1; i <= 3 && lost == -1; ++i) {
    EnterLine(i);
    EXPECT_EQ(Title(), "\\?\\");
    if (LineOf("INSIDE.BIN") != -1) {
      lost = i;
    } else {
      EnterLine(0);
    }
  }
  ASSERT_NE(lost, -1);
  EXPECT_EQ(Lines()[2].substr(0, 36), "..                          <FOLDER>");
  EXPECT_EQ(Lines()[2].substr(56), "          0");
  EnterLine(2);
  EXPECT_EQ(Title(), "\\?\\..\\");
  EXPECT_NE(LineOf("RUNS"), -1);
  EXPECT_EQ(state.CurrentFolder, 0);
}

// A path of 257 characters gains one character of the name and "\", one
// of 258 only "\", one of 259 nothing; ".." cuts exactly what was added.
TEST_F(Panel, ThePathGrowsWithinItsLimitAndShrinksByWhatWasAdded) {
  ASSERT_TRUE(Open("fat12-names"));
  struct Case {
    size_t length;
    std::string added;
  } cases[] = {{250, "DOCS\\"}, {254, "DOCS\\"}, {255, "DOC\\"}, {257, "D\\"}, {258, "\\"}, {259, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string path = "\\\\" + std::string(c.length - 2, 'p');
    std::strcpy(state.Path, path.c_str());
    EnterLine(2);  // DOCS
    EXPECT_EQ(std::string(state.Path), path + c.added);
    EXPECT_EQ(state.NavDepth, 2);
    EXPECT_NE(LineOf("Sub folder"), -1);
    // The title shows the path's end, "..." over its start.
    const std::string title = Title();
    EXPECT_EQ(title.substr(0, 3), "...");
    EXPECT_EQ(path + c.added, std::string(state.Path));
    EnterLine(0);
    EXPECT_EQ(std::string(state.Path), path);
    EXPECT_EQ(state.NavDepth, 1);
  }
}

TEST_F(Panel, AtOneHundredThirtyLevelsEnterOnAFolderDoesNothing) {
  ASSERT_TRUE(Open("fat12-names"));
  for (int i = 1; i < FatMaxNavDepth; ++i) state.NavStack[i] = FatNavEntry{0, 0, 0};
  state.NavDepth = FatMaxNavDepth;
  panel->Rescan();
  Settle();
  EnterLine(2);
  EXPECT_EQ(state.NavDepth, FatMaxNavDepth);
  EXPECT_EQ(state.CurrentFolder, 0);
  EXPECT_EQ(Title(), "\\\\");
  state.NavDepth = FatMaxNavDepth - 1;
  EnterLine(2);
  EXPECT_EQ(state.NavDepth, FatMaxNavDepth);
  EXPECT_EQ(Title(), "\\\\DOCS\\");
}

// Ctrl+U is offered on a file with data only: not on a folder, an empty
// file, a pseudo line or the top level's lines.
TEST_F(Panel, RecoveryIsOfferedOnFilesWithData) {
  ASSERT_TRUE(Open("fat12-names"));
  struct Case {
    const char* line;
    bool offered;
  } cases[] = {{"..", false}, {"DOCS", false}, {"Big spanning file.bin", true}, {"empty.txt", false},
               {"README.TXT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const int line = LineOf(c.line);
    ASSERT_NE(line, -1);
    Press(KbHome);
    Down(line);
    EXPECT_EQ(CommandEnabled(CmdRecoveryFile), c.offered);
    EXPECT_EQ(panel->GetHelpCtx() != FatFilePanelHelpCtx, c.offered);
  }
}

// Enter on a file hands its data to the object view, on an empty file its
// entry in the folder; Ctrl+Enter a folder; Ctrl+U the file's data to the
// recovery, and nothing for an empty file.
TEST_F(Panel, EnterCtrlEnterAndCtrlUHandTheFocusedLineToTheWindow) {
  ASSERT_TRUE(Open("fat12-names"));
  const FatVolume& v = **mounted;
  Posted();
  struct Case {
    const char* line;
    KeyCode key;      // 0: Ctrl+U, the recovery command the window's menu gives
    uint16_t posted;  // 0: nothing
    ViewKind kind;
    int32_t first;   // the stream's first cluster, -1 for the root region at the entry
    uint32_t size;   // the file's bytes
  } cases[] = {
      {"Big spanning file.bin", KbEnter, CmdShowPanelObject, DefaultViewKind, 2, 204723},
      {"Big spanning file.bin", 0, CmdRecoverObject, DefaultViewKind, 2, 204723},
      {"empty.txt", KbEnter, CmdShowPanelObject, ViewKind::FatDirectory, -1, 0},
      {"empty.txt", 0, 0, ViewKind::None, 0, 0},
      {"DOCS", KbCtrlEnter, CmdShowPanelObject, ViewKind::FatDirectory, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.key));
    FreeDescriptor(slot);
    const int line = LineOf(c.line);
    ASSERT_NE(line, -1);
    Press(KbHome);
    Down(line);
    Posted();
    if (c.key) {
      Press(c.key);
    } else {
      Event e;
      e.what = EvCommand;
      e.command = CmdRecoveryFile;
      panel->HandleEvent(e);
    }
    EXPECT_EQ(Posted(), c.posted ? std::vector<uint16_t>{c.posted} : std::vector<uint16_t>{});
    EXPECT_EQ(slot.ViewKind, c.kind);
    EXPECT_EQ(Title(), "\\\\") << "the panel stays in its folder";
    if (c.kind == ViewKind::None) continue;
    const FatStreamContext* stream = FatStreamOf(slot);
    if (c.first == -1) {
      // The root folder with the cursor on the file's entry.
      const ObjectPosition at = RecordToPhysicalSector(slot, slot.CursorRecord, slot.CursorOffset);
      ASSERT_NE(at.Sector, -1);
      std::ifstream in(KitImage("fat12-names"), std::ios::binary);
      in.seekg(int64_t(at.Sector) * v.BytesPerSector + at.Offset);
      std::string name(11, '\0');
      in.read(name.data(), 11);
      EXPECT_EQ(name, "EMPTY   TXT");
      continue;
    }
    ASSERT_NE(stream, nullptr);
    if (c.kind == ViewKind::FatDirectory) {
      // DOCS as its entry in the root names it.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Fields.Entry.Bytes.data()), 11), "DOCS       ");
      EXPECT_GT(stream->Fields.FirstCluster, 1);
      EXPECT_EQ(stream->Fields.ParentCluster, 0);
    } else {
      EXPECT_EQ(stream->Fields.FirstCluster, c.first);
      EXPECT_EQ(stream->Fields.Entry.Size(), c.size);
      EXPECT_STREQ(stream->Fields.Name, c.line);
    }
  }
}

// A sector written under the panel (the folder's entry edited and saved in
// the object view) shows in its lines once the write is broadcast.
TEST_F(Panel, AWrittenFolderSectorShowsInTheLines) {
  ScratchImage copy("fat12-names");
  ASSERT_TRUE(Open(KitVolume{"fat12-names", copy.path(), 512, 0}));
  const FatVolume& v = **mounted;
  const int line = LineOf("README.TXT");
  ASSERT_NE(line, -1);
  EXPECT_EQ(Lines()[size_t(line)].substr(26, 10), "      1200");
  std::array<uint8_t, 512> sector{};
  int32_t at = -1;
  for (int32_t s = v.RootSector; s < v.FirstDataSector && at == -1; ++s) {
    ASSERT_EQ(ReadDiskBytes(v.Disk, s, 0, sector.data(), 512), DiskOk);
    for (int e = 0; e < 16 && at == -1; ++e)
      if (std::memcmp(sector.data() + e * 32, "README  TXT", 11) == 0) {
        at = s;
        sector[size_t(e) * 32 + 28] = 0xE1;  // the size becomes 4321 (10E1h)
        sector[size_t(e) * 32 + 29] = 0x10;
      }
  }
  ASSERT_NE(at, -1);
  ASSERT_TRUE(host::ConfirmDiskWrite(TestDrive));
  ASSERT_TRUE(WriteDiskSector(v.Disk, at, sector.data()));
  Event e;
  e.what = EvBroadcast;
  e.command = CmdSectorWritten;
  e.info = at;
  panel->HandleEvent(e);
  EXPECT_EQ(e.what, EvBroadcast) << "the other views see it too";
  EXPECT_EQ(Lines()[size_t(line)].substr(26, 10), "      4321");
}

// The 9,000-file folder fills over several idle calls, and keys are
// answered in between: End goes to the last line listed so far, which
// stays focused while the rest comes in behind it.
TEST_F(Panel, KeysAreAnsweredWhileAFolderOfNineThousandFilesFills) {
  ASSERT_TRUE(Open("fat-folder9000"));
  ASSERT_EQ(LineOf("BIG"), 2);
  Press(KbHome);
  Down(2);
  Send(KbEnter);
  panel->Idle();
  ASSERT_EQ(panel->Scan.Mode, FatScanMode::FolderListing);
  const int32_t early = state.Items.Count();
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 9000);
  Send(KbEnd);
  EXPECT_EQ(panel->List->Focused, early + 1);
  const std::string focused = std::string(panel->List->ItemLine(early - 1)->Name);
  Settle();
  EXPECT_EQ(state.Items.Count(), 9000);
  EXPECT_EQ(panel->List->Range, 9002);
  EXPECT_EQ(panel->List->Focused, early + 1);
  EXPECT_EQ(std::string(panel->List->ItemLine(early - 1)->Name), focused);
  Press(KbEnd);
  EXPECT_EQ(panel->List->Focused, 9001);
  EXPECT_EQ(Lines().back().substr(0, 18), "9000 Long name.txt");
}

// The focused line keeps its file while the folders found after it go in
// before it.
TEST_F(Panel, TheFocusedLineKeepsItsFileWhileFoldersAreInserted) {
  ASSERT_TRUE(Open("fat12-names"));
  panel->Rescan();
  while (state.Items.Count() < 3) FatScanStep(panel->Scan);
  for (int i = 0; i < 3; ++i) Send(KbDown);
  ASSERT_EQ(panel->List->Focused, 3);
  const std::string before = Lines()[3];
  Settle();
  EXPECT_EQ(panel->List->Focused, 5);
  EXPECT_EQ(Lines()[5], before);
}

}  // namespace
