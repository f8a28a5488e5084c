/*
 * Describes boot-sector fields by table position and judges their values. A view's row goes
 * through BootFieldOfRow to an entry number, and that number selects both the offset and size to
 * read and the rule BootFieldInvalid applies. Rules look first at the record itself, then, where
 * its sector is known, at the disk's size and partition rows. BootFieldRecordBytes separately
 * turns the two NTFS record-size entries into bytes.
 */
#include "viewer/BootFieldTable.h"

#include "disk/BootSectorBytes.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

// Position is identity: the case labels in BootFieldInvalid, the offsets in BootFieldOfRow, the
// counts in BootRowCount and NtfsSerialEntry all rely on it. An entry inserted or moved here means
// changing them too. Offsets repeat between layouts because each reads the same bytes its own way.
const std::array<BootField, BootFieldCount> BootFieldTable = {{
    {"OEM identifier", 0x003, 8, 8, "%-8c"},
    {"Bytes per Sector", 0x00B, 2, 5, "%hu"},
    {"Sectors per Cluster", 0x00D, 1, 3, "%hu"},
    {"Reserved Sectors", 0x00E, 2, 5, "%hu"},
    {"Number of FATs", 0x010, 1, 1, "%hu"},
    {"Root Dir Entries", 0x011, 2, 5, "%hu"},
    {"Total Sectors", 0x013, 2, 5, "%hu"},
    {"Media Descriptor", 0x015, 1, 3, "%hxh"},
    {"Sectors per FAT", 0x016, 2, 5, "%hu"},
    {"Sectors per Track", 0x018, 2, 5, "%hu"},
    {"Number of Heads", 0x01A, 2, 5, "%hu"},
    {"Hidden Sectors", 0x01C, 4, 10, "%lu"},
    {"Total Sectors", 0x020, 4, 10, "%lu"},
    // FAT
    {"Drive Number", 0x024, 1, 3, "%hxh"},
    {"Reserved", 0x025, 1, 3, "%hxh"},
    {"Extended Boot Sig(0x29)", 0x026, 1, 3, "%hxh"},
    {"Serial Number(hex)", 0x027, 4, 8, "%08lx"},
    {"Volume Name", 0x02B, 11, 11, "%-11c"},
    {"File System Type", 0x036, 8, 8, "%-8c"},
    {"Boot Signature(0xAA55)", 0x1FE, 2, 4, "%04hx"},
    // FAT32
    {"Big Sectors per FAT", 0x024, 4, 10, "%lu"},
    {"Extended Flags(hex)", 0x028, 2, 4, "%04hx"},
    {"FS Version(hex)", 0x02A, 2, 4, "%04hx"},
    {"Root Start Cluster", 0x02C, 4, 10, "%lu"},
    {"FS Info Sector", 0x030, 2, 5, "%hu"},
    {"Backup Boot Sector", 0x032, 2, 5, "%hu"},
    {"Reserved (hex)", 0x034, 4, 8, "%08lx"},
    {"Reserved (hex)", 0x038, 4, 8, "%08lx"},
    {"Reserved (hex)", 0x03C, 4, 8, "%08lx"},
    {"Drive Number", 0x040, 1, 3, "%hxh"},
    {"Reserved (hex)", 0x041, 1, 2, "%02hx"},
    {"Extended Boot Sig(0x29)", 0x042, 1, 2, "%02hx"},
    {"Serial Number(hex)", 0x043, 4, 8, "%08lx"},
    {"Volume Name", 0x047, 11, 11, "%-11c"},
    {"File System Type", 0x052, 8, 8, "%-8c"},
    {"Boot Signature(0xAA55)", 0x1FE, 2, 4, "%04hx"},
    // NTFS
    {"NotUsed(0x00800080)", 0x024, 4, 8, "%08lx"},
    {"Total NTFS Sectors", 0x028, 8, 20, "%Iu"},
    {"MFT Start Cluster", 0x030, 8, 20, "%Id"},
    {"MFT Mirror Cluster", 0x038, 8, 20, "%Id"},
    {"Clusters per FILE", 0x040, 4, 10, "%lu"},
    {"Clusters per INDX", 0x044, 4, 10, "%lu"},
    {"Serial Number", 0x048, 8, 17, "%08lx-%08lx"},
    {"Checksum(hex)", 0x050, 4, 8, "%08lx"},
    {"Boot Signature(0xAA55)", 0x1FE, 2, 4, "%04hx"},
}};

