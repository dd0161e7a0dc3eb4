/*
 * Checks how a texture template of 96 float values is saved, loaded, assigned and exposed. Saved
 * yields the tagged layout (22-byte header, 406 bytes in all), OlderBlob the untagged one (24-byte
 * header, 408 bytes for 96 values). LoadCode loads such bytes into a fresh template and turns the
 * outcome into a result code, 0 for success. The refusal tests damage chosen fields in a copy of a
 * good blob, so that the code returned can be traced to that damage.
 */
#include <FtrTemplateTexture.hpp>
#include <KitClassTest.h>
#include <cstring>
#include <vector>

namespace TextureTemplateCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

void PutUInt32(std::vector<NByte> &blob, size_t offset, NUInt32 value)
{
	// Byte i takes bits 8i to 8i + 7, so the order is little-endian on any host: 406 (0x196) is
	// stored as 96 01 00 00. The vector must already reach offset + 3.
	for (int i = 0; i < 4; i++) blob[offset + static_cast<size_t>(i)] = static_cast<NByte>(value >> (8 * i));
}

NUInt32 GetUInt32(const std::vector<NByte> &blob, size_t offset)
{
	NUInt32 value = 0;
	for (int i = 0; i < 4; i++) value |= static_cast<NUInt32>(blob[offset + static_cast<size_t>(i)]) << (8 * i);
	return value;
}

void Fill(FtrTemplateTexture &texture)
{
	// Multiples of 100.5 up to 9547.5 are exact in a float, so the tests can compare them bit for
	// bit.
	for (NUInt32 i = 0; i < 96; i++) texture.values[i] = static_cast<float>(i) * 100.5f;
}

std::vector<NByte> Saved(const FtrTemplateTexture &texture)
{
	std::vector<NByte> blob(406);
	NUInt32 size = 0;
	texture.Save(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, 406u);
	return blob;
}

// The older untagged layout of count values.
std::vector<NByte> OlderBlob(NUInt32 count)
{
	std::vector<NByte> blob(24 + 4 * count);
	PutUInt32(blob, 0, 6);
	PutUInt32(blob, 4, 24 + 4 * count);
	PutUInt32(blob, 8, 1);
	PutUInt32(blob, 12, count);
	PutUInt32(blob, 16, 16);
	PutUInt32(blob, 20, 6);
	for (NUInt32 i = 0; i < count; i++)
	{
		const float value = static_cast<float>(i) + 0.25f;
		std::memcpy(&blob[24 + 4 * i], &value, 4);
	}
	return blob;
}

// bufferSize is separate from the blob so that a case can announce fewer bytes than the vector
// holds. It must not exceed blob.size(), or Load would be told of bytes that are not there.
NResult LoadCode(const std::vector<NByte> &blob, NSizeType bufferSize, bool *pEmptied = nullptr)
{
	FtrTemplateTexture texture;
	NUInt32 size = 0;
	NExceptionPtr p = KitClassTest::Catch([&] { texture.Load(blob.data(), bufferSize, &size); });
	if (pEmptied) *pEmptied = texture.header == nullptr && texture.values == nullptr;
	return p ? p->GetCode() : 0;
}

}

