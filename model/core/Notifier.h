// Change notifications of the object model: callbacks registered on a class
// (TXOMNotifiers), called at once or queued, and the notification thread of a
// model (TXOMNotifyThread) that hands the queue to the model's main thread.
//
// Queued notifications are delivered only by DeliverPending() on the main
// thread (the thread that made the model, unless set otherwise). The thread
// itself never calls a callback: when entries are waiting it calls the wake
// hook once, and waits until the main thread has delivered. A program with an
// event loop sets a wake hook that posts DeliverPending() to that loop (the
// window wires it to a queued call whose context object is the model's owner);
// a program without one calls DeliverPending() itself at points of its choice.
// The thread lives as long as its model: Terminate() (run by the model's
// destructor) stops it, joins it and drops what is still queued, so no
// callback runs once the model is gone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Object.h"

namespace vev {

class TOMProp;
class TPublishedObject;
class TXOMClass;

// What a notification callback hears: the sender, the object (the class
// itself for evDestroying), the event, the property's name (or empty) and the class.
using TXOMNotifyProc = std::function<void(TObject* Sender, TPublishedObject* Object, int Event,
                                          const std::string& PropName, TXOMClass* Class)>;

// A callback with its identity: what is called (Code) on which receiver (Data).
// Registering the same identity twice keeps one entry; removing goes by identity.
struct TXOMCallback {
  TXOMNotifyProc Proc;
  const void* Code = nullptr;
  const void* Data = nullptr;
  bool SameAs(const TXOMCallback& Other) const { return Code == Other.Code && Data == Other.Data; }
  // Without a procedure or an identity a callback is not registered.
  bool IsValid() const { return Proc && Code; }
};

namespace detail {
template <auto Method>
inline const char MethodTag = 0;
}  // namespace detail

// A callback on Receiver's method; its identity is the method and the receiver.
template <auto Method, class C>
TXOMCallback NotifyCallback(C* Receiver) {
  return {
      [Receiver](TObject* Sender, TPublishedObject* Object, int Event, const std::string& PropName,
                 TXOMClass* Class) { (Receiver->*Method)(Sender, Object, Event, PropName, Class); },
      &detail::MethodTag<Method>, Receiver};
}

class TXOMNotifyThread;

// One registered callback. Removed is set when it leaves its list, so a
// dispatch already under way does not call it any more.
struct TXOMNotifier {
  TXOMCallback Callback;
  bool Removed = false;
};

// The callbacks registered on one class. Thread-safe; its lock is re-entrant,
// so a callback may register or remove callbacks while it is being called.
class TXOMNotifiers {
 public:
  TXOMNotifiers();
  ~TXOMNotifiers();
  TXOMNotifiers(const TXOMNotifiers&) = delete;
  TXOMNotifiers& operator=(const TXOMNotifiers&) = delete;

  int Count() const;
  // Copies of the registered callbacks, in order.
  std::vector<TXOMCallback> Callbacks() const;
  // The last entry with the same identity, or none.
  std::shared_ptr<TXOMNotifier> FindNotifier(const TXOMCallback& Callback) const;
  // The existing entry with that identity, or a new one (none for an invalid callback).
  std::shared_ptr<TXOMNotifier> AddNotifier(const TXOMCallback& Callback);
  // Removes the last entry with that identity; false when there is none.
  bool RemoveNotifier(const TXOMCallback& Callback);
  // Removes that very entry (a callback that failed in queued delivery).
  void RemoveEntry(const std::shared_ptr<TXOMNotifier>& Entry);
  // The event dispatched last (-1 before the first).
  int LastEvent() const;

  // Synchronous (or without a queue): every callback is called now, under the
  // list's lock; an exception of a callback is swallowed. Queued: one entry per
  // callback is appended to Queue unless the same one is waiting there.
  void Dispatch(TObject* Sender, TPublishedObject* Object, bool Synchronous, int Event,
                TOMProp* Prop, TXOMClass* Class, TXOMNotifyThread* Queue);

 private:
  friend class TXOMNotifyThread;
  struct TState {
    mutable std::recursive_mutex Lock;
    std::vector<std::shared_ptr<TXOMNotifier>> Items;
    int LastEvent = -1;
  };
  std::shared_ptr<TState> FState;
};

// A notification waiting for the main thread.
struct TXOMQueuedNotification {
  TXOMCallback Callback;
  TObject* Sender = nullptr;
  TPublishedObject* Object = nullptr;
  TXOMClass* Class = nullptr;
  TOMProp* Prop = nullptr;
  int Event = 0;
  // The registered entry it came from and its list (unregistered when the callback fails).
  std::weak_ptr<TXOMNotifier> From;
  std::weak_ptr<void> FromList;
};

class TXOMNotifyThread {
 public:
  // The calling thread becomes the main thread; the thread starts at once.
  TXOMNotifyThread();
  ~TXOMNotifyThread();
  TXOMNotifyThread(const TXOMNotifyThread&) = delete;
  TXOMNotifyThread& operator=(const TXOMNotifyThread&) = delete;

  // Called on the notification thread when entries wait; it must only arrange
  // for DeliverPending() to run on the main thread.
  void SetWakeMainThread(std::function<void()> Wake);
  void SetMainThread(std::thread::id Id);
  bool IsMainThread() const;

  // Appends unless the same callback, event, object, class and property is
  // waiting; false when the thread is terminating (nothing is appended then).
  bool Enqueue(TXOMQueuedNotification Entry);
  // On the main thread: delivers the entries that were waiting when it was
  // called, in order, and answers how many; elsewhere it does nothing and
  // answers 0. A callback that raises is unregistered.
  int DeliverPending();
  int QueuedCount() const;
  // Drop waiting entries of a callback, about an object, or of a class.
  void RemoveCallback(const TXOMCallback& Callback);
  void RemoveObject(const TPublishedObject* Object);
  void RemoveClass(const TXOMClass* Class);
  // Returns once no callback is being delivered (at once on the main thread,
  // where a delivery may be the caller itself).
  void WaitForDelivery();
  // Stops and joins the thread and drops the queue; nothing is delivered after it.
  void Terminate();
  bool Terminating() const;

 private:
  using TKey = std::tuple<const void*, const void*, const void*, const void*, const void*, int>;
  static TKey KeyOf(const TXOMQueuedNotification& E);
  void Run();
  template <class Pred>
  void RemoveIf(Pred Drop);

  mutable std::mutex FLock;  // the queue, the key set, the flags and the wake hook
  std::condition_variable FChanged;
  std::deque<TXOMQueuedNotification> FQueue;
  std::multiset<TKey> FKeys;
  std::function<void()> FWake;
  uint64_t FDeliveries = 0;
  bool FTerminating = false;
  std::thread::id FMainThread;
  std::recursive_mutex FDeliveryLock;  // held while a queued callback runs
  std::thread FThread;
};

}  // namespace vev
