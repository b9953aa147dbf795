#pragma once

#include "persist/fsPlainXml.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// The element of an object whose class this program does not know (a newer
// version's or another tool's), kept as it was read. The object lives on as
// its base class; saving it writes the base's keys with their current
// values and gives back everything else as it came: the class name, the
// keys only the unknown class understands, and the order of the elements.
class TKeptXml {
public:
  TKeptXml() = default;
  TKeptXml(const TKeptXml &) = delete;
  TKeptXml &operator=(const TKeptXml &) = delete;

  // Keeps a copy of the element, or forgets the last one when `foreign`
  // is false (a class the registry knows).
  void Keep(const TXmlNode &element, bool foreign);
  // The class name the element gave, when kept.
  std::string ClassName() const;
  // What the base's save wrote right after loading: an element the base
  // writes as it did then is unchanged, and the file's own form of it is
  // written back.
  void SetBaseline(std::unique_ptr<TXmlNode> baseSave) { FBaseline = std::move(baseSave); }
  void Clear() {
    FElement.reset();
    FBaseline.reset();
  }
  bool Empty() const { return !FElement; }

  // The base's save in `element` merged with the kept one. baseKnows(key)
  // tells the keys the base writes (omitted when at their default, so a
  // kept value of such a key is stale); elements named in `live` (child
  // objects) always come from the base's save, after the others.
  void Restore(TXmlNode &element, const std::function<bool(std::string_view)> &baseKnows,
               std::initializer_list<std::string_view> live) const;

private:
  std::unique_ptr<TXmlNode> FElement;
  std::unique_ptr<TXmlNode> FBaseline;
};
