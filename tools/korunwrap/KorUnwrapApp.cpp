/*
 * Drives a run from the command line to the committed files. Main first parses the options and
 * checks the output paths, then runs the atlas groups, on several threads when the inputs are
 * separate. Each group's result carries its own output set, messages and report part. Main judges
 * the failures, builds the report and the summary from the remaining results, and only then
 * commits all the sets together.
 */
#include "tools/korunwrap/KorUnwrapApp.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/system/KorDevelopmentStage.h"
#include "platform/system/KorTrace.h"
#include "tools/io/KorAtomicFile.h"
#include "tools/io/KorCreatedDirectories.h"
#include "tools/io/KorOutputSet.h"
#include "tools/korunwrap/KorAtlasGroupRunner.h"
#include "tools/korunwrap/KorCommandLine.h"
#include "tools/korunwrap/KorOutputPlan.h"
#include "tools/korunwrap/KorProgress.h"
#include "tools/korunwrap/KorUnwrapReport.h"
#include "tools/korunwrap/KorUsageError.h"

namespace {

// The groups run at once, and the threads each of them gets for its charts.
struct ThreadShare {
  std::size_t groups;
  int perGroup;
};

// With 8 jobs and 3 separate groups, 3 run at once with 8 / 3 = 2 threads each; without separate,
// one group gets all 8. Both figures are at least 1, even when there are no groups, which also
// keeps the division valid.
ThreadShare ShareThreads(const KorUnwrapOptions& options, std::size_t groups) {
  // hardware_concurrency may return 0 when the count is unknown; the max turns that into 1.
  const int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::size_t atOnce =
      std::max<std::size_t>(1, std::min<std::size_t>(options.separate ? static_cast<std::size_t>(jobs) : 1, groups));
  return {atOnce, std::max(1, jobs / static_cast<int>(atOnce))};
}

// Each group writes the result slot of its own index, so the results keep the order of the groups
// whichever worker finishes first.
std::vector<KorAtlasGroupResult> RunGroups(const KorOutputPlan& plan, const KorAtlasGroupRunner& runner,
                                           const KorUnwrapOptions& options) {
  const std::vector<KorAtlasGroup>& groups = plan.Groups();
  std::vector<KorAtlasGroupResult> results(groups.size());
  const std::size_t workers = ShareThreads(options, groups.size()).groups;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment gives each index to one worker, so the slots need no lock. With several
    // workers, Run must report failures in its result: an exception that leaves a thread's
    // function ends the program.
    for (std::size_t g = next++; g < groups.size(); g = next++) results[g] = runner.Run(groups[g]);
  };
  if (workers <= 1) {
    work();
    return results;
  }
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
  // The workers use next, results and groups by reference, so they must all end before this frame
  // does.
  for (std::thread& thread : threads) thread.join();
  return results;
}

// Only adds the report to the given set; it is CommitAll that puts it in place with the groups'
// files.
void WriteReport(const KorUnwrapOptions& options, const std::vector<KorAtlasGroupResult>& results,
                 KorOutputSet& outputs) {
  std::vector<KorUnwrapReport::Json> atlases;
  for (const KorAtlasGroupResult& result : results) atlases.push_back(result.report);
  KorUnwrapReport::Write(KorUnwrapReport::DescribeOptions(options), atlases, outputs.Add(options.report).Stream());
}

// Commits every group's files and the report as one set.
void CommitAll(std::vector<KorAtlasGroupResult>& results, KorOutputSet& reportOutputs) {
  std::vector<KorOutputSet*> sets;
  // The pointers are borrowed: the results keep their sets and must outlive the commit.
  for (KorAtlasGroupResult& result : results) sets.push_back(result.outputs.get());
  sets.push_back(&reportOutputs);
  KorOutputSet::CommitTogether(sets);
}

}  // namespace

