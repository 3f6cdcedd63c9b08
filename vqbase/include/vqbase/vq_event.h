// Completion events: an event is complete once its condition object is
// destroyed, that is when the last holder of the condition lets it go.
//
//   vq_sptr<zi_event> done = port->_post(work, a, b);
//   vq_event_wait(done.get());   // blocks until work has run
//
// Whoever must finish before the event completes takes the condition (the first
// `_condition` call inherits the event's own reference; later calls reach it
// through its weak block) and keeps it, or `_hold`s it on another object, until
// done. A condition nobody takes stays with the event, which then completes
// only when the event itself is destroyed.
#pragma once
#include <cstdint>

#include "vqbase/vq_object.h"

class zi_port;

// Work run by ports, pool workers and chained events: two borrowed object
// arguments, either may be null; they stay alive until the function returns.
using vq_job_fn = void (*)(zi_object* first, zi_object* second);

// The object whose destruction completes an event.
class VQ_EXPORT zi_cond : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf632315fa1ed5de1ull, 0x14af658389ecdea9ull};
  // True while its event exists and is pending.
  virtual bool _pending() = 0;
};

class VQ_EXPORT zi_event : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x66b2ec99b027a15bull, 0xcc1aea61606ad3f8ull};
  // The condition, retained; the first caller takes over the event's own
  // reference. Null once the event is complete.
  virtual vq_sptr<zi_cond> _condition() = 0;
  // True until the condition object has been destroyed.
  virtual bool _pending() = 0;
  // A new event that completes after fn(argument, this event) has run: on the
  // thread that completes this event (port null) or as a command on port.
  // Runs or posts at once when this event is already complete.
  virtual vq_sptr<zi_event> _then(zi_port* port, vq_job_fn fn, zi_object* argument) = 0;
};

// A new pending event, or null when memory runs out.
VQ_EXPORT vq_sptr<zi_event> vq_event_create();

// Blocks until event is complete; returns at once for null or complete events.
// Does not take the condition: an event whose condition was never taken stays
// pending until the event is destroyed (by another thread).
VQ_EXPORT void vq_event_wait(zi_event* event);
