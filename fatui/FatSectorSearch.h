// The physical searches of brindemar-fat for the sectors of its own
// structures: a sector of a FAT16 or FAT32 allocation table, or of a FAT
// folder. Like the other physical searches they walk the disk from the
// sector after `from`, read each sector once past the sector cache, show
// their progress every 256 sectors, stop on Esc and leave "Not found" or
// the hit's text on the message line.
#pragma once

#include <cstdint>

struct FatVolume;
struct PhysicalDisk;
enum class SearchKind : uint8_t;  // shell/DiskWindow.h

// The folder sectors' highest start cluster when no volume tells it: the
// largest a FAT32 table entry holds.
inline constexpr int32_t AnyFatCluster = 0x0FFFFFFF;

// The sector found (its place in its table in `fatIndex`: 0 for a folder
// sector), or -1. `type` is Fat16Table, Fat32Table or FatDirectory. A
// folder sector inside `volume` (nil: none is mounted) is judged with that
// volume's highest cluster and width, any other as a FAT32 one whose
// clusters may run up to AnyFatCluster.
int32_t SearchFatSector(PhysicalDisk* disk, int32_t from, SearchKind type, const FatVolume* volume,
                        int32_t& fatIndex);

class DiskWindow;
// The search of SearchType from the window's current sector; the hit is
// shown in the mounted volume's range when it lies inside it, else on the
// whole disk: a folder sector as a FAT directory, a table sector in the
// table view with record 0 at its table's first sector (as far back as
// the range reaches).
void FindFatSector(DiskWindow& window);
