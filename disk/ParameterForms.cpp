// The small forms. Each is built completely or not at all: a part that
// cannot be had makes the form answer CmdCancel without showing anything.
// The control that takes the keys first is selected directly; walking the
// focus from the last button lands on whatever was inserted next to it.
#include "disk/ParameterForms.h"

#include <algorithm>
#include <cstring>

#include "ui/Button.h"
#include "ui/ChoiceGroup.h"
#include "ui/Commands.h"
#include "ui/FormDialog.h"
#include "ui/StaticText.h"

namespace {

// Builds small modal forms part by part and runs each over a record of the values being edited.
// The builder owns the dialog and remembers in one flag whether every part so far could be made;
// after a failure the later calls add nothing and Run answers CmdCancel. The functions below add
// texts, input lines and buttons, call Run once, and copy results out on CmdOk where they edited a
// copy. Input lines are added in the order of the record's fields, with data sizes that match
// them.
class FormBuilder {
 public:
  FormBuilder(int width, int height, const char* title)
      : form_(new FormDialog(Rect(0, 0, width, height), title)), whole_(form_ != nullptr) {}
  // The form outlives Run and goes only with the builder, so its controls can still be read after
  // the dialog has closed.
  ~FormBuilder() { DestroyView(form_); }
  // A copy would destroy the same form a second time.
  FormBuilder(const FormBuilder&) = delete;
  FormBuilder& operator=(const FormBuilder&) = delete;

  void Text(const Rect& bounds, const char* text) { Take(new StaticText(bounds, text)); }
  InputLine* Line(const Rect& bounds, uint8_t dataSize, uint16_t maxLen, const char* format) {
    // Tested first because form_ itself may be null once whole_ is false.
    if (!whole_) return nullptr;
    InputLine* line = form_->AddInputLine(bounds, dataSize, maxLen, format);
    if (!line) whole_ = false;
    return line;
  }
  Button* OkButton(const Rect& bounds) { return Take(new Button(bounds, "&OK", CmdOk, BfDefault)); }
  Button* CancelButton(const Rect& bounds) {
    return Take(new Button(bounds, "&Cancel", CmdCancel, 0));
  }
  ChoiceGroup* CheckBox(const Rect& bounds, const char* items) {
    return Take(new ChoiceGroup(bounds, CkCheck, items, "[ ] ", "\xFB"));
  }

  // Runs the form over `record` with the focus on `focus`; CmdCancel
  // without showing anything when a part is missing.
  template <class Record>
  uint16_t Run(View* focus, Record* record) {
    // A null focus stands for a control that could not be made.
    if (!whole_ || !focus) return CmdCancel;
    focus->Select();
    return ExecuteDialog(form_, record);
  }

 private:
  // Takes over the view in every case: it goes into the form, or is destroyed when an earlier part
  // is missing. The argument is constructed before this call, so simply returning would leak it.
  template <class T>
  T* Take(T* view) {
    if (!whole_) {
      DestroyView(view);
      return nullptr;
    }
    if (!view) {
      whole_ = false;
      return nullptr;
    }
    form_->Insert(view);
    return view;
  }

  // Declared before whole_, whose initializer reads it; members are initialized in this order.
  FormDialog* form_;
  bool whole_;
};

// The characters a text form takes for `text`, 0 when the buffer has no
// room for one character and its NUL.
uint16_t TextRoom(std::span<char> text, uint16_t maxLen) {
  if (text.size() < 2) return 0;
  text.back() = '\0';
  // One byte stays free for the NUL: a 20-byte buffer with maxLen 259 gives 19, a 300-byte one
  // gives 259.
  return uint16_t(std::min<size_t>(maxLen, text.size() - 1));
}

// The record is a single pointer to the caller's buffer, hence the sizeof(char*) data size of the
// text lines. Run gets the address of that pointer, not the text itself.
uint16_t RunTextForm(FormBuilder& form, InputLine* line, std::span<char> text) {
  char* ref = text.data();
  return form.Run(line, &ref);
}

}  // namespace

uint16_t RunMountNtfsDialog(NtfsVolumeParams& params, bool corrected) {
  FormBuilder form(41, 13, "\3Mount NTFS disk");
  form.Text(Rect(3, 2, 27, 10),
            "Bytes per Sector:\rSectors per Cluster:\rBytes per MFT Record:\r"
            "Bytes per Index Record:\rTotal Sectors Number:\rMFT Cluster (or 0):\r"
            "MFTMirr Cluster (or 0):\rStart Sector:");
  // One line per field, in the record's order.
  for (int i = 0; i < 8; ++i) {
    // The first two fields are 16-bit, the other six 32-bit: 2 * 2 + 6 * 4 = 28 bytes of record.
    // Changing NtfsVolumeParams means changing this split, the labels and the loop count together.
    const bool word = i < 2;
    form.Line(Rect(27, 2 + i, 38, 3 + i), word ? 2 : 4, 0, word ? "%hu" : "%lu");
  }
  // Row 10 is free for this note, as the last field line (i = 7) takes row 9.
  if (corrected) form.Text(Rect(3, 10, 38, 11), "\3corrected; try again");
  Button* ok = form.OkButton(Rect(10, 11, 21, 13));
  form.CancelButton(Rect(25, 11, 36, 13));
  // The form edits a copy, so cancelling leaves the caller's values alone.
  NtfsVolumeParams edited = params;
  const uint16_t result = form.Run(ok, &edited);
  if (result == CmdOk) params = edited;
  return result;
}

