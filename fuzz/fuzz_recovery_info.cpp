#include "designer/uRecovery.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  // Any bytes read; what is read is written back and read the same.
  const TRecoveryInfo info = ParseRecoveryInfo(text);
  if (ParseRecoveryInfo(RecoveryInfoText(info)) != info)
    std::abort();
  RecoveryOfferText(info);
  return 0;
}
