/*
 * Builds the placeholder group: a white 40 x 30 rectangle with a zero-width outline and a prompt
 * memo inset by 2 on each side, both following the group's size; AddPlaceHolder puts one in as a
 * shape's first child.
 */
#include "shapes/fsPlaceHolder.h"

#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"

namespace {

constexpr TfsAnchors FollowSize = akSizeXProp | akSizeYProp | akLeftLock | akTopLock;

} // namespace

TfsPlaceHolder::TfsPlaceHolder() {
  auto frame = std::make_unique<TfsRectangleShape>();
  frame->SetFillColor(0xFFFFFF);
  frame->SetOutlineColor(0);
  frame->SetOutlineWidth(0);
  frame->SetBounds(0, 0, 40, 30);
  frame->SetAnchors(FollowSize);
  frame->SetIsInternal(true);
  AddShape(std::move(frame));
  AddShape(MakePlaceImageHereMemo(2, 2, 36, 26));
  FitToChildren();
}

void AddPlaceHolder(TfsShape &shape) {
  auto holder = std::make_unique<TfsPlaceHolder>();
  // The reference stays valid after ownership moves into shape on the next line.
  TfsPlaceHolder &h = *holder;
  shape.InsertShape(0, std::move(holder));
  h.SetDocSize(40, 30);
  h.SetAnchors(FollowSize);
  h.SetIsInternal(true);
  shape.FitToChildren();
}
