#pragma once

#include "engine/fsCommand.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// A document's undo and redo stacks. The commands of one user action form
// a group: every command after the group's first is marked Continued, and
// one step back (or again) runs commands until one that is not. A property
// change recorded right after another of the same shape and property is
// dropped, since the older record already restores what it would. The undo
// stack keeps no more than Budget bytes, dropping its oldest commands.
//
// While a step back runs, what its commands record goes to the redo stack;
// while a step again runs, recording keeps the redo stack.
class TfsUndoStack {
public:
  static constexpr int64_t Budget = 10 * 1024 * 1024;

  // Runs one command of a step (the owner finds the shape it names).
  std::function<void(const TfsCommand &Command)> OnExecute;
  // A group opens and closes: the owner batches its notifications inside.
  std::function<void()> OnGroupOpened;
  std::function<void()> OnGroupClosed;
  // Whether there is something to undo or redo may have changed; not sent
  // while a step runs, which passes the stacks through every state.
  std::function<void()> OnStateChanged;

  // The setting, False while suspended.
  bool Enabled() const { return FEnabled && FSuspended == 0; }
  // Switching recording off forgets both stacks.
  void SetEnabled(bool value);
  void Suspend() { ++FSuspended; }
  void Resume() {
    if (FSuspended > 0)
      --FSuspended;
  }
  // Brackets in which nothing is recorded at all (not even for redo).
  void BeginUnrecorded() { ++FUnrecorded; }
  void EndUnrecorded() {
    if (FUnrecorded > 0)
      --FUnrecorded;
  }
  bool IsRecording() const { return FUnrecorded == 0 && (Enabled() || FUndoing); }

  void BeginGroup();
  // "EndUndo called more often than BeginUndo" without an open group.
  void EndGroup();
  // A group whose commands belong to the last step Undo would take back.
  void BeginContinuation();
  // The next property change merges with the one before it even when
  // their old values differ.
  void MarkMergeNext() { FMergeNext = true; }

  // A command a shape recorded: to the undo stack, or while a step back
  // runs to the redo stack; nothing inside an unrecorded bracket.
  void File(std::unique_ptr<TfsCommand> command);
  void AddUndo(std::unique_ptr<TfsCommand> command);
  void AddRedo(std::unique_ptr<TfsCommand> command);
  void Clear();

  int UndoCount() const { return static_cast<int>(FUndo.size()); }
  int RedoCount() const { return static_cast<int>(FRedo.size()); }
  const TfsCommand *UndoCommand(int i) const { return FUndo.at(static_cast<size_t>(i)).get(); }
  const TfsCommand *RedoCommand(int i) const { return FRedo.at(static_cast<size_t>(i)).get(); }
  int64_t UndoSize() const { return FUndoSize; }
  bool CanUndo() const { return !FUndo.empty(); }
  bool CanRedo() const { return !FRedo.empty(); }

  bool IsUndoing() const { return FUndoing; }
  bool IsRedoing() const { return FRedoing; }
  void SetUndoing(bool value) { FUndoing = value; }
  void SetRedoing(bool value) { FRedoing = value; }
  // Whether the stacks outlive a save (else saving forgets them).
  bool UndoPastSave() const { return FUndoPastSave; }
  void SetUndoPastSave(bool value) { FUndoPastSave = value; }

  // One step back or again; nothing while recording is off. A command that
  // fails leaves the rest of its step on the stack.
  void Undo();
  void Redo();

private:
  void Step(bool back);
  void Grouped(TfsCommand &command);
  void StateChanged();

  std::deque<std::unique_ptr<TfsCommand>> FUndo;
  std::vector<std::unique_ptr<TfsCommand>> FRedo;
  int64_t FUndoSize = 0;
  int FGroupDepth = 0;
  bool FGroupHasHead = false;
  int FSuspended = 0;
  bool FEnabled = true;
  bool FUndoing = false;
  bool FRedoing = false;
  bool FMergeNext = false;
  int FUnrecorded = 0;
  bool FUndoPastSave = false;
};
