#pragma once

#include <fftw3.h>

#include <complex>
#include <memory>

/** A real-input FFT of one fixed size through FFTW (single precision): r2c forward and c2r back,
    planned once in prepare() and run any number of times on aligned buffers of that size.

    Planning allocates and goes through FFTW's planner, which is not thread-safe: prepare() holds a
    lock of this class's own for it, so instances may be prepared on different threads. forward()
    and inverse() allocate nothing and lock nothing, and can run on any thread.
*/
class RealFft
{
public:
    using Complex = std::complex<float>;

    RealFft() = default;
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
    RealFft (RealFft&& other) noexcept;
    RealFft& operator= (RealFft&& other) noexcept;

    /** Plans the transforms of `size` real samples (size >= 2). Allocates. */
    void prepare (int size);

    int size() const noexcept { return length; }
    /** Bins of the half spectrum: size / 2 + 1. */
    int bins() const noexcept { return length / 2 + 1; }

    struct Free
    {
        void operator() (void* p) const noexcept;
    };
    /** Zeroed buffers aligned for FFTW, which the transforms run on. */
    template <typename T>
    using Array = std::unique_ptr<T[], Free>;
    static Array<float> allocateReal (int count);
    static Array<Complex> allocateComplex (int count);

    /** The half spectrum of size() real samples (unnormalised). Both buffers come from the
        allocate functions above. */
    void forward (float* timeIn, Complex* spectrumOut) const noexcept;

    /** The real sequence whose transform is the given Hermitian half of the bins, size() times
        too large (FFTW leaves out the 1 / size()). The bins given are overwritten. */
    void inverse (Complex* spectrumInOut, float* timeOut) const noexcept;

private:
    int length = 0;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;

    void destroyPlans() noexcept;
};
