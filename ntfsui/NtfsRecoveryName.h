// The NTFS edition's name for a recovery file: the stream's file name, as
// its preferred $FILE_NAME gives it (Win32 before POSIX before DOS).
#pragma once

#include <span>

struct ObjectDescriptor;

// False when the object is not an NTFS stream with a main attribute or its
// file has no name; otherwise the name in code page 866, made safe for a
// file name, with a NUL.
bool NtfsRecoveryName(const ObjectDescriptor& object, std::span<char> name);

// Makes the recovery name streams after their file (brindemar-ntfs at start).
void InstallNtfsRecoveryName();
