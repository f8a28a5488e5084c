// The candidate volumes: the fragments that agree on geometry and start,
// grouped into up to 16 rows, each as large as what its records use.
#pragma once

#include <cstdint>

#include "ntfsui/NtfsDetector.h"

// Regroups the fragments of the table into the detector's candidates. The
// selected row keeps its size; a fragment that does not fit it loses its
// included mark (fragmentDropped); selectedChanged: the selected row took a
// value from a fragment.
void GroupFragmentsIntoVolumes(NtfsDetector& detector, bool& selectedChanged, bool& fragmentDropped);
// Grows the row to hold what the fragment's records use; true when its
// size changed.
bool ExtendVolume(FoundNtfsVolume& volume, const MftFragmentTable& table, int number);
// The volume's size and MFT-record-0 fragment from its included fragments
// (the caller clears both first).
void RecomputeVolumeExtent(FoundNtfsVolume& volume, const MftFragmentTable& table);
// A candidate at a start handed to the detection: an existing row at that
// start, or an empty row taken into use, or a new row.
void AddVolumeAtStart(NtfsDetector& detector, int32_t start);
