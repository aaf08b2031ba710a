/*
 * Prints a rep's trace text in two halves, the start call before the end call.
 */
#include "unwrap/KorVisChartGenerator.h"

#include "unwrap/KorVisUnwrapModule.h"

KorVisChartGenerator::KorVisChartGenerator() = default;

KorVisChartGenerator::~KorVisChartGenerator() = default;

// Ends without a newline so that TraceRepEnd's "OK!" finishes the line.
void KorVisChartGenerator::TraceRepStart(int gpCount) {
  KorVisUnwrapModule::Trace(KorVisUnwrapModule::GeneratorTrace(), "Retrieved %d GPs.\nCreating Charts...", gpCount);
}

void KorVisChartGenerator::TraceRepEnd() { KorVisUnwrapModule::Trace(KorVisUnwrapModule::GeneratorTrace(), "OK!\n"); }
