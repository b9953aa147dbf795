#pragma once

#include <cmath>

// Sets a flag for the length of a scope and puts back what it was, also
// when an error leaves the scope.
class TFlagHold {
public:
  explicit TFlagHold(bool &flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TFlagHold() { FFlag = FOld; }
  TFlagHold(const TFlagHold &) = delete;
  TFlagHold &operator=(const TFlagHold &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

// A control's whole number: halves to the even neighbour.
inline int RoundInt(double v) {
  return static_cast<int>(std::nearbyint(v));
}
