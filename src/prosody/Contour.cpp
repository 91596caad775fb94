/*
 * Counts the voiced frames, and takes their median as the zero point of the semitone scale.
 */
#include "prosody/Contour.h"

#include <algorithm>

namespace zelk::prosody {

std::size_t Contour::voicedCount() const {
    return static_cast<std::size_t>(std::count_if(hz.begin(), hz.end(), [](double f) { return f > 0; }));
}

double medianHz(const Contour& contour) {
    std::vector<double> v;
    v.reserve(contour.hz.size());
    for (double f : contour.hz)
        if (f > 0) v.push_back(f);
    if (v.empty()) return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1) return *mid;
    double upper = *mid;
    // nth_element leaves nothing above upper in front of mid, so the largest value there is the
    // lower middle: 100, 120, 200, 220 gives 120 and 200, median 160.
    double lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / 2;
}

std::vector<double> semitones(const Contour& contour) {
    const double median = medianHz(contour);
    std::vector<double> st(contour.hz.size(), kUnvoiced);
    // Without a voiced frame there is no median to divide by, and the whole result stays NaN.
    if (median <= 0) return st;
    for (std::size_t k = 0; k < st.size(); ++k)
        if (contour.hz[k] > 0) st[k] = 12.0 * std::log2(contour.hz[k] / median);
    return st;
}

}  // namespace zelk::prosody
