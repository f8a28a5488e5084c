// The FAT detection dialog: the candidate volumes with what was found of
// each, the scan range and the progress; its buttons mount the focused
// candidate, start and stop the scan, change its range, and cancel. One
// dialog is built per disk with the disk's FatDetector, which owns it, so
// that a later detection shows the earlier candidates and goes on where it
// stopped. The scan advances one step per idle call while the dialog runs.
#pragma once

#include <cstdint>

#include "fat/FatDetector.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"
#include "ui/ListView.h"

// The dialog's commands (the numbers of the NTFS detection dialog's).
inline constexpr uint16_t CmdStartStopScan = 0x5000;
inline constexpr uint16_t CmdMountVolume = 0x5004;
inline constexpr uint16_t CmdScanRange = 0x5006;

// A line a candidate: index, cluster size in bytes, data start, the width
// found, then "+" or "-" under each heading of what was found, and the
// hits. Enter or a double click on a line asks to mount it.
class FatFoundVolumeListView : public ListView {
 public:
  using ItemIndex = decltype(ListView::Focused);  // the list's index type

  FatFoundVolumeListView(const Rect& bounds, uint16_t bytesPerSector, FatDetector* detector);
  void HandleOwnEvent(Event& event) override;
  void FocusItem(ItemIndex index, const Event& event) override;
  void GetText(ItemIndex index, char* text, int16_t width, ListColours& colours) override;

  uint16_t BytesPerSector = 512;
  FatDetector* Detector = nullptr;  // its VolumeCount and Volumes; not owned
};

class FatDetectDialog : public Dialog {
 public:
  // Nil when any part cannot be built.
  static FatDetectDialog* Create(FatDetector* detector);

  void Done() override;
  void HandleOwnEvent(Event& event) override;

  void SetScanRangeLine(int32_t first, int32_t last, int32_t count, const char* size);
  void SetProgressLine(int32_t sectors, int32_t percent);

  FatDetector* Detector = nullptr;  // not owned (the detector owns the dialog)
  int32_t StepCounter = 0;          // scan steps, back to 0 at 64: paces the refreshes
  FatFoundVolumeListView* CandidateList = nullptr;
  InputLine* ScanRangeLine = nullptr;
  InputLine* ProgressLine = nullptr;
  char RangeSizeText[64] = {};
  bool Scanning = false;

 private:
  explicit FatDetectDialog(FatDetector* detector);
  bool Build();
};

// Creates the disk's detector and its dialog when needed; with a
// PartitionList row (not -1) or an explicit range first..last (row -1,
// first not -1) sets the scan range and starts the scan, which resumes
// where it stopped when the range is the same. Row -1 and first -1: the
// dialog as it was, the scan not started. Without memory nothing happens;
// the caller then finds no dialog.
void OpenFatDetection(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last);

// Orders the scan from the range's start and shows the range.
void InitFatScanOrder(FatDetectDialog& dialog);
// The scan's running state: Start takes the scan buffer (nothing when
// memory is short or the scan has come to its end), Stop frees it.
void StartFatScan(FatDetectDialog& dialog);
void StopFatScan(FatDetectDialog& dialog);
// One scan step while the scan runs; the progress line every fourth step,
// the candidate list every 64th (new candidates appear at once).
void FatScanStep(FatDetectDialog& dialog);
