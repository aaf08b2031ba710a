/*
 * Defines the exported marker once, so files including the header link to it.
 */
#include "unwrap/KorVisUnwrap.h"

int ORVANE_LABS_PLX4_INTERNAL_KorVisUnwrap() { return 1; }
