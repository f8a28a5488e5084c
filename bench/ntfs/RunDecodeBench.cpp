// RunDecode/10000-pairs: decoding a run list of 10,000 mapping pairs in this
// process, against libntfs-3g's decoder (ntfs_mapping_pairs_decompress,
// loaded at run time) on the same attribute record, paired rounds. Both
// results are checked to agree first.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"

namespace {

constexpr int Pairs = 10000;
constexpr uint32_t ClusterSize = 4096;

// Writes the lowest byte first, as NTFS stores numbers: 0x1234 in two bytes becomes 34 12. Bytes
// above `size` are dropped, so a negative delta cast to uint64_t comes out as its two's complement
// at that width. The vector must already reach at + size.
void Put(std::vector<std::byte>& b, std::size_t at, std::size_t size, uint64_t value) {
  for (std::size_t i = 0; i < size; ++i) b[at + i] = std::byte(value >> (8 * i));
}
void Put(std::vector<std::byte>& b, const RecordField& f, uint64_t value) { Put(b, f.Offset, f.Size, value); }

// The fewest bytes that hold v as a signed number: 127 and -128 take one, 128 takes two because
// its top bit would read as a sign. The cap of four is enough for the cluster numbers built here.
std::size_t SignedSize(int64_t v) {
  std::size_t n = 1;
  while (n < 4 && (v < -(int64_t(1) << (8 * n - 1)) || v >= (int64_t(1) << (8 * n - 1)))) ++n;
  return n;
}

// A non-resident $DATA attribute record holding the list: runs of 1 to
// about 70,000 clusters with length and offset fields of every size, one in
// eight sparse, cluster numbers going up and down.
std::vector<std::byte> Attribute(uint64_t& clusters) {
  std::vector<std::byte> pairs;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run decodes the same list. The
  // shift drops the low bits, which repeat with short periods.
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
  int64_t lcn = 0;
  clusters = 0;
  for (int i = 0; i < Pairs; ++i) {
    const uint32_t r = next();
    // Never 0, because a zero length marks the end of libntfs-3g's list. With r = 9 the second
    // case applies: 1 + 9 % 250 = 10 clusters.
    const uint64_t length = 1 + (r % 4 == 0 ? r % 70000 : r % 3 == 0 ? r % 250 : r % 4000);
    // The limits are half of each unsigned range, since the length field is signed too: 128 needs
    // two bytes to keep its top bit clear.
    const std::size_t lengthSize = length < 0x80 ? 1 : length < 0x8000 ? 2 : 3;
    std::size_t offsetSize = 0;
    int64_t delta = 0;
    // A sparse run keeps offsetSize 0, has no offset field and leaves lcn alone, so the next delta
    // counts from the last run that has clusters.
    if (next() % 8 != 0) {
      // Far anywhere in the first 2^28 clusters, or near the previous run.
      const int64_t near = lcn + int64_t(next() % (1u << 14)) - (1 << 13);
      const int64_t target = r % 2 ? int64_t(next() % (1u << 28)) : std::clamp<int64_t>(near, 0, 1 << 28);
      delta = target - lcn;
      if (delta == 0) delta = 1;
      offsetSize = SignedSize(delta);
      lcn += delta;
    }
    const std::size_t at = pairs.size();
    pairs.resize(at + 1 + lengthSize + offsetSize);
    // Low half of the header byte: size of the length field; high half: size of the offset field.
    // Sizes 2 and 3 give 0x32.
    pairs[at] = std::byte(lengthSize | offsetSize << 4);
    Put(pairs, at + 1, lengthSize, length);
    if (offsetSize) Put(pairs, at + 1 + lengthSize, offsetSize, uint64_t(delta));
    clusters += length;
  }
  pairs.push_back(std::byte(0));
  std::vector<std::byte> attr(NonResidentAttr::HeaderSize + pairs.size());
  std::copy(pairs.begin(), pairs.end(), attr.begin() + NonResidentAttr::HeaderSize);
  // Attribute records are multiples of 8 bytes long. The padding has to come before Length is
  // written below, which records the padded size.
  attr.resize((attr.size() + 7) & ~std::size_t(7));
  Put(attr, AttrHeader::Type, AttrData);
  Put(attr, AttrHeader::Length, attr.size());
  Put(attr, AttrHeader::NonResident, 1);
  // The last cluster number is inclusive, hence the minus one. Fields not written here stay zero
  // from the vector's construction.
  Put(attr, NonResidentAttr::LastVcn, clusters - 1);
  Put(attr, NonResidentAttr::PairsOffset, NonResidentAttr::HeaderSize);
  Put(attr, NonResidentAttr::AllocatedSize, clusters * ClusterSize);
  Put(attr, NonResidentAttr::DataSize, clusters * ClusterSize);
  Put(attr, NonResidentAttr::InitializedSize, clusters * ClusterSize);
  return attr;
}

// Any nonzero result ends the loop, so the caller has to compare the count with the one it
// expects.
int DecodeOurs(const std::vector<std::byte>& attr, std::vector<MappingPair>& runs) {
  runs.clear();
  std::size_t cursor = NonResidentAttr::HeaderSize;
  MappingPair run;
  while (DecodeMappingPair(attr, cursor, run) == 0) runs.push_back(run);
  return int(runs.size());
}

// libntfs-3g's run list element and the calls used.
struct Ntfs3gRun {
  int64_t vcn, lcn, length;
};
struct Ntfs3g {
  void* (*mount)(const char*, unsigned long) = nullptr;
  int (*umount)(void*, int) = nullptr;
  Ntfs3gRun* (*decompress)(const void*, const void*, Ntfs3gRun*) = nullptr;
  void* volume = nullptr;
  std::string image;
  std::string error;

