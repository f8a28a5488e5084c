// Event routing, messages, commands and modal runs, with views that log what
// reaches them.
#include <gtest/gtest-spi.h>

#include "UiRig.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"

namespace {

// A function static that every recorder writes to, so it outlives each test. Tests compare its
// whole contents and clear it between phases.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Matches one exact event kind. A kind with no case here is logged as its decimal number, so it
// still shows up in a failed comparison.
std::string KindName(uint16_t what) {
  switch (what) {
    case EvMouseDown: return "down";
    case EvKeyDown: return "key";
    case EvHotKey: return "hot";
    case EvCommand: return "cmd";
    case EvBroadcast: return "bc";
    default: return std::to_string(what);
  }
}

// Logs "name kind [command]" for every event its HandleOwnEvent gets, and
// takes (clears) the kinds in `takes`.
class Recorder : public View {
 public:
  // The mask decides which kinds reach HandleOwnEvent, so a view can stay silent in a test because
  // it never asked for a kind. OfSelectable lets an inserted recorder become its owner's current
  // child; a test that must not move the focus sets Options to 0 first.
  Recorder(const Rect& r, std::string n, uint16_t mask, uint16_t takes = 0)
      : View(r), name(std::move(n)), takes_(takes) {
    EventMask = mask;
    Options = OfSelectable;
  }
  void HandleOwnEvent(Event& event) override {
    // The entry is built and logged before the event can be cleared, so an event that is taken
    // still shows its kind and command.
    std::string entry = name + " " + KindName(event.what);
    // The command number is added only for commands and broadcasts, as in "list cmd 200"; mouse
    // and key entries end after the kind.
    if (event.what & (EvCommand | EvBroadcast)) entry += " " + std::to_string(event.command);
    Log().push_back(entry);
    if (event.what & takes_) ClearEvent(event);
  }
  std::string name;

