/*
 * Turns results of the C handle calls into plain values that tests can compare and print. Failed
 * shape calls are reported as test failures but do not stop the helper.
 */
#ifndef ENGINE_TEST_SUPPORT_H_INCLUDED
#define ENGINE_TEST_SUPPORT_H_INCLUDED

// What the engine's tests share: the thread's error record read as a chain
// (current error first, then its inner errors) and shapes made through the
// handle API.

#include <KitOwned.h>
#include <KitTest.h>
#include <LVShape.h>
#include <NErrors.h>
#include <NObject.h>
#include <string>
#include <vector>

namespace EngineTest
{

struct ErrorRecord
{
	NResult code;
	std::string message;
	std::string param;
	NInt externalError;
	std::string callStack;
};

// Returns an empty vector when no error is set.
inline std::vector<ErrorRecord> LastErrorChain()
{
	std::vector<ErrorRecord> chain;
	for (HNError hError = NErrorGetLast(); hError;)
	{
		ErrorRecord record{};
		NErrorGetCode(hError, &record.code);
		NErrorGetExternalError(hError, &record.externalError);
		record.message = KitTest::ErrorMessage(hError);
		record.param = KitTest::ErrorParam(hError);
		record.callStack = KitTest::ErrorCallStack(hError);
		chain.push_back(record);
		HNError hInner = nullptr;
		// A failed lookup ends the walk but keeps the records gathered so far; a null inner handle
		// ends it through the loop condition.
		if (NErrorGetInnerError(hError, &hInner) < 0) break;
		hError = hInner;
	}
	return chain;
}

using Handle = KitTest::OwnedHandle;

// A new shape with these points.
inline HLVShape MakeShape(const std::vector<NPointD> &points)
{
	HLVShape hShape = nullptr;
	EXPECT_EQ(LVShapeCreate(&hShape), N_OK);
	for (const NPointD &point : points) EXPECT_EQ(LVShapeAddPoint(hShape, &point), N_OK);
	return hShape;
}

inline std::vector<NPointD> PointsOf(HLVShape hShape)
{
	// The first call has no buffer and only asks for the count; the second must fill exactly that
	// many.
	const NResult count = LVShapeGetPoints(hShape, nullptr, 0);
	EXPECT_GE(count, 0);
	std::vector<NPointD> points(static_cast<size_t>(count > 0 ? count : 0));
	EXPECT_EQ(LVShapeGetPoints(hShape, points.data(), count), count);
	return points;
}

}

// Exact comparison, without tolerance.
inline bool operator==(const NPointD &a, const NPointD &b)
{
	return a.X == b.X && a.Y == b.Y;
}

// Lets GoogleTest print the coordinates when a comparison fails.
inline std::ostream &operator<<(std::ostream &stream, const NPointD &point)
{
	return stream << "(" << point.X << ", " << point.Y << ")";
}

#endif
