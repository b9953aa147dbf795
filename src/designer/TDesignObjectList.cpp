/*
 * Gives bounds-checked access to the template objects' defaults and a linear search by object
 * type. The const Item reuses the checked non-const one through const_cast, so both throw the same
 * error.
 */
#include "designer/TDesignObjectList.h"

#include "base/fsError.h"

TDesignObject &TDesignObjectList::Item(int index) {
  if (index < 0 || index >= Count())
    throw EfsError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

const TDesignObject &TDesignObjectList::Item(int index) const {
  return const_cast<TDesignObjectList *>(this)->Item(index);
}

int TDesignObjectList::IndexOfType(const std::string &objectType) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].ObjectType == objectType)
      return static_cast<int>(i);
  return -1;
}
