/*
 * Checks that byte, word and dword access to the BIOS data area share the same bytes, and that
 * port access reaches the registered handlers.
 */
#include "host/Machine.h"

#include <gtest/gtest.h>

namespace {

TEST(Machine, BiosDataAreaIsLittleEndian) {
  host::SetBdaDword(host::bda::TickCount, 0x11223344u);
  EXPECT_EQ(host::BdaByte(host::bda::TickCount), 0x44);
  // The bytes lie as 44 33 22 11.
  EXPECT_EQ(host::BdaWord(host::bda::TickCount + 2), 0x1122);
  EXPECT_EQ(host::BdaDword(host::bda::TickCount), 0x11223344u);
}

uint8_t lastOut = 0;
TEST(Machine, PortsReachTheirDevicesAndUnknownPortsFloat) {
  host::RegisterPort(0x3CE, [](uint16_t) -> uint8_t { return 0x0E; },
                     [](uint16_t, uint8_t v) { lastOut = v; });
  host::OutPort(0x3CE, 6);
  EXPECT_EQ(lastOut, 6);
  EXPECT_EQ(host::InPort(0x3CE), 0x0E);
  EXPECT_EQ(host::InPort(0x2F8), 0xFF);
}

}  // namespace
