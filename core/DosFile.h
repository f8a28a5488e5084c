// DOS file services: open, create, read, write, seek and close files through
// int 21h, interrupt vectors, and the environment block. The last DOS error
// code stays in DosError for the caller's message.
//
// Positions and sizes are 64-bit byte offsets (files of 2 GiB and more are
// ordinary on a recovery target); -1 stands for failure, since no valid
// position is negative.
#pragma once

#include <cstdint>

#include "host/Machine.h"

// Error code of the last failed call of this layer; 0 after a successful one.
// The interrupt-vector calls leave it alone.
extern uint16_t DosError;

// Bit 0: try the long-file-name open first; bit 1: retry with the extended
// open when that fails.
constexpr uint8_t LongNameFirst = 0x01;
constexpr uint8_t LongNameRetry = 0x02;
extern uint8_t LongNameFlags;  // 07h

using DosHandle = int16_t;
constexpr DosHandle NoHandle = -1;

// Open modes and actions of the extended open.
constexpr uint16_t DosModeRead = 0x0000;
constexpr uint16_t DosModeReadWrite = 0x2002;  // read/write, errors returned, no prompt
constexpr uint16_t DosActionOpen = 0x01;        // open an existing file, fail when absent
constexpr uint16_t DosActionCreate = 0x12;      // create when absent, truncate when present
constexpr uint16_t DosActionCreateNew = 0x10;   // create when absent, fail when present

// DOS error codes the program tells apart in its messages.
constexpr uint16_t DosErrPathNotFound = 0x03;
constexpr uint16_t DosErrAccessDenied = 0x05;
constexpr uint16_t DosErrWriteProtected = 0x13;
constexpr uint16_t DosErrInAttachedData = 0x20;  // the data of a drive under examination
constexpr uint16_t DosErrDiskFull = 0x27;
constexpr uint16_t DosErrFileExists = 0x50;

// What the last successful open did: 1 opened, 2 created, 3 replaced.
extern uint16_t DosOpenAction;

// int 21h with the carry set beforehand (a service the DOS lacks fails);
// carry on return: DosError := AX and false; else DosError := 0 and true.
bool DosCall(host::Regs& regs);

DosHandle DosOpenEx(const char* name, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags);
DosHandle DosCreate(const char* name, uint16_t attributes, uint8_t flags);
DosHandle DosOpen(const char* name, uint16_t mode);
bool DosClose(DosHandle handle);
// Deletes a file (the long-name service first, as LongNameFlags say).
bool DosDelete(const char* name);
// origin: 0 start, 1 current position, 2 end. New position or -1.
int64_t DosSeek(DosHandle handle, int64_t offset, uint8_t origin);
// Size of the file, or -1; the position is unchanged afterwards.
int64_t DosFileSize(DosHandle handle);
// On success `done` is the bytes actually moved (fewer at the end of a file,
// or when a disk is full); on failure it is not touched. A write of 0 bytes
// cuts the file at the current position.
bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t& done);
bool DosWrite(DosHandle handle, const void* buffer, uint16_t count, uint16_t& done);

bool SetIntVec(uint8_t vector, host::Vector handler);
host::Vector GetIntVec(uint8_t vector);
// The forms used by the event handlers: set only, and store into a variable.
void SetIntVecOnly(uint8_t vector, host::Vector handler);
void GetIntVecInto(uint8_t vector, host::Vector& saved);

// Value of an environment variable, the empty text when it is not set.
const char* DosGetEnv(const char* name);
