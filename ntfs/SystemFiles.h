// The system files of the root folder that a $FILE_NAME alone identifies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/Utf16Name.h"

// The names of MFT records 0 to 7, indexed by record number; record 5 is
// the root folder itself.
inline constexpr Utf16Literal SystemFileName0(u"$MFT");
inline constexpr Utf16Literal SystemFileName1(u"$MFTMirr");
inline constexpr Utf16Literal SystemFileName2(u"$LogFile");
inline constexpr Utf16Literal SystemFileName3(u"$Volume");
inline constexpr Utf16Literal SystemFileName4(u"$AttrDef");
inline constexpr Utf16Literal SystemFileName5(u".");
inline constexpr Utf16Literal SystemFileName6(u"$Bitmap");
inline constexpr Utf16Literal SystemFileName7(u"$Boot");
inline constexpr std::array<Utf16Bytes, 8> SystemFileNames = {
    SystemFileName0, SystemFileName1, SystemFileName2, SystemFileName3,
    SystemFileName4, SystemFileName5, SystemFileName6, SystemFileName7};

inline constexpr int64_t RootFolderNumber = 5;

// 0 to 7 when the $FILE_NAME attribute record names one of those files in
// the root folder (exact case), else -1. The name must lie inside the value.
int64_t SystemFileNumber(std::span<const std::byte> attr);
