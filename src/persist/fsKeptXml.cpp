#include "persist/fsKeptXml.h"

#include "base/fsConvert.h"

#include <vector>

namespace {

constexpr std::string_view ClassKey = "ClassName";

bool IsElement(const TXmlNode &n) { return n.ElementType() == xeElement; }

bool Named(const TXmlNode &n, std::initializer_list<std::string_view> names) {
  if (!IsElement(n))
    return false;
  for (std::string_view name : names)
    if (SameText(n.Name(), name))
      return true;
  return false;
}

// The same element whatever document settings either was written under.
bool SameXml(const TXmlNode &a, const TXmlNode &b) {
  if (a.ElementType() != b.ElementType() || a.Name() != b.Name() || a.Value() != b.Value() ||
      a.AttributeCount() != b.AttributeCount() || a.ChildCount() != b.ChildCount())
    return false;
  for (int i = 0; i < a.AttributeCount(); ++i)
    if (a.Attribute(i) != b.Attribute(i))
      return false;
  for (int i = 0; i < a.ChildCount(); ++i)
    if (!SameXml(*a.Child(i), *b.Child(i)))
      return false;
  return true;
}

} // namespace

void TKeptXml::Keep(const TXmlNode &element, bool foreign) {
  Clear();
  if (!foreign)
    return;
  FElement = std::make_unique<TXmlNode>();
  FElement->Assign(element);
}

std::string TKeptXml::ClassName() const {
  return FElement ? FElement->LoadString(ClassKey, "") : std::string();
}

void TKeptXml::Restore(TXmlNode &element, const std::function<bool(std::string_view)> &baseKnows,
                       std::initializer_list<std::string_view> live) const {
  if (!FElement)
    return;
  std::vector<std::unique_ptr<TXmlNode>> written;
  while (element.ChildCount() > 0)
    written.push_back(element.DetachChild(element.Child(0)));
  auto takeWritten = [&](std::string_view name) -> std::unique_ptr<TXmlNode> {
    for (auto &w : written)
      if (w && IsElement(*w) && SameText(w->Name(), name))
        return std::move(w);
    return nullptr;
  };
  auto atLoad = [&](std::string_view name) -> const TXmlNode * {
    return FBaseline ? FBaseline->FindChild(name) : nullptr;
  };
  auto unchanged = [&](const TXmlNode &now) {
    const TXmlNode *then = atLoad(now.Name());
    return then && SameXml(*then, now);
  };
  auto copyOf = [](const TXmlNode &n) {
    auto copy = std::make_unique<TXmlNode>();
    copy->Assign(n);
    return copy;
  };
  for (int i = 0; i < FElement->ChildCount(); ++i) {
    const TXmlNode &kept = *FElement->Child(i);
    // Text between the keys means nothing to a reader of these files, and
    // it cannot be put back where it stood: two runs read back as one, and
    // a leading run as the element's value.
    if (Named(kept, live) || kept.ElementType() == xeCharData)
      continue;
    if (!IsElement(kept) || SameText(kept.Name(), ClassKey)) {
      element.AddChild(copyOf(kept));
      continue;
    }
    std::unique_ptr<TXmlNode> current = takeWritten(kept.Name());
    if (current) {
      element.AddChild(unchanged(*current) ? copyOf(kept) : std::move(current));
    } else if (!baseKnows(kept.Name()) || !atLoad(kept.Name())) {
      // Not the base's key, or the base left it out already at loading.
      element.AddChild(copyOf(kept));
    }
    // Otherwise the value went back to its default since loading.
  }
  // Keys the base writes that the file did not hold, when they changed;
  // then the live children.
  for (auto &w : written)
    if (w && !Named(*w, live) && !(IsElement(*w) && SameText(w->Name(), ClassKey)) &&
        !unchanged(*w))
      element.AddChild(std::move(w));
  for (auto &w : written)
    if (w && Named(*w, live))
      element.AddChild(std::move(w));
}
