#pragma once

#include "engine/fsDocument.h"

#include <exception>

// Scopes over the document's brackets, shared by its units.

// A bracket of an object for a scope (event batching, an undo group): it
// always closes; a failure to close while another error is on its way
// gives way to that error.
template <class T, void (T::*Begin)(), void (T::*End)()> class TBracketScope {
public:
  explicit TBracketScope(T &target) : FTarget(target), FErrors(std::uncaught_exceptions()) {
    (FTarget.*Begin)();
  }
  ~TBracketScope() noexcept(false) {
    if (std::uncaught_exceptions() <= FErrors) {
      (FTarget.*End)();
      return;
    }
    try {
      (FTarget.*End)();
    } catch (...) {
    }
  }
  TBracketScope(const TBracketScope &) = delete;
  TBracketScope &operator=(const TBracketScope &) = delete;

private:
  T &FTarget;
  int FErrors;
};

template <void (TfsDocument::*Begin)(), void (TfsDocument::*End)()>
using TDocumentScope = TBracketScope<TfsDocument, Begin, End>;

using TUndoGroupScope = TDocumentScope<&TfsDocument::BeginUndoGroup, &TfsDocument::EndUndoGroup>;
using TUpdateBracket = TDocumentScope<&TfsDocument::BeginUpdate, &TfsDocument::EndUpdate>;
