#pragma once

// The Lanczos-3 kernel and the weights of one output sample along one axis, shared by the two
// resamplers: the codecs' bitmap reduction (bitmap/Resize.hpp) and the engine's reduction
// (ops/resample/Downsample.hpp). Each keeps its own passes and edge rule; this is the one
// definition of the filter itself.
//
//   L3(x) = sinc(x)·sinc(x/3) for |x| < 3, else 0.
//
// For a resampling by `scale` (output samples per input sample), output sample o is centred on
// input position c = (o + 0.5) / scale − 0.5. A reduction widens the kernel by 1 / scale, so the
// tap at input j weighs L3((j − c)·min(scale, 1)); the taps are the j within 3 / min(scale, 1) of
// c. Weights are normalised over the taps given, in double precision, then stored as floats.

namespace imaging {

double lanczos3(double x);

class LanczosAxis {
public:
  explicit LanczosAxis(double scale); // > 0

  double centre(int o) const { return (o + 0.5) / scale_ - 0.5; }
  // Half-width of the window in input samples.
  double support() const { return 3 / step_; }
  // First and one-past-last input index whose weight can be non-zero for output o.
  int first(int o) const;
  int last(int o) const;

  // Writes the normalised weights of output o for inputs first … last − 1 (a sub-range of the
  // window, e.g. cut at the input's edges) to `weights`. False when those taps weigh nothing
  // together; `weights` is then left unwritten.
  bool weights(int o, int first, int last, float* weights) const;

private:
  double scale_;
  double step_; // kernel units per input sample: min(scale, 1)
};

} // namespace imaging
