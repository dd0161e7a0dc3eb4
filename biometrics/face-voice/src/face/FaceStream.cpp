/*
 * Runs a session over a fixed number of frames: a start call sets the length, then each next-frame
 * call detects, locates features and extracts through the extractor's own handle functions and
 * collects the results in lists. The call that brings FramesSeen up to DurationInFrames also
 * finishes the session, either generalising the kept templates directly or going through
 * FinishLiveness, which weighs template similarity against background motion. What must survive
 * between calls lives in the extractor's stream block. A DurationInFrames of zero or less means no
 * session, so a start has to come before each sequence.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "face/FaceExtractor.h"
#include "face/FaceGrayImage.h"
#include "face/ScoreUtilities.h"
#include "features/NLRecordData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// One face template from a fixed number of video frames.  Without the
// liveness check the templates of the frames are generalised; with it the
// frames are first extracted small, the sequence is scored for how much
// the face varies and how still the background stays, and only a live one
// has its most representative frames extracted again and merged.

using namespace Biometrics;

namespace
{

NResult OutOfMemory() noexcept
{
	return NSetError(N_E_OUT_OF_MEMORY);
}

// The cast is unchecked, so T has to be the element type the list was set up with: HNImage,
// FaceDetectionDetails or HNLTemplate.
template <typename T>
T *ItemsOf(const NList &list) noexcept
{
	return static_cast<T *>(list.items);
}

// Restores on every path the extraction settings a step changes for a
// while.
class ExtractSettingsGuard
{
public:
	explicit ExtractSettingsGuard(FaceExtractorData &extractor) noexcept
		: extractor_(extractor), saved_(extractor.extract), maxRecords_(extractor.stream.MaxRecordsPerTemplate)
	{
	}
	~ExtractSettingsGuard()
	{
		// The whole extract block is saved, but what comes back is the quality flag, the
		// compression flag, the template size and the record limit. A step that changes another
		// field under this guard must have it restored here too.
		FaceExtractParams &extract = extractor_.extract;
		extract.CheckFaceQuality = saved_.CheckFaceQuality;
		extract.Compress = saved_.Compress;
		// The three translation types follow from the size, so applying the saved size brings them
		// back with it.
		FaceTemplateSizeApply(&extract, saved_.TemplateSize);
		extractor_.stream.MaxRecordsPerTemplate = maxRecords_;
	}
	ExtractSettingsGuard(const ExtractSettingsGuard &) = delete;
	ExtractSettingsGuard &operator=(const ExtractSettingsGuard &) = delete;

private:
	FaceExtractorData &extractor_;
	const FaceExtractParams saved_;
	const NInt32 maxRecords_;
};

// Gives the share of equal bits in the first blocks of two templates: 1800 equal bits in blocks of
// 300 bytes give 1800 / 2400 = 0.75. CheckKeptTemplates must have passed before, because the
// record lookups are not tested here, both blocks are read over the first one's size, and that
// size is the divisor.
double Similarity(HNLTemplate hA, HNLTemplate hB) noexcept
{
	HNLRecord hRecordA = nullptr, hRecordB = nullptr;
	NLTemplateGetRecord(hA, 0, &hRecordA);
	NLTemplateGetRecord(hB, 0, &hRecordB);
	NLRecordData &a = FaceRecordOf(hRecordA), &b = FaceRecordOf(hRecordB);
	const NSizeType size = a.subrecordSize;
	return EqualBitsCount(SubrecordsOf(a)[0].pData, SubrecordsOf(b)[0].pData, size, nullptr) / (8.0 * size);
}

// Each kept template holds one record of one block, all of one size.
NResult CheckKeptTemplates(const NList &templates) noexcept
{
	NUInt32 size = 0;
	for (NInt i = 0; i < templates.count; ++i)
	{
		HNLTemplate hTemplate = ItemsOf<HNLTemplate>(templates)[i];
		NInt count = 0;
		N_CHECK(NLTemplateGetRecordCount(hTemplate, &count));
		if (count != 1) return NSetError(N_E_INVALID_OPERATION);
		HNLRecord hRecord = nullptr;
		N_CHECK(NLTemplateGetRecord(hTemplate, 0, &hRecord));
		const NLRecordData &record = FaceRecordOf(hRecord);
		// The first record fixes the size for the rest, since Similarity reads both blocks over
		// one length. Zero is refused because Similarity divides by it.
		if (i == 0) size = record.subrecordSize;
		if (size == 0 || record.subrecords.count != 1 || record.subrecordSize != size)
			return NSetError(N_E_INVALID_OPERATION);
	}
	return N_OK;
}

// Extracts one frame and keeps the result for the end of the session. A frame that gives no
// template is not an error: the status tells why and the lists stay as they were. pDetails must
// already hold this frame's detection.
NResult ExtractFrame(FaceExtractorData &extractor, HNLExtractor hExtractor, HNImage hImage,
	FaceDetectionDetails *pDetails, NInt32 *pFrameStatus) noexcept
{
	FaceStreamParams &stream = extractor.stream;
	NHalfMadeObject tmpl;
	if (!stream.UseLivenessCheck)
	{
		N_CHECK(NLExtractorExtract(hExtractor, hImage, pDetails, pFrameStatus, tmpl.Out()));
		if (*pFrameStatus != faceStatusTemplateExtracted) return N_OK;
		HNLTemplate hTemplate = tmpl.Get();
		// The list takes over the handle once the add has succeeded; until then tmpl still owns
		// the template, so a failed add does not leak it.
		N_CHECK(NListAdd(&stream.KeptTemplates, sizeof(HNLTemplate), &hTemplate));
		tmpl.Release();
		return N_OK;
	}
	{
		// Small templates only, and never compressed: a one-block record has
		// nothing a compression could keep.
		ExtractSettingsGuard guard(extractor);
		FaceExtractParams &extract = extractor.extract;
		// These are the values FaceTemplateSizeApply sets for the small size. The guard's block
		// ends right after the extraction, so the caller's settings are back before anything is
		// stored.
		extract.CenterTranslType = 0;
		extract.CornerTranslType = -1;
		extract.SideTranslType = -1;
		extract.TemplateSize = faceTemplateSmall;
		extract.Compress = NFalse;
		N_CHECK(NLExtractorExtract(hExtractor, hImage, pDetails, pFrameStatus, tmpl.Out()));
	}
	if (*pFrameStatus != faceStatusTemplateExtracted) return N_OK;
	NHalfMadeObject image;
	N_CHECK(NObjectClone(hImage, image.Out()));
	HNImage hClone = image.Get();
	HNLTemplate hTemplate = tmpl.Get();
	// Entry i of the three lists belongs to the same frame. Room is reserved in all of them before
	// the first add, so running out of memory here leaves their counts equal, which FinishLiveness
	// demands.
	N_CHECK(NListEnsureCapacity(&stream.KeptImages, sizeof(HNImage), stream.KeptImages.count + 1));
	N_CHECK(NListEnsureCapacity(&stream.KeptDetails, sizeof(FaceDetectionDetails), stream.KeptDetails.count + 1));
	N_CHECK(NListEnsureCapacity(&stream.KeptTemplates, sizeof(HNLTemplate), stream.KeptTemplates.count + 1));
	N_CHECK(NListAdd(&stream.KeptImages, sizeof(HNImage), &hClone));
	image.Release();
	N_CHECK(NListAdd(&stream.KeptDetails, sizeof(FaceDetectionDetails), pDetails));
	N_CHECK(NListAdd(&stream.KeptTemplates, sizeof(HNLTemplate), &hTemplate));
	tmpl.Release();
	return N_OK;
}

// Judges the kept frames and, if they are live enough, builds the final template. With no kept
// frame it returns status 0, and NextFrame then reports the worst status of the single frames.
NResult FinishLiveness(HNLExtractor hExtractor, HNLTemplate *phTemplate, NInt32 *pBaseFrameIndex,
	NInt32 *pStatus) noexcept
{
	*pBaseFrameIndex = -1;
	*pStatus = 0;
	*phTemplate = nullptr;
	N_CHECK_TYPE(hExtractor, NLExtractorTypeOf);
	FaceExtractorData &extractor = FaceExtractorOf(hExtractor);
	FaceStreamParams &stream = extractor.stream;
	const NInt32 n = static_cast<NInt32>(stream.KeptTemplates.count);
	if (!stream.UseLivenessCheck || stream.FramesSeen != stream.DurationInFrames || stream.KeptImages.count != n ||
		stream.KeptDetails.count != n)
		return NSetError(N_E_INVALID_OPERATION);
	if (n == 0) return N_OK;
	N_CHECK(CheckKeptTemplates(stream.KeptTemplates));

	std::vector<double> similarities, sums;
	std::vector<DetectedFace> faces;
	std::vector<bool> chosen;
	try
	{
		// An n x n matrix stored by rows, with both halves filled. The diagonal stays 0, which
		// lets FaceStreamConsistencyCheck skip it as a non-positive value.
		similarities.assign(static_cast<size_t>(n) * n, 0.0);
		sums.assign(static_cast<size_t>(n), 0.0);
		chosen.assign(static_cast<size_t>(n), false);
		for (NInt32 i = 0; i < n; ++i) faces.push_back(ItemsOf<FaceDetectionDetails>(stream.KeptDetails)[i].Face);
	}
	catch (const std::bad_alloc &)
	{
		return OutOfMemory();
	}
	const HNLTemplate *phKept = ItemsOf<HNLTemplate>(stream.KeptTemplates);
	double total = 0;
	for (NInt32 i = 0; i < n; ++i)
	{
		for (NInt32 j = i + 1; j < n; ++j)
		{
			const double s = Similarity(phKept[i], phKept[j]);
			similarities[static_cast<size_t>(i) * n + j] = similarities[static_cast<size_t>(j) * n + i] = s;
			sums[static_cast<size_t>(i)] += s;
			sums[static_cast<size_t>(j)] += s;
			total += s;
		}
	}
	const double pairs = n * (n - 1) / 2.0;
	// The variation is the mean dissimilarity in thousandths, or 0 for a single frame, which has
	// no pairs. A mean similarity of 0.6 gives 400; with a motion score of 28 the liveness is
	// ((400 + 280) * 0.5 - 250) * 0.5 = 45.
	const double variation = pairs == 0 ? 0.0 : (1.0 - total / pairs) * 1000.0;
	NInt32 motion = 0;
	N_CHECK(FaceStreamMotionScore(ItemsOf<HNImage>(stream.KeptImages), faces.data(), n, &motion));
	double liveness = std::max(((variation + 10.0 * motion) * 0.5 - 250.0) * 0.5, 0.0);
	// From 11 frames on, a sequence that fails the consistency check scores 0 whatever its
	// variation and motion.
	if (n > 10 && !FaceStreamConsistencyCheck(similarities.data(), n)) liveness = 0;
	if (liveness < stream.LivenessThreshold)
	{
		*pStatus = faceStatusLivenessFailed;
		return N_OK;
	}

	// The frames most similar to the frames not yet chosen, one at a time.
	const NInt32 r = std::min(stream.BestRecordCount, n);
	for (NInt32 pick = 0; pick < r; ++pick)
	{
		// An open frame's sum covers its similarity to the other open frames. A chosen frame drops
		// to -1, so the search may start at 0 even after frame 0 is taken. With similarities 0.9
		// for frames 0 and 1, 0.8 for 0 and 2, and 0.6 for 1 and 2, the sums are 1.7, 1.5 and 1.4:
		// frame 0 goes first and leaves about 0.6 to each of the others.
		NInt32 w = 0;
		for (NInt32 j = 1; j < n; ++j)
		{
			if (!chosen[static_cast<size_t>(j)] && sums[static_cast<size_t>(j)] > sums[static_cast<size_t>(w)]) w = j;
		}
		for (NInt32 j = 0; j < n; ++j)
		{
			if (!chosen[static_cast<size_t>(j)])
				sums[static_cast<size_t>(j)] -= similarities[static_cast<size_t>(j) * n + w];
		}
		sums[static_cast<size_t>(w)] = -1;
		chosen[static_cast<size_t>(w)] = true;
	}

	ExtractSettingsGuard guard(extractor);
	// These frames already gave a template once, so the quality check is off for the second pass.
	// Size, translation types and compression are again the caller's own.
	extractor.extract.CheckFaceQuality = NFalse;
	std::vector<NHalfMadeObject> collected;
	std::vector<HNLTemplate> handles;
	try
	{
		collected.reserve(16);
		for (NInt32 i = 0; i < n; ++i)
		{
			if (!chosen[static_cast<size_t>(i)]) continue;
			NInt32 status = 0;
			NHalfMadeObject tmpl;
			FaceDetectionDetails details = ItemsOf<FaceDetectionDetails>(stream.KeptDetails)[i];
			N_CHECK(NLExtractorExtract(hExtractor, ItemsOf<HNImage>(stream.KeptImages)[i], &details, &status, tmpl.Out()));
			if (status != faceStatusTemplateExtracted) continue;
			// The plain handles form the array NLExtractorGeneralize takes, while collected owns
			// the same templates and must outlive that call.
			handles.push_back(tmpl.Get());
			collected.push_back(std::move(tmpl));
		}
	}
	catch (const std::bad_alloc &)
	{
		return OutOfMemory();
	}
	if (handles.empty())
	{
		*pStatus = faceStatusNoTemplateFromStream;
		return N_OK;
	}
	extractor.stream.MaxRecordsPerTemplate = 1;
	NInt32 discarded = 0;
	N_CHECK(NLExtractorGeneralize(hExtractor, static_cast<NInt32>(handles.size()), handles.data(), pStatus, &discarded,
		phTemplate));
	*pBaseFrameIndex = stream.FramesSeen - 1;
	return N_OK;
}

// Handles one frame and, on the last, the whole sequence. Before the last frame the caller gets
// status 0 and no template even if this frame yielded nothing; that outcome is held in
// WorstStatus.
NResult NextFrame(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetails, NInt32 *pBaseFrameIndex,
	HNLTemplate *phTemplate, NInt32 *pStatus) noexcept
{
	FaceExtractorData &extractor = FaceExtractorOf(hExtractor);
	FaceStreamParams &stream = extractor.stream;
	pDetails->FaceAvailable = NFalse;
	pDetails->EyesAvailable = NFalse;
	++stream.FramesSeen;
	N_CHECK(NLExtractorDetectFace(hExtractor, hImage, &pDetails->FaceAvailable, &pDetails->Face));
	NInt32 frameStatus = faceStatusNoFace;
	if (pDetails->FaceAvailable)
	{
		const DetectedFace face = pDetails->Face;
		N_CHECK(NLExtractorDetectFacialFeatures(hExtractor, hImage, &face, pDetails));
		N_CHECK(ExtractFrame(extractor, hExtractor, hImage, pDetails, &frameStatus));
	}
	// Codes above 1 are failures and the highest one wins: 2 followed by 102 leaves 102.
	if (frameStatus > 1) stream.WorstStatus = std::max(stream.WorstStatus, frameStatus);
	if (stream.FramesSeen != stream.DurationInFrames) return N_OK;

	NInt32 finalStatus = 0;
	if (stream.UseLivenessCheck)
	{
		N_CHECK(FinishLiveness(hExtractor, phTemplate, pBaseFrameIndex, &finalStatus));
	}
	else if (stream.KeptTemplates.count == 0)
	{
		finalStatus = faceStatusNoTemplateFromStream;
	}
	else
	{
		NInt32 discarded = 0;
		N_CHECK(NLExtractorGeneralize(hExtractor, static_cast<NInt32>(stream.KeptTemplates.count),
			ItemsOf<HNLTemplate>(stream.KeptTemplates), &finalStatus, &discarded, phTemplate));
		if (finalStatus == faceStatusTemplateExtracted) *pBaseFrameIndex = stream.FramesSeen - 1;
	}
	// A successful end hides the frames that failed on the way. Otherwise the higher code is
	// reported, so a final 300 outranks a frame's 102, while a final 0 lets the 102 through.
	stream.WorstStatus = finalStatus == faceStatusTemplateExtracted ? 1 : std::max(stream.WorstStatus, finalStatus);
	*pStatus = stream.WorstStatus;
	// Closes the session, so a further frame is refused until the next start. The kept items stay
	// in their lists until FaceStreamClear runs, at that start or at disposal.
	stream.DurationInFrames = -1;
	stream.StreamActive = NFalse;
	return N_OK;
}

} // namespace

// Writes the mean gray of each length x length block, by rows, rounded down. pAverages needs
// (width / length) * (height / length) entries. Pixels beyond the last whole block are left out: a
// width of 10 with length 4 gives 2 columns and ignores the last 2 pixels.
NResult Biometrics::FaceBlockMeans(HNImage hImage, NInt32 length, NInt32 *pAverages) noexcept
{
	N_CHECK_NULL(pAverages);
	if (length <= 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "len is out of range", "len");
	FaceGray gray;
	N_CHECK(FaceGrayRead(hImage, &gray));
	const NUInt32 columns = gray.width / length, rows = gray.height / length;
	const NInt32 area = length * length;
	for (NUInt32 by = 0; by < rows; ++by)
	{
		for (NUInt32 bx = 0; bx < columns; ++bx)
		{
			NInt32 sum = 0;
			for (NInt32 y = 0; y < length; ++y)
			{
				const NByte *pRow = gray.Row(by * length + y) + bx * length;
				for (NInt32 x = 0; x < length; ++x) sum += pRow[x];
			}
			pAverages[by * columns + bx] = sum / area;
		}
	}
	return N_OK;
}

// Gives one rectangle around the faces of two frames, widened by 30 percent of the face size on
// each side. Each edge comes from the face that reaches farthest that way, so left and right may
// use different widths. A face at X 100 with width 50, taken alone, gives 85 to 165. The edges may
// lie outside the image, as they serve only for comparisons.
void Biometrics::FaceMotionRegion(const DetectedFace *pFaces, NInt32 a, NInt32 b, NInt32 *pLeft, NInt32 *pRight,
	NInt32 *pTop, NInt32 *pBottom) noexcept
{
	const DetectedFace &fa = pFaces[a], &fb = pFaces[b];
	const DetectedFace &leftmost = fa.X < fb.X ? fa : fb;
	const DetectedFace &rightmost = static_cast<NInt64>(fa.X) + fa.Width > static_cast<NInt64>(fb.X) + fb.Width ? fa : fb;
	const DetectedFace &topmost = fa.Y < fb.Y ? fa : fb;
	const DetectedFace &lowest = static_cast<NInt64>(fa.Y) + fa.Height > static_cast<NInt64>(fb.Y) + fb.Height ? fa : fb;
	*pLeft = leftmost.X - static_cast<NInt32>(0.3 * leftmost.Width);
	*pRight = rightmost.X + static_cast<NInt32>(1.3 * rightmost.Width);
	*pTop = topmost.Y - static_cast<NInt32>(0.3 * topmost.Height);
	*pBottom = lowest.Y + static_cast<NInt32>(1.3 * lowest.Height);
}

// Returns the mean absolute difference, rounded down, of the 4 x 4 block means outside the region.
// Both arrays must have the layout FaceBlockMeans makes with length 4. If the region covers all
// blocks there is nothing to compare and the result is 0.
NInt32 Biometrics::FaceBackgroundDifference(const NInt32 *pA, const NInt32 *pB, NInt32 left, NInt32 right, NInt32 top,
	NInt32 bottom, NInt32 width, NInt32 height) noexcept
{
	if (height < 4) return 0;
	const NInt32 w4 = width / 4;
	NInt64 sum = 0, counted = 0;
	for (NInt32 y = 0; y + 3 < height; y += 4)
	{
		const bool wholeRow = y + 3 < top || y > bottom;
		for (NInt32 c = 0; c < w4; ++c)
		{
			const NInt32 x = 4 * c;
			// A block that merely touches the region is left out: with left at 85 the block of
			// columns 84 to 87 is skipped and the one of 80 to 83 is counted.
			if (!wholeRow && !(x + 3 < left || x > right)) continue;
			const size_t at = static_cast<size_t>(y / 4) * w4 + c;
			sum += std::abs(pA[at] - pB[at]);
			++counted;
		}
	}
	return counted == 0 ? 0 : static_cast<NInt32>(sum / counted);
}

// Scores how still the background is: 30 when nothing changes, 25 for a mean block difference of
// 5, and below zero for differences above 30. Fewer than 10 frames, or frames of unequal size,
// give 0 without an error, and the liveness then rests on the variation alone.
NResult Biometrics::FaceStreamMotionScore(const HNImage *phImages, const DetectedFace *pFaces, NInt32 count,
	NInt32 *pScore) noexcept
{
	N_CHECK_NULL(pScore);
	*pScore = 0;
	if (count < 10) return N_OK;
	N_CHECK_NULL(phImages);
	N_CHECK_NULL(pFaces);
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(phImages[0], &width));
	N_CHECK(NImageGetHeight(phImages[0], &height));
	for (NInt32 i = 1; i < count; ++i)
	{
		NUInt32 w = 0, h = 0;
		N_CHECK(NImageGetWidth(phImages[i], &w));
		N_CHECK(NImageGetHeight(phImages[i], &h));
		if (w != width || h != height) return N_OK;
	}
	const size_t blocks = static_cast<size_t>(width / 4) * (height / 4);
	std::vector<NInt32> means;
	try
	{
		means.resize(blocks * count);
	}
	catch (const std::bad_alloc &)
	{
		return OutOfMemory();
	}
	for (NInt32 i = 0; i < count; ++i) N_CHECK(FaceBlockMeans(phImages[i], 4, means.data() + blocks * i));
	const auto at = [&](NInt32 frame) { return means.data() + blocks * frame; };
	const NInt32 w = static_cast<NInt32>(width), h = static_cast<NInt32>(height);
	// Ten frames give 9 comparisons of neighbours and 5 across a distance of five frames, so k is
	// 14. The minimum of 10 frames keeps k above zero.
	NInt64 sum = 0, k = 0;
	NInt32 left = 0, right = 0, top = 0, bottom = 0;
	for (NInt32 j = 0; j + 1 < count; ++j)
	{
		FaceMotionRegion(pFaces, j, j + 1, &left, &right, &top, &bottom);
		sum += FaceBackgroundDifference(at(j + 1), at(j), left, right, top, bottom, w, h);
		++k;
		// The newest frame also against an older one, so a slow drift of
		// the background counts too.
		if (j >= 4)
		{
			FaceMotionRegion(pFaces, j + 1, j - 4, &left, &right, &top, &bottom);
			sum += FaceBackgroundDifference(at(j + 1), at(j - 4), left, right, top, bottom, w, h);
			++k;
		}
	}
	*pScore = static_cast<NInt32>(30 - sum / k);
	return N_OK;
}

// Passes when at least two of three tests on the similarity matrix hold. pS must be the full
// symmetric n x n matrix with a zero diagonal, as FinishLiveness builds it.
bool Biometrics::FaceStreamConsistencyCheck(const double *pS, NInt32 n) noexcept
{
	std::vector<double> sorted(pS, pS + static_cast<size_t>(n) * n);
	std::sort(sorted.begin(), sorted.end());
	// Skips the zeros, the diagonal among them, to reach the lowest positive similarity.
	const size_t first = static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), 0.0) - sorted.begin());
	const bool t1 = first < sorted.size() && sorted[first] >= 0.5;
	double lowest = 0;
	// Each pair stands in the matrix twice, so the ten lowest entries are five pairs.
	for (size_t i = first; i < first + 10 && i < sorted.size(); ++i) lowest += sorted[i];
	const bool t2 = lowest / 10 >= 0.506;
	static constexpr double weights[9] = {0.75, 0.31, 0.084, 0.501, 1.0, 0.501, 0.084, 0.31, 0.75};
	double windows = 0;
	const NInt32 starts = n - 9;
	for (NInt32 j = 0; j + 9 < n; ++j)
	{
		double w = 0;
		// Runs along the entries just above the diagonal, the similarities of neighbouring frames.
		// The weights add up to 4.29, so neighbours all at 0.7 give about 0.334 and pass 0.295,
		// while 0.6 gives 0.286 and fails.
		for (int t = 0; t < 9; ++t) w += weights[t] * pS[static_cast<size_t>(j + t) * n + j + t + 1];
		windows += w / 9;
	}
	// With 9 frames or fewer no window fits; the test then fails before the division.
	const bool t3 = starts > 0 && windows / starts >= 0.295;
	return t1 + t2 + t3 >= 2;
}

// May also be called in the middle of a session, which it replaces. The length must be positive,
// since zero and less stand for no session.
NResult NLExtractorExtractStart(HNLExtractor hExtractor, NInt32 durationInFrames) noexcept
{
	N_CHECK_TYPE(hExtractor, NLExtractorTypeOf);
	if (durationInFrames <= 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "durationInFrames is out of range", "durationInFrames");
	FaceStreamParams &stream = FaceExtractorOf(hExtractor).stream;
	FaceStreamClear(stream);
	stream.DurationInFrames = durationInFrames;
	stream.WorstStatus = 0;
	stream.StreamActive = NTrue;
	return N_OK;
}

// Outputs are reset only after the pointer and session checks, so a refused call leaves them
// untouched.
NResult NLExtractorExtractNextFrameEx(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetectionDetails,
	NInt32 *pBaseFrameIndex, HNLTemplate *phTemplate, NInt32 *pStatus) noexcept
{
	N_CHECK_TYPE(hExtractor, NLExtractorTypeOf);
	N_CHECK_NULL(pDetectionDetails);
	N_CHECK_NULL(pBaseFrameIndex);
	N_CHECK_NULL(phTemplate);
	N_CHECK_NULL(pStatus);
	FaceStreamParams &stream = FaceExtractorOf(hExtractor).stream;
	if (stream.DurationInFrames <= 0)
		return NSetError(N_E_INVALID_OPERATION, "Extraction from stream is not initialized");
	*pBaseFrameIndex = -1;
	*phTemplate = nullptr;
	*pStatus = 0;
	const NResult result = NextFrame(hExtractor, hImage, pDetectionDetails, pBaseFrameIndex, phTemplate, pStatus);
	if (N_FAILED(result))
	{
		// An error on one frame ends the whole session, and the caller must start again. A
		// template already made is freed, so a failed call hands out nothing.
		stream.DurationInFrames = -1;
		stream.StreamActive = NFalse;
		NObjectFree(*phTemplate);
		*phTemplate = nullptr;
		*pBaseFrameIndex = -1;
	}
	return result;
}

NResult NLExtractorExtractNextFrame(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetectionDetails,
	HNLTemplate *phTemplate, NInt32 *pStatus) noexcept
{
	NInt32 baseFrameIndex = -1;
	return NLExtractorExtractNextFrameEx(hExtractor, hImage, pDetectionDetails, &baseFrameIndex, phTemplate, pStatus);
}
