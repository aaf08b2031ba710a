#pragma once

// Non-zero when diagnostic output is allowed. The argument is the stage asked
// about; callers pass 0. Starts from the environment variable
// KOR_DEVELOPMENT_STAGE (a non-zero integer allows output).
int KorDevelopmentStage(int stage);

// Allows (non-zero) or forbids (0) diagnostic output from code; returns the
// previous setting.
int KorSetDevelopmentStage(int allowed);