 private:
  // A bit mask of event kinds. With the default 0 the recorder only watches, and the event travels
  // on to the next view.
  uint16_t takes_;
};

class Routing : public ToolkitTest {
 protected:
  // The log is cleared last, which drops both the entries of the previous test and whatever the
  // base set-up may have caused.
  void SetUp() override {
    ToolkitTest::SetUp();
    Log().clear();
  }
  // Takes the event by value, so a view that clears it changes only this copy. Tests that need to
  // know who took an event use Message instead.
  void Route(Event e) { Root().HandleEvent(e); }
};

using Entries = std::vector<std::string>;

TEST_F(Routing, MouseGoesToTheFrontMostViewUnderThePointer) {
  auto* window = Own(new Recorder(Rect(10, 5, 50, 20), "window", EvMouseDown));
  // Child bounds are relative to the window: with the window at (10, 5) the button covers columns
  // 35 to 42 and rows 7 and 8 of the screen, so the press at (36, 8) hits it.
  auto* button = new Recorder(Rect(25, 2, 33, 4), "button", EvMouseDown);
  window->Insert(button);
  auto* other = Own(new Recorder(Rect(0, 0, 20, 10), "other", EvMouseDown));
  Root().Insert(window);
  Root().Insert(other);  // in front, overlapping the window's top-left part
  EXPECT_EQ(Root().Current, other);

  Route(MouseEvent(EvMouseDown, 30, 15));  // empty area of the window
  EXPECT_EQ(Log(), (Entries{"window down"}));
  EXPECT_EQ(Root().Current, window);  // focused by the click
  EXPECT_TRUE(window->State & SfFocused);

  Log().clear();
  Route(MouseEvent(EvMouseDown, 36, 8));  // the button
  Route(MouseEvent(EvMouseDown, 15, 5));  // covered by `other`
  // The button does not take the press, yet the window logs nothing: a mouse event goes to the
  // view under the pointer and is not passed on to its owner.
  EXPECT_EQ(Log(), (Entries{"button down", "other down"}));
}

TEST_F(Routing, KeyDownIsOfferedAsHotKeyThenFollowsTheFocusChain) {
  auto* window = Own(new Recorder(Rect(0, 0, 60, 20), "window", EvKeyDown));
  auto* a = new Recorder(Rect(0, 0, 5, 1), "a", EvHotKey | EvKeyDown);
  auto* b = new Recorder(Rect(0, 1, 5, 2), "b", EvHotKey);
  auto* c = new Recorder(Rect(0, 2, 5, 3), "c", EvKeyDown);
  window->Insert(a);
  window->Insert(b);
  window->Insert(c);  // order c, b, a; c current
  Root().Insert(window);

  Route(KeyEvent(0x2108, 0));  // Alt+F
  // The hot key is offered front to back to the children whose mask has EvHotKey, so c is skipped.
  // The plain key then goes to c, the current child, and on to the window; a also accepts keys but
  // is not current and gets none.
  EXPECT_EQ(Log(), (Entries{"b hot", "a hot", "c key", "window key"}));

  // A child that takes the hot key stops the offer, not the key itself.
  Log().clear();
  auto* taker = new Recorder(Rect(0, 3, 5, 4), "taker", EvHotKey, EvHotKey);
  // Not selectable, so the insertion puts it in front without making it current. The key must
  // still go to c afterwards.
  taker->Options = 0;
  window->Insert(taker);
  Route(KeyEvent(0x2108, 0));
  EXPECT_EQ(Log(), (Entries{"taker hot", "c key", "window key"}));
}

TEST_F(Routing, CommandsTravelDownTheFocusChainInnermostFirst) {
  auto* window = Own(new Recorder(Rect(0, 0, 60, 20), "window", EvCommand));
  auto* list = new Recorder(Rect(0, 0, 5, 1), "list", EvCommand);
  window->Insert(list);
  Root().Insert(window);
  Route(CommandEvent(EvCommand, 200));
  EXPECT_EQ(Log(), (Entries{"list cmd 200", "window cmd 200"}));

  Log().clear();
  auto* taker = new Recorder(Rect(0, 1, 5, 2), "taker", EvCommand, EvCommand);
  window->Insert(taker);
  // Message returns the view that took the event. The taker became current when it was inserted,
  // so the command meets it first and reaches neither the list nor the window.
  EXPECT_EQ(Message(&Root(), EvCommand, 201, 0, nullptr), taker);
  EXPECT_EQ(Log(), (Entries{"taker cmd 201"}));
  EXPECT_EQ(Message(&Root(), EvCommand, 202, 0, nullptr), taker);
  // A null target is allowed and gives the same result as a command nobody took.
  EXPECT_EQ(Message(nullptr, EvCommand, 203, 0, nullptr), nullptr);
  Log().clear();
  // Moves the focus chain away from the taker; otherwise it would take command 204 as well. The
  // message to the window comes back down to the list that sent it before the window itself sees
  // it.
  window->SetCurrent(list);
  EXPECT_EQ(list->MessageToOwner(EvCommand, 204, 0), nullptr);  // seen, not taken
  EXPECT_EQ(Log(), (Entries{"list cmd 204", "window cmd 204"}));
}

TEST_F(Routing, BroadcastsReachExposedViewsUntilOneTakesThem) {
  auto* w1 = Own(new Recorder(Rect(0, 0, 20, 10), "w1", EvBroadcast));
  auto* w2 = Own(new Recorder(Rect(30, 0, 50, 10), "w2", EvBroadcast, EvBroadcast));
  auto* hidden = Own(new Recorder(Rect(60, 0, 70, 10), "hidden", EvBroadcast));
  auto* inner = new Recorder(Rect(1, 1, 5, 3), "inner", EvBroadcast);
  w1->Insert(inner);
  Root().Insert(w1);
  Root().Insert(w2);
  Root().Insert(hidden);
  // This view was inserted last and would be first in line for the broadcast, so its absence from
  // the log shows that hidden views are passed over.
  Root().HideChild(hidden);
  Route(CommandEvent(EvBroadcast, CmdDefault));
  EXPECT_EQ(Log(), (Entries{"w2 bc 14"}));  // w2 is in front of w1 and takes it

  Log().clear();
  Root().Remove(w2);
  Route(CommandEvent(EvBroadcast, CmdDefault));
  // With the taker gone the broadcast goes through the whole of w1, the child before its owner.
  EXPECT_EQ(Log(), (Entries{"inner bc 14", "w1 bc 14"}));
}

TEST_F(Routing, PostedEventsArriveThroughTheQueue) {
  auto* v = Own(new Recorder(Rect(0, 0, 10, 5), "v", EvCommand));
  Root().Insert(v);
  // Posting only queues the event. The view's handler has not run by the next line, and GetEvent
  // below hands the event to the caller without routing it.
  v->PostEvent(EvCommand, 300, 42);
  EXPECT_TRUE(Log().empty());
  Event e;
  v->GetEvent(e);
  EXPECT_EQ(e.what, EvCommand);
  EXPECT_EQ(e.view, v);
  EXPECT_EQ(e.command, 300);
  EXPECT_EQ(e.info, 42);
  // An empty queue gives EvNothing instead of an old event left in the variable.
  v->GetEvent(e);
  EXPECT_EQ(e.what, EvNothing);
}

TEST_F(Routing, WaitMouseEventFollowsTheMouseUntilTheButtonIsReleased) {
  View* v = Own(new View(Rect(0, 0, 10, 5)));
  // The key press comes first to show that events outside the wanted kinds are skipped while
  // waiting: the first call already returns the EvMouseAuto behind it.
  Script() = {KeyEvent(KbEnter), MouseEvent(EvMouseAuto, 3, 3), MouseEvent(EvMouseMove, 4, 3),
              MouseEvent(EvMouseUp, 4, 3, 0)};
  Event e;
  EXPECT_TRUE(v->WaitMouseEvent(e, EvMouseMove | EvMouseAuto));
  EXPECT_EQ(e.what, EvMouseAuto);
  EXPECT_TRUE(v->WaitMouseEvent(e, EvMouseMove | EvMouseAuto));
  EXPECT_EQ(e.where, (Point{4, 3}));
  // False means the button was released. The release is still stored in the event, so a caller can
  // read its position after the loop.
  EXPECT_FALSE(v->WaitMouseEvent(e, EvMouseMove | EvMouseAuto));
  EXPECT_EQ(e.what, EvMouseUp);
}

TEST_F(Routing, CommandSetCountsOnlyCommandsOneTo255) {
  EXPECT_TRUE(CommandEnabled(0));
  EXPECT_TRUE(CommandEnabled(300));
  EXPECT_FALSE(CommandEnabled(5));
  // Commands outside 1 to 255 have no place in the set: they count as enabled, and disabling one
  // has no effect.
  EnableCommand(300, false);
  EXPECT_TRUE(CommandEnabled(300));
  EnableCommand(5, true);
  EXPECT_TRUE(CommandEnabled(5));
  CommandBits set;
  set.set(5);
  set.set(7);
  // Adds the given commands to those already enabled; DisableCommands below takes the same group
  // out again.
  EnableCommands(set);
  EXPECT_TRUE(CommandEnabled(7));
  DisableCommands(set);
  EXPECT_FALSE(CommandEnabled(5));
  EXPECT_FALSE(CommandEnabled(7));
  InitToolkit();
  EXPECT_TRUE(CommandSet.none());
}

// A dialog that ends with whatever command reaches it, unless it refuses.
class TestDialog : public Recorder {
 public:
  TestDialog(const Rect& r, const char* n) : Recorder(r, n, EvCommand) {}
  // The base class logs first and takes nothing, so the event is still a command at the test below
  // it. Clearing it afterwards stops it from travelling on to the owner once the run has been told
  // to end.
  void HandleOwnEvent(Event& event) override {
    Recorder::HandleOwnEvent(event);
    if (event.what == EvCommand) {
      EndModal(event.command);
      ClearEvent(event);
    }
  }
  bool Valid(uint16_t command) override {
    if (command == refused) return false;
    return Recorder::Valid(command);
  }
  // Holds a single command. With the default 0 only command 0 is turned down here, and the base
  // class decides about the others.
  uint16_t refused = 0;
};

TEST_F(Routing, EndModalRefusedByValidKeepsTheDialogRunning) {
  auto* dialog = Own(new TestDialog(Rect(10, 5, 50, 15), "dialog"));
  dialog->refused = CmdCancel;
  // Two commands are needed: the first tries to end the run and is refused, the second ends it.
  // Both appear in the log, which shows that the dialog went on taking events after the refusal.
  Script() = {CommandEvent(EvCommand, CmdCancel), CommandEvent(EvCommand, CmdOk)};
  EXPECT_EQ(ExecView(dialog), CmdOk);
  EXPECT_EQ(Log(), (Entries{"dialog cmd 11", "dialog cmd 10"}));
  EXPECT_FALSE(dialog->State & SfModal);
  EXPECT_EQ(dialog->Owner, nullptr);  // it had no owner before
  EXPECT_EQ(ExecView(nullptr), CmdCancel);
}

TEST_F(Routing, ModalViewRefusesToReleaseTheFocus) {
  auto* dialog = Own(new TestDialog(Rect(10, 5, 50, 15), "dialog"));
  // The answer depends on the modal state alone: the same dialog lets the focus go before SfModal
  // is set and holds it afterwards, while CmdOk passes in both cases.
  EXPECT_TRUE(dialog->Valid(CmdReleaseFocus));
  dialog->SetState(SfModal, true);
  EXPECT_FALSE(dialog->Valid(CmdReleaseFocus));
  EXPECT_TRUE(dialog->Valid(CmdOk));
}

TEST_F(Routing, ExecViewBorrowsADialogAndGivesItBack) {
  auto* window = Own(new Recorder(Rect(0, 0, 60, 20), "window", 0));
  auto* list = new Recorder(Rect(0, 0, 10, 5), "list", 0);
  window->Insert(list);
  auto* other = Own(new Recorder(Rect(60, 0, 80, 10), "other", 0));
  Root().Insert(other);
  Root().Insert(window);
  window->SetState(SfModal, true);  // a modal level already running

  auto* dialog = new TestDialog(Rect(5, 5, 30, 15), "dialog");
  // Index 1 keeps the list in front and current, so the test can tell whether the run restores the
  // earlier current child.
  window->InsertAt(dialog, 1);  // behind the list
  EXPECT_EQ(window->Current, list);

  Script() = {CommandEvent(EvCommand, CmdYes)};
  const uint16_t result = ExecView(dialog);
  EXPECT_EQ(result, CmdYes);
  EXPECT_EQ(dialog->Owner, window);
  EXPECT_EQ(window->Current, list);  // the previous current child again
  EXPECT_EQ(Root().Current, window);
  EXPECT_TRUE(window->State & SfSelected);
  EXPECT_TRUE(window->State & SfFocused);
  EXPECT_TRUE(window->State & SfModal);  // given back
  EXPECT_FALSE(dialog->State & SfModal);
}

TEST_F(Routing, DuringExecViewTheDialogIsModalInTheRoot) {
  struct Watch : TestDialog {
    using TestDialog::TestDialog;
    // Must be set before the dialog runs, because the handler reads the window's state through it.
    View* window = nullptr;
    void HandleOwnEvent(Event& event) override {
      // The checks come before the base handler, which ends the modal run and clears the event.
      // They look at the state in the middle of the run, when the window has lost SfModal to the
      // dialog.
      if (event.what == EvCommand) {
        EXPECT_EQ(Owner, TheScreenView);
        EXPECT_TRUE(State & SfModal);
        EXPECT_FALSE(window->State & SfModal);
        EXPECT_EQ(TheScreenView->Current, this);
      }
      TestDialog::HandleOwnEvent(event);
    }
  };
  auto* window = Own(new Recorder(Rect(0, 0, 60, 20), "window", 0));
  Root().Insert(window);
  window->SetState(SfModal, true);
  auto* dialog = Own(new Watch(Rect(5, 5, 30, 15), "dialog"));
  dialog->window = window;
  Root().Insert(dialog);  // already in the root: only selected
  // Inserting the dialog made it current. Putting the window back means that the run has to select
  // the dialog itself and return the focus at the end.
  Root().SetCurrent(window);
  Script() = {CommandEvent(EvCommand, CmdNo)};
  EXPECT_EQ(ExecView(dialog), CmdNo);
  EXPECT_EQ(dialog->Owner, TheScreenView);
  EXPECT_EQ(Root().Current, window);
  EXPECT_TRUE(window->State & SfModal);
}

TEST_F(Routing, AnEmptyScriptFailsInsteadOfHanging) {
  auto* dialog = Own(new TestDialog(Rect(10, 5, 50, 15), "dialog"));
  bool ranOut = false;
  // The fake reporter catches failures raised on this thread, so the expected one does not fail
  // this test. It is destroyed when the exception leaves the block, and the checks after it count
  // as usual.
  try {
    ::testing::TestPartResultArray failures;
    ::testing::ScopedFakeTestPartResultReporter quiet(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ExecView(dialog);
  } catch (const ScriptRanOut&) {
    ranOut = true;
  }
  EXPECT_TRUE(ranOut);
  // Leave the tree as it was: the interrupted run left the dialog in the root.
  if (dialog->Owner) dialog->Owner->Remove(dialog);
}

}  // namespace
