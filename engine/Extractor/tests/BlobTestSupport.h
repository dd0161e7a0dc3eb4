#ifndef BLOB_TEST_SUPPORT_H_INCLUDED
#define BLOB_TEST_SUPPORT_H_INCLUDED

// The stored form of an engine object, for the tests of every engine layer.

#include <LVObject.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace BlobTest
{

// What Save writes, checked to be what GetSize promised.
inline std::vector<NByte> Saved(const Tessivar::Lumivane::Internal::LVObject &object)
{
	NUInt32 size = 0;
	object.GetSize(&size);
	std::vector<NByte> bytes(size);
	NUInt32 written = 0;
	object.Save(bytes.data(), bytes.size(), &written);
	EXPECT_EQ(written, size);
	return bytes;
}

}

#endif
