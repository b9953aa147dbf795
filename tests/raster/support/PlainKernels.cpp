// Linked into every raster test program: with TALLISYN_PLAIN_KERNELS=1 in
// the environment the hand-written vector kernels are switched off before
// any test runs, so that a second CTest run of the same tests covers the
// plain paths on a processor that has AVX2.
#include "raster/fsGR32_Merge_avx2.h"
#include "raster/fsSampler_avx2.h"

#include <cstdlib>
#include <cstring>

namespace {

const bool PlainKernels = [] {
  const char *v = std::getenv("TALLISYN_PLAIN_KERNELS");
  if (v == nullptr || std::strcmp(v, "1") != 0)
    return false;
  fsMergeKernels::Avx2Allowed = false;
  fsSamplerKernels::Avx512Allowed = false;
  return true;
}();

} // namespace
