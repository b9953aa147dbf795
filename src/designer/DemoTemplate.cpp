/*
 * Builds the demo template in memory from the two embedded XML texts and writes it as a template
 * file.
 */
#include "designer/DemoTemplate.h"

#include "base/fsStream.h"
#include "designer/KeyringFile.h"
#include "persist/nvStorage.h"
#include "tallisyn_demo.h"

#include <string>

void WriteDemoTemplate(const std::filesystem::path &file) {
  TnvStorage storage;
  TMemoryStream index{std::string(TallisynDemoIndexXml)};
  TMemoryStream page{std::string(TallisynDemoPageXml)};
  storage.WriteStream("Index.xml", index);
  storage.WriteStream("Page0001.xml", page);
  TMemoryStream side;
  storage.SaveToStream(side);
  // The same storage bytes are given for both sides, so the demo's two sides start identical.
  SaveSidesToFile(file, side.Bytes(), side.Bytes());
}
