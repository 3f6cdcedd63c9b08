#pragma once
// What the program does over the network (the update check, web icons, the
// services' sign-in and uploads) lives in a module, libvqnetwork.so, loaded
// with its first use: Qt Network and what it brings (Kerberos, proxy
// look-up), Network Auth and the keyring are then not loaded at start.

#include "kit/VQModule.h"

inline constexpr VQModule VQNetworkModule{"libvqnetwork.so", "The network"};
