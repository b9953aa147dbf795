#pragma once

#include <filesystem>

// The demo tag (a two-sided template of geometric shapes), written as a
// template file, for tallisyn --demo and for looking at the window without
// a template library.
void WriteDemoTemplate(const std::filesystem::path &file);
