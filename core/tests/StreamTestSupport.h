#ifndef KIT_STREAM_TEST_SUPPORT_H_INCLUDED
#define KIT_STREAM_TEST_SUPPORT_H_INCLUDED

// Helpers of the stream tests: an owning handle, memory streams with known
// content and the content of a memory stream.

#include <KitOwned.h>
#include <NMemoryStream.h>
#include <NObject.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KitTest
{

using Object = OwnedHandle;

using Bytes = std::vector<NByte>;

// 0, 1, 2, ... count - 1.
inline Bytes Sequence(size_t count)
{
	Bytes bytes(count);
	for (size_t i = 0; i < count; i++) bytes[i] = static_cast<NByte>(i);
	return bytes;
}

// A growable memory stream holding bytes, positioned at 0.
inline Object MemoryStreamWith(const Bytes &bytes)
{
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), N_OK);
	EXPECT_EQ(NStreamWrite(hStream, bytes.data(), bytes.size()), N_OK);
	EXPECT_EQ(NStreamSetPosition(hStream, 0), N_OK);
	return Object(hStream);
}

inline Bytes ContentOf(HNMemoryStream hStream)
{
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), N_OK);
	Bytes bytes(static_cast<size_t>(length));
	EXPECT_EQ(NMemoryStreamCopyTo(hStream, bytes.data()), N_OK);
	return bytes;
}

inline NLong PositionOf(HNStream hStream)
{
	NLong position = -1;
	EXPECT_EQ(NStreamGetPosition(hStream, &position), N_OK);
	return position;
}

}

#endif
