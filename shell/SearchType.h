// What "Search again" repeats: the last search the user started. Shared by
// every disk window for the whole run.
#pragma once

#include <cstdint>

constexpr uint8_t SearchNone = 0;
constexpr uint8_t SearchString = 1;
constexpr uint8_t SearchBootSignature = 2;
constexpr uint8_t SearchPartitionTable = 3;
constexpr uint8_t SearchBootSector = 4;
constexpr uint8_t SearchMftRecord = 5;
constexpr uint8_t SearchIndexRecord = 6;

inline uint8_t SearchType = SearchNone;
