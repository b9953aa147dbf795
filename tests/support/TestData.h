#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// A test whose downloaded third-party data is missing skips, except where
// the data must be there (TALLISYN_STRICT_TESTDATA, which CI sets): then a
// failed download cannot pass as a green run.
#define SKIP_WITHOUT_TESTDATA(message)                                                          \
  do {                                                                                          \
    const char *strict = std::getenv("TALLISYN_STRICT_TESTDATA");                               \
    if (strict && *strict)                                                                      \
      GTEST_FAIL() << message;                                                                  \
    else                                                                                        \
      GTEST_SKIP() << message;                                                                  \
  } while (0)
