#include "unwrap/KorVisChartGenerator.h"

KorVisChartGenerator::KorVisChartGenerator() = default;

KorVisChartGenerator::~KorVisChartGenerator() = default;
