/*
 * Defines signed 32-bit result codes and tests that look only at the sign, so S_FALSE (1) counts
 * as success.
 */
#pragma once

#include <cstdint>

// Result codes in the HRESULT convention: negative means failure.
using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal has its top bit set, so the cast to a signed type makes it negative.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

constexpr bool KorSucceeded(HRESULT result) { return result >= 0; }
constexpr bool KorFailed(HRESULT result) { return result < 0; }
