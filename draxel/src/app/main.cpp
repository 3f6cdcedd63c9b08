/*
 * Passes the command line to VQStartup::run and returns its result.
 */
#include "shell/VQStartup.h"

int main(int argc, char **argv) { return VQStartup::run(argc, argv); }
