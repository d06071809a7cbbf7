#pragma once
// Single-precision discrete Fourier transforms of one fixed length, computed by
// FFTW. An `Fft` owns its plans and its aligned buffers; callers fill the input
// buffer, run a transform and read the output buffer, so the hot path neither
// allocates nor plans.
//
// Plans are made with the estimating planner only, so the same length always gets
// the same plan and repeated runs give bit-identical results. Creating and
// destroying plans takes one process-wide lock (FFTW's planner is not
// thread-safe); running them takes none. One `Fft` belongs to one thread at a
// time; different objects may run on different threads at once.
//
// Neither direction normalises: forward then inverse multiplies by `size()`.
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::dsp {

class Fft {
public:
    enum class Domain {
        Real,     // real signal of n samples <-> n / 2 + 1 complex bins
        Complex,  // complex signal of n samples <-> n complex bins
    };

    // Plans both directions for `n` samples (1 <= n <= INT_MAX). Fails with a text
    // when n is out of range or FFTW cannot make a plan or its buffers.
    static tl::expected<Fft, std::string> create(std::size_t n, Domain domain);

    Fft(Fft&&) noexcept;
    Fft& operator=(Fft&&) noexcept;
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
    ~Fft();

    std::size_t size() const noexcept;
    Domain domain() const noexcept;

    // Time-side buffer of a Real transform: size() floats (empty for Complex).
    std::span<float> real_signal() noexcept;
    // Time-side buffer of a Complex transform: size() values (empty for Real).
    std::span<std::complex<float>> complex_signal() noexcept;
    // Frequency-side buffer: size() / 2 + 1 bins for Real, size() for Complex.
    std::span<std::complex<float>> spectrum() noexcept;

    // Signal buffer -> spectrum. The signal buffer is left as it was.
    void forward() noexcept;
    // Spectrum -> signal buffer. For Real the spectrum's contents are destroyed
    // (FFTW reuses it as scratch) and the imaginary parts of bin 0 and, for even
    // n, bin n / 2 are ignored.
    void inverse() noexcept;

private:
    struct Impl;
    explicit Fft(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

}  // namespace larkspin::dsp
