// korunwrap-reader: the process the tool reads each model in (see
// KorIsolatedReader); not meant to be run by hand.
#include "tools/io/KorReaderProcess.h"

int main(int argc, char** argv) { return KorReaderProcess::Main(argc, argv); }
