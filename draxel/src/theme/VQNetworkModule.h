#pragma once
// What the program does over the network (the update check, web icons, the
// services' sign-in and uploads) lives in a module, libvqnetwork.so, loaded
// with its first use: Qt Network and what it brings (Kerberos, proxy
// look-up), Network Auth and the keyring are then not loaded at start. The
// module offers tables of functions, each behind an entry that returns it.

namespace VQNetworkModule {

// The table an entry of the module returns, the module loaded first; null
// (reported once per entry) when the module or the entry is missing.
const void *table(const char *entry);

template <class Table> const Table *table(const char *entry) { return static_cast<const Table *>(table(entry)); }

} // namespace VQNetworkModule

// Declares a module entry returning table.
#define VQ_NETWORK_MODULE_ENTRY(name, table)                                                                          \
  extern "C" __attribute__((visibility("default"))) const void *name() { return &(table); }
