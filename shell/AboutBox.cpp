/*
 * Builds a modal box from a heading with the current edition's version text, a fixed table of keys
 * and an OK button, runs it until it closes and then destroys it.
 */
#include "shell/AboutBox.h"

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "shell/ShellEdition.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/Dialog.h"
#include "ui/StaticText.h"

namespace {

constexpr int Width = 74, Height = 17;

// Seven lines, exactly the rows 5 to 11 that the text view below covers; another line needs a
// taller view and box.
constexpr char Keys[] =
    " F10     menus            Tab     next view      Esc     back\r"
    " Alt+D   drive            Alt+X   quit           Ctrl+P  partitions\r"
    " F2, F3  hex, text        F6      partitions     F7      boot record\r"
    " F8      encoding         Alt+P   goto sector    Ctrl+U  recovery file\r"
    " Ctrl+E  edit mode        Ctrl+W  write          Ctrl+R  discard\r"
    " Ctrl+S  search string    Ctrl+G  search again   Ctrl+B  select block\r"
    " Ctrl+Up, Ctrl+Down  the bottom view's height";

}  // namespace

void ShowAboutBox() {
  char heading[96];
  FormatText(heading, "\3Brindemar %S\r\3Disk editor and data-recovery tool",
             FormatArgs().PushText(CurrentShellEdition().VersionText()), uint16_t(sizeof heading - 1));
  auto* dialog = new Dialog(Rect(0, 0, Width, Height), "\3About");
  if (!dialog) return;
  if (auto* text = new StaticText(Rect(2, 2, Width - 2, 4), heading)) dialog->Insert(text);
  if (auto* text = new StaticText(Rect(1, 5, Width - 1, 12), Keys)) dialog->Insert(text);
  // Centred by its width of 11: (74 - 11) / 2 is 31, so it spans columns 31 to 41.
  auto* ok = new Button(Rect((Width - 11) / 2, 14, (Width - 11) / 2 + 11, 16), "&OK", CmdOk, BfDefault);
  if (ok) {
    dialog->Insert(ok);
    ok->Select();
  }
  ExecuteDialog(dialog);
  DestroyView(dialog);
}
