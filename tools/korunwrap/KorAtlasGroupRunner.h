#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/io/KorModel.h"
#include "tools/io/KorOutputSet.h"
#include "tools/korunwrap/KorAtlasUnwrapper.h"
#include "tools/korunwrap/KorChartQuality.h"
#include "tools/korunwrap/KorOutputPlan.h"
#include "tools/korunwrap/KorProgress.h"
#include "tools/korunwrap/KorUnwrapOptions.h"
#include "tools/korunwrap/KorUnwrapReport.h"
#include "tools/viewer/KorViewerPage.h"

// What one atlas group left for the end of the run.
struct KorAtlasGroupResult {
  // The group's files, written to temporaries; null when the group failed.
  std::unique_ptr<KorOutputSet> outputs;
  KorUnwrapReport::Json report;
  std::vector<std::string> lines;  // summary and warnings for stderr
  std::string error;               // empty when the group succeeded
  bool usage = false;              // the error is one of the settings (exit 2)
  // With --keep-going: why each input left out could not be read.
  std::vector<std::string> failures;
};

// Runs one atlas group from reading its models to its written temporaries:
// read, unwrap, measure (for the report), paint the atlases, write the
// models, summarize. Safe to run for several groups at once.
class KorAtlasGroupRunner {
 public:
  // Keeps references to `options` and `progress`, which outlive the runner.
  // `threads`: those of one group, for its charts and their measuring.
  KorAtlasGroupRunner(const KorUnwrapOptions& options, KorUnwrapOptions::Format format, KorProgress& progress,
                      int threads);

  // Never throws: a failure is the result's error, and then it holds no
  // outputs.
  KorAtlasGroupResult Run(const KorAtlasGroup& group) const;

 private:
  void Process(const KorAtlasGroup& group, KorAtlasGroupResult& result) const;
  // One model per input, in order; with --keep-going an input that cannot
  // be read gives a model without faces and its reason in `failures`.
  std::vector<KorModel> Read(const KorAtlasGroup& group, std::vector<std::string>& failures) const;
  // The group with the inputs that were read, without the model files none
  // of whose inputs was.
  static KorAtlasGroup WrittenPart(const KorAtlasGroup& group, const std::vector<KorModel*>& models);
  // The models' faces unwrapped into one atlas, placed instances of a part
  // on its charts unless --instances separate.
  KorAtlasOutcome Unwrap(const KorAtlasSettings& settings, const std::vector<KorModel*>& models) const;
  // One entry per face of every model, in order.
  std::vector<KorChartQuality> Measure(const KorAtlasGroup& group, const std::vector<KorModel*>& models) const;
  // Warns of every face whose chart is faulty or projected (and with -v
  // describes every face); with --strict a faulty chart throws
  // std::runtime_error naming the model and face.
  void Check(const std::vector<KorModel*>& models, const std::vector<KorChartQuality>& qualities,
             std::vector<std::string>& lines) const;
  // `png`: the texture picture's bytes, embedded in binary glTF files.
  void WriteModels(const KorAtlasGroup& group, const std::vector<KorModel*>& models, const std::string& png,
                   KorOutputSet& outputs) const;
  // Returns the bytes of the texture picture (empty when there is none).
  std::string WriteAtlases(const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                           const KorAtlasOutcome& outcome, KorOutputSet& outputs) const;
  // The viewer page of the atlas; `png`: the texture picture's bytes, or
  // empty to paint it for the page alone.
  void WriteView(const KorViewerPage& page, const KorAtlasGroup& group, const std::vector<KorModel*>& models,
                 const KorAtlasOutcome& outcome, const std::vector<KorChartQuality>& qualities,
                 const std::vector<KorStageTime>& timings, const std::string& png, KorOutputSet& outputs) const;
  void Summarize(const KorAtlasGroup& group, const std::vector<KorModel*>& models, const KorAtlasOutcome& outcome,
                 std::vector<std::string>& lines) const;

  const KorUnwrapOptions& options_;
  KorUnwrapOptions::Format format_;
  KorProgress& progress_;
  int threads_;
};
