/*
 * Declares the thumbnail command's usage text and its entry point, taking FILE, SIZE and OUT.
 */
#pragma once

#include "cli/CliCommand.h"

inline constexpr const char *ThumbnailUsage =
    "  tallisyn-cli thumbnail FILE SIZE OUT.png\n"
    "      (side A of a design or template drawn into SIZE x SIZE pixels, for file managers)\n";

void RunThumbnail(const TCliArgs &args, std::ostream &out);
