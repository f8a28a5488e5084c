// Mount parameters from a boot sector, and their check.
#include "ntfs/NtfsVolumeParams.h"

#include <cstring>

#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/MftRecordAnalysis.h"
#include "ntfs/NtfsBootSector.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

// A record size from its boot-sector byte: clusters when positive, else
// 2^-c bytes computed in 16 signed bits (so -15 gives -32768 and anything
// below gives 0, both refused by the check).
int32_t RecordSizeFrom(int8_t c, uint32_t dword, uint32_t bytesPerCluster, bool testDword) {
  if (c > 0) {
    // A positive low byte with a higher byte also set makes the dword at least 257. For the MFT
    // field, which passes testDword, that counts as no usable cluster count, and 1024 is taken
    // instead.
    if (testDword && dword > 256) return 1024;
    return int32_t(uint16_t(bytesPerCluster * uint32_t(c)));
  }
  // This test keeps the shift below 16, since c can be as low as -128 and a shift by the full
  // width of the type is undefined. A c of 0 passes it and gives a size of 1 byte.
  if (-c >= 16) return 0;
  // A byte of 0xF6 is -10 as a signed value, so the size is 1 << 10 = 1024.
  return int32_t(int16_t(uint16_t(1u << -c)));
}

// A 64-bit cluster or count field that a signed 32-bit value cannot hold
// becomes -1, which the check refuses, rather than its low half.
int32_t Narrow(uint64_t value) { return value > uint64_t(INT32_MAX) ? -1 : int32_t(value); }

bool Fails(const char* text) {
  ShowMessageLine(text);
  return false;
}

// The zero test comes first because the remainder at the end divides by the sector size. The upper
// bound of 32768 also lets Record0Passes hand the size to its read as a 16-bit count.
bool ValidRecordSize(int32_t size, uint16_t bytesPerSector) {
  return bytesPerSector != 0 && size >= bytesPerSector && size <= 32768 && size % bytesPerSector == 0;
}

// Whether MFT record 0 at `cluster` looks right for these parameters.
bool Record0Passes(PhysicalDisk* disk, const NtfsVolumeParams& p, int32_t cluster) {
  const auto size = uint32_t(p.MftRecordSize);
  auto* buffer = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  // Without memory the record cannot be tested; the cluster is kept and the
  // mount itself reports what it finds.
  if (!buffer) return true;
  // Formed in 64 bits, so that the comparison with INT32_MAX sees the true sum before it is
  // narrowed for the read.
  const int64_t sector = int64_t(cluster) * p.SectorsPerCluster + p.StartSector;
  bool pass = false;
  if (sector <= INT32_MAX) {
    ReadDiskBytes(disk, int32_t(sector), 0, buffer, uint16_t(size));
    const std::span<std::byte> record(buffer, size);
    // The fix-ups change the buffer in place and must come before the analysis, which needs the
    // record's real bytes at its sector ends.
    if (ApplyFixups(record, FileMagic)) {
      const auto found = AnalyseMftRecord(record, p.BytesPerSector);
      // The record must itself bear out the parameters: with 1024-byte records and 512-byte
      // sectors it has to show 2 sectors per record. The highest cluster it refers to must also
      // lie inside the volume.
      pass = found && found->SectorsPerRecord == size / p.BytesPerSector &&
             found->SectorsPerCluster == p.SectorsPerCluster && found->RecordNumber == 0 &&
             !found->Data.empty() && found->HighestLcn < ClusterCountOf(p.TotalSectors, p.SectorsPerCluster);
    }
  }
  MemFree(buffer);
  return pass;
}

}  // namespace

