/*
 * Holds the module's class descriptors and trace channels in one file-local object, built during
 * static initialisation. The accessors hand out its members, and the print function drops a line
 * before formatting unless stage and channel both allow it.
 */
#include "unwrap/KorVisUnwrapModule.h"

#include <cstdarg>

#include "platform/system/KorDevelopmentStage.h"
#include "platform/system/KorTrace.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/KorSurfacicRep.h"

namespace {

// Built when the library is loaded; members are destroyed in reverse order
// when it is unloaded.
struct ModuleState {
  const KorMetaClass* surfacicRepMeta = KorSurfacicRep::MetaObject();
  const KorMetaClass* customRepMeta = Kor3DCustomRep::MetaObject();
  KorTrace moduleTrace{"VisUnwrap", "VisUnwrap module traces", KorTraModeModule, "STDERR", 1024};
  KorTrace unwrapperTrace{"VisUnwrap", "VisUnwrap module traces", KorTraModeModule, "STDERR", 1024};
  KorTrace generatorTrace{"VisUnwrap", "VisUnwrap module traces", KorTraModeModule, "STDERR", 1024};
  KorTrace componentTrace{"VisUnwrap", "Traces for module VisUnwrap", KorTraModeComponent, "STDERR", 1024};
};

// Static initialisers in other source files may run before this one, so they must not call the
// accessors below.
ModuleState moduleState;

}  // namespace

namespace KorVisUnwrapModule {

const KorMetaClass* SurfacicRepMeta() { return moduleState.surfacicRepMeta; }
const KorMetaClass* CustomRepMeta() { return moduleState.customRepMeta; }
const KorTrace& UnwrapperTrace() { return moduleState.unwrapperTrace; }
const KorTrace& GeneratorTrace() { return moduleState.generatorTrace; }

void Trace(const KorTrace& channel, const char* format, ...) {
  // Tested first, so at stage 0 the channel is never queried.
  if (KorDevelopmentStage(0) == 0) return;
  const int* active = channel.GetActivation();
  // A null pointer counts as inactive, just like a stored 0.
  if (active == nullptr || *active == 0) return;
  va_list args;
  va_start(args, format);
  channel.TraVPrint(format, args);
  va_end(args);
}

}  // namespace KorVisUnwrapModule
