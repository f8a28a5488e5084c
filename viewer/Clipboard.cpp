#include "viewer/Clipboard.h"

ClipboardBlock Clipboard;
