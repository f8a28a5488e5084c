// The sizes of an open file's attributes: resizing resident and
// non-resident attributes, growing an allocation, and the conversions
// between resident and non-resident. The changes are made to the in-memory
// NtfsFile (its descriptors, their record copies and runs) and to the
// cluster bitmap; FlushFile writes the MFT records.
//
// The write engine handles a subset of NTFS and refuses the rest with
// ErrUnsupported: attributes held in no record of the file, attributes with
// flags (compressed, encrypted, sparse), and shrinking an attribute whose
// runs lie in more than one fragment. An attribute of a file in several
// records changes inside the record that holds it (its last fragment's, for
// new runs): the attribute list stays as it is, and a change that no longer
// fits that record gives ErrRecordFull.
//
// Order on disk, so that an interrupted change leaves at worst used clusters
// that nothing maps: clusters are marked used before a record that maps them
// is written, data reaches its clusters before the record that makes it
// part of the file, and clusters are freed only once the record that no
// longer maps them is on disk.
#pragma once

#include <cstdint>

#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"

// The bytes an MFT record of the file uses: its first-attribute offset, the
// attribute records of the descriptors it holds (as their copies stand when
// loaded) and the end marker.
uint32_t RecordBytesUsed(const NtfsFile& file, int32_t recordNumber);
// The largest RecordBytesUsed over the file's records.
uint32_t MaxRecordBytesUsed(const NtfsFile& file);

// Sets the data size of a loaded attribute (a first fragment of the file's
// table). A resident value grows with zeros, and a resident $DATA or $BITMAP
// that no longer fits the record moves out into clusters (other types:
// ErrRecordFull). A non-resident attribute grows its allocation (the new
// bytes read as zeros: the initialized size stays) or, shrinking, gives up
// the clusters past the new size; shrunk to 0 it becomes an empty resident
// attribute. A shrink that frees clusters writes the file's record
// (FlushFile) before it frees them. ErrNoSpace when the clusters run out;
// a failed resize leaves the descriptor as it was.
NtfsResult SetAttrSize(NtfsFile& file, NtfsAttr& attr, uint64_t newSize);

// Makes the allocation of a non-resident attribute cover `newAllocated`
// bytes (rounded up to clusters; on success it receives the new allocated
// size). The clusters are taken in one run when one is free (lengthening the
// last run when the free run starts right behind it), else in several runs;
// ErrNoSpace, with nothing taken, when the volume's free clusters do not
// suffice, ErrRecordFull when the runs no longer fit the record. `flags` are
// allocation flags (ClusterAllocation.h).
NtfsResult ExtendAllocation(NtfsFile& file, NtfsAttr& attr, uint64_t& newAllocated, uint16_t flags);

// Turns a resident attribute into a non-resident one with at least
// `allocSize` bytes allocated; its value becomes its data (data and
// initialized size: the value's length).
NtfsResult MakeNonResident(NtfsFile& file, NtfsAttr& attr, uint64_t allocSize);

// Turns a non-resident attribute of data size 0, whose clusters are already
// free or about to be freed, into an empty resident one.
NtfsResult MakeEmptyResident(NtfsFile& file, NtfsAttr& attr);
