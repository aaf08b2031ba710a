/*
 * Hands the canonical directions to KorMathAxis, whose orthonormalization leaves them unchanged.
 */
#include "platform/math/KorMathOIJK.h"

KorMathOIJK::KorMathOIJK()
    : KorMathAxis(KorMathPoint(0.0, 0.0, 0.0), KorMathVector(1.0, 0.0, 0.0), KorMathVector(0.0, 1.0, 0.0),
                  KorMathVector(0.0, 0.0, 1.0)) {}
