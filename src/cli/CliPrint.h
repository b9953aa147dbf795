/*
 * Declares the print command: its usage text and the entry point that takes the arguments after
 * the command word and reports to the stream.
 */
#pragma once

#include "cli/CliCommand.h"

/* One entry per form of the command; each line begins with two spaces and ends in a newline, like
   the other usage texts. */
inline constexpr const char *PrintUsage =
    "  tallisyn-cli print FILE [--paper W H] [--outer X Y] [--inner X Y] [--landscape|--portrait]\n"
    "        [--uncut|--precut] [--marks] [--mid M] [--pattern LETTERS] [--skip N[,N...]]\n"
    "        [--offset DX DY] [--scale SX SY]\n"
    "        (--layout [--json] | -o OUT.pdf|OUT.png [--dpi D])\n"
    "      (the print sheet of a design or template: its cells, or the sheet as PDF\n"
    "       at 600 dpi or PNG at 300 dpi by default; --marks adds crop marks on uncut\n"
    "       paper; --offset (mm) and --scale (per cent) correct a printer's placement)\n"
    "  tallisyn-cli print --calibration-sheet [--paper W H] [--offset DX DY] [--scale SX SY]\n"
    "        -o OUT.pdf|OUT.png [--dpi D]\n"
    "      (rulers and labelled crosses to measure a printer's offset and scale)\n";

void RunPrint(const TCliArgs &args, std::ostream &out);
