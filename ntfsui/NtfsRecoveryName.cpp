/*
 * Names a recovery file after the stream's own file: one $FILE_NAME value is chosen and copied
 * out, then converted by the shared shell code, which reaches this through the RecoveryNameOf
 * hook.
 */
#include "ntfsui/NtfsRecoveryName.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/Recovery.h"
#include "shell/RecoveryName.h"

bool NtfsRecoveryName(const ObjectDescriptor& object, std::span<char> name) {
  // Emptied first, so every early refusal leaves a terminated string.
  if (!name.empty()) name[0] = '\0';
  NtfsStreamContext* stream = NtfsStreamOf(object);
  if (!stream || !stream->Attr()) return false;
  // ChooseFileName reads at most 1024 bytes of the chosen value.
  std::array<std::byte, 1024> value{};
  const NtfsAttr* chosen = ChooseFileName(stream->Fields.Volume, stream->Fields.File, value.data());
  if (!chosen) return false;
  const std::size_t held = std::size_t(std::min<uint64_t>(chosen->DataSize, value.size()));
  return RecoveryNameFromFileName(std::span(reinterpret_cast<const uint8_t*>(value.data()), held), name);
}

void InstallNtfsRecoveryName() { RecoveryNameOf = NtfsRecoveryName; }
