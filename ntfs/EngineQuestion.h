// The questions the write engine puts to its user in the middle of an
// operation. The program answers them with a message box (Yes and No, the
// focus on Yes); the tests answer them themselves. Without an answerer
// every question is answered No.
#pragma once

// The texts, as the message box shows them.
inline constexpr const char* FolderEntryQuestion =
    "\3Could not add file name to folder list\r\3Continue operation anywhere?";

// True for Yes.
using EngineQuestionHandler = bool (*)(const char* text);

// Installs the answerer (nil: answer No); the one it replaces is returned.
EngineQuestionHandler SetEngineQuestionHandler(EngineQuestionHandler handler);
bool AskEngineQuestion(const char* text);
