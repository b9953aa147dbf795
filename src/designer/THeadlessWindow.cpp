#include "designer/THeadlessWindow.h"

#include "engine/fsDocument.h"

THeadlessWindow::THeadlessWindow() = default;

THeadlessWindow::~THeadlessWindow() = default;

TfsDocument &THeadlessWindow::CreateDocument(TDocumentRole role) {
  auto &slot = FDocuments[role];
  slot = std::make_unique<TfsDocument>();
  return *slot;
}
