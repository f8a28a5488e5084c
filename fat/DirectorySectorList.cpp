/*
 * Keeps a growing set of sector numbers in two paged arrays: a list in order of arrival and an
 * open-addressing hash index over the same values. Add looks the sector up in the index, grows
 * whichever array is full, then writes to both. The index stores the sectors themselves, not list
 * positions, so it can be rebuilt from the list alone. Nothing is removed singly; Free drops
 * everything.
 */
#include "fat/DirectorySectorList.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"

namespace {

constexpr int32_t MostPages = MaxMemBlock / int32_t(sizeof(int32_t*));

}  // namespace

int32_t** DirectorySectorList::AllocPages(int32_t pages, bool empty) {
  if (pages <= 0 || pages > MostPages) return nullptr;
  MemBlock block = MemAlloc(pages * int32_t(sizeof(int32_t*)));
  if (!block) return nullptr;
  auto** table = static_cast<int32_t**>(block);
  for (int32_t i = 0; i < pages; ++i) {
    table[i] = static_cast<int32_t*>(MemAlloc(PageEntries * int32_t(sizeof(int32_t))));
    if (!table[i]) {
      // Only the i pages already allocated are given back, with the table.
      FreePages(table, i);
      return nullptr;
    }
    if (empty) std::fill_n(table[i], PageEntries, NoSector);
  }
  return table;
}

void DirectorySectorList::FreePages(int32_t**& table, int32_t pages) {
  if (!table) return;
  for (int32_t i = 0; i < pages; ++i) {
    MemBlock page = table[i];
    MemFree(page);
  }
  MemBlock block = table;
  MemFree(block);
  table = nullptr;
}

void DirectorySectorList::Free() {
  FreePages(list_, listPages_);
  FreePages(index_, indexPages_);
  listPages_ = indexPages_ = count_ = 0;
}

bool DirectorySectorList::GrowList() {
  if (listPages_ >= MostPages) return false;
  MemBlock table = list_;
  if (!MemRealloc(table, (listPages_ + 1) * int32_t(sizeof(int32_t*)))) return false;
  // The table may have moved, so it is stored before the page is asked for. If that fails,
  // listPages_ still counts only whole pages.
  list_ = static_cast<int32_t**>(table);
  list_[listPages_] = static_cast<int32_t*>(MemAlloc(PageEntries * int32_t(sizeof(int32_t))));
  if (!list_[listPages_]) return false;
  ++listPages_;
  return true;
}

void DirectorySectorList::Insert(int32_t** index, int64_t slots, int32_t sector) {
  // The mask needs a power of two for slots; probing wraps from the last slot to 0. The loop ends
  // only because a free slot exists, and the caller makes sure the sector is not in the index yet.
  for (int64_t i = int64_t(Hash(sector) & uint64_t(slots - 1));; i = (i + 1) & (slots - 1)) {
    int32_t& slot = index[i / PageEntries][i % PageEntries];
    if (slot == NoSector) {
      slot = sector;
      return;
    }
  }
}

bool DirectorySectorList::GrowIndex() {
  // Doubling from one page keeps the slot count a power of two. With 4096 slots, the 2049th sector
  // brings the first doubling.
  const int32_t pages = indexPages_ ? indexPages_ * 2 : 1;
  int32_t** grown = AllocPages(pages, true);
  if (!grown) return false;
  const int64_t slots = int64_t(pages) * PageEntries;
  for (int32_t i = 0; i < count_; ++i) Insert(grown, slots, *Slot(list_, i));
  // The old index is freed only once the new one is filled, so a failed allocation leaves it in
  // use.
  FreePages(index_, indexPages_);
  index_ = grown;
  indexPages_ = pages;
  return true;
}

bool DirectorySectorList::Contains(int32_t sector) const {
  // A negative value is turned away because -1 would match an empty slot.
  if (!index_ || sector < 0) return false;
  const int64_t slots = int64_t(indexPages_) * PageEntries;
  for (int64_t i = int64_t(Hash(sector) & uint64_t(slots - 1));; i = (i + 1) & (slots - 1)) {
    const int32_t slot = *Slot(index_, i);
    if (slot == sector) return true;
    if (slot == NoSector) return false;
  }
}

DirectorySectorList::AddResult DirectorySectorList::Add(int32_t sector) {
  if (sector < 0) return AddResult::NoMemory;
  if (Contains(sector)) return AddResult::Present;
  if (count_ == INT32_MAX) return AddResult::NoMemory;
  // The index is kept at most half full; both grow before anything is
  // stored, so that a failure leaves the list as it was.
  if (int64_t(count_ + 1) * 2 > int64_t(indexPages_) * PageEntries && !GrowIndex()) return AddResult::NoMemory;
  if (count_ == int64_t(listPages_) * PageEntries && !GrowList()) return AddResult::NoMemory;
  *Slot(list_, count_) = sector;
  ++count_;
  Insert(index_, int64_t(indexPages_) * PageEntries, sector);
  return AddResult::Added;
}

int32_t DirectorySectorList::At(int32_t index) const {
  if (index < 0 || index >= count_) return -1;
  return *Slot(list_, index);
}
