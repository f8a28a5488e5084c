// A set of MFT record numbers as a bitmap held in blocks of 32 KB, made as
// records are added: the file panel's test of whether a record is already
// listed costs no walk over the listing.
#pragma once

#include <cstdint>

class RecordBitmap {
 public:
  RecordBitmap() = default;
  RecordBitmap(const RecordBitmap&) = delete;
  RecordBitmap& operator=(const RecordBitmap&) = delete;
  ~RecordBitmap() { Clear(); }

  // False when the heap has no block for it (Failed is set then: the set no
  // longer answers for every record).
  bool Add(int32_t record);
  bool Holds(int32_t record) const;
  bool Failed() const { return failed_; }
  void Clear();

 private:
  uint8_t** blocks_ = nullptr;  // MemBlock of blockCount_ pointers, each a MemBlock or nil
  int32_t blockCount_ = 0;
  bool failed_ = false;
};