namespace {

bool IsFat32(ViewKind k) { return k == ViewKind::Fat32Boot || k == ViewKind::Fat32BootCopy; }
bool IsNtfs(ViewKind k) { return k == ViewKind::NtfsBoot || k == ViewKind::NtfsBootCopy; }

bool IsPowerOfTwoByte(uint32_t v) { return v == 1 || v == 2 || v == 4 || v == 8 || v == 16 || v == 32 || v == 64 || v == 128; }

// The partition row that starts at `sector`, when it is a partition inside a
// table (it has a parent); nil otherwise.
// A partition's size as its table entry states it: a row cut at the disk's
// end keeps the stated count, which is what the boot sector is held against.
int64_t StatedSize(const PartitionEntry& e) {
  return e.EndCapped && e.StatedCount ? int64_t(e.StatedCount) : int64_t(e.SectorCount);
}

const PartitionEntry* PartitionAt(const BootCheckContext& c, int64_t sector) {
  // The range test comes before the cast to int32_t, which could otherwise turn a large sector
  // into a different number.
  if (!c.Disk || !c.Disk->DiskPartitions || sector < 0 || sector > INT32_MAX) return nullptr;
  const int row = FindEntryByStart(c.Disk, int32_t(sector));
  if (row < 0 || row >= c.Disk->DiskPartitions->RowCount) return nullptr;
  const PartitionEntry& e = c.Disk->DiskPartitions->Rows[size_t(row)];
  switch (e.Kind) {
    case PartitionKind::Fat:
    case PartitionKind::Fat32:
    case PartitionKind::Ntfs:
    case PartitionKind::Unknown:
      break;
    default:
      return nullptr;
  }
  return e.Parent >= 0 ? &e : nullptr;
}

// Reads c.Disk without a test, so `e` must come from PartitionAt, which has already found the disk
// and its list present.
const PartitionEntry* ParentOf(const BootCheckContext& c, const PartitionEntry& e) {
  if (e.Parent < 0 || e.Parent >= c.Disk->DiskPartitions->RowCount) return nullptr;
  return &c.Disk->DiskPartitions->Rows[size_t(e.Parent)];
}

}  // namespace

// The 13 shared rows plus each layout's own: 7 for FAT, 16 for FAT32, 9 for NTFS.
int32_t BootRowCount(ViewKind kind) {
  if (kind == ViewKind::FatBoot) return 20;
  if (IsFat32(kind)) return 29;
  if (IsNtfs(kind)) return 22;
  return 1;
}

// Rows 0 to 12 are the shared entries; later rows skip the other layouts' entries. FAT32 row 13
// gives 13 + 7 = 20 and its last row 28 gives 35; NTFS row 13 gives 13 + 23 = 36 and row 21 gives
// 44.
int BootFieldOfRow(ViewKind kind, int32_t row) {
  if (row < 0 || row >= BootRowCount(kind)) return -1;
  if (row <= 12) return int(row);
  if (IsFat32(kind)) return int(row) + 7;
  if (IsNtfs(kind)) return int(row) + 23;
  return int(row);
}

