#pragma once

// The module's public interface in one include.

#include "KorVisUnwrapExport.h"
#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisChartTriangles.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "packing/KorVisShapeChartPacker.h"
#include "unwrap/KorVisArrayUnwrapper.h"
#include "unwrap/KorVisChartGenerator.h"
#include "unwrap/KorVisChartPacker.h"
#include "unwrap/KorVisRepUnwrapper.h"

// Marks the module as internal to the framework; always 1.
KORVISUNWRAP_EXPORT int ORVANE_LABS_PLX4_INTERNAL_KorVisUnwrap();
