#pragma once

#include <string>
#include <vector>

// The defaults of one template object: where Reset puts it back, and the
// size its picture had when it was fitted (100 % zoom).
struct TDesignObject {
  std::string ObjectType;
  float DefWidth = 0, DefHeight = 0;
  float DefLeft = 0, DefTop = 0;
  float DefAngle = 0;
  float ZoomWidth = 0, ZoomHeight = 0;
};

// The template objects' defaults, addressed by index; lookups by object
// type are the designer's business, so re-ordering the page does not
// matter.
class TDesignObjectList {
public:
  TDesignObjectList() = default;
  explicit TDesignObjectList(int count) : FItems(static_cast<size_t>(count > 0 ? count : 0)) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  // "List index out of bounds (%d)" outside 0..Count-1.
  TDesignObject &Item(int index);
  const TDesignObject &Item(int index) const;
  // The first entry of the type, or -1.
  int IndexOfType(const std::string &objectType) const;

private:
  std::vector<TDesignObject> FItems;
};
