// Help > About and F1: what the program is, its version, and the keys that
// reach most of it, in one box closed with OK, Enter or Esc.
#pragma once

void ShowAboutBox();
