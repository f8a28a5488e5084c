// The FAT file panel's items: each line's start cluster and, in a folder
// listing, the byte position of its 32-byte entry in the folder (at the top
// level, the index of the lost folder's sector in the detection's list).
// Folders stand in front of files, each kind in the order found. The two
// kinds are kept apart, each in pages of 32 KB on the heap, so that a
// folder "inserted" in front of thousands of files is an append, and the
// listing grows as far as the heap goes (no cap of one 64 KB block).
#pragma once

#include <cstdint>

struct FatPanelItem {
  int32_t Cluster = 0;
  int32_t Second = 0;  // the entry's byte position, or the candidate index
  friend bool operator==(const FatPanelItem&, const FatPanelItem&) = default;
};

class FatPanelItems {
 public:
  FatPanelItems() = default;
  ~FatPanelItems() { Clear(); }
  FatPanelItems(const FatPanelItems&) = delete;
  FatPanelItems& operator=(const FatPanelItems&) = delete;

  int32_t Count() const { return folders_.Count() + files_.Count(); }
  // The folders in front: where the next folder goes.
  int32_t FolderCount() const { return folders_.Count(); }
  // Item `index` (0 .. Count - 1); a zero item outside.
  FatPanelItem At(int32_t index) const;
  // A folder goes in after the folders, a file at the end: the index it
  // took, or -1 (nothing changed) at the limit or when the heap has no
  // page for it (Exhausted is set then).
  int32_t Add(const FatPanelItem& item, bool folder);
  // Frees every page; the limit stays.
  void Clear();

  bool Full() const { return Count() >= Limit || exhausted_; }
  bool Exhausted() const { return exhausted_; }

  // The most items the list takes (tests set a small one).
  int32_t Limit = 0x7FFFFFFF;

  static constexpr int32_t PageItems = 4096;  // 32 KB a page

 private:
  // A growing sequence of items in pages.
  class Pages {
   public:
    int32_t Count() const { return count_; }
    FatPanelItem At(int32_t index) const { return pages_[index / PageItems][index % PageItems]; }
    bool Append(const FatPanelItem& item);
    void Clear();

   private:
    FatPanelItem** pages_ = nullptr;  // MemBlock of page pointers
    int32_t pageSlots_ = 0;
    int32_t pageCount_ = 0;
    int32_t count_ = 0;
  };

  Pages folders_;
  Pages files_;
  bool exhausted_ = false;
};
