// The file panel's item array: a sequence of 8-byte items (PanelItems in a
// folder listing, folder record numbers at the top level) that grows as the
// heap allows. It is held in blocks of at most 32 KB, each with its own
// count, so that no single allocation is larger than the heap gives, and an
// insertion moves only the items of one block: a folder inserted before a
// hundred thousand files costs no more than one appended.
#pragma once

#include <cstdint>

class PanelItemArray {
 public:
  static constexpr int32_t BlockItems = 4096;

  PanelItemArray() = default;
  PanelItemArray(const PanelItemArray&) = delete;
  PanelItemArray& operator=(const PanelItemArray&) = delete;
  ~PanelItemArray() { Clear(); }

  int32_t Count() const { return count_; }
  // Items 0 .. Count - 1.
  uint64_t At(int32_t index) const;
  void Set(int32_t index, uint64_t value);
  // Inserts before `index` (0 .. Count). False, changing nothing, at the
  // limit or when the heap has no block for it (Exhausted is set then).
  bool Insert(int32_t index, uint64_t value);
  bool Append(uint64_t value) { return Insert(count_, value); }
  void Erase(int32_t index);
  // Frees every block; the limit stays.
  void Clear();

  // No further item can be added: the limit is reached, or an insertion
  // found the heap exhausted.
  bool Full() const { return count_ >= Limit || exhausted_; }
  bool Exhausted() const { return exhausted_; }

  // The most items the array takes (tests set a small one).
  int32_t Limit = 0x7FFFFFFF;

 private:
  struct Block {
    uint64_t* Items = nullptr;  // a MemBlock of BlockItems items
    int32_t Count = 0;
  };
  // The block holding position `index` (for index = Count: the last block)
  // and the position of its first item.
  int32_t Locate(int32_t index, int32_t& first) const;
  bool InsertBlock(int32_t at);
  void RemoveBlock(int32_t at);

  Block* blocks_ = nullptr;  // MemBlock
  int32_t blockCount_ = 0;
  int32_t blockCapacity_ = 0;
  int32_t count_ = 0;
  bool exhausted_ = false;
  // The block last located, so that walking the items in order is cheap.
  mutable int32_t lastBlock_ = 0;
  mutable int32_t lastFirst_ = 0;
};