KorUnwrapApp::KorUnwrapApp(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int KorUnwrapApp::Main(int argc, const char* const* argv) {
  KorCommandLine::Outcome parsed;
  std::unique_ptr<KorOutputPlan> plan;
  try {
    parsed = KorCommandLine::Parse(argc, argv);
    if (!parsed.run) {
      out_ << parsed.text;
      return parsed.exitCode;
    }
    plan = std::make_unique<KorOutputPlan>(parsed.options);
    // Every output path before any work: a run must not fail on its last
    // step after minutes of work.
    plan->CheckPaths(parsed.options);
  } catch (const KorUsageError& error) {
    // KorUsageError is itself a std::exception, so its handler has to come before the general one,
    // which would return 1 instead of 2.
    err_ << "korunwrap: " << error.what() << " (see --help)\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err_ << "korunwrap: out of memory\n";
    return 1;
  } catch (const std::exception& error) {
    // A filesystem error (a link loop, say) names its path.
    err_ << "korunwrap: " << error.what() << '\n';
    return 1;
  }
  const KorUnwrapOptions& options = parsed.options;

  try {
    KorAtomicFile::RemoveTemporariesOnSignal();
    if (options.trace) {
      KorTrace::Activate("VisUnwrap", 1);
      KorSetDevelopmentStage(1);
    }
    KorCreatedDirectories directories(plan->DirectoryToCreate());
    std::vector<KorAtlasGroupResult> results;
    {
      // The module's trace lines would land in the middle of the progress line.
      KorProgress progress(err_, !options.trace && !options.quiet);
      // RunGroups calls ShareThreads with the same arguments for the number of groups at once, so
      // the two halves of the share match.
      const int threads = ShareThreads(options, plan->Groups().size()).perGroup;
      results = RunGroups(*plan, KorAtlasGroupRunner(options, plan->Format(), progress, threads), options);
    }
    bool failed = false, usage = false;
    for (KorAtlasGroupResult& result : results) {
      for (const std::string& failure : result.failures) err_ << "korunwrap: " << failure << '\n';
      // Failures alone do not drop a group. Only a result with an error is removed below, so with
      // --keep-going the files of a group with failures are still committed, though the exit code
      // is not 0.
      failed = failed || !result.failures.empty();
      if (result.error.empty()) continue;
      err_ << "korunwrap: " << result.error << (result.usage ? " (see --help)" : "") << '\n';
      failed = true;
      usage = usage || result.usage;
    }
    // One usage error outweighs the other failures.
    const int failure = usage ? 2 : 1;
    // Returning before CommitAll leaves out the groups that succeeded as well.
    if (failed && !options.keepGoing) return failure;
    // With --keep-going the groups that failed are left out; the rest go on.
    results.erase(std::remove_if(results.begin(), results.end(),
                                 [](const KorAtlasGroupResult& result) { return !result.error.empty(); }),
                  results.end());
    if (results.empty()) return failure;

    KorOutputSet reportOutputs;
    if (!options.report.empty()) WriteReport(options, results, reportOutputs);
    // Built before the commit, so running out of memory here fails the run while no output is in
    // place yet.
    std::string summary;
    // rfind with position 0 tests whether the line starts with the prefix; such lines are kept
    // even with --quiet.
    for (const KorAtlasGroupResult& result : results)
      for (const std::string& line : result.lines)
        if (!options.quiet || line.rfind("warning: ", 0) == 0) summary += "korunwrap: " + line + '\n';
    if (!options.report.empty() && !options.quiet) summary += "korunwrap: report in " + options.report + '\n';
    CommitAll(results, reportOutputs);
    directories.Keep();
    // The outputs are in place: the run has succeeded even when memory runs
    // out while the summary is shown.
    try {
      err_ << summary;
    } catch (const std::bad_alloc&) {
    }
    return failed ? failure : 0;
  } catch (const std::bad_alloc&) {
    err_ << "korunwrap: out of memory\n";
  } catch (const std::exception& error) {
    err_ << "korunwrap: " << error.what() << '\n';
  }
  return 1;
}
