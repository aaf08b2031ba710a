/*
 * Runs korunwrap on the standard streams and returns its exit code.
 */
#include <iostream>

#include "tools/korunwrap/KorUnwrapApp.h"

int main(int argc, char** argv) { return KorUnwrapApp(std::cout, std::cerr).Main(argc, argv); }
