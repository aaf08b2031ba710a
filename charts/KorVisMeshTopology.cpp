#include "charts/KorVisMeshTopology.h"
