/*
 * Defines the defaulted constructor and destructor out of line.
 */
#include "designer/THeadlessWindow.h"

#include "engine/fsDocument.h"

THeadlessWindow::THeadlessWindow() = default;

THeadlessWindow::~THeadlessWindow() = default;
