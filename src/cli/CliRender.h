#pragma once

#include "cli/CliCommand.h"
#include "engine/fsPrinting.h"

inline constexpr const char *RenderUsage =
    "  tallisyn-cli render FILE [--side A|B] [--page N] [--dpi D] -o OUT.png|OUT.pdf\n"
    "      (a page as PNG, 300 dpi by default; every page, or page N, as PDF)\n";

void RunRender(const TCliArgs &args, std::ostream &out);

class TfsPage;
// The page at the resolution as a PNG file, through the printing bands;
// prints the file's name and pixel size.
void RenderPagePng(TfsPage &page, const std::string &file, double dpi, std::ostream &out,
                   const TfsCalibration &calibration = {});
