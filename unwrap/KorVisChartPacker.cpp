/*
 * Constructs and destroys the stateless packer base, ignoring a collection passed in.
 */
#include "unwrap/KorVisChartPacker.h"

KorVisChartPacker::KorVisChartPacker() = default;

KorVisChartPacker::KorVisChartPacker(KorVisChartCollection* /*collection*/) {}

KorVisChartPacker::~KorVisChartPacker() = default;
