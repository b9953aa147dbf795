#pragma once

#include "cli/CliCommand.h"

inline constexpr const char *PrintUsage =
    "  tallisyn-cli print FILE [--paper W H] [--outer X Y] [--inner X Y] [--landscape|--portrait]\n"
    "        [--uncut|--precut] [--mid M] [--pattern LETTERS] [--skip N[,N...]]\n"
    "        (--layout [--json] | -o OUT.pdf|OUT.png [--dpi D])\n"
    "      (the print sheet of a design or template: its cells, or the sheet as PDF\n"
    "       at 600 dpi or PNG at 300 dpi by default)\n";

void RunPrint(const TCliArgs &args, std::ostream &out);
