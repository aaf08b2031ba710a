#include "charts/KorVisPlanarProjection.h"
