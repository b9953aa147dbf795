#include "engine/fsUndoStack.h"

#include "base/fsError.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TfsCommand> Change(int32_t id, const std::string &prop, const std::string &value) {
  return std::make_unique<TfsCommand>(ckProperty, id, prop, value);
}

// The stacks without a document: the executor stands for the shapes, and
// like them records the value it replaces, so that every step can be
// taken back and again.
class UndoStack : public ::testing::Test {
protected:
  void SetUp() override {
    Stack.OnExecute = [this](const TfsCommand &command) {
      Log.push_back((Stack.IsUndoing() ? "undo " : "redo ") + command.PropName + "=" +
                    command.Value);
      if (command.Value == "fails")
        throw std::runtime_error("the shape is gone");
      std::string &value = Values[command.PropName];
      Stack.File(Change(command.ShapeID, command.PropName, value));
      value = command.Value;
    };
    Stack.OnGroupOpened = [this] { Log.push_back("("); };
    Stack.OnGroupClosed = [this] { Log.push_back(")"); };
    Stack.OnStateChanged = [this] {
      Log.push_back(std::string("state ") + (Stack.CanUndo() ? "U" : "-") +
                    (Stack.CanRedo() ? "R" : "-"));
    };
  }
  // A user action: the shape sets prop to value and records the old one.
  void Set(const std::string &prop, const std::string &value) {
    Stack.File(Change(1, prop, Values[prop]));
    Values[prop] = value;
  }

  TfsUndoStack Stack;
  std::map<std::string, std::string> Values;
  std::vector<std::string> Log;
};

TEST_F(UndoStack, AStepRunsItsGroupBackAndAgainAsOneGroup) {
  Stack.BeginGroup();
  Set("Left", "10");
  Set("Top", "20");
  Stack.EndGroup();
  Set("Left", "30");
  ASSERT_EQ(Stack.UndoCount(), 3);
  EXPECT_FALSE(Stack.UndoCommand(0)->Continued);
  EXPECT_TRUE(Stack.UndoCommand(1)->Continued);
  EXPECT_FALSE(Stack.UndoCommand(2)->Continued);

  Log.clear();
  Stack.Undo(); // the single change
  EXPECT_EQ(Log, (std::vector<std::string>{"(", "undo Left=10", ")", "state UR"}));
  Log.clear();
  Stack.Undo(); // the group, newest first, recorded for redo as one group
  EXPECT_EQ(Log, (std::vector<std::string>{"(", "undo Top=", "undo Left=", ")", "state -R"}));
  EXPECT_EQ(Values["Left"], "");
  EXPECT_EQ(Values["Top"], "");
  ASSERT_EQ(Stack.RedoCount(), 3);
  EXPECT_FALSE(Stack.RedoCommand(1)->Continued);
  EXPECT_TRUE(Stack.RedoCommand(2)->Continued);

  Log.clear();
  Stack.Redo();
  EXPECT_EQ(Log, (std::vector<std::string>{"(", "redo Left=10", "redo Top=20", ")", "state UR"}));
  Stack.Redo();
  EXPECT_EQ(Values["Left"], "30");
  EXPECT_EQ(Stack.UndoCount(), 3);
  EXPECT_EQ(Stack.RedoCount(), 0);
  // Redoing kept the redo stack until it was empty; a new change clears it.
  Stack.Undo();
  Set("Top", "5");
  EXPECT_EQ(Stack.RedoCount(), 0);
}

TEST_F(UndoStack, AFailingCommandLeavesTheRestOfItsStep) {
  Stack.BeginGroup();
  Set("Left", "1");
  Stack.File(Change(1, "Top", "fails"));
  Set("Width", "2");
  Stack.EndGroup();
  Log.clear();
  EXPECT_THROW(Stack.Undo(), std::runtime_error);
  EXPECT_EQ(Log, (std::vector<std::string>{"(", "undo Width=", "undo Top=fails", ")", "state UR"}));
  EXPECT_EQ(Stack.UndoCount(), 1) << "the first change of the step is still there";
  EXPECT_FALSE(Stack.IsUndoing());
  EXPECT_TRUE(Stack.Enabled()) << "recording resumes after the failure";
}

TEST_F(UndoStack, RecordingSwitches) {
  Stack.Suspend();
  Set("Left", "1");
  EXPECT_EQ(Stack.UndoCount(), 0);
  Stack.Undo(); // nothing while recording is off
  EXPECT_TRUE(Log.empty());
  Stack.Resume();
  Stack.Resume(); // more resumes than suspends are harmless
  Set("Left", "2");
  EXPECT_EQ(Stack.UndoCount(), 1);

  Stack.BeginUnrecorded();
  EXPECT_FALSE(Stack.IsRecording());
  Set("Left", "3");
  Stack.EndUnrecorded();
  EXPECT_EQ(Stack.UndoCount(), 1);

  Stack.SetEnabled(false);
  EXPECT_EQ(Stack.UndoCount(), 0) << "switching off forgets the stacks";
  EXPECT_EQ(Log.back(), "state --");
  Stack.SetEnabled(true);

  try {
    Stack.EndGroup();
    FAIL() << "an unopened group closed";
  } catch (const EfsAssertionFailed &e) {
    EXPECT_STREQ(e.what(), "EndUndo called more often than BeginUndo");
  }
  Stack.BeginGroup(); // and the depth was not left negative
  Set("Left", "4");
  Set("Top", "4");
  Stack.EndGroup();
  EXPECT_TRUE(Stack.UndoCommand(1)->Continued);
}

TEST_F(UndoStack, AContinuationJoinsTheLastStep) {
  Set("Left", "1");
  Stack.BeginContinuation();
  Set("Top", "2");
  Stack.EndGroup();
  Stack.Undo();
  EXPECT_EQ(Values["Left"], "");
  EXPECT_EQ(Values["Top"], "");
  EXPECT_EQ(Stack.UndoCount(), 0);
}

} // namespace
