#include "ntfsui/NtToolCopy.h"

#include <algorithm>
#include <cstdint>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/IoRequest.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/NtToolMessages.h"

namespace {

// The batch: bytes read and not yet written, and where they go.
class Batch {
 public:
  Batch(NtfsFile& file, uint64_t position) : file_(file), position_(position) {
    // Without room for a batch, every piece is written alone.
    data_ = static_cast<uint8_t*>(MemAlloc(CopyBatch));
    capacity_ = CopyBatch;
    if (!data_) {
      data_ = static_cast<uint8_t*>(MemAlloc(CopyPiece));
      capacity_ = CopyPiece;
    }
  }
  ~Batch() {
    if (data_) MemFree(data_);
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  bool Held() const { return data_ != nullptr; }
  uint16_t Room() const { return uint16_t(capacity_ - used_); }
  uint8_t* End() { return data_ + used_; }
  void Took(uint16_t n) { used_ = uint16_t(used_ + n); }

  // Writes the bytes held; false after the error's message.
  bool Write() {
    if (used_ == 0) return true;
    // The descriptor is looked up for each write: the table may have moved.
    int index = 0;
    NtfsResult result = ErrInvalid;
    IoRequest io{1, data_, used_};
    if (FindAttr(file_, AttrData, {}, index))
      result = WriteAttrData(file_.Volume, &file_, file_.Attrs[index], position_, io);
    if (result == NtfsOk && io.Count != used_) result = ErrIo;
    if (result != NtfsOk) {
      NtToolError("\3Error writing file.\r\3Error 0x%04hx.", result);
      return false;
    }
    position_ += used_;
    used_ = 0;
    return true;
  }

 private:
  NtfsFile& file_;
  uint64_t position_;
  uint8_t* data_ = nullptr;
  uint16_t capacity_ = 0;
  uint16_t used_ = 0;
};

}  // namespace

int32_t CopyPercent(uint64_t part, uint64_t total) {
  if (total == 0 || part >= total) return 100;
  if (total <= UINT64_MAX / 100) return int32_t(part * 100 / total);
  return int32_t(part / (total / 100 + 1));
}

bool CopyIntoNtFile(NtfsFile& file, DosHandle source, uint64_t start, uint64_t count) {
  Batch batch(file, start);
  if (!batch.Held()) {
    NtToolError("\3Error writing file.\r\3Error 0x%04hx.", ErrNoMemory);
    return false;
  }
  uint64_t copied = 0;
  int32_t shown = -1;
  while (copied < count) {
    // As many pieces as the batch holds, read at once.
    const auto want = uint16_t(std::min<uint64_t>(count - copied, batch.Room()));
    uint16_t done = 0;
    const bool read = DosRead(source, batch.End(), want, done) && done == want;
    const uint16_t error = DosError;
    // A short read keeps its whole pieces; the piece it cut is not copied.
    const uint16_t taken = read ? want : uint16_t(done / CopyPiece * CopyPiece);
    batch.Took(taken);
    if (!batch.Write()) return false;
    // The progress of each piece written; the same figure again would only
    // redraw the line.
    for (uint64_t end = copied; end < copied + taken;) {
      end = std::min<uint64_t>(end + CopyPiece, copied + taken);
      if (const int32_t percent = CopyPercent(end, count); percent != shown) {
        shown = percent;
        ShowMessageLineF(" %ld%%", FormatArgs().Push32(uint32_t(percent)));
        // Reading the tick count lets the screen show it; no event is taken.
        BiosTicks();
      }
    }
    copied += taken;
    if (!read) {
      NtToolError("\3Error reading file.\r\3Error 0x%04hx.", error);
      return false;
    }
  }
  return true;
}
