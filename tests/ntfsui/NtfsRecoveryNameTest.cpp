// The recovery's proposal for an NTFS stream is its file's preferred name in
// code page 866 (the Win32 name over its DOS twin); other objects offer none.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/CodePage866.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsRecoveryName.h"
#include "tests/ntfsui/NtfsObjectRig.h"

namespace {

using objects_test::KitRig;

std::string Cp866(const char* utf8) {
  std::string out;
  EXPECT_TRUE(host::Utf8ToCp866(utf8, out)) << utf8;
  return out;
}

TEST(NtfsRecoveryName, AStreamIsNamedAfterItsFile) {
  KitRig rig;
  ASSERT_TRUE(rig.Mount("ntfs-names"));
  const struct {
    int32_t record;
    std::string name;
  } cases[] = {
      {72, "A long file name for testing.txt"},  // Win32 chosen over ALONGF~1.TXT
      {73, "README.TXT"},                        // one name for Win32 and DOS
      {74, "Case.txt"},                          // POSIX
      {80, Cp866("Привет.txt")},
  };
  for (const auto& c : cases) {
    ObjectDescriptor d{};
    ASSERT_TRUE(OpenDataObject(rig.Volume(), c.record, d)) << c.record;
    std::array<char, 260> name{};
    EXPECT_TRUE(NtfsRecoveryName(d, name)) << c.record;
    EXPECT_EQ(std::string(name.data()), c.name) << c.record;
    FreeDescriptor(d);
  }
}

TEST(NtfsRecoveryName, ASectorRangeOffersNoName) {
  KitRig rig;
  ASSERT_TRUE(rig.Mount("ntfs-names"));
  ObjectDescriptor d{};
  InitDescriptor(d, nullptr, rig.Disk(), ObjectKind::SectorRange);
  d.Range.FirstSector = 0;
  d.Range.SectorCount = 1;
  std::array<char, 16> name{};
  name[0] = 'x';
  EXPECT_FALSE(NtfsRecoveryName(d, name));
  EXPECT_EQ(name[0], '\0');
  FreeDescriptor(d);
}

}  // namespace
