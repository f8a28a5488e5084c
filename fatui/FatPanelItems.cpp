/*
 * Stores the panel's lines in two paged sequences, folders and files, and presents them as one
 * list by offsetting file indexes by the folder count. Adding a folder therefore moves no file in
 * memory, but raises every file's index by one.
 */
#include "fatui/FatPanelItems.h"

#include "core/MemBlock.h"

namespace {

constexpr int32_t PageBytes = FatPanelItems::PageItems * int32_t(sizeof(FatPanelItem));
constexpr int32_t TableGrowth = 16;

}  // namespace

bool FatPanelItems::Pages::Append(const FatPanelItem& item) {
  // True when every page is full, and also for the first item, when there is none.
  if (count_ == pageCount_ * PageItems) {
    if (pageCount_ == pageSlots_) {
      const int64_t slots = int64_t(pageSlots_) + TableGrowth;
      if (slots * int64_t(sizeof(FatPanelItem*)) > MaxMemBlock) return false;
      if (!MemRealloc(pages_, int32_t(slots * int64_t(sizeof(FatPanelItem*))))) return false;
      pageSlots_ = int32_t(slots);
    }
    auto* page = static_cast<FatPanelItem*>(MemAlloc(PageBytes));
    if (!page) return false;
    pages_[pageCount_++] = page;
  }
  // Item 5000 is place 904 of page 1.
  pages_[count_ / PageItems][count_ % PageItems] = item;
  ++count_;
  return true;
}

void FatPanelItems::Pages::Clear() {
  for (int32_t p = 0; p < pageCount_; ++p) MemFree(pages_[p]);
  if (pages_) MemFree(pages_);
  pages_ = nullptr;
  pageSlots_ = pageCount_ = count_ = 0;
}

FatPanelItem FatPanelItems::At(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  const int32_t folders = folders_.Count();
  return index < folders ? folders_.At(index) : files_.At(index - folders);
}

int32_t FatPanelItems::Add(const FatPanelItem& item, bool folder) {
  if (Full()) return -1;
  Pages& pages = folder ? folders_ : files_;
  if (!pages.Append(item)) {
    // Stays set until Clear, so after one failure both kinds are refused.
    exhausted_ = true;
    return -1;
  }
  return folder ? folders_.Count() - 1 : Count() - 1;
}

void FatPanelItems::Clear() {
  folders_.Clear();
  files_.Clear();
  exhausted_ = false;
}
