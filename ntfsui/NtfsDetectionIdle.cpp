/*
 * Passes an idle call on to the scan of ActiveDetectDialog, if set.
 */
#include "ntfsui/NtfsDetectionIdle.h"

#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/NtfsDetectionScan.h"

NtfsDetectDialog* ActiveDetectDialog = nullptr;

void NtfsDetectionIdle() {
  if (ActiveDetectDialog) NtfsScanStep(*ActiveDetectDialog);
}
