// Reading (and, through the same path, writing) the data of NTFS
// attributes: through the runs with holes read as zeros, and at a 64-bit
// byte offset with the data-size, initialized-size and compression rules.
#pragma once

#include <cstdint>

#include "disk/IoRequest.h"
#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsVolume;
struct NtfsFile;

// Non-resident data at `vcn` and `byteOffset` (which may pass a cluster).
// A read gets zeros for holes and for parts past the runs; a write never
// touches the caller's bytes and skips what it cannot place (ErrIo). On
// return the count is the bytes handled inside the attribute's VCNs.
NtfsResult TransferAt(NtfsVolume* volume, NtfsAttr* attr, int64_t vcn, uint64_t byteOffset, IoRequest& request);
// The loop of TransferAt once the position lies inside a cluster.
NtfsResult TransferRuns(NtfsVolume* volume, NtfsAttr* attr, int64_t vcn, uint32_t byteOffset, IoRequest& request);

// Reads the attribute's data at `offset`. Bytes past the data size are
// zero-filled and not counted; bytes past the initialized size read as
// zeros and are counted. Encrypted attributes: ErrUnsupported.
NtfsResult ReadAttrData(NtfsVolume* volume, NtfsFile* file, NtfsAttr& attr, uint64_t offset, IoRequest& request);
// A read of the attribute (type, name) of the file, loading it for the call
// when it is not loaded.
NtfsResult ReadAttrByName(NtfsFile& file, uint32_t type, Utf16Bytes name, uint64_t offset, IoRequest& request);
// Bit `bit` of a bitmap attribute (bit 0 the least significant of byte 0);
// false when it cannot be read.
bool TestAttrBit(NtfsFile& file, NtfsAttr& attr, uint64_t bit);
