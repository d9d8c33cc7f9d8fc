// TComponent: the component model — owners, names, free notifications and the
// loading / designing / destroying states.
//
// Ownership: a component created with an owner (or inserted into one) is owned
// by it; the owner deletes what it owns when it is destroyed, last inserted
// first (reverse order of insertion, so that a component created after the
// ones it refers to goes first). An owned component must therefore be
// allocated with `new` and never deleted by anyone but its owner, unless it is
// first removed (RemoveComponent) or deleted directly — deleting an owned
// component removes it from its owner's list.
//
// Notifications: Notification(AComponent, op) tells a component that
// AComponent was inserted into or is being removed from somewhere it cares
// about. It reaches
//   - the owner (opInsert / opRemove) when a component is inserted into or
//     removed from it, and, through the default Notification, every component
//     the owner owns (so siblings forget a sibling that goes away);
//   - every component that asked with FreeNotification, with opRemove, when
//     the component is destroyed.
// A component that keeps a pointer to another overrides Notification and
// clears the pointer on opRemove; overrides call TComponent::Notification.
//
// Destruction order inside ~TComponent: Destroying() (csDestroying on the
// component and everything it owns), free notifications sent, owned components
// deleted, then removal from the owner. A derived class whose owned components
// call back into it while they die calls DestroyComponents() in its own
// destructor, while its members still exist.
//
// Names: empty or a valid identifier (letter or '_' first, then letters,
// digits, '_'); unique among one owner's components, compared ignoring a-z case.
//
// Not thread-safe: components live on one thread (the user-interface thread).
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Set.h"
#include "rtl/StringTypes.h"

namespace rtl {

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = TSet<TComponentStateItem>;

// A valid identifier: not empty, ASCII letters, digits and '_' only, not
// starting with a digit.
bool IsValidIdent(StringView name);

class TComponent {
 public:
  // Inserts the new component into AOwner (when not null), which then owns it.
  explicit TComponent(TComponent* AOwner = nullptr);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The class name as the platform shows it ("TComponent"); used in messages.
  virtual String ClassName() const;

  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  // Raises EComponentError "'%s' is not a valid component name" for a name
  // that is not an identifier, or "A component named %s already exists" when
  // the owner holds another component of that name.
  virtual void SetName(const String& NewName);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // REQUIRES: 0 <= Index < ComponentCount(); else EListError
  // "List index out of bounds (%d)".
  TComponent* Components(int Index) const;
  // Position in the owner's list, -1 without owner.
  int ComponentIndex() const;
  // The owned component with that name, ignoring a-z case; null when none or
  // when Name is empty.
  TComponent* FindComponent(StringView AName) const;

  // Takes ownership of AComponent (removing it from a previous owner first)
  // and notifies opInsert. Raises EComponentError on a duplicate name; a
  // component cannot own itself or one of its owners (EInvalidOperation).
  void InsertComponent(TComponent* AComponent);
  // Notifies opRemove, then gives up ownership (the caller owns it now).
  // Does nothing when AComponent is not owned by this component.
  void RemoveComponent(TComponent* AComponent);
  // Deletes every owned component, last first.
  void DestroyComponents();

  // AComponent will receive Notification(this, opRemove) when this component
  // is destroyed, and this one when AComponent is. Sets csFreeNotification.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  virtual void Notification(TComponent* AComponent, TOperation Operation);

  TComponentState ComponentState() const { return FComponentState; }
  bool Loading() const { return FComponentState.Contains(csLoading); }
  bool Designing() const { return FComponentState.Contains(csDesigning); }
  bool IsDestroying() const { return FComponentState.Contains(csDestroying); }
  // csLoading on or off for this component only (the owner drives the load of
  // each component it creates and then calls Loaded on each).
  void SetLoading(bool Value);
  // csDesigning on or off for this component and, by default, all it owns.
  void SetDesigning(bool Value, bool SetChildren = true);
  // csUpdating on / off.
  virtual void Updating();
  virtual void Updated();
  // Called when the stored settings have been applied; clears csLoading.
  // Overrides do their deferred work and call TComponent::Loaded.
  virtual void Loaded();
  // Sets csDestroying on this component and everything it owns.
  void Destroying();

  int64_t Tag() const { return FTag; }
  void SetTag(int64_t Value) { FTag = Value; }

 protected:
  // Raises on a duplicate among this component's owned components.
  void ValidateRename(TComponent* AComponent, StringView CurName, StringView NewName) const;
  // Direct access to the state for derived classes (csReading, csWriting ...).
  void IncludeState(TComponentStateItem Item) { FComponentState.Include(Item); }
  void ExcludeState(TComponentStateItem Item) { FComponentState.Exclude(Item); }

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  String FName;
  std::vector<TComponent*> FComponents;   // owned, in insertion order
  std::vector<TComponent*> FFreeNotifies;  // links kept on both sides
  TComponentState FComponentState;
  int64_t FTag = 0;
};

}  // namespace rtl
