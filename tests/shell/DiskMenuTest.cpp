// The disk window's menu bar: every shortcut's KeyCode is the key its key
// text names, no two items share a key unless they share the command, and
// the bar holds every item of the table.
#include "shell/DiskMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/MemBlock.h"
#include "host/Heap.h"
#include "host/Keyboard.h"
#include "host/Script.h"
#include "ui/Menu.h"

namespace {

void Walk(Menu* menu, const std::function<void(const MenuItem*)>& visit) {
  for (const MenuItem* p = menu->Items; p; p = p->Next) {
    if (Menu* sub = SubMenuOf(p))
      Walk(sub, visit);
    else if (IsCommandItem(p))
      visit(p);
  }
}

TEST(DiskMenu, EveryKeyCodeIsTheKeyItsTextNames) {
  InstallHeapErrorHandler();
  host::SetHeapSize(1 << 20);
  Menu* menu = CreateDiskMenu();
  ASSERT_NE(menu, nullptr);
  std::map<uint16_t, uint16_t> commandOfKey;
  int items = 0, keys = 0;
  Walk(menu, [&](const MenuItem* item) {
    ++items;
    std::string text = KeyTextOf(item) ? KeyTextOf(item) : "";
    SCOPED_TRACE(item->Name);
    if (text.empty()) {
      EXPECT_EQ(item->KeyCode, 0);
      return;
    }
    ++keys;
    std::erase(text, '&');
    uint8_t scan = 0, mods = 0;
    bool extended = false;
    ASSERT_TRUE(host::ParseKeyName(text, scan, extended, mods)) << text;
    uint16_t code = uint16_t(scan << 8);
    if (mods & host::ModShift) code |= 0x03;
    if (mods & host::ModCtrl) code |= 0x04;
    if (mods & host::ModAlt) code |= 0x08;
    EXPECT_EQ(item->KeyCode, code) << text;
    auto [it, fresh] = commandOfKey.emplace(item->KeyCode, item->Command);
    if (!fresh) {
      EXPECT_EQ(it->second, item->Command) << "one key, two commands";
    }
  });
  EXPECT_EQ(items, 50);
  EXPECT_EQ(keys, 35);
  DisposeMenu(menu);
  EXPECT_EQ(host::HeapFreeTotal(), host::HeapSize()) << "the menu is released whole";
  host::SetHeapSize(host::DefaultHeapSize);
}

}  // namespace
