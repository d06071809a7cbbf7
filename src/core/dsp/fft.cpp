/*
 * Wraps a pair of FFTW plans and the buffers they were made for. Creation allocates and zeroes the
 * buffers, then plans both directions under a process-wide lock; after that, forward and inverse
 * only execute the stored plans. The spans handed out point straight into those buffers, so
 * filling one and running a transform needs no copying.
 */
#include "core/dsp/fft.hpp"

#include <climits>
#include <mutex>

#include <fftw3.h>

namespace larkspin::dsp {
namespace {

// The buffers are cast between the two complex types, which relies on both being a real part
// followed by an imaginary part of the same size.
static_assert(sizeof(std::complex<float>) == sizeof(fftwf_complex));

// FFTW's planner keeps global state; every plan creation and destruction in the
// process goes through this lock.
std::mutex& planner_mutex() {
    // A function-local static is initialised on first use, even when several threads arrive
    // together.
    static std::mutex mutex;
    return mutex;
}

fftwf_complex* as_fftw(std::complex<float>* p) { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

// Owns the plans and buffers. After a successful create exactly one of real and signal is set,
// matching the domain; all pointers start null so the destructor can also clean up a half-built
// object.
struct Fft::Impl {
    std::size_t n = 0;
    Domain domain = Domain::Real;
    float* real = nullptr;                  // Real: n floats
    std::complex<float>* signal = nullptr;  // Complex: n values
    std::complex<float>* bins = nullptr;    // n / 2 + 1 (Real) or n (Complex)
    fftwf_plan forward_plan = nullptr;
    fftwf_plan inverse_plan = nullptr;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl() {
        {
            // Only plan destruction needs the lock. The buffers are released afterwards, once no
            // plan refers to them.
            std::lock_guard lock(planner_mutex());
            if (forward_plan) fftwf_destroy_plan(forward_plan);
            if (inverse_plan) fftwf_destroy_plan(inverse_plan);
        }
        fftwf_free(real);
        fftwf_free(signal);
        fftwf_free(bins);
    }

    // A real signal's remaining bins are mirror conjugates and are not stored: 8 samples give 5
    // bins, 7 samples give 4.
    std::size_t bin_count() const { return domain == Domain::Real ? n / 2 + 1 : n; }
};

tl::expected<Fft, std::string> Fft::create(std::size_t n, Domain domain) {
    // FFTW takes the length as an int, so this check must come before the narrowing cast below.
    if (n == 0 || n > static_cast<std::size_t>(INT_MAX))
        return tl::make_unexpected("fft: length " + std::to_string(n) + " out of range");
    auto impl = std::make_unique<Impl>();
    impl->n = n;
    impl->domain = domain;
    const int len = static_cast<int>(n);
    const std::size_t bins = impl->bin_count();
    impl->bins = static_cast<std::complex<float>*>(fftwf_malloc(bins * sizeof(std::complex<float>)));
    if (domain == Domain::Real)
        impl->real = static_cast<float*>(fftwf_malloc(n * sizeof(float)));
    else
        impl->signal = static_cast<std::complex<float>*>(fftwf_malloc(n * sizeof(std::complex<float>)));
    // On this and the later failure return, the Impl destructor releases whatever was already
    // obtained.
    if (!impl->bins || (!impl->real && !impl->signal))
        return tl::make_unexpected("fft: cannot allocate buffers for length " + std::to_string(n));
    // Zeroed so that reading a buffer before the first transform gives no garbage.
    for (std::size_t i = 0; i < bins; ++i) impl->bins[i] = {};
    if (impl->real)
        for (std::size_t i = 0; i < n; ++i) impl->real[i] = 0.0f;
    if (impl->signal)
        for (std::size_t i = 0; i < n; ++i) impl->signal[i] = {};

    {
        // Planning with FFTW_ESTIMATE leaves the arrays untouched, so the zeros written above
        // survive it.
        std::lock_guard lock(planner_mutex());
        if (domain == Domain::Real) {
            impl->forward_plan = fftwf_plan_dft_r2c_1d(len, impl->real, as_fftw(impl->bins), FFTW_ESTIMATE);
            impl->inverse_plan = fftwf_plan_dft_c2r_1d(len, as_fftw(impl->bins), impl->real, FFTW_ESTIMATE);
        } else {
            impl->forward_plan = fftwf_plan_dft_1d(len, as_fftw(impl->signal), as_fftw(impl->bins),
                                                   FFTW_FORWARD, FFTW_ESTIMATE);
            impl->inverse_plan = fftwf_plan_dft_1d(len, as_fftw(impl->bins), as_fftw(impl->signal),
                                                   FFTW_BACKWARD, FFTW_ESTIMATE);
        }
    }
    if (!impl->forward_plan || !impl->inverse_plan)
        return tl::make_unexpected("fft: no plan for length " + std::to_string(n));
    return Fft(std::move(impl));
}

Fft::Fft(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, where Impl is complete, because unique_ptr must
// be able to delete it.
Fft::Fft(Fft&&) noexcept = default;
Fft& Fft::operator=(Fft&&) noexcept = default;
Fft::~Fft() = default;

// A moved-from object has no Impl; it reports length 0, hands out empty spans and ignores
// transforms.
std::size_t Fft::size() const noexcept { return impl_ ? impl_->n : 0; }
Fft::Domain Fft::domain() const noexcept { return impl_ ? impl_->domain : Domain::Real; }

// The span stays valid when the Fft is moved, as the buffer belongs to the heap-held Impl, but
// ends with the Fft that owns it.
std::span<float> Fft::real_signal() noexcept {
    if (!impl_ || !impl_->real) return {};
    return {impl_->real, impl_->n};
}

std::span<std::complex<float>> Fft::complex_signal() noexcept {
    if (!impl_ || !impl_->signal) return {};
    return {impl_->signal, impl_->n};
}

std::span<std::complex<float>> Fft::spectrum() noexcept {
    if (!impl_) return {};
    return {impl_->bins, impl_->bin_count()};
}

// The plans run on the very arrays they were made with, which meets FFTW's demand for matching
// alignment and placement.
void Fft::forward() noexcept {
    if (!impl_) return;
    if (impl_->domain == Domain::Real)
        fftwf_execute_dft_r2c(impl_->forward_plan, impl_->real, as_fftw(impl_->bins));
    else
        fftwf_execute_dft(impl_->forward_plan, as_fftw(impl_->signal), as_fftw(impl_->bins));
}

// Results are unscaled: with length 4, a sample of 1 comes back from a round trip as 4.
void Fft::inverse() noexcept {
    if (!impl_) return;
    if (impl_->domain == Domain::Real)
        fftwf_execute_dft_c2r(impl_->inverse_plan, as_fftw(impl_->bins), impl_->real);
    else
        fftwf_execute_dft(impl_->inverse_plan, as_fftw(impl_->bins), as_fftw(impl_->signal));
}

}  // namespace larkspin::dsp
