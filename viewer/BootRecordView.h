// BootRecordView: one disk sector shown as a FAT, FAT32 or NTFS boot record
// (and the backups of FAT32 and NTFS), one labelled row per field of the
// boot parameter block, each value in its own format, editable through the
// field framework and marked in the invalid colour where it contradicts the
// disk or its partition list. One record is shown at a time; F7 reads the
// same sector as the next layout (FAT, FAT32, NTFS, each as the main boot
// sector or the backup that the sector's place makes it), Enter on an NTFS
// record asks the window to mount the volume it describes.
#pragma once

#include "viewer/ObjectView.h"

struct PhysicalDisk;

// `kind` (FatBoot, Fat32Boot or NtfsBoot, or another) as the sector at
// `sector` of `disk` is: the FAT32 and NTFS kinds become their copy kinds
// where the sector is a volume's backup boot sector (IsBootSectorCopy).
ViewKind BootCopyKind(PhysicalDisk* disk, int32_t sector, ViewKind kind);

class BootRecordView : public ObjectView {
 public:
  // Takes `descriptor` over (a sector range whose records are sectors, its
  // ViewKind one of FatBoot to NtfsBootCopy).
  BootRecordView(const Rect& bounds, ObjectDescriptor& descriptor);

  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;
  int32_t OffsetOfItem(int32_t record, int32_t item) override;
  int32_t ItemOfOffset(int32_t record, int32_t offset) override;
  void Activate(Event& event) override;
  void CursorMoved(uint8_t* buffer) override;
  int32_t ItemCount(int32_t record, const uint8_t* buffer, int32_t size) override;
  int32_t ItemsInRow(int32_t record, int32_t row) override;
  bool GetFieldFormat() override;
  bool GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info) override;
  bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                     FieldMarks* marks) override;
  void SetFieldValue(FieldImage& image, uint8_t* buffer) override;
  void GetTitle(char* text, uint16_t maxLen) override;
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override;

  // The entry of the table that a row shows in the current layout, -1 none.
  int FieldIndexOfRow(int32_t row) const;
  // The mount request for the record shown: the NTFS kinds post
  // CmdMountNtfsBoot or CmdMountNtfsBootCopy with the record's absolute
  // sector; the FAT kinds post nothing here (the FAT program mounts them).
  virtual void PostMountCommand();

 private:
  // F7: the next layout for the same sector, the cursor on the field that
  // holds the cursor's byte.
  void NextKind();
};

// The view factory's builder for ViewKind FatBoot to NtfsBootCopy: nil, with
// the descriptor left to its owner, when memory is short.
ObjectView* NewBootRecordView(const Rect& bounds, ObjectDescriptor& descriptor);
