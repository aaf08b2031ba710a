#include "charts/KorVisChart.h"

KorVisChart::KorVisChart() = default;

KorVisChart::~KorVisChart() = default;
