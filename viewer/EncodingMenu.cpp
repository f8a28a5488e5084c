#include "viewer/EncodingMenu.h"

#include "core/Events.h"
#include "core/Rect.h"
#include "core/Screen.h"
#include "ui/CommandSet.h"
#include "ui/ExecMenu.h"
#include "ui/Menu.h"
#include "viewer/TextEncoding.h"

Menu* EncodingMenu = nullptr;

void BuildEncodingMenu() {
  if (EncodingMenu != nullptr) DisposeMenu(EncodingMenu);
  // Built from the last item up, each step checked: a builder that fails
  // releases the chain it was given, and a shorter menu would offer the
  // wrong encodings.
  MenuItem* items = NewItem(UnicodeEncoding.Name, nullptr, 0, 3, 0, nullptr);
  if (items != nullptr) items = NewItem(Cp1251Encoding.Name, nullptr, 0, 2, 0, items);
  if (items != nullptr) items = NewItem("DOS", nullptr, 0, 1, 0, items);
  EncodingMenu = NewMenu(items);
}

void InitObjectViewUnit() { BuildEncodingMenu(); }

void SelectEncoding() {
  if (EncodingMenu == nullptr || EncodingMenu->Items == nullptr) return;
  const CommandBits saved = CommandSet;
  CommandSet.set();
  const int16_t column = int16_t(ScreenWidth / 2 - 25);
  Rect anchor(column, 5, column, 6);  // the box opens at the anchor's right edge
  Event event;
  const uint16_t chosen = ExecMenu(anchor, EncodingMenu, false, nullptr, event);
  CommandSet = saved;
  if (chosen < 1 || chosen > EncodingCount) return;
  SetCurrentEncoding(EncodingTable[chosen - 1]);
  PostCommand(uint32_t(EvBroadcast) << 16 | CmdEncodingChanged, 0);
}
