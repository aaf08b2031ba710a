#include "charts/KorVisTriangle.h"
