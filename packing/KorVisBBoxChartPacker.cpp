#include "packing/KorVisBBoxChartPacker.h"
