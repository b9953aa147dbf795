/*
 * Declares the thumbs command's usage text and its entry point, taking FOLDER and the optional
 * --cache and --no-index.
 */
#pragma once

#include "cli/CliCommand.h"

inline constexpr const char *ThumbsUsage =
    "  tallisyn-cli thumbs FOLDER [--cache DIR] [--no-index]\n"
    "      (fills the thumbnail cache for the templates and designs of FOLDER as the\n"
    "       browser does; one line per file: name, page size, cached or rendered)\n";

void RunThumbs(const TCliArgs &args, std::ostream &out);
