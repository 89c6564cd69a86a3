#pragma once

// What a human body can hold and give, so that an estimate outside it is
// withheld rather than printed as fact. The equations themselves stay as
// published; these limits only judge what they give.
namespace analysis {

// Limits on the body-composition estimates.
struct BodyBounds
{
    // Essential fat, about 3 % of the body mass in men and more in women
    // (Behnke AR, Wilmore JH. Evaluation and regulation of body build and
    // composition. Prentice-Hall, 1974): the lower of the two holds for
    // every adult, lean athletes included.
    static constexpr double essentialFatPercent = 3.0;
    // Fat-free mass is about 73 % water in adult mammals; in healthy adult
    // humans the ratio stays below about 0.76 (Wang Z, Deurenberg P, Wang W,
    // et al. Hydration of fat-free body mass: review and critique of a
    // classic body-composition constant. Am J Clin Nutr 1999;69:833-841).
    static constexpr double fatFreeHydrationMax = 0.76;
    // So the water of a body is at most that share of its fat-free part,
    // about 73.7 % of the weight.
    static constexpr double waterPercentMax = fatFreeHydrationMax * (100.0 - essentialFatPercent);
};

// The measured vector, whole body, hand to foot, at 50 kHz: R/H and Xc/H in
// Ω/m. R/H holds five SDs on either side of the mean of every built-in BIVA
// reference (89.1 to 616.9: 251.6 - 5·32.5 and 371.9 + 5·49.0), widened to
// round figures. Tissue's reactance is capacitive, so Xc/H is positive; its
// top holds every reference's mean plus five SDs (at most 70.3). Beyond
// this, a reading is taken for an electrode's or a cable's, not a body's.
struct VectorBounds
{
    static constexpr double rhMin = 80.0;
    static constexpr double rhMax = 800.0;
    // Xc/H must lie above 0 and at most this.
    static constexpr double xchMax = 100.0;
};

} // namespace analysis
