#pragma once

#include "KorVisUnwrapExport.h"
#include "platform/system/KorRawCollint.h"
#include "platform/system/KorResult.h"
#include "platform/system/list.h"

class Kor3DRep;
class KorVisChartGenerator;
class KorVisChartPacker;

// The module's entry point: gives every face GP of the reps texture
// coordinates that place it, without overlap, in one square shared by all.
//
// A chart generator turns the reps into charts and a packer arranges them;
// either may be set by the caller (who keeps it alive and owns it), otherwise
// the module's face chart generator and shelf packer serve for the call.
class KORVISUNWRAP_EXPORT KorVisRepUnwrapper {
 public:
  KorVisRepUnwrapper();
  // `packer` may be null (none set).
  explicit KorVisRepUnwrapper(KorVisChartPacker* packer);
  virtual ~KorVisRepUnwrapper();
  KorVisRepUnwrapper(const KorVisRepUnwrapper&) = delete;
  KorVisRepUnwrapper& operator=(const KorVisRepUnwrapper&) = delete;

  // E_INVALIDARG for null, the previous one staying set.
  HRESULT SetPacker(KorVisChartPacker* packer);
  HRESULT SetChartGenerator(KorVisChartGenerator* generator);

  // Threads on which the module's own chart generator builds the charts of
  // one Unwrap, the caller's included: 0 (the default) for one per hardware
  // thread, 1 for the caller's thread alone. The result is the same for any
  // count. A generator set by the caller is not affected. E_INVALIDARG for a
  // negative count, the count set staying.
  HRESULT SetThreadCount(int count);

  // Unwraps every rep of the list, up to its first null entry. spacing: the
  // gap between charts in model units (>= 0); tolerance: the width (> 0) at
  // which the bisection over the square ratio in [1, 3] stops. Returns
  // E_INVALIDARG for bad arguments (nothing touched), the first failure of the
  // generator or packer, or the result of writing the coordinates.
  HRESULT Unwrap(const list<Kor3DRep>& reps, float spacing, float tolerance);

  // Unwraps one rep, always with spacing 20.0 and tolerance 0.01: the two
  // arguments are not read. E_INVALIDARG for a null rep.
  HRESULT Unwrap(Kor3DRep* rep, float spacing, float tolerance);

 private:
  HRESULT Pack(float tolerance);
  void PushRepState(const list<Kor3DRep>& reps);
  void PopRepState(const list<Kor3DRep>& reps);

  KorVisChartPacker* packer;
  KorVisChartGenerator* chartGenerator;
  KorRawCollint editStates;
  int threadCount;
};
