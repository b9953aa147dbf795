/*
 * Maps each id to its spelled name by expanding the same control list into a string array, in enum
 * order, so that the id indexes its own name.
 */
#include "designer/TControlId.h"

#include <cstddef>
#include <iterator>

const char *ControlName(TControlId id) {
  static const char *const names[] = {
#define TALLISYN_CONTROL_NAME(name) #name,
      TALLISYN_DESIGNER_CONTROLS(TALLISYN_CONTROL_NAME)
#undef TALLISYN_CONTROL_NAME
  };
  static_assert(std::size(names) == static_cast<size_t>(TControlId::Count));
  return names[static_cast<size_t>(id)];
}
