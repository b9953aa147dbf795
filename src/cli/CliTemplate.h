/*
 * Declares the template command: the usage text for its four verbs, info, new, generate and
 * artwork, and the entry point that dispatches on the first argument.
 */
#pragma once

#include "cli/CliCommand.h"

/* The verb comes first; FILE, WIDTH or FOLDER follow it in that place. */
inline constexpr const char *TemplateUsage =
    "  tallisyn-cli template info FILE [--side A|B] [--json]   (the bound template)\n"
    "  tallisyn-cli template new WIDTH HEIGHT BLEED -o OUT.fbt [--name N] [--type T]\n"
    "        [--pattern LETTERS] [--mid M] [--cutout PIC] [--mask PIC] [--background PIC]\n"
    "  tallisyn-cli template generate FOLDER [-o OUTFOLDER]\n"
    "        (a template for every line of FOLDER/templates.csv; OUTFOLDER defaults to\n"
    "        FOLDER/templates)\n"
    "  tallisyn-cli template artwork FOLDER -o OUTFOLDER\n"
    "        (the outline and mask pictures FOLDER/templates.csv names, drawn from their\n"
    "        shape words into OUTFOLDER/images/GIF, with a copy of the table)\n";

void RunTemplate(const TCliArgs &args, std::ostream &out);
