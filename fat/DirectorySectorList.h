// The sectors where the detection scan met the first sector of a run of
// folder sectors, in the order found, each once. The list lives on the
// program's heap in pages, so it holds as many sectors as memory allows,
// and a hash index of the same pages tells at once whether a sector is in
// it already (every sweep after the first reads sectors read before).
#pragma once

#include <cstdint>

class DirectorySectorList {
 public:
  DirectorySectorList() = default;
  ~DirectorySectorList() { Free(); }
  DirectorySectorList(const DirectorySectorList&) = delete;
  DirectorySectorList& operator=(const DirectorySectorList&) = delete;

  // Releases every page; the list is empty afterwards.
  void Free();

  enum class AddResult : uint8_t { Added, Present, NoMemory };
  // Appends `sector` unless the list holds it already; NoMemory when it
  // could not be stored (the list is unchanged).
  AddResult Add(int32_t sector);
  bool Contains(int32_t sector) const;

  int32_t Count() const { return count_; }
  // Sector `index` in the order found; -1 outside 0..Count() - 1.
  int32_t At(int32_t index) const;

 private:
  static constexpr int32_t PageEntries = 4096;  // int32 values per page
  static constexpr int32_t NoSector = -1;

  int32_t* Slot(int32_t* const* pages, int64_t index) const {
    return &pages[index / PageEntries][index % PageEntries];
  }
  // Page tables of `pages` pages of PageEntries values (the hash pages
  // filled with NoSector); nil when memory is short.
  static int32_t** AllocPages(int32_t pages, bool empty);
  static void FreePages(int32_t**& table, int32_t pages);
  bool GrowList();
  bool GrowIndex();
  static void Insert(int32_t** index, int64_t slots, int32_t sector);
  static uint64_t Hash(int32_t sector) { return (uint64_t(uint32_t(sector)) * 0x9E3779B97F4A7C15ull) >> 16; }

  int32_t count_ = 0;
  int32_t listPages_ = 0;
  int32_t** list_ = nullptr;   // sectors in the order found
  int32_t indexPages_ = 0;
  int32_t** index_ = nullptr;  // open addressing, at most half full
};
