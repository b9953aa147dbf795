/*
 * Keeps the undo and redo stacks of commands. Inside a BeginGroup/EndGroup bracket the first
 * command filed is the head and each later one is marked Continued, so one Step runs commands from
 * the back until it has run a head. Commands filed while an undo runs go to the redo stack inside
 * one step group and chain the same way.
 */
#include "engine/fsUndoStack.h"

#include "base/fsError.h"
#include "engine/fsDocumentScopes.h"

namespace {

// The group around one step's commands.
using TStepGroup = TBracketScope<TfsUndoStack, &TfsUndoStack::BeginGroup, &TfsUndoStack::EndGroup>;

} // namespace

void TfsUndoStack::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  if (!value)
    Clear();
}

void TfsUndoStack::BeginGroup() {
  ++FGroupDepth;
  if (OnGroupOpened)
    OnGroupOpened();
}

// With a record already on the undo stack, the group's first command is marked Continued, so one
// undo also takes back that older record.
void TfsUndoStack::BeginContinuation() {
  BeginGroup();
  if (!FUndo.empty())
    FGroupHasHead = true;
}

void TfsUndoStack::EndGroup() {
  // The depth is reset before throwing, so an unmatched close leaves the counter usable.
  if (FGroupDepth <= 0) {
    FGroupDepth = 0;
    throw EfsAssertionFailed("EndUndo called more often than BeginUndo");
  }
  if (--FGroupDepth == 0)
    FGroupHasHead = false;
  if (OnGroupClosed)
    OnGroupClosed();
}

void TfsUndoStack::Grouped(TfsCommand &command) {
  if (FGroupDepth == 0)
    return;
  if (FGroupHasHead)
    command.Continued = true;
  FGroupHasHead = true;
}

void TfsUndoStack::File(std::unique_ptr<TfsCommand> command) {
  if (FUnrecorded > 0)
    return;
  if (Enabled())
    AddUndo(std::move(command));
  else if (FUndoing)
    AddRedo(std::move(command));
}

void TfsUndoStack::AddUndo(std::unique_ptr<TfsCommand> command) {
  if (!command || !Enabled())
    return;
  Grouped(*command);
  // Only the undo top is compared, and only while nothing waits to be redone.
  const TfsCommand *previous = FRedo.empty() && !FUndo.empty() ? FUndo.back().get() : nullptr;
  if (previous && previous->Kind == ckProperty && command->Kind == ckProperty &&
      previous->ShapeID == command->ShapeID && previous->PropName == command->PropName &&
      (previous->Value == command->Value || FMergeNext))
    return; // the older record already restores what this one would
  FMergeNext = false;
  if (!FRedoing)
    FRedo.clear();
  FUndoSize += command->Size();
  FUndo.push_back(std::move(command));
  // Oldest records go first: with Budget 100 and sizes 60 and 30, adding 20 gives 110, so the 60
  // goes and 50 remain.
  while (FUndoSize > Budget && !FUndo.empty()) {
    FUndoSize -= FUndo.front()->Size();
    FUndo.pop_front();
  }
  StateChanged();
}

void TfsUndoStack::AddRedo(std::unique_ptr<TfsCommand> command) {
  if (!command || !FUndoing)
    return;
  Grouped(*command);
  FRedo.push_back(std::move(command));
  StateChanged();
}

void TfsUndoStack::Clear() {
  FUndo.clear();
  FRedo.clear();
  FUndoSize = 0;
  StateChanged();
}

void TfsUndoStack::StateChanged() {
  // Silent during a step; finish reports once after the flag is cleared.
  if (OnStateChanged && !FUndoing && !FRedoing)
    OnStateChanged();
}

void TfsUndoStack::Undo() {
  Step(true);
}

void TfsUndoStack::Redo() {
  Step(false);
}

void TfsUndoStack::Step(bool back) {
  if (!Enabled())
    return;
  // A step back records what its commands change to the redo stack; a step
  // again records as usual but keeps the redo stack.
  bool &running = back ? FUndoing : FRedoing;
  if (back)
    Suspend();
  running = true;
  auto finish = [this, back, &running] {
    running = false;
    if (back)
      Resume();
    StateChanged();
  };
  try {
    TStepGroup group(*this);
    // With head A and continued B and C, undo runs C, B, A and stops after A, whose Continued is
    // false.
    while (back ? !FUndo.empty() : !FRedo.empty()) {
      std::unique_ptr<TfsCommand> command;
      if (back) {
        command = std::move(FUndo.back());
        FUndo.pop_back();
        FUndoSize -= command->Size();
      } else {
        command = std::move(FRedo.back());
        FRedo.pop_back();
      }
      if (OnExecute)
        OnExecute(*command);
      if (!command->Continued)
        break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}
