#pragma once

#include "cli/CliCommand.h"

inline constexpr const char *TemplateUsage =
    "  tallisyn-cli template info FILE [--side A|B] [--json]   (the bound template)\n"
    "  tallisyn-cli template new WIDTH HEIGHT BLEED -o OUT.fbt [--name N] [--type T]\n"
    "        [--pattern LETTERS] [--mid M] [--cutout PIC] [--mask PIC] [--background PIC]\n";

void RunTemplate(const TCliArgs &args, std::ostream &out);