// Nothing is judged here. A field outside a short span reads as 0, and the result is meant to go
// through ValidateVolumeParams before a mount.
void ParamsFromBootSector(int32_t startSector, std::span<const std::byte> boot, NtfsVolumeParams& params) {
  const RecordBytes in(boot);
  params.BytesPerSector = uint16_t(in.Get(NtfsBootSector::BytesPerSector));
  params.SectorsPerCluster = uint16_t(in.Get(NtfsBootSector::SectorsPerCluster));
  const uint32_t bytesPerCluster = uint32_t(params.BytesPerSector) * params.SectorsPerCluster;
  const auto mftDword = uint32_t(in.Get(NtfsBootSector::ClustersPerMftRecord));
  const auto indexDword = uint32_t(in.Get(NtfsBootSector::ClustersPerIndexRecord));
  params.MftRecordSize = RecordSizeFrom(int8_t(mftDword & 0xFF), mftDword, bytesPerCluster, true);
  params.IndexRecordSize = RecordSizeFrom(int8_t(indexDword & 0xFF), indexDword, bytesPerCluster, false);
  const uint64_t total = in.Get(NtfsBootSector::TotalSectors);
  // The comparison is made before the 1 is added, so the sum cannot overflow. A larger count
  // becomes INT32_MAX, which the check then cuts down to the room left on the disk.
  params.TotalSectors = total >= uint64_t(INT32_MAX) ? INT32_MAX : int32_t(total + 1);
  params.MftCluster = Narrow(in.Get(NtfsBootSector::MftCluster));
  params.MftMirrCluster = Narrow(in.Get(NtfsBootSector::MftMirrCluster));
  params.StartSector = startSector;
}

// The order matters: later rules divide by the sector size and rely on the start, total and record
// sizes already being in range. A mended value still returns false, so several bad values take
// several calls, one mended in each.
bool ValidateVolumeParams(PhysicalDisk* disk, NtfsVolumeParams& p, bool& corrected) {
  corrected = false;
  if (p.BytesPerSector != disk->SectorSize) {
    p.BytesPerSector = disk->SectorSize;
    corrected = true;
    return Fails("Invalid sector size was corrected");
  }
  const uint16_t spc = p.SectorsPerCluster;
  // Both limits apply: 128 sectors of 512 bytes make exactly 65536 and pass, while 32 sectors of
  // 4096 bytes make 131072 and fail. Nothing is mended, so corrected stays false.
  if (uint32_t(p.BytesPerSector) * spc > 65536 ||
      !(spc == 1 || spc == 2 || spc == 4 || spc == 8 || spc == 16 || spc == 32 || spc == 64 || spc == 128))
    return Fails("Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
  if (!ValidRecordSize(p.MftRecordSize, p.BytesPerSector)) return Fails("Invalid mft record size (1024 is default)");
  if (!ValidRecordSize(p.IndexRecordSize, p.BytesPerSector))
    return Fails("Invalid index record size (4096 is default)");
  if (p.StartSector < 0 || p.StartSector >= disk->TotalSectors) {
    corrected = true;
    ShowMessageLineF("Start sector must be in range 0..%lu", FormatArgs().Push32(uint32_t(disk->TotalSectors - 1)));
    return false;
  }
  // At least 1, because the start sector was just found to lie below the disk's total.
  const int32_t room = disk->TotalSectors - p.StartSector;
  if (p.TotalSectors <= 0 || p.TotalSectors > room) {
    p.TotalSectors = room;
    corrected = true;
    ShowMessageLineF("Total sectors number must be in range 0..%lu was decreased", FormatArgs().Push32(uint32_t(room)));
    return false;
  }
  const auto last = int32_t(ClusterCountOf(p.TotalSectors, spc));
  // The -1 that Narrow gives for an oversized field is caught here and becomes 0.
  if (p.MftCluster < 0 || p.MftCluster > last) {
    p.MftCluster = 0;
    corrected = true;
    ShowMessageLineF("Invalid Mft cluster (not in range 1..%lu) was set to 0", FormatArgs().Push32(uint32_t(last)));
    return false;
  }
  // The mirror's cluster matters just when the MFT's is 0, the same choice InitVolume makes, so a
  // bad mirror value beside a usable MFT cluster goes unreported.
  if (p.MftCluster == 0 && (p.MftMirrCluster < 0 || p.MftMirrCluster > last)) {
    p.MftMirrCluster = 0;
    corrected = true;
    ShowMessageLineF("Invalid MftMirr cluster (not in range 1..%ld) was set to 0", FormatArgs().Push32(uint32_t(last)));
    return false;
  }
  const bool useMft = p.MftCluster != 0;
  const int32_t cluster = useMft ? p.MftCluster : p.MftMirrCluster;
  if (cluster == 0) return true;
  // Clearing the failed cluster steers the next call: after the MFT's is set to 0, that call tests
  // the mirror, and if the mirror fails too, the call after it finds both 0 and returns true.
  if (!Record0Passes(disk, p, cluster)) {
    (useMft ? p.MftCluster : p.MftMirrCluster) = 0;
    corrected = true;
    return Fails(useMft ? "MFT error; will not be used" : "MFTMirr error; will not be used");
  }
  return true;
}
