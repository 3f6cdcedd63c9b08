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

class VQ_EXPORT zi_coder : public zi_object {
 public:
  // The archive of object; null for a null object or when writing fails.
  static vq_sptr<zi_data> encode_object(const vq_sptr<zi_object>& object);
  // The root object of an archive; null for null data or a malformed archive
  // (with an "error:" line when the archive is damaged).
  static vq_sptr<zi_object> decode_object(const vq_sptr<zi_data>& data);
  // Writes a text dump of the archive's chunks to standard error; 0 when the
  // chunks cover the data exactly (and for null or empty data), else -1.
  static int verify_encoding(const vq_sptr<zi_data>& data);

  // A reader decodes, a writer encodes; the other operation of each gives null.
  virtual vq_sptr<zi_object> _decode(const vq_sptr<zi_data>& data);
  virtual vq_sptr<zi_data> _encode(const vq_sptr<zi_object>& object);
};
