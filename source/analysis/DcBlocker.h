#pragma once

/** Second-order Butterworth high-pass at cornerHz for the analysis stream: it takes a constant or
    slowly drifting offset (from an interface or DI box) out of what the analysis sees, and leaves
    the strings' fundamentals (30.9 Hz and up) all but untouched.

    A steady tone comes out with a constant phase shift, which the strobe does not see, and its
    level within 0.6 % at the lowest B. An offset that appears at once (when the stream starts)
    is gone within a quarter of a second.

    A sample that is not finite, or beyond any level an instrument gives, passes unfiltered and
    the filter starts afresh after it, so that it leaves no ringing behind.

    Plain state, run by the analysis thread on each hop before it joins the frame.
*/
struct DcBlocker
{
    static constexpr double cornerHz = 10.0;

    double b0 = 1.0, b1 = -2.0, b2 = 1.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    /** Sets the coefficients for a stream at rate and forgets the past. */
    void prepare (double rate) noexcept;

    /** Forgets the past, as if the input had been silent (a new stream, or after a gap). */
    void reset() noexcept
    {
        s1 = s2 = 0.0;
    }

    /** Filters n samples in place. */
    void process (float* samples, int n) noexcept;
};