TEST(FtrTemplateTexture, FreshTemplateSavesItsBlob)
{
	FtrTemplateTexture texture;
	// In memory a fresh template counts 24 + 4 · 96 = 408 bytes, like the untagged layout; GetSize
	// below reports the tagged blob, 22 + 4 · 96 = 406.
	EXPECT_EQ(texture.header->size, 408u);
	EXPECT_EQ(texture.header->count, 96u);
	EXPECT_EQ(texture.header->scaleCount, 16u);
	EXPECT_EQ(texture.header->orientationCount, 6u);
	Fill(texture);
	NUInt32 size = 0;
	texture.GetSize(&size);
	EXPECT_EQ(size, 406u);

	std::vector<NByte> shortBuffer(405);
	NExceptionPtr p = KitClassTest::Catch([&] { texture.Save(shortBuffer.data(), shortBuffer.size(), &size); });
	// Fatal on failure, because the next line dereferences p.
	ASSERT_TRUE(KitClassTest::IsException(p.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	EXPECT_EQ(KitClassTest::Text(p->GetMessage()), u"bufferSize");

	const std::vector<NByte> blob = Saved(texture);
	EXPECT_EQ(std::memcmp(blob.data(), "STT\x20", 4), 0);
	EXPECT_EQ(blob[4] | blob[5] << 8, 22);
	EXPECT_EQ(GetUInt32(blob, 6), 406u);
	EXPECT_EQ(GetUInt32(blob, 10), 96u);
	EXPECT_EQ(GetUInt32(blob, 14), 16u);
	EXPECT_EQ(GetUInt32(blob, 18), 6u);
	float last;
	std::memcpy(&last, &blob[22 + 4 * 95], 4);
	EXPECT_EQ(last, 95 * 100.5f);

	FtrTemplateTexture loaded;
	loaded.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, 406u);
	EXPECT_EQ(loaded.header->size, 406u);
	EXPECT_EQ(std::memcmp(loaded.values, texture.values, 96 * sizeof(float)), 0);
	EXPECT_EQ(loaded.ownsValues, 1);
}

TEST(FtrTemplateTexture, TaggedBlobsThatDoNotAddUpAreRefused)
{
	FtrTemplateTexture texture;
	Fill(texture);
	const std::vector<NByte> good = Saved(texture);
	std::vector<NByte> minor = good;
	minor[3] = 0x21;
	EXPECT_EQ(LoadCode(minor, minor.size()), 0);

	struct Case
	{
		const char *what;
		size_t offset;
		NUInt32 value; // written as u32 at offset, or as one byte at 3
		NSizeType bufferSize;
		NResult code;
	} cases[] = {
		{"version 3.0", 3, 0x30, 406, N_E_FILE_FORMAT},
		{"count 95 for total 406", 10, 95, 406, N_E_FILE_FORMAT},
		{"count 97 with its total", 10, 97, 410, N_E_FILE_FORMAT},
		{"values beyond the buffer", 0, 0, 405, N_E_FILE_FORMAT},
		{"shorter than a header", 0, 0, 21, N_E_FAILED},
	};
	for (const Case &c : cases)
	{
		std::vector<NByte> bad = good;
		// Keeps the vector at least as long as the announced size: the 410 case gains four zero
		// bytes, the 405 and 21 cases stay at 406.
		bad.resize(std::max<size_t>(bad.size(), c.bufferSize));
		if (c.offset == 3)
			bad[3] = static_cast<NByte>(c.value);
		else if (c.offset)
			PutUInt32(bad, c.offset, c.value);
		// Makes the total 22 + 388 = 410, in step with count and buffer, so that only the
		// difference from the template's 96 values is left to refuse.
		if (c.offset == 10 && c.value == 97) PutUInt32(bad, 6, 22 + 4 * 97);
		bool emptied = false;
		EXPECT_EQ(LoadCode(bad, c.bufferSize, &emptied), c.code) << c.what;
		EXPECT_TRUE(emptied) << c.what;
	}
	// A header size below 22 is malformed; one past the buffer is cut short.
	std::vector<NByte> header = good;
	header[4] = 21;
	EXPECT_EQ(LoadCode(header, header.size()), N_E_FILE_FORMAT);
	// The two bytes form 0x01FF = 511, a header size beyond the 406 bytes given.
	header[4] = 0xFF;
	header[5] = 0x01;
	EXPECT_EQ(LoadCode(header, header.size()), N_E_END_OF_STREAM);
}

TEST(FtrTemplateTexture, OlderLayout)
{
	FtrTemplateTexture texture;
	const std::vector<NByte> older = OlderBlob(96);
	ASSERT_EQ(older.size(), 408u);
	NUInt32 size = 0;
	texture.Load(older.data(), older.size(), &size);
	EXPECT_EQ(size, 408u);
	EXPECT_EQ(texture.values[95], 95.25f);
	EXPECT_EQ(texture.header->count, 96u);

	std::vector<NByte> bad = older;
	PutUInt32(bad, 0, 7);
	EXPECT_EQ(LoadCode(bad, bad.size()), N_E_FILE_FORMAT);
	bad = older;
	PutUInt32(bad, 8, 2);
	EXPECT_EQ(LoadCode(bad, bad.size()), N_E_FILE_FORMAT);
	bad = older;
	// 404 is the total for 95 values, while the count still says 96.
	PutUInt32(bad, 4, 404);
	EXPECT_EQ(LoadCode(bad, bad.size()), N_E_FILE_FORMAT);
	// More values than the template holds, or than the buffer has.
	const std::vector<NByte> big = OlderBlob(200);
	EXPECT_EQ(LoadCode(big, big.size()), N_E_FILE_FORMAT);
	const std::vector<NByte> small = OlderBlob(10);
	EXPECT_EQ(LoadCode(small, small.size()), N_E_END_OF_STREAM); // shorter than the template's 408
	// Count 10 and total 64 agree, and the padding supplies the 408 bytes that the previous case
	// lacked. Unlike the tagged layout, this one may hold fewer values than the template.
	std::vector<NByte> padded = OlderBlob(10);
	padded.resize(408);
	EXPECT_EQ(LoadCode(padded, padded.size()), 0);
	std::vector<NByte> claims = older;
	PutUInt32(claims, 12, 95);
	PutUInt32(claims, 4, 24 + 4 * 95);
	EXPECT_EQ(LoadCode(claims, claims.size()), 0);
}

TEST(FtrTemplateTexture, AssignBufferAndValue)
{
	FtrTemplateTexture source, target;
	Fill(source);
	// Differs from a fresh template's 408, so the check on target proves that Assign copies the
	// field.
	source.header->size = 396;
	target.Assign(&source);
	EXPECT_EQ(target.header->size, 396u);
	EXPECT_EQ(std::memcmp(target.values, source.values, 96 * sizeof(float)), 0);
	EXPECT_THROW_N(target.Assign(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);

	void *pBuffer = nullptr;
	target.GetBuffer(&pBuffer);
	ASSERT_EQ(pBuffer, target.header);
	// The header is four 32-bit words with count at index 1; the values follow directly at word 4.
	const NUInt32 *pHeader = static_cast<const NUInt32 *>(pBuffer);
	EXPECT_EQ(pHeader[1], 96u);
	EXPECT_EQ(std::memcmp(pHeader + 4, source.values, 96 * sizeof(float)), 0);

	NInt32 value = 1234;
	target.GetValue(&value);
	EXPECT_EQ(value, 1234);

	// A template emptied by a failed load takes values again.
	std::vector<NByte> bad(406, 0);
	NUInt32 size;
	EXPECT_THROW_N(target.Load(bad.data(), bad.size(), &size), IO::NFileFormatException, N_E_FILE_FORMAT);
	EXPECT_EQ(target.header, nullptr);
	target.Assign(&source);
	EXPECT_EQ(target.values[5], source.values[5]);
}

} // namespace TextureTemplateCases
