#pragma once
// Single-precision complex values with the plain textbook formulas. The engine
// spells its arithmetic out instead of using std::complex so that no library
// NaN/infinity recovery path changes results or speed, and every build computes
// the same bits.
#include <cmath>

namespace larkspin::stretch_engine {

struct Complex {
    float re = 0.0f;
    float im = 0.0f;
};

inline Complex operator+(Complex a, Complex b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(Complex a, Complex b) noexcept {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator*(Complex a, float s) noexcept { return {a.re * s, a.im * s}; }
inline Complex& operator+=(Complex& a, Complex b) noexcept { return a = a + b; }
inline Complex conj(Complex a) noexcept { return {a.re, -a.im}; }
// |a|^2
inline float norm(Complex a) noexcept { return a.re * a.re + a.im * a.im; }

}  // namespace larkspin::stretch_engine