uint16_t RunSelectSectorsDialog(int32_t& first, int32_t& count) {
  FormBuilder form(35, 7, "\3Select physical sectors");
  form.Text(Rect(3, 2, 21, 3), "First sector:");
  form.Line(Rect(22, 2, 32, 3), 4, 10, "%lu");
  form.Text(Rect(3, 3, 21, 4), "Number of sectors:");
  InputLine* countLine = form.Line(Rect(22, 3, 32, 4), 4, 10, "%lu");
  form.OkButton(Rect(5, 5, 16, 7));
  form.CancelButton(Rect(20, 5, 31, 7));
  // An array keeps both values adjacent, in the order in which the two lines were added; the
  // caller's separate variables could not serve as one record.
  int32_t range[2] = {first, count};
  const uint16_t result = form.Run(countLine, &range);
  if (result == CmdOk) {
    first = range[0];
    count = range[1];
  }
  return result;
}

uint16_t StringInputBox(const char* title, const char* prompt, std::span<char> text) {
  const uint16_t room = TextRoom(text, MaxNameText);
  // Leaves before a form is built when the buffer cannot hold even one character.
  if (room == 0) return CmdCancel;
  FormBuilder form(64, 8, title);
  form.Text(Rect(3, 2, 61, 4), prompt);
  InputLine* line = form.Line(Rect(3, 4, 61, 5), sizeof(char*), room, "%S");
  form.OkButton(Rect(35, 6, 46, 8));
  form.CancelButton(Rect(50, 6, 61, 8));
  return RunTextForm(form, line, text);
}

// Works as StringInputBox does, with the note as a fixed text below the line; the note takes no
// part in the record.
uint16_t StringInputBoxWithNote(const char* title, const char* prompt, const char* note,
                                std::span<char> text) {
  const uint16_t room = TextRoom(text, MaxNameText);
  if (room == 0) return CmdCancel;
  FormBuilder form(73, 10, title);
  form.Text(Rect(3, 2, 70, 4), prompt);
  InputLine* line = form.Line(Rect(3, 4, 70, 5), sizeof(char*), room, "%S");
  form.Text(Rect(3, 6, 70, 7), note);
  form.OkButton(Rect(24, 8, 35, 10));
  form.CancelButton(Rect(39, 8, 50, 10));
  return RunTextForm(form, line, text);
}

uint16_t RunOpenFileDialog(std::span<char> name) {
  const uint16_t room = TextRoom(name, MaxNameText);
  if (room == 0) return CmdCancel;
  FormBuilder form(64, 7, "\3Open file");
  form.Text(Rect(3, 2, 61, 3), "Enter file name:");
  InputLine* line = form.Line(Rect(3, 3, 61, 4), sizeof(char*), room, "%S");
  form.OkButton(Rect(35, 5, 46, 7));
  form.CancelButton(Rect(50, 5, 61, 7));
  return RunTextForm(form, line, name);
}

uint16_t RunSearchStringDialog(std::span<char> text, uint16_t maxLen, uint8_t& caseSensitive) {
  // The limit comes from the caller here, not from MaxNameText: maxLen 40 with a 32-byte buffer
  // allows 31 characters.
  const uint16_t room = TextRoom(text, maxLen);
  if (room == 0) return CmdCancel;
  FormBuilder form(64, 7, "\3Search string");
  form.Text(Rect(3, 2, 61, 3), "String:");
  InputLine* line = form.Line(Rect(3, 3, 61, 4), sizeof(char*), room, "%S");
  ChoiceGroup* caseBox = form.CheckBox(Rect(3, 5, 21, 6), "Case &sensitive\0");
  // The box is set and read through its Value, since the record holds only the text pointer. It is
  // null when the form is incomplete, and Run then cancels.
  if (caseBox) caseBox->Value = caseSensitive ? 1 : 0;
  form.OkButton(Rect(35, 5, 46, 7));
  form.CancelButton(Rect(50, 5, 61, 7));
  const uint16_t result = RunTextForm(form, line, text);
  // Has to happen while the builder is still alive, as caseBox belongs to its form.
  if (result == CmdOk && caseBox) caseSensitive = caseBox->Value != 0 ? 1 : 0;
  return result;
}
