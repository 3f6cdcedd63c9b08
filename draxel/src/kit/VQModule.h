#pragma once
// Parts of the program that bring libraries start-up does without live in
// modules in the program's library folder, each loaded with its first use. A module
// offers tables of functions, each behind an entry that returns it; it calls
// back into the program that loads it, which exports its symbols for that.

struct VQModule {
  const char *file;  // the module's file name
  const char *usage; // what cannot be used without it, for the report
  // Its symbols serve the modules loaded after it (they call into it).
  bool global = false;

  // The table an entry of the module returns, the module loaded first; null
  // (reported) when the module or the entry is missing. Callers keep the
  // table, so each entry is reported once.
  const void *table(const char *entry) const;

  template <class Table> const Table *table(const char *entry) const {
    return static_cast<const Table *>(table(entry));
  }
};

// Declares a module entry returning table.
#define VQ_MODULE_ENTRY(name, table)                                                                                  \
  extern "C" __attribute__((visibility("default"))) const void *name() { return &(table); }
