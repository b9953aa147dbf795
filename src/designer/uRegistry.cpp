/*
 * Keeps one global store pointer and one current key that every read and write function uses, so
 * callers select the key with SetRegistryKey before a batch of calls. Reads give the default when
 * there is no store or key, accept integers kept as text and raise on other types. Writes do
 * nothing without a store.
 */
#include "designer/uRegistry.h"

#include "base/fsConvert.h"
#include "base/fsError.h"

#include <algorithm>
#include <cctype>

namespace {

TSettingsStore *GStore = nullptr;
// Before any SetRegistryKey, calls use this bare "Software\" key.
std::string GKey = "Software\\";

EfsError InvalidType(const std::string &name) {
  return EfsError("Invalid data type for '" + name + "'");
}

std::optional<TSettingValue> Read(const std::string &name) {
  if (!GStore || !GStore->KeyExists(GKey))
    return std::nullopt;
  return GStore->ReadValue(GKey, name);
}

} // namespace

void SetSettingsStore(TSettingsStore *store) {
  GStore = store;
}
TSettingsStore *GetSettingsStore() {
  return GStore;
}

void SetRegistryKey(const std::string &name) {
  // "Tallisyn2" becomes "Software\Tallisyn2", while "SOFTWARE\X" stays as it is. substr of a name
  // shorter than 9 gives the whole name.
  GKey = SameText(std::string_view(name).substr(0, 9), "software\\") ? name : "Software\\" + name;
}

const std::string &RegistryKey() {
  return GKey;
}

int32_t ReadInteger(const std::string &name, int32_t defaultValue) {
  auto v = Read(name);
  if (!v)
    return defaultValue;
  if (auto *i = std::get_if<int32_t>(&*v))
    return *i;
  // Stores that keep only text hold integers as their decimal text.
  int32_t i = 0;
  // "42" gives 42, and "abc" raises InvalidType.
  if (TryStrToInt(std::get<std::string>(*v), i))
    return i;
  throw InvalidType(name);
}

bool ReadBool(const std::string &name, bool defaultValue) {
  // Any nonzero stored integer is true, so "-1" reads as true.
  return ReadInteger(name, defaultValue ? 1 : 0) != 0;
}

std::string ReadString(const std::string &name, const std::string &defaultValue) {
  auto v = Read(name);
  if (!v)
    return defaultValue;
  if (auto *s = std::get_if<std::string>(&*v))
    return *s;
  throw InvalidType(name);
}

void WriteBool(const std::string &name, bool value) {
  if (GStore)
    GStore->WriteValue(GKey, name, int32_t(value ? 1 : 0));
}

void WriteString(const std::string &name, const std::string &value) {
  if (GStore)
    GStore->WriteValue(GKey, name, value);
}

void WriteInteger(const std::string &name, int32_t value) {
  if (GStore)
    GStore->WriteValue(GKey, name, value);
}

void DeleteRegistryKey() {
  if (GStore)
    GStore->DeleteKey(GKey);
}
