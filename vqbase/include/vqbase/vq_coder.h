// The archive coder: a graph of engine objects to one self-contained block of
// bytes (the engine's file format) and back.
//
// Shared objects are written once and referred to by index, equal strings are
// stored once, instances are re-created by class name, data blocks read back
// as views of the archive's bytes, and weak references resolve on first use.
// Reading never trusts the archive: anything malformed reads as absent.
#pragma once
#include <cstdint>

#include "vqbase/vq_data.h"

// What reading an archive met besides what it built: a reader that was
// given one can tell the user what was lost or may be lost.
struct zi_coder_report {
  uint64_t version = 0;            // the archive's "$version" word; 0 when it has none
  uint64_t absent_references = 0;  // references that named no object, read as absent
  uint64_t unknown_chunks = 0;     // chunks of a kind this reader does not know, read as absent
  uint64_t unknown_classes = 0;    // classes not registered here (their objects made by a base, or absent)
  bool lost_something() const { return absent_references + unknown_chunks + unknown_classes != 0; }
};

class VQ_EXPORT zi_coder : public zi_object {
 public:
  // The "$version" word this coder writes (1.0.0).
  static uint64_t format_version();
  // The length in bytes of the archive whose first bytes are head (at least
  // its root chunk's 16-byte header); 0 when head begins no archive. Lets a
  // reader refuse a file whose size does not match before reading it whole.
  static uint64_t archive_length(const uint8_t* head, uint64_t available);
  // The archive of object; null for a null object or when writing fails.
  static vq_sptr<zi_data> encode_object(const vq_sptr<zi_object>& object);
  // The root object of an archive; null for null data or a malformed archive
  // (with an "error:" line when the archive is damaged).
  static vq_sptr<zi_object> decode_object(const vq_sptr<zi_data>& data);
  // The same, filling report (when given) with what the reading met.
  static vq_sptr<zi_object> decode_object(const vq_sptr<zi_data>& data, zi_coder_report* report);
  // Writes a text dump of the archive's chunks to standard error; 0 when the
  // chunks cover the data exactly (and for null or empty data), else -1.
  static int verify_encoding(const vq_sptr<zi_data>& data);

  // A reader decodes, a writer encodes; the other operation of each gives null.
  virtual vq_sptr<zi_object> _decode(const vq_sptr<zi_data>& data);
  virtual vq_sptr<zi_data> _encode(const vq_sptr<zi_object>& object);
};
