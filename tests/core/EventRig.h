// A small rig for the input layer: the emulated keyboard, mouse and a
// virtual clock under the program's own drivers, with the bytes each key
// group delivered and the events that came out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/Mouse.h"
#include "host/Clock.h"
#include "host/Keyboard.h"
#include "host/Machine.h"
#include "host/Mouse.h"

class EventRig : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  void Start(bool mouse = false) {
    host::InstallClock();
    host::UseVirtualClock(true);
    host::InstallKeyboard();
    host::ResetKeyboard();
    host::SetKeyboardAcks(false);
    host::ResetMouseDriver();
    host::SetMousePresent(mouse);
    host::BdaByte(host::bda::KeyboardFlags) = 0;
    host::SetBdaDword(host::bda::TickCount, 0);
    ResetKeyboardDriver();
    ResetEventQueues();
    IdleProc = nullptr;
    InitEvents();
    // Record every byte the keyboard controller hands to the handler.
    host::SetVector(0x09, Record);
    groups().clear();
  }
  void Stop() {
    host::SetVector(0x09, KeyboardHandler);
    DoneEvents();
  }

  static std::vector<std::string>& groups() {
    static std::vector<std::string> g;
    return g;
  }
  static bool& newGroup() {
    static bool n = true;
    return n;
  }
  static void Record() {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", host::InPort(0x60));
    if (newGroup() || groups().empty()) groups().emplace_back();
    std::string& g = groups().back();
    if (!g.empty()) g += ' ';
    g += hex;
    newGroup() = false;
    KeyboardHandler();
  }

  // The groups delivered so far, as "38 2D | AD B8".
  static std::string Groups() {
    std::string out;
    for (const std::string& g : groups()) out += (out.empty() ? "" : " | ") + g;
    return out;
  }

  static std::string Describe(const Event& e) {
    char buf[48];
    if (e.what & EvKeyboard)
      std::snprintf(buf, sizeof buf, "%c %04X %02X", e.what == EvKeyDown ? 'D' : 'U', e.keyCode, e.charCode);
    else if (e.what & EvMouse)
      std::snprintf(buf, sizeof buf, "%s %d,%d b%d%s",
                    e.what == EvMouseDown ? "down" : e.what == EvMouseUp ? "up" : e.what == EvMouseMove ? "move" : "auto",
                    e.where.x, e.where.y, e.buttons, e.isDouble ? " double" : "");
    else
      std::snprintf(buf, sizeof buf, "what %04X cmd %u info %ld", e.what, e.command, long(e.info));
    return buf;
  }

  // Polls until nothing comes and the host has nothing left to deliver.
  static std::string Drain(uint16_t mask = EvKeyboard) {
    std::string out;
    Event e;
    for (int guard = 0; guard < 1000; ++guard) {
      newGroup() = true;
      if (PollEvent(e, mask)) {
        out += (out.empty() ? "" : ", ") + Describe(e);
        continue;
      }
      if (!host::PendingKeyInput() && !host::PendingMouseReports()) break;
    }
    return out;
  }
};