bool BootFieldInvalid(int entry, std::span<const uint8_t> record, const BootCheckContext& c) {
  if (entry < 0 || entry >= BootFieldCount) return false;
  const BootField& field = BootFieldTable[size_t(entry)];
  const SectorBytes in(record);
  if (size_t(field.Offset) + field.Size > record.size()) return false;
  uint64_t v = 0;
  switch (field.Size) {
    case 1: v = in.U8(field.Offset); break;
    case 2: v = in.U16(field.Offset); break;
    case 4: v = in.U32(field.Offset); break;
    case 8: v = in.U64(field.Offset); break;
    default: return false;  // texts are never judged
  }
  const bool ntfs = IsNtfs(c.Kind);
  // Comparisons with the disk's place in 64 bits: sector numbers and the
  // values read are 32-bit unsigned, their sums and differences are not.
  const int64_t s = c.Sector;
  // A record without a sector still gets the rules that need only its own bytes; those that need
  // its place answer false.
  const bool placed = s >= 0;
  const uint32_t low = uint32_t(v), high = uint32_t(v >> 32);

  switch (entry) {
    case 1:
      return v != c.SectorSize;
    case 2:
      return !IsPowerOfTwoByte(uint32_t(v));
    case 3:
      return ntfs ? v != 0 : v > 256;
    case 4:
      return ntfs ? v != 0 : (v != 1 && v != 2);
    case 5:
    case 6:
    case 8:
      return c.Kind != ViewKind::FatBoot && v != 0;
    // The value counts the sectors from the parent table's first sector to this one: at sector
    // 2111 with a parent at 63, it must be 2048. Without a matching row and parent, only the range
    // is judged.
    case 11: {
      if (!c.IsHardDisk || !placed) return false;
      if (int64_t(v) > s || v >= 0x80000000u) return true;
      const PartitionEntry* e = PartitionAt(c, s);
      const PartitionEntry* parent = e ? ParentOf(c, *e) : nullptr;
      return parent && s - int64_t(v) != parent->FirstSector;
    }
    case 12: {
      if (ntfs) return v != 0;
      // Zero here is acceptable when the 16-bit total at 0x013 carries the count; only both being
      // zero is invalid.
      if (v == 0) return in.U16(0x013) == 0;
      if (!placed) return false;
      int64_t start = s;
      if (c.Kind == ViewKind::Fat32BootCopy) {
        if (s < 6) return false;
        // The FAT32 copy lies 6 sectors into its volume, the same place entry 25 is held to, so a
        // copy at sector 69 is checked against a volume starting at 63.
        start = s - 6;
      }
      if (int64_t(c.TotalSectors) - start < int64_t(v)) return true;
      const PartitionEntry* e = PartitionAt(c, start);
      return e && StatedSize(*e) != int64_t(v);
    }
    case 14:
      return v != 0;
    case 15:
    case 31:
      return v != 0x29;
    case 19:
    case 35:
    case 44:
      return v != 0xAA55;
    case 20:
      return v == 0;
    // FAT numbers its data clusters from 2, so 0 and 1 cannot be a root directory's start.
    case 23:
      return v == 0 || v == 1;
    case 25:
      return v != 6;
    case 36:
      return v != 0x00800080u;
    case 37: {
      if (low == 0 || high != 0) return true;
      if (!placed) return false;
      // The volume spans n + 1 sectors: the boot sector at its start, the
      // backup at its last sector.
      const int64_t n = low;
      if (c.Kind == ViewKind::NtfsBootCopy && n > s) return true;
      if (c.Kind == ViewKind::NtfsBoot && int64_t(c.TotalSectors) - s < n + 1) return true;
      // The value n leads from the first sector to the backup. With n = 1000, a backup at sector
      // 1063 gives start 63, and the partition must state 1001 sectors. The n > s test above keeps
      // this from going negative.
      const int64_t start = c.Kind == ViewKind::NtfsBootCopy ? s - n : s;
      const PartitionEntry* e = PartitionAt(c, start);
      return e && StatedSize(*e) != n + 1;
    }
    case 38:
    case 39:
      return low == 0 || high != 0;
    case 40:
    case 41: {
      // A cluster count, or (F0h to F7h) a record of 2^(256 - v) bytes.
      if (int32_t(low) >= 256) return true;
      if (low >= 240 && low <= 247) return false;
      return !IsPowerOfTwoByte(low & 0xFF);
    }
    // The 8-byte texts, entries 0 and 18 among them, were read as numbers above but have no case,
    // so they end here unjudged.
    default:
      return false;
  }
}

uint32_t BootFieldRecordBytes(int entry, std::span<const uint8_t> record) {
  if (entry != 40 && entry != 41) return 0;
  const BootField& field = BootFieldTable[size_t(entry)];
  // The count form also needs the bytes at 0x0B to 0x0D, hence the minimum of 0x0E.
  if (size_t(field.Offset) + field.Size > record.size() || record.size() < 0x0E) return 0;
  const SectorBytes in(record);
  const uint32_t v = in.U32(field.Offset);
  // A negative byte -n: 2^n bytes.
  if (v >= 240 && v <= 255) return uint32_t(1) << (256 - v);
  // Exponents have already returned, so what remains is a count, accepted from 1 to 127.
  if (v == 0 || v >= 128) return 0;
  const uint32_t bytesPerSector = in.U16(0x0B);
  const uint32_t perCluster = in.U8(0x0D);
  // Sectors per cluster past 128 are an exponent as well (large clusters).
  const uint64_t sectors = perCluster <= 128 ? perCluster : perCluster >= 244 ? uint64_t(1) << (256 - perCluster) : 0;
  // 64 bits keep the product whole until the limit is tested: 2 clusters of 8 sectors of 512 bytes
  // give 8192. Sectors-per-cluster values from 129 to 243 set `sectors` to 0, so the result is 0,
  // meaning no size.
  const uint64_t bytes = uint64_t(v) * bytesPerSector * sectors;
  return bytes <= UINT32_MAX ? uint32_t(bytes) : 0;
}
