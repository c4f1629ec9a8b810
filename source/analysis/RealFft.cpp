#include "RealFft.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace
{
/** FFTW's planner keeps global state: one plan is made at a time, across every instance. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

void RealFft::Free::operator() (void* p) const noexcept
{
    fftwf_free (p);
}

RealFft::Array<float> RealFft::allocateReal (int count)
{
    const auto n = static_cast<size_t> (std::max (1, count));
    Array<float> b (fftwf_alloc_real (n));
    if (b == nullptr)
        throw std::bad_alloc();
    std::fill (b.get(), b.get() + n, 0.0f);
    return b;
}

RealFft::Array<RealFft::Complex> RealFft::allocateComplex (int count)
{
    const auto n = static_cast<size_t> (std::max (1, count));
    Array<Complex> b (reinterpret_cast<Complex*> (fftwf_alloc_complex (n)));
    if (b == nullptr)
        throw std::bad_alloc();
    std::fill (b.get(), b.get() + n, Complex {});
    return b;
}

RealFft::~RealFft()
{
    destroyPlans();
}

RealFft::RealFft (RealFft&& other) noexcept
    : length (std::exchange (other.length, 0)),
      forwardPlan (std::exchange (other.forwardPlan, nullptr)),
      inversePlan (std::exchange (other.inversePlan, nullptr))
{
}

RealFft& RealFft::operator= (RealFft&& other) noexcept
{
    if (this != &other)
    {
        destroyPlans();
        length = std::exchange (other.length, 0);
        forwardPlan = std::exchange (other.forwardPlan, nullptr);
        inversePlan = std::exchange (other.inversePlan, nullptr);
    }
    return *this;
}

void RealFft::destroyPlans() noexcept
{
    if (forwardPlan == nullptr && inversePlan == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);
    forwardPlan = inversePlan = nullptr;
}

void RealFft::prepare (int size)
{
    destroyPlans();
    length = std::max (2, size);

    // Plans are made on scratch buffers of the same alignment as every buffer they later run on;
    // FFTW_ESTIMATE picks the algorithm without timing trials, so the same size always gets the
    // same plan and the same rounding, on every run.
    auto time = allocateReal (length);
    auto spectrum = allocateComplex (bins());
    auto* complexData = reinterpret_cast<fftwf_complex*> (spectrum.get());

    const std::lock_guard<std::mutex> guard (plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d (length, time.get(), complexData, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (length, complexData, time.get(), FFTW_ESTIMATE);
}

void RealFft::forward (float* timeIn, Complex* spectrumOut) const noexcept
{
    fftwf_execute_dft_r2c (forwardPlan, timeIn, reinterpret_cast<fftwf_complex*> (spectrumOut));
}

void RealFft::inverse (Complex* spectrumInOut, float* timeOut) const noexcept
{
    fftwf_execute_dft_c2r (inversePlan, reinterpret_cast<fftwf_complex*> (spectrumInOut), timeOut);
}
