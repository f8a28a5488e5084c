// Folders as data: the folder-sector recogniser on real sectors with one
// mutation per rule, the table-sector recognisers of the three widths, long names (20 pieces,
// checksums and numbers checked, deleted ones), the folder reader over a
// sector of long-name pieces and over an unreadable sector, the entry of a
// start cluster, 8.3 names and DOS dates.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fat/DirReader.h"
#include "fat/DosDateTime.h"
#include "fat/FatChain.h"
#include "fat/FolderSearch.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "fat/SectorRecognisers.h"
#include "host/CodePage866.h"
#include "host/Disk.h"
#include "tests/fat/FatText.h"
#include "tests/fat/MountedVolume.h"

namespace {

using namespace fat_test;

// Reads straight from the image file, past the volume code under test. The sector number is scaled
// by `size`: sector 2 at 2048 bytes starts at byte 4096. The string is filled with zeros first, so
// bytes the file can't supply stay 0.
std::string SectorOf(const std::string& image, uint64_t sector, uint32_t size = 512) {
  std::ifstream in(image, std::ios::binary);
  std::string bytes(size, '\0');
  in.seekg(std::streamoff(sector * size));
  in.read(bytes.data(), std::streamsize(size));
  return bytes;
}

// A view into the string's own storage, not a copy, so the string must outlive it. A temporary
// passed here lasts until the end of the full expression, which covers the recogniser call it is
// written in.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Low byte first, as FAT stores its numbers: 0x1234 becomes 34h 12h. The casts matter because
// std::string holds char, which may be signed.
void Put16(std::string& s, std::size_t at, uint16_t v) {
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, std::size_t at, uint32_t v) {
  Put16(s, at, uint16_t(v));
  Put16(s, at + 2, uint16_t(v >> 16));
}

// The root's first sector of fat12-names: slot 0 the label, 1-2 pieces, 3
// BIGSPA~1.BIN (cluster 2), 4 README.TXT, 5 LOWER.TXT, 6 MIXED.TXT, 7
// a piece, 8 EXACTL~1.TXT, 9-10 pieces, 11 TWENTY~1.TEX, 12-15 pieces.
TEST(DirectorySector, OneMutationPerRule) {
  const std::string image = KitImage("fat12-names");
  const std::string root = SectorOf(image, 19);
  // The largest cluster a live entry may name here. The two cases on start clusters write 2849,
  // one past it, so they test the exact edge.
  constexpr int32_t highest = 2848;
  // The lambdas capture nothing, so they convert to plain function pointers. Offsets are written
  // as slot * 32 + field: 0 the name, 11 the attributes, 20 and 26 the high and low cluster words,
  // 28 the size.
  struct Case {
    const char* what;
    void (*mutate)(std::string&);
    bool folder;
    FatType type = Fat12;
  } cases[] = {
      {"the sector as it is", [](std::string&) {}, true},
      {"attribute bit 40h", [](std::string& s) { s[4 * 32 + 11] = 0x60; }, false},
      {"attribute bit 80h on a piece", [](std::string& s) { s[1 * 32 + 11] = char(0x8F); }, false},
      {"a label that is a folder", [](std::string& s) { s[0 * 32 + 11] = 0x18; }, false},
      {"a second label", [](std::string& s) { s[4 * 32 + 11] = 0x08; }, false},
      {"a piece whose cluster word is not 0", [](std::string& s) { Put16(s, 1 * 32 + 26, 9); }, false},
      {"a live folder with a size", [](std::string& s) { s[5 * 32 + 11] = 0x10; }, false},
      {"a deleted folder with a size",
       [](std::string& s) {
         // The size of LOWER.TXT stays in the slot, as in the case before. The deleted mark alone
         // turns the verdict from refused to accepted.
         s[5 * 32 + 11] = 0x10;
         s[5 * 32] = char(0xE5);
       },
       true},
      {"an empty file with a cluster", [](std::string& s) { Put32(s, 4 * 32 + 28, 0); }, false},
      {"a small letter in a name", [](std::string& s) { s[4 * 32 + 2] = 'a'; }, false},
      {"a small letter in an extension", [](std::string& s) { s[4 * 32 + 9] = 'x'; }, false},
      {"an embedded blank", [](std::string& s) { s[4 * 32 + 2] = ' '; }, true},
      {"a first character '.'", [](std::string& s) { s[4 * 32] = '.'; }, false},
      {"a first character blank", [](std::string& s) { s[4 * 32] = ' '; }, false},
      {"a first character 05h (E5h)", [](std::string& s) { s[4 * 32] = 0x05; }, true},
      {"a control character in a name", [](std::string& s) { s[4 * 32 + 5] = 0x01; }, false},
      {"a live start cluster past the highest", [](std::string& s) { Put16(s, 4 * 32 + 26, highest + 1); }, false},
      {"a deleted start cluster past the highest",
       [](std::string& s) {
         // The same number as in the live case above. A deleted entry's start cluster doesn't
         // count against the sector.
         Put16(s, 4 * 32 + 26, highest + 1);
         s[4 * 32] = char(0xE5);
       },
       true},
      {"a FAT12 high word (another field there)", [](std::string& s) { Put16(s, 4 * 32 + 20, 0x1234); }, true},
      {"a FAT32 high word of 1000h", [](std::string& s) { Put16(s, 4 * 32 + 20, 0x1000); }, false, Fat32},
      {"the end mark first", [](std::string& s) { s[0] = 0; }, false},
      {"one entry, then the end", [](std::string& s) { std::memset(s.data() + 5 * 32, 0, 11 * 32); }, true},
      {"something after the end mark",
       [](std::string& s) {
         // Zeroing slots 5 to 15 (11 * 32 bytes) puts the end mark in slot 5. The 12 bytes then
         // copied to slot 7 are an 8.3 name and attribute 20h, so an entry stands beyond the mark.
         std::memset(s.data() + 5 * 32, 0, 11 * 32);
         std::memcpy(s.data() + 7 * 32, "X       TXT\x20", 12);
       },
       false},
      {"\".\" and \"..\" at slots 5 and 6",
       [](std::string& s) {
         // Replaces just the 11 name bytes. Attributes, cluster and size remain those of LOWER.TXT
         // and MIXED.TXT.
         std::memcpy(s.data() + 5 * 32, ".          ", 11);
         std::memcpy(s.data() + 6 * 32, "..         ", 11);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string s = root;
    c.mutate(s);
    // Starts as true so that the check below proves the recogniser clears it, on refused sectors
    // as well. The root has no "." and "..", so none of these cases may set it.
    bool startsFolder = true;
    EXPECT_EQ(IsDirectorySector(512, Bytes(s), highest, &startsFolder, c.type), c.folder);
    EXPECT_FALSE(startsFolder);
  }
}

// The first sector of a folder's cluster `k`.
std::string FolderSector(const std::string& kit, const std::u16string& folder, int64_t k) {
  // Finds the folder by its long name in the root, opens its chain, and turns cluster `k`, counted
  // from 0, into a sector. The bytes then come from the image with SectorOf's default size, so the
  // kit must have 512-byte sectors.
  MountedVolume v(kit);
  RunList root, runs;
  // Start cluster 0 stands for the fixed root of FAT12 and FAT16. On FAT32 the root is an ordinary
  // chain with a start cluster of its own.
  OpenChain(*v, v->Type == Fat32 ? v->RootCluster : 0, 0, root);
  DirReader reader;
  reader.Open(*v, root);
  while (reader.Next()) {
    LongName n;
    LongNameOfEntry(*v, root, reader.Position(), n);
    if (!reader.IsShortEntry() || std::u16string(n.Units.data(), n.Length) != folder) continue;
    OpenChain(*v, reader.Entry().StartCluster(v->Type), 0, runs);
    return SectorOf(KitImage(kit), uint64_t(FatClusterToSector(*v, runs.VcnToCluster(k))));
  }
  // Reached when the name isn't in the root: the test is marked failed, and the empty string keeps
  // the caller running.
  ADD_FAILURE() << "no folder " << Utf8FromUtf16(folder);
  return "";
}

TEST(DirectorySector, SubfoldersPiecesTablesAndData) {
  const std::string names = KitImage("fat12-names");
  struct Case {
    const char* what;
    std::string sector;
    bool folder, startsFolder;
  } cases[] = {
      {"a subfolder's first sector", FolderSector("fat12-names", u"DOCS", 0), true, true},
      {"a subfolder's later sector", FolderSector("fat12-names", u"DOCS", 1), true, false},
      {"a table sector", SectorOf(names, 1), false, false},
      {"a sector of text", SectorOf(names, 33), false, false},
      {"zeros", std::string(512, '\0'), false, false},
      // fat32-names: Thirty's second cluster starts with 16 of the 20 pieces
      // of a 255-character name.
      {"a sector of long-name pieces only", FolderSector("fat32-names", u"Thirty", 1), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool startsFolder = false;
    // The limit is the top of the 28-bit range, so these cases turn on the form of the entries and
    // not on where their clusters lie.
    EXPECT_EQ(IsDirectorySector(512, Bytes(c.sector), 0x0FFFFFFF, &startsFolder), c.folder);
    EXPECT_EQ(startsFolder, c.startsFolder);
  }
}

TEST(TableSector, Fat16) {
  std::string s(512, '\0');
  // Entry i describes cluster 256 + i and names the cluster after it. Such a link gives away its
  // sector: entry 50 holds 307, and (307 - 1) / 256 is 1.
  for (uint16_t i = 0; i < 256; ++i) Put16(s, i * 2u, uint16_t(256 + i + 1));  // sector 1 of a table: all linked
  int32_t index = -1;
  EXPECT_TRUE(IsFat16TableSector(512, Bytes(s), index));
  EXPECT_EQ(index, 1);
  // Byte 100 is entry 50. The value 347 put there is also what entry 90 holds; 819 is what entry
  // 50 of sector 3 would hold. Byte 24 is entry 12, that is cluster 268, which entry 11 links to,
  // so it can't be free.
  struct Case {
    const char* what;
    void (*mutate)(std::string&);
    bool table;
  } cases[] = {
      {"a reserved value", [](std::string& t) { Put16(t, 100, 0xFFF3); }, false},
      {"value 1", [](std::string& t) { Put16(t, 100, 1); }, false},
      {"the end mark", [](std::string& t) { Put16(t, 100, 0xFFFF); }, true},
      {"a cluster named twice", [](std::string& t) { Put16(t, 100, 256 + 90 + 1); }, false},
      {"an index that disagrees", [](std::string& t) { Put16(t, 100, 3 * 256 + 50 + 1); }, false},
      {"a free entry two after a link", [](std::string& t) { Put16(t, 2 * 10 + 4, 0); }, false},
      {"four links: three confirm",
       [](std::string& t) {
         // Each of the four links gives index 1 by itself: entry 10 holds 267, and 266 / 256 is 1.
         // One proposes the index and three agree, which is enough. The end marks stand two
         // entries after the links.
         t.assign(512, '\0');
         for (uint16_t i : {10, 20, 30, 40}) Put16(t, i * 2u, uint16_t(256 + i + 1));
         for (uint16_t i : {12, 22, 32, 42}) Put16(t, i * 2u, 0xFFFF);
       },
       true},
      {"three links: two confirm",
       [](std::string& t) {
         // The same layout with one group fewer. Two agreeing links don't reach the threshold,
         // though nothing in the sector contradicts index 1.
         t.assign(512, '\0');
         for (uint16_t i : {10, 20, 30}) Put16(t, i * 2u, uint16_t(256 + i + 1));
         for (uint16_t i : {12, 22, 32}) Put16(t, i * 2u, 0xFFFF);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string t = s;
    c.mutate(t);
    EXPECT_EQ(IsFat16TableSector(512, Bytes(t), index), c.table);
    // `index` is shared by the cases, so an accepted one may leave 1 in it. A refusal must
    // therefore write 0 and not leave the old value.
    if (!c.table) {
      EXPECT_EQ(index, 0);
    }
  }
  // The first sector of a real table starts with the media value.
  EXPECT_FALSE(IsFat16TableSector(2048, Bytes(SectorOf(KitImage("fat16-s2048"), 2, 2048)), index));
}

TEST(TableSector, Fat32IndexFrom28Bits) {
  const std::string huge = KitImage("fat32-huge");
  int32_t index = -1;
  // "High file.bin" from cluster 16777227 on: its links stand in the
  // table's sector 131072 (the table starts at sector 32).
  EXPECT_TRUE(IsFat32TableSector(512, Bytes(SectorOf(huge, 32 + 131072)), index));
  // A sector holds 128 entries of four bytes, and 131072 * 128 is 16777216, so cluster 16777227 is
  // entry 11 of this sector. The index no longer fits in 16 bits.
  EXPECT_EQ(index, 131072);
  EXPECT_TRUE(IsFat32TableSector(512, Bytes(SectorOf(huge, 32 + 1)), index));  // low.bin
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(IsFat32TableSector(512, Bytes(SectorOf(huge, 32)), index)) << "the media value";
  EXPECT_EQ(index, 0);
  std::string s(512, '\0');
  // Sector 5 of a table: entry i is cluster 640 + i and links to 641 + i. The mutations below work
  // on byte 40, entry 10, which holds 651 at first.
  for (uint32_t i = 0; i < 128; ++i) Put32(s, i * 4, 5 * 128 + i + 1);
  EXPECT_TRUE(IsFat32TableSector(512, Bytes(s), index));
  EXPECT_EQ(index, 5);
  std::string t = s;
  Put32(t, 40, 0xF0000000 | (5 * 128 + 10 + 1));  // the top four bits are no part of a value
  EXPECT_TRUE(IsFat32TableSector(512, Bytes(t), index));
  t = s;
  // Clusters are numbered from 2, so no chain can lead to 1.
  Put32(t, 40, 1);
  EXPECT_FALSE(IsFat32TableSector(512, Bytes(t), index));
  t = s;
  // One below the end-of-chain range, which begins at 0x0FFFFFF8. The next mutation takes a value
  // from inside that range and is accepted.
  Put32(t, 40, 0x0FFFFFF7);
  EXPECT_FALSE(IsFat32TableSector(512, Bytes(t), index));
  t = s;
  Put32(t, 40, 0x0FFFFFFF);
  EXPECT_TRUE(IsFat32TableSector(512, Bytes(t), index));
  t = s;
  // 1163 is the link that entry 10 of sector 9 would hold, while its neighbours all speak for
  // sector 5.
  Put32(t, 40, 9 * 128 + 10 + 1);
  EXPECT_FALSE(IsFat32TableSector(512, Bytes(t), index)) << "an index that disagrees";
}

// Sector `index` of a FAT12 table whose entry j holds value(j).
std::string Fat12Sector(int32_t index, uint16_t (*value)(uint32_t)) {
  // Builds the table from entry 0 up to the wanted sector, because a 12-bit entry can begin in one
  // sector and end in the next. The two spare bytes let an entry cut by the last edge be written
  // whole.
  std::string table(std::size_t(index + 1) * 512 + 2, '\0');
  for (uint32_t j = 0; (j * 3) / 2 + 1 < table.size(); ++j) {
    const std::size_t at = (j * 3) / 2;
    const uint16_t v = value(j) & 0xFFF;
    // Two entries share three bytes, and the masks keep the half byte that belongs to the
    // neighbour. 0xABC followed by 0x123 is stored as BCh 3Ah 12h.
    if (j % 2 == 0) {
      table[at] = char(v);
      table[at + 1] = char((uint8_t(table[at + 1]) & 0xF0) | (v >> 8));
    } else {
      table[at] = char((uint8_t(table[at]) & 0x0F) | (v << 4));
      table[at + 1] = char(v >> 4);
    }
  }
  return table.substr(std::size_t(index) * 512, 512);
}

// FAT12 entries run across sector edges; a sector is one at any of the
// three places it can have among three sectors.
TEST(TableSector, Fat12AtEachOfItsThreePlaces) {
  const std::string full = KitImage("fat12-full");
  int32_t index = -1;
  // Three sectors hold 1024 entries exactly, so the place of an entry edge repeats every three
  // sectors, and ten in a row meet each place at least three times. Sector 0 of the table is left
  // to the check after the loop.
  for (int32_t i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const std::string s = SectorOf(full, 1 + uint64_t(i));
    EXPECT_TRUE(IsFat12TableSector(512, Bytes(s), index));
    EXPECT_EQ(index, i);
    // The widths must exclude one another: a sector of 12-bit entries may not pass for one of 16
    // or 32 bits.
    EXPECT_FALSE(IsFat16TableSector(512, Bytes(s), index));
    EXPECT_FALSE(IsFat32TableSector(512, Bytes(s), index));
  }
  EXPECT_FALSE(IsFat12TableSector(512, Bytes(SectorOf(full, 1)), index)) << "the media value";
  std::string t16(512, '\0');
  // The linked sector that the FAT16 test accepts as sector 1 of a table.
  for (uint16_t i = 0; i < 256; ++i) Put16(t16, i * 2u, uint16_t(256 + i + 1));
  EXPECT_FALSE(IsFat12TableSector(512, Bytes(t16), index)) << "a FAT16 table sector";
  // Sector 4 is bytes 2048 to 2559, which holds entries 1366 to 1705 whole. Entry 1500, at byte
  // 2250, is thus well inside. The 1400 written there is already the link of entry 1399. The
  // sparse cases repeat the FAT16 threshold: four links pass, three don't.
  struct Case {
    const char* what;
    int32_t index;
    uint16_t (*value)(uint32_t);
    bool table;
  } cases[] = {
      {"all linked, sector 4", 4, [](uint32_t j) -> uint16_t { return uint16_t(j + 1); }, true},
      {"all linked, sector 5", 5, [](uint32_t j) -> uint16_t { return uint16_t(j + 1); }, true},
      {"chains of four with end marks", 7,
       [](uint32_t j) -> uint16_t { return j % 4 == 3 ? 0xFFF : uint16_t(j + 1); }, true},
      {"a reserved value", 4, [](uint32_t j) -> uint16_t { return j == 1500 ? 0xFF3 : uint16_t(j + 1); }, false},
      {"value 1", 4, [](uint32_t j) -> uint16_t { return j == 1500 ? 1 : uint16_t(j + 1); }, false},
      {"a cluster named twice", 4, [](uint32_t j) -> uint16_t { return j == 1500 ? 1400 : uint16_t(j + 1); }, false},
      {"three links: two confirm", 4,
       [](uint32_t j) -> uint16_t { return j == 1400 || j == 1450 || j == 1500 ? uint16_t(j + 1) : j % 50 == 2 ? 0xFFF : 0; },
       false},
      {"four links: three confirm", 4,
       [](uint32_t j) -> uint16_t {
         return j == 1400 || j == 1450 || j == 1500 || j == 1550 ? uint16_t(j + 1) : j % 50 == 2 ? 0xFFF : 0;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sector = Fat12Sector(c.index, c.value);
    EXPECT_EQ(IsFat12TableSector(512, Bytes(sector), index), c.table);
    EXPECT_EQ(index, c.table ? c.index : 0);
  }
}

// The names of a folder's short entries, in order, with their positions.
struct Named {
  // Byte offset of the entry in the folder. Divided by 32 it is the slot number that
  // FindEntryOfCluster returns.
  uint32_t position;
  FatDirEntry entry;
  LongName name;
  std::u16string Text() const { return std::u16string(name.Units.data(), name.Length); }
};
// Collects live and deleted entries alike and steps over the slots of long-name pieces. The
// unreadable count is fetched after the walk, when the reader has been through the whole folder.
std::vector<Named> NamesOf(FatVolume& v, const RunList& folder, uint32_t* unreadable = nullptr) {
  std::vector<Named> names;
  DirReader reader;
  EXPECT_TRUE(reader.Open(v, folder));
  while (reader.Next()) {
    if (!reader.IsShortEntry()) continue;
    Named n{reader.Position(), reader.Entry(), {}};
    LongNameOfEntry(v, folder, n.position, n.name);
    names.push_back(n);
  }
  EXPECT_FALSE(reader.Next()) << "the end stays the end";
  if (unreadable) *unreadable = reader.UnreadableSectors();
  return names;
}

// Returns the first exact match, case included, or null. The pointer leads into the vector: a
// result from a temporary NamesOf(...) may be used only within the same expression.
const Named* Find(const std::vector<Named>& names, const std::u16string& text) {
  for (const Named& n : names)
    if (n.Text() == text) return &n;
  return nullptr;
}

TEST(LongName, PiecesCaseFlagsAndDeletedEntries) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  RunList root;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  const std::vector<Named> names = NamesOf(*v, root);
  // 251 + 4 is 255 characters, the longest name FAT allows. At 13 characters a piece, 19 pieces
  // hold 247, so the last 8 need a twentieth.
  const std::u16string long255 = std::u16string(251, u'L') + u".txt";
  struct Case {
    std::u16string name;
    bool fromPieces;
  } cases[] = {
      {u"README.TXT", false},
      {u"lower.txt", false},   // case flags: name and extension small
      {u"mixed.TXT", false},   // the name only
      {u"Exactly13.txt", true},  // one piece, no terminator
      {u"Twenty-six characters.text", true},
      {long255, true},         // 20 pieces
      {u"Привет мир.txt", true},
      {u"Deleted long name.txt", true},  // deleted: its pieces agree among themselves
      {u"Old folder", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.name));
    const Named* n = Find(names, c.name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->name.FromPieces, c.fromPieces);
  }
  // The code page 866 form.
  char text[MaxLongName + 1];
  LongNameOfEntry(*v, root, Find(names, u"Привет мир.txt")->position, text);
  EXPECT_STREQ(text, "\x8f\xe0\xa8\xa2\xa5\xe2 \xac\xa8\xe0.txt");
  // Code page 866 has none of the three characters, so each becomes a dot. With the dot of the
  // extension that makes four.
  LongNameOfEntry(*v, root, Find(names, u"日本語.txt")->position, text);
  EXPECT_STREQ(text, "....txt");
  LongNameOfEntry(*v, root, Find(names, long255)->position, text);
  EXPECT_EQ(std::strlen(text), 255u);
  // A deleted 8.3 name keeps its E5h: "х" in code page 866.
  RunList docs;
  ASSERT_TRUE(OpenChain(*v, Find(names, u"DOCS")->entry.StartCluster(v->Type), 0, docs));
  const std::vector<Named> inDocs = NamesOf(*v, docs);
  EXPECT_NE(Find(inDocs, std::u16string(1, host::kCp866Unicode[0xE5]) + u"ONE.TXT"), nullptr);
}

// Pieces that belong to another name are not taken: a short entry renamed
// by a tool that knows no long names (its checksum no longer matches), and
// pieces out of order.
TEST(LongName, PiecesMustBelongToTheirEntry) {
  ScratchImage image("fat12-names");
  // Byte 7 of the name field is the digit after the tilde. Changing it changes the checksum of the
  // 8.3 name, so the piece in slot 7 no longer matches and the name falls back to the short one.
  image.Patch(19 * 512 + 8 * 32 + 7, "2");  // EXACTL~1.TXT becomes EXACTL~2.TXT
  // The first byte of a piece is its number, with 40h added on the last one. 26 characters need
  // two pieces, so 42h belongs here; 43h claims a third that isn't there.
  image.Patch(19 * 512 + 9 * 32, "\x43");   // the second piece of Twenty-six... claims number 3
  // A live name can't begin with E5h on disk, since that byte marks a deleted entry. 05h is stored
  // in its place and read back as E5h.
  image.Patch(19 * 512 + 4 * 32, "\x05");   // README.TXT: a live name starting with E5h
  MountedVolume v(image.path(), 512, 0);
  ASSERT_TRUE(v.ok());
  RunList root;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  const std::vector<Named> names = NamesOf(*v, root);
  EXPECT_NE(Find(names, u"EXACTL~2.TXT"), nullptr);
  EXPECT_NE(Find(names, u"TWENTY~1.TEX"), nullptr);
  const Named* kanji = Find(names, std::u16string(1, host::kCp866Unicode[0xE5]) + u"EADME.TXT");
  ASSERT_NE(kanji, nullptr);
  EXPECT_FALSE(kanji->entry.IsDeleted());
}

// fat32-names' Thirty: ".", "..", 30 short names, a 255-character name whose
// first 16 pieces fill a sector alone, and After.txt.
TEST(DirReader, ReadsOnOverASectorOfLongNamePieces) {
  MountedVolume v("fat32-names");
  ASSERT_TRUE(v.ok());
  RunList root, thirty;
  ASSERT_TRUE(OpenChain(*v, v->RootCluster, 0, root));
  const std::vector<Named> top = NamesOf(*v, root);
  ASSERT_NE(Find(top, u"Thirty"), nullptr);
  ASSERT_TRUE(OpenChain(*v, Find(top, u"Thirty")->entry.StartCluster(Fat32), 0, thirty));
  const std::vector<Named> names = NamesOf(*v, thirty);
  // ".", "..", the 30 short names, the long one and After.txt: 2 + 30 + 1 + 1. A reader that
  // stopped at the sector without a short entry would return 32.
  ASSERT_EQ(names.size(), 34u);
  EXPECT_EQ(names[33].Text(), u"After.txt");
  EXPECT_EQ(names[32].Text(), std::u16string(251, u'N') + u".txt");
  EXPECT_EQ(names[32].name.Length, 255);
}

TEST(DirReader, AnUnreadableSectorIsPassedOver) {
  MountedVolume v("fat12-names");
  ASSERT_TRUE(v.ok());
  RunList root, docs;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  ASSERT_TRUE(OpenChain(*v, Find(NamesOf(*v, root), u"DOCS")->entry.StartCluster(Fat12), 0, docs));
  // At least a fourth cluster must follow the one made unreadable, or there would be nothing left
  // to show that reading goes on.
  ASSERT_GT(docs.TotalLength(), 3);
  // The third cluster of DOCS, not read yet: a fresh mount.
  MountedVolume again("fat12-names");
  ASSERT_TRUE(again.ok());
  // Cluster positions in a chain count from 0, so 2 is the third. `docs` came from the first mount
  // but holds for this one too, as both open the same kit image.
  const int32_t third = FatClusterToSector(*again, docs.VcnToCluster(2));
  host::AddDiskFault(TestDrive, host::DiskFault{uint64_t(third), uint64_t(third)});
  uint32_t unreadable = 0;
  const std::vector<Named> names = NamesOf(*again, docs, &unreadable);
  // Faults are set on the drive, not on a mount. Left in place, this one would also spoil the full
  // reading that the last check compares with.
  host::ClearDiskFaults(TestDrive);
  EXPECT_EQ(unreadable, 1u);
  EXPECT_NE(Find(names, u"Document number 24.txt"), nullptr) << "the entries after it are read";
  // Its 16 slots are missing.
  MountedVolume whole("fat12-names");
  EXPECT_LT(names.size(), NamesOf(*whole, docs).size());
}

// fat16-s2048: the deleted PIECE2.BIN and the live "Fragmented file.bin"
// that took its clusters both start at cluster 4, the deleted one first.
TEST(FolderSearch, ALiveEntryWinsOverADeletedOne) {
  MountedVolume v("fat16-s2048");
  ASSERT_TRUE(v.ok());
  RunList root;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  const std::vector<Named> names = NamesOf(*v, root);
  const Named* live = Find(names, u"Fragmented file.bin");
  const Named* piece4 = Find(names, std::u16string(1, host::kCp866Unicode[0xE5]) + u"IECE4.BIN");
  ASSERT_NE(live, nullptr);
  ASSERT_NE(piece4, nullptr);
  FatDirEntry found;
  // The deleted PIECE2.BIN comes earlier in the folder with the same start cluster, so a search
  // that stopped at the first match would return its slot.
  EXPECT_EQ(FindEntryOfCluster(*v, root, live->entry.StartCluster(Fat16), &found), int32_t(live->position / 32));
  EXPECT_EQ(found.Bytes, live->entry.Bytes);
  // No live entry starts at this cluster, so the deleted one is the answer.
  EXPECT_EQ(FindEntryOfCluster(*v, root, piece4->entry.StartCluster(Fat16), &found), int32_t(piece4->position / 32));
  EXPECT_TRUE(found.IsDeleted());
  // Empty files carry start cluster 0, so 0 identifies no entry. The entry pointer may be null
  // when just the slot is wanted.
  EXPECT_EQ(FindEntryOfCluster(*v, root, 0, nullptr), -1);
  EXPECT_EQ(FindEntryOfCluster(*v, root, 4000, nullptr), -1);
  // In a FAT32 folder of two clusters.
  MountedVolume names32("fat32-names");
  RunList root32, thirty;
  ASSERT_TRUE(OpenChain(*names32, names32->RootCluster, 0, root32));
  ASSERT_TRUE(OpenChain(*names32, Find(NamesOf(*names32, root32), u"Thirty")->entry.StartCluster(Fat32), 0, thirty));
  // After.txt, the last entry, lies beyond the folder's first cluster. The slot returned must
  // count from the start of the folder, not of the cluster.
  const Named after = NamesOf(*names32, thirty).back();
  EXPECT_EQ(FindEntryOfCluster(*names32, thirty, after.entry.StartCluster(Fat32), nullptr), int32_t(after.position / 32));
}

TEST(ShortName, TheEightDotThreeText) {
  // Trailing blanks go, inner ones stay, and the dot appears only with an extension. The literals
  // are split after \x05 and \xe5 because B and C are hex digits and would be read as part of the
  // escape.
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"README  TXT", "README.TXT"}, {"A B     TXT", "A B.TXT"}, {"NOEXT      ", "NOEXT"},
      {"X       A  ", "X.A"},        {"\x05" "BC     TXT", "\xe5" "BC.TXT"}, {"\xe5" "BC     TXT", "\xe5" "BC.TXT"},
  };
  for (const Case& c : cases) {
    // Eight characters, the dot, three more and the closing zero make 13.
    char text[13];
    FormatShortName(std::span<const uint8_t, 11>(reinterpret_cast<const uint8_t*>(c.field), 11), text);
    EXPECT_STREQ(text, c.text) << c.field;
  }
  // For each byte the sum is rotated right by one bit and the byte added, modulo 256. F gives 46h,
  // A gives 23h + 41h = 64h, and the final T gives 13h + 54h = 67h.
  EXPECT_EQ(ShortNameChecksum(std::span<const uint8_t, 11>(reinterpret_cast<const uint8_t*>("FAIRL~1 TXT"), 11)), 0x67);
}

TEST(DosDateTime, AsIstatShowsThem) {
  DateTimeRec r;
  // DOS times have no milliseconds, so a value set beforehand shows whether unpacking touches the
  // field.
  r.Millisecond = 7;
  UnpackDosDateTime(0, r);
  EXPECT_EQ(r.Year, 1980);
  EXPECT_EQ(r.Month, 0);
  EXPECT_EQ(r.Day, 0);
  EXPECT_EQ(r.Millisecond, 7) << "left as it was";
  // The low word is the time: 10111 is hour 23, 111011 minute 59, and 11101 is 29, counted in
  // steps of two seconds, so 58. The high word, the date, is 0 and packs back to 0.
  UnpackDosDateTime(0xBF7D, r);
  EXPECT_EQ(r.Hour, 23);
  EXPECT_EQ(r.Minute, 59);
  EXPECT_EQ(r.Second, 58);
  EXPECT_EQ(PackDosDateTime(r), 0xBF7Du);
  // Written times of the kit's entries (made at 2024-01-02 03:04:05, which
  // DOS keeps as 03:04:04).
  const KitVolume kit = VolumesOf("fat12-names").at(0);
  MountedVolume v(kit);
  RunList root;
  ASSERT_TRUE(OpenChain(*v, 0, 0, root));
  const std::vector<Named> names = NamesOf(*v, root);
  // fls supplies the inode that istat needs, while the time itself comes from the entry that
  // DirReader read. The two are then compared as text.
  for (const FlsEntry& e : FlsEntries(kit)) {
    if (!e.parent.empty() || e.name != "README.TXT") continue;
    const Named* n = Find(names, u"README.TXT");
    ASSERT_NE(n, nullptr);
    // The date goes in the high word and the time in the low one, the order UnpackDosDateTime
    // takes.
    UnpackDosDateTime(n->entry.Field(FatDirEntryLayout::WriteDate) << 16 | n->entry.Field(FatDirEntryLayout::WriteTime), r);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second);
    EXPECT_NE(Shell("istat " + kit.Sleuth() + " " + std::to_string(e.inode)).find(std::string("Written:\t") + text),
              std::string::npos)
        << text;
    EXPECT_STREQ(text, "2024-01-02 03:04:04");
  }
}

}  // namespace
