// The detection scan in the background: while the mount flow runs the
// detection dialog modally it sets ActiveDetectDialog, and every idle call
// then advances the scan by one step.
#pragma once

class NtfsDetectDialog;

// The dialog being executed by the mount flow, nil otherwise.
extern NtfsDetectDialog* ActiveDetectDialog;

// One scan step of ActiveDetectDialog; nothing without one.
void NtfsDetectionIdle();
