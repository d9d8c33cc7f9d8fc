/*
 * Keeps a tree of owned components, each with an optional name, plus two-sided free-notification
 * links and a set of state flags. A component joins an owner through InsertComponent, which
 * rejects cycles and duplicate names, detaches it from any earlier owner, links both sides with
 * Insert and then notifies. RemoveComponent notifies first and unlinks afterwards. The default
 * Notification drops free-notification links to a component being removed and forwards the message
 * to every owned component. The destructor marks its subtree as destroying, unlinks and notifies
 * its free-notification partners, deletes what it owns, and finally leaves its own owner.
 */
#include "rtl/Component.h"

#include <algorithm>
#include <string>

#include "rtl/Exception.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

// Wraps the text in single quotes for error messages, so abc becomes 'abc'.
String Quoted(StringView s) { return u"'" + String(s) + u"'"; }

String IntText(int64_t v) { return FromUtf8(std::to_string(v)); }

// ASCII only: a non-ASCII letter is never accepted as the start or the body of a name.
bool IsIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

}  // namespace

// For example, "_a1" and "Edit2" pass, while "2a", "a-b" and an empty view fail.
bool IsValidIdent(StringView name) {
  if (name.empty() || !IsIdentStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [](char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); });
}

// The base constructor performs the insertion, so when the owner's Notification forwards opInsert,
// the new component receives it as a plain TComponent. A fresh component has no name and no
// children, so the name and cycle checks cannot throw here.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Everyone who asked hears that this component goes away. Each subscriber's
  // Notification may change the list, so take one entry at a time.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Unlinking both sides before calling Notification leaves the subscriber's default
    // Notification with no link to remove.
    auto& back = other->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  // Owned components go after the notifications but while this component is still in its owner's
  // list.
  DestroyComponents();
  // The derived destructors have already run, so the owner and its components receive an opRemove
  // that names an object which is only a TComponent by now.
  if (FOwner) FOwner->RemoveComponent(this);
}

String TComponent::ClassName() const { return u"TComponent"; }

void TComponent::SetName(const String& NewName) {
  // An equal name returns before validation, so setting the current name again never throws.
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(Quoted(NewName) + u" is not a valid component name");
  // Validation runs before the assignment, so a rejected rename leaves FName as it was. A change
  // in a-z case only passes because ValidateRename skips names that are SameText.
  if (FOwner) FOwner->ValidateRename(this, FName, NewName);
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  // With three components, for example, Index 3 raises "List index out of bounds (3)".
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(u"List index out of bounds (" + IntText(Index) + u")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& list = FOwner->FComponents;
  // Insert and Remove keep FOwner and the owner's list in step, so the search finds this component
  // and the result is below the list size.
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(StringView AName) const {
  if (AName.empty()) return nullptr;
  // A linear scan in insertion order; the first SameText match wins.
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, StringView CurName,
                                StringView NewName) const {
  // Only renames of components this one owns are checked. A case-only change skips the lookup,
  // which would otherwise find the component itself.
  if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this &&
      FindComponent(NewName) != nullptr)
    throw EComponentError(u"A component named " + String(NewName) + u" already exists");
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // A null component, or one already owned here, is ignored without any notification.
  if (!AComponent || AComponent->FOwner == this) return;
  // Walks from this component up its owner chain. When A owns B, B->InsertComponent(A) meets A on
  // the walk and throws; so does InsertComponent(this).
  for (const TComponent* c = this; c; c = c->FOwner)
    if (c == AComponent) throw EInvalidOperation(u"A component cannot own itself");
  // The duplicate check looks at this owner's components, so it must run
  // before anything changes.
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName) != nullptr)
    throw EComponentError(u"A component named " + AComponent->FName + u" already exists");
  // The previous owner gets its opRemove before this owner gets opInsert.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  // The designing flag is only copied in, down through the new component's children. A component
  // that was already designing keeps the flag under an owner that is not.
  if (Designing()) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // Notifying before Remove lets the component and its siblings hear opRemove while it is still
  // listed here. Through the default Notification, this also drops any free-notification link that
  // the owner or a sibling had with it.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // The last entry is read afresh on each pass because notifications may remove entries.
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    // Removing first (with its notifications) keeps siblings from holding a
    // pointer to a component that is being torn down.
    RemoveComponent(instance);
    // RemoveComponent cleared the instance's owner, so its destructor does not try to leave this
    // list a second time.
    delete instance;
  }
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  // Callers pass only a component whose FOwner is this component, so it is in the list.
  FComponents.erase(std::find(FComponents.begin(), FComponents.end(), AComponent));
  AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // A null component or this component itself makes no link, yet this component still gets
  // csFreeNotification at the end.
  if (AComponent && AComponent != this) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      // Both lists always change together, so checking this side alone keeps a pair from being
      // linked twice.
      FFreeNotifies.push_back(AComponent);
      AComponent->FFreeNotifies.push_back(this);
    }
    AComponent->FComponentState.Include(csFreeNotification);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  // Removes every copy, on this side only; RemoveFreeNotification clears both sides.
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Handlers may remove components from this list; walk it backwards and
  // re-clamp the index after every call.
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    if (i >= ComponentCount()) {
      // For example, with five components, a handler at index 4 removes two. The next i is 3,
      // which equals the count, so i is reset to 3 and the loop's decrement resumes at index 2,
      // the last entry present.
      i = ComponentCount();
      continue;
    }
    FComponents[static_cast<size_t>(i)]->Notification(AComponent, Operation);
  }
}

// Owned components keep their own csLoading.
void TComponent::SetLoading(bool Value) {
  if (Value) FComponentState.Include(csLoading);
  else FComponentState.Exclude(csLoading);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value) FComponentState.Include(csDesigning);
  else FComponentState.Exclude(csDesigning);
  // The recursion passes true, so the whole subtree changes.
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::Updating() { FComponentState.Include(csUpdating); }

void TComponent::Updated() { FComponentState.Exclude(csUpdating); }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::Destroying() {
  // An already marked component returns at once, so its subtree is not walked again. Nothing here
  // clears csDestroying.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

}  // namespace rtl