  Ntfs3g() {
    void* lib = ::dlopen("libntfs-3g.so.89", RTLD_NOW);
    if (!lib) {
      error = "libntfs-3g cannot be loaded";
      return;
    }
    mount = reinterpret_cast<decltype(mount)>(::dlsym(lib, "ntfs_mount"));
    umount = reinterpret_cast<decltype(umount)>(::dlsym(lib, "ntfs_umount"));
    decompress = reinterpret_cast<decltype(decompress)>(::dlsym(lib, "ntfs_mapping_pairs_decompress"));
    if (!mount || !umount || !decompress) {
      error = "libntfs-3g lacks its mapping-pairs decoder";
      return;
    }
    // Its decoder reads the cluster size from a mounted volume.
    image = (std::filesystem::temp_directory_path() / ("brindemar-runs-" + std::to_string(::getpid()) + ".img")).string();
    // The same cluster size as in the attribute, so that the library's view of the volume fits the
    // record's sizes.
    const std::string make = "truncate -s 8M '" + image + "' && PATH=\"$PATH:/sbin:/usr/sbin\" mkntfs -F -Q -q -c " +
                             std::to_string(ClusterSize) + " '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || !(volume = mount(image.c_str(), 1))) error = "no volume for libntfs-3g";
  }
  // Unmounts before the image is deleted. The path is set before mkntfs runs, so a failed setup
  // also removes what it left.
  ~Ntfs3g() {
    if (volume) umount(volume, 1);
    if (!image.empty()) std::filesystem::remove(image);
  }
  // With no list passed in, the library allocates a new one, which is freed here; a null result
  // counts as 0 runs.
  int Decode(const std::vector<std::byte>& attr) const {
    Ntfs3gRun* rl = decompress(volume, attr.data(), nullptr);
    int n = 0;
    while (rl && rl[n].length) ++n;
    std::free(rl);
    return n;
  }
  // A sparse run has lcn -1 in the library's list. A list that is too short fails at its
  // zero-length end, before anything beyond it is read, and one that is too long fails the check
  // after the loop.
  bool Agrees(const std::vector<std::byte>& attr, const std::vector<MappingPair>& ours) const {
    Ntfs3gRun* rl = decompress(volume, attr.data(), nullptr);
    bool same = rl != nullptr;
    std::size_t i = 0;
    for (; same && i < ours.size(); ++i)
      same = rl[i].length == ours[i].Length && rl[i].lcn == (ours[i].Sparse ? -1 : ours[i].Lcn);
    same = same && rl[i].length == 0;
    std::free(rl);
    return same;
  }
};

void BM_DecodeMappingPairs(benchmark::State& state) {
  uint64_t clusters = 0;
  const std::vector<std::byte> attr = Attribute(clusters);
  std::vector<MappingPair> runs;
  // clear() keeps this capacity, so the timed decodings do not grow the vector.
  runs.reserve(Pairs);
  if (DecodeOurs(attr, runs) != Pairs) {
    state.SkipWithError("the list does not decode to 10,000 runs");
    return;
  }
  const Ntfs3g other;
  // The error is tested first: without the library or a volume, Agrees would have nothing to call
  // or decode with.
  if (!other.error.empty() || !other.Agrees(attr, runs)) {
    state.SkipWithError(other.error.empty() ? "libntfs-3g decodes the list differently" : other.error.c_str());
    return;
  }
  // A thousand decodings a round for each.
  int decoded = 0;
  bench_support::ComparePaired(state, "RunDecode/10000-pairs", bench_support::Kind::InProcess,
                               {"the engine", [&] {
                                  for (int i = 0; i < 1000; ++i) decoded += DecodeOurs(attr, runs);
                                  return true;
                                }},
                               {{"libntfs-3g", [&] {
                                  for (int i = 0; i < 1000; ++i) decoded += other.Decode(attr);
                                  return true;
                                }}});
  benchmark::DoNotOptimize(decoded);
}
BENCHMARK(BM_DecodeMappingPairs)->Name("RunDecode/10000-pairs")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
