#pragma once

// Bounds the relaxation the parameterization operator spends on each face it
// flattens on the calling thread, for as long as the budget lives: callers
// that only ask whether a face flattens within limits (a trial merge) need
// not pay for the steps that polish the angles of a chart they may throw
// away. Counted in triangle steps, never in time, so that the same calls
// give the same charts on every run. Budgets nest; the innermost holds.
class KorParamRelaxationBudget {
 public:
  // work: at most this many triangle steps per relaxation of one face, so a
  // face of n triangles takes at most work / n steps; 0 relaxes not at all
  // and skips the convex-boundary embedding, whose circle is a chart worth
  // keeping only once relaxed (the face is then refused instead).
  explicit KorParamRelaxationBudget(long long work);
  ~KorParamRelaxationBudget();
  KorParamRelaxationBudget(const KorParamRelaxationBudget&) = delete;
  KorParamRelaxationBudget& operator=(const KorParamRelaxationBudget&) = delete;

  // The steps a relaxation of `triangles` triangles may take on this thread
  // when it would take `steps` without a budget.
  static int Steps(int triangles, int steps);
  // Whether a budget of 0 holds on this thread: nothing is relaxed, so
  // neither is a start that is of use only once relaxed.
  static bool RelaxesNothing();

 private:
  long long previous_;
};
