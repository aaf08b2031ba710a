#pragma once

// What the module sets up once when it is loaded and tears down when it is
// unloaded: the rep class descriptors it tests against and its trace
// channels. Internal to the module.

class KorMetaClass;
class KorTrace;

namespace KorVisUnwrapModule {

const KorMetaClass* SurfacicRepMeta();
const KorMetaClass* CustomRepMeta();

// The two channels that print: the unwrapper's and the chart generator's.
const KorTrace& UnwrapperTrace();
const KorTrace& GeneratorTrace();

// Prints one line on `channel` when KorDevelopmentStage(0) is non-zero and
// the channel is active, both asked anew for each line.
void Trace(const KorTrace& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace KorVisUnwrapModule
