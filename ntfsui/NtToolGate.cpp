// The checks every NT tool makes before it may write: the document and its
// panel, the volume's version and state, the folder's index, and the drive
// opened for writing once the user has said yes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/VolumeWrites.h"
#include "ntfsui/NtToolMessages.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/VolumeDocument.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"

namespace {

constexpr uint16_t UsaOffsetOld = 0x2A;
constexpr uint16_t UsaOffsetNew = 0x30;
constexpr uint32_t IndexedFileName = 0x30;
constexpr uint32_t CollateFileName = 1;
constexpr uint32_t RootFirstEntry = 16;

// Why a volume whose writes could not be enabled is not written.
const char* RefusalOf(NtfsVolume& volume) {
  switch (CheckVolumeState(volume)) {
    case VolumeState::Dirty:
      return "\3The volume is marked dirty: let chkdsk\r\3check it before anything is written.";
    case VolumeState::LogNotClean:
      return "\3The volume's $LogFile holds changes to replay:\r\3let Windows mount it cleanly first.";
    case VolumeState::Unreadable:
      return "\3Could not read $Volume or $LogFile:\r\3nothing is written to the volume.";
    case VolumeState::Clean:
      break;
  }
  return "\3Could not initialize.";
}

// The root of the folder's index, read into `buffer`: a file-name index
// in the volume's block size, else the user is told (or asked, for a root
// laid out unlike the engine's).
bool CheckRoot(NtfsFile& folder, std::span<std::byte> buffer) {
  const NtfsVolume& volume = *folder.Volume;
  uint32_t length = 0;
  if (const NtfsResult e = ReadIndexRoot(folder, buffer, length); e != NtfsOk) {
    NtToolError("\3Read dir error.\r\3Error 0x%04hx.", e);
    return false;
  }
  const RecordBytes root(buffer.first(std::min<std::size_t>(length, buffer.size())));
  if (root.Get(IndexRootValue::IndexedType) != IndexedFileName ||
      root.Get(IndexRootValue::CollationRule) != CollateFileName ||
      root.Get(IndexRootValue::BlockSize) != volume.IndexRecordSize ||
      root.U32(IndexRootValue::ClustersPerBlock.Offset) != volume.IndexVcnUnits || root.Fault()) {
    NtToolInfo("\r\3Operation not supported for this directory.");
    return false;
  }
  return root.Get(IndexNodeHeader::FirstEntry, IndexRootValue::NodeHeaderAt) == RootFirstEntry ||
         MessageBox("\3NTFS dir version may be incompatible.\r\3Continue anywhere?", nullptr, MbYes | MbNo) ==
             CmdYes;
}

}  // namespace

NtfsVolumeDoc* NtfsDocumentOf(VolumeDocument* doc) {
  return doc && doc->Type == NtfsDocumentType ? dynamic_cast<NtfsVolumeDoc*>(doc) : nullptr;
}

bool EnsureNtfsWritable(VolumeDocument* doc) {
  NtfsVolumeDoc* ntfs = NtfsDocumentOf(doc);
  return ntfs && ntfs->Panel && EnsureVolumeWritable(ntfs->Volume);
}

bool EnsureVolumeWritable(NtfsVolume* volume) {
  if (volume && volume->WriteReady) return true;
  if (!volume || !volume->SystemFiles || !volume->Mft()->Record || !volume->Bitmap) return false;
  const NtfsFile& mft = *volume->Mft();
  const auto usa = uint16_t(RecordBytes(std::span(mft.Record, mft.RecordSize)).Get(FileRecordHeader::UsaOffset));
  if (usa != UsaOffsetOld && usa != UsaOffsetNew &&
      MessageBox("\3NTFS version may be incompatible.\r\3Allow write operations anywhere?", nullptr,
                 MbYes | MbNo) != CmdYes)
    return false;
  if (EnableVolumeWrites(*volume)) return true;
  NtToolInfo(RefusalOf(*volume));
  return false;
}

bool CheckFolderIndex(NtfsFile& folder) {
  NtfsVolume* volume = folder.Volume;
  if (!volume || volume->MftRecordSize == 0) return false;
  auto* buffer = static_cast<std::byte*>(MemAlloc(volume->MftRecordSize));
  if (!buffer) return false;
  const bool usable = CheckRoot(folder, std::span(buffer, volume->MftRecordSize));
  MemFree(buffer);
  return usable;
}

bool ConfirmNtToolWrites(NtfsVolume* volume) {
  if (volume && volume->Disk && host::ConfirmDiskWrite(volume->Disk->BiosDrive)) return true;
  NtToolInfo("\3The disk cannot be written:\r\3it is write-protected.");
  return false;
}
