#include <gtest/gtest.h>

#include "host/Heap.h"

namespace {

// HOST_HEAP sizes the program's heap; a text it cannot take leaves the default.
TEST(HeapSetting, SizesFromTheEnvironmentText) {
  const struct {
    const char* text;
    std::size_t bytes;
  } cases[] = {
      {"65536", 65536},   {"64K", 65536},  {"64k", 65536},  {"4M", 4u << 20},
      {"1024M", 1u << 30}, {"4K", 4096},   {"4095", 0},     {"1025M", 0},
      {"99999999999999999999", 0},         {"", 0},         {"-4M", 0},
      {"4MB", 0},         {"M", 0},        {" 4M", 0},      {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(host::HeapSizeSetting(c.text), c.bytes) << (c.text ? c.text : "nil");
}

}  // namespace
