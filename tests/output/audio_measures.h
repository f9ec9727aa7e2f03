#pragma once

#include <span>

namespace testing_support {

// The root-mean-square level of the samples.
double Rms(std::span<const float> samples);

// The frequency of the lowest partial of a periodic sound, in Hz, searched from 50 Hz to
// 2 kHz. The normalized autocorrelation finds the period: the shortest lag whose
// correlation peaks within 90 % of the best, so neither a strong upper partial nor a lag of
// two periods is taken for it. A piano's upper partials run sharp, which pulls that period
// short, so the frequency itself is then read from the spectrum's peak near it.
double FundamentalHz(std::span<const float> samples, double sampleRate);

}  // namespace testing_support
