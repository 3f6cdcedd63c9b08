// Command ports: named queues served by a fixed number of pool threads.
//
// Any thread posts a command (a function and two object arguments) and gets a
// completion event back; the port's threads take commands in posting order.
// Ports live for the rest of the process. A one-thread port runs its commands
// strictly one after another.
#pragma once
#include <cstdint>

#include "vqbase/vq_event.h"
#include "vqbase/vq_string.h"
#include "vqbase/vq_thread.h"

class VQ_EXPORT zi_port : public zi_object {
 public:
  // Queues fn(first, second); both arguments are held until fn returns. The
  // event completes after fn has returned. A null fn only holds the arguments
  // until the port's thread lets them go. Null when memory runs out (the
  // command will not run).
  virtual vq_sptr<zi_event> _post(vq_job_fn fn, zi_object* first, zi_object* second) = 0;
  // The full name the port was created with (its OS thread names are cut to 15 bytes); may be null.
  virtual vq_sptr<zi_string> _name() = 0;
};

// A port with thread_count threads (1 when 0 or below) at a pool priority level
// (-2 .. +2), all named name when it is not null. Null when memory runs out.
VQ_EXPORT vq_sptr<zi_port> vq_port_create(int32_t thread_count, int32_t priority, const vq_sptr<zi_string>& name);
// The port whose thread calls this (not retained); null on any other thread.
VQ_EXPORT zi_port* vq_port_current();
