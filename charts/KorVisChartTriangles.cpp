/*
 * Defines the triangle interface's defaulted constructor and virtual destructor out of line.
 */
#include "charts/KorVisChartTriangles.h"

KorVisChartTriangles::KorVisChartTriangles() = default;

KorVisChartTriangles::~KorVisChartTriangles() = default;
