#ifndef FINGER_BINARIZE_H_INCLUDED
#define FINGER_BINARIZE_H_INCLUDED

// From the smoothed grayscale image to the binary ridge image (ridge 0,
// background 255): one local-mean window everywhere, or a window chosen per
// pixel by the G image, the density of ridge edges around it (fine, dense
// ridges take the small window).  Majority filters then clean the result.
// Means are clipped window means; every decision reads input values.

#include "fingerprint/RowImage.h"

namespace Biometrics
{

// The orientation correction of edge densities, in percent: ridges running
// across the rows are denser in a square window than ridges along them.
NInt32 FingerEdgeDensityCorrection(NInt32 orientation) noexcept;

// The clipped window means of one image for the three binarisation
// windows, made once where both thresholds below read the same image.
struct FingerBinarizeMeans
{
	FingerImageHolder means[3];
	NResult Make(NInt32 width, NInt32 height, const FingerImage image, NInt32 w1, NInt32 w2, NInt32 w3) noexcept;
};

// 255 where the pixel is not below its (2w + 1)-square mean, else 0.
NResult FingerBinarizeLocalMean(NInt32 width, NInt32 height, FingerImage image, NInt32 w) noexcept;
// 255 where the pixel is not below the average of its two window means.
NResult FingerBinarizeTwoMeans(NInt32 width, NInt32 height, const FingerImage image, FingerImage output, NInt32 w1,
	NInt32 w3) noexcept;
NResult FingerBinarizeTwoMeans(NInt32 width, NInt32 height, const FingerImage image, const FingerBinarizeMeans &means,
	FingerImage output) noexcept;
// Replaces the binary image with its G image: the corrected share of edge
// pixels among the good interior pixels of each window.
NResult FingerRidgeEdgeDensity(NInt32 width, NInt32 height, FingerImage binary, const FingerImage orientations,
	NInt32 w) noexcept;
// The same counted on the virtual twice-finer grid, w in virtual pixels.
NResult FingerRidgeEdgeDensityLight(NInt32 width, NInt32 height, FingerImage binary, const FingerImage orientations,
	NInt32 w) noexcept;
// Window w1 where G >= t1, w2 where t2 <= G < t1, w3 where G < t2.
NResult FingerBinarizeAdaptive(NInt32 width, NInt32 height, FingerImage image, const FingerImage gImage, NByte t1,
	NByte t2, NInt32 w1, NInt32 w2, NInt32 w3) noexcept;
NResult FingerBinarizeAdaptive(NInt32 width, NInt32 height, FingerImage image, const FingerImage gImage, NByte t1,
	NByte t2, const FingerBinarizeMeans &means) noexcept;
// Borders white; an interior pixel white when five of its nine are.
NResult FingerMajority3x3(NInt32 width, NInt32 height, FingerImage image) noexcept;
// The light pass's majority, centre and sides weighted above corners;
// output must not be the image.
void FingerWeightedMajority3x3(NInt32 width, NInt32 height, const FingerImage image, FingerImage output) noexcept;
// Light pass: moves thick ridges' corner pixels so that diagonal links
// thin into the skeleton the full pass would give.
NResult FingerShiftContourPixels(NInt32 width, NInt32 height, FingerImage image) noexcept;

}

#endif
