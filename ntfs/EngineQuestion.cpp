// The answerer of the engine's questions.
#include "ntfs/EngineQuestion.h"

namespace {

EngineQuestionHandler Answerer = nullptr;

}  // namespace

EngineQuestionHandler SetEngineQuestionHandler(EngineQuestionHandler handler) {
  const EngineQuestionHandler old = Answerer;
  Answerer = handler;
  return old;
}

bool AskEngineQuestion(const char* text) { return Answerer && Answerer(text); }
