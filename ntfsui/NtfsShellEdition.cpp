#include "ntfsui/NtfsShellEdition.h"

#include "shell/SectorSearch.h"

int32_t NtfsShellEdition::RecordSignatureSearch(int kind, PhysicalDisk* disk, int32_t from) {
  return SearchRecordSignature(kind, disk, from);
}

void InstallNtfsShellEdition() {
  static NtfsShellEdition edition;
  SetShellEdition(&edition);
}
