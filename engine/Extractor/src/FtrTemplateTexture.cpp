/*
 * Keeps a texture template as a small header plus an array of up to Capacity floats, and converts
 * it to and from byte blobs. Load picks the tagged or the untagged layout by the leading letters,
 * while Save writes the tagged one. Empty drops both allocations, and Assign or Load makes them
 * again when needed. The header block has spare room behind it, which GetBuffer fills so that a
 * caller sees header and values in one piece.
 */
#include <FtrTemplateTexture.hpp>
#include <LVBlob.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag TemplateTag = LVMakeTag('S', 'T', 'T', 2, 0);
// Three letters, a version byte, a 16-bit header size, then the 32-bit total, count, scales and
// orientations: 3 + 1 + 2 + 4 * 4 = 22.
constexpr NUInt32 TaggedHeaderSize = 22;
constexpr NUInt32 UntaggedHeaderSize = 24;
constexpr NUInt32 DefaultScaleCount = 16;
constexpr NUInt32 DefaultOrientationCount = 6;

NUInt32 ReadUInt32(const NByte *p)
{
	// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 16 01
	// 00 00 in hex reads as 278.
	return static_cast<NUInt32>(p[0]) | static_cast<NUInt32>(p[1]) << 8 | static_cast<NUInt32>(p[2]) << 16 |
		static_cast<NUInt32>(p[3]) << 24;
}

[[noreturn]] void ThrowEndOfStream()
{
	throw new IO::NEndOfStreamException();
}

FtrTemplateTexture::Header *AllocateHeader()
{
	return static_cast<FtrTemplateTexture::Header *>(
		LVAllocate(1, sizeof(FtrTemplateTexture::Header) + FtrTemplateTexture::Capacity * sizeof(float)));
}

}

FtrTemplateTexture::FtrTemplateTexture() : IFtrTemplate(&TemplateTag)
{
	header = AllocateHeader();
	try
	{
		values = LVAllocateArray<float>(Capacity);
	}
	catch (...)
	{
		// No destructor runs for an object whose constructor throws, so the header is freed here.
		LVFree(header);
		throw;
	}
	ownsValues = 1;
	*header = Header{24 + 4 * Capacity, Capacity, DefaultScaleCount, DefaultOrientationCount};
}

FtrTemplateTexture::~FtrTemplateTexture()
{
	Empty();
}

void FtrTemplateTexture::Empty() noexcept
{
	LVFree(header);
	// Null pointers mark the template as empty for the other methods and keep the destructor from
	// freeing twice.
	header = nullptr;
	if (ownsValues) LVFree(values);
	values = nullptr;
	ownsValues = 0;
}

void FtrTemplateTexture::Assign(const FtrTemplateTexture *pTextureTemplate)
{
	if (!pTextureTemplate) ThrowArgumentNullException(u"textureTemplate");
	if (pTextureTemplate == this) return;
	const Header *pOther = pTextureTemplate->header;
	// The value array holds Capacity values for the template's whole life.
	if (!pOther || pOther->count > Capacity) ThrowArgumentException(u"textureTemplate");
	if (!header)
	{
		header = AllocateHeader();
		values = LVAllocateArray<float>(Capacity);
		ownsValues = 1;
	}
	*header = *pOther;
	if (pOther->count) std::memcpy(values, pTextureTemplate->values, pOther->count * sizeof(float));
}

void FtrTemplateTexture::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = TaggedHeaderSize + 4 * (header ? header->count : 0);
}

void FtrTemplateTexture::GetValue(NInt32 *) const
{
}

void FtrTemplateTexture::GetBuffer(void **ppBuffer) const
{
	// The copy behind the header is refreshed only by this call, and the block stays the
	// template's own: the pointer dies with Empty. An emptied template hands out null.
	if (!ppBuffer) ThrowArgumentNullException(u"ppBuffer");
	if (header && header->count <= Capacity && values)
		std::memcpy(header + 1, values, header->count * sizeof(float));
	*ppBuffer = header;
}

void FtrTemplateTexture::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 total = 0;
	GetSize(&total);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, total);
	if (total < TaggedHeaderSize || !header) LVThrowEngineError();
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteFrame(TemplateTag, TaggedHeaderSize, total);
	writer.WriteUInt32(header->count);
	writer.WriteUInt32(header->scaleCount);
	writer.WriteUInt32(header->orientationCount);
	// GetSize adds in 32 bits and can wrap: a count of 1073741824 gives a total of 22. The 64-bit
	// sum exposes that before a value is read.
	if (static_cast<NUInt64>(total) != TaggedHeaderSize + 4ull * header->count || header->count > Capacity)
		LVThrowEngineError();
	for (NUInt32 i = 0; i < header->count; i++) writer.WriteFloat(values[i]);
	LVFinishSave(writer, total, pSize);
}

void FtrTemplateTexture::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	try
	{
		if (bufferSize < TaggedHeaderSize) LVThrowEngineError();
		if (!header)
		{
			header = AllocateHeader();
			*header = Header{};
		}
		if (!values)
		{
			values = LVAllocateArray<float>(Capacity);
			ownsValues = 1;
		}
		const NByte *p = static_cast<const NByte *>(pBuffer);
		if (LVTagHasLetters(TemplateTag, reinterpret_cast<const char *>(p)))
			LoadTagged(pBuffer, bufferSize, pSize);
		else
			LoadUntagged(pBuffer, bufferSize, pSize);
		ownsValues = 1;
	}
	catch (...)
	{
		// Loading overwrites in place, so after a failure part way the old contents are lost and
		// the template ends up empty. The null checks above sit outside the try and leave it
		// untouched.
		Empty();
		throw;
	}
}

void FtrTemplateTexture::ReadValues(const NByte *p, NUInt32 count)
{
	for (NUInt32 i = 0; i < count; i++)
	{
		const NUInt32 bits = ReadUInt32(p + 4 * i);
		std::memcpy(&values[i], &bits, sizeof(float));
	}
}

void FtrTemplateTexture::LoadTagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if ((p[3] >> 4) != (TemplateTag.version >> 4)) LVThrowBadBlob();
	// A header longer than 22 bytes is accepted; its extra bytes are skipped because the values
	// are read from headerSize on.
	const NUInt32 headerSize = static_cast<NUInt32>(p[4]) | static_cast<NUInt32>(p[5]) << 8;
	if (headerSize < TaggedHeaderSize) LVThrowBadBlob();
	if (bufferSize < headerSize) ThrowEndOfStream();
	const NUInt32 total = ReadUInt32(p + 6), count = ReadUInt32(p + 10);
	// A count beyond the value array, or values beyond the buffer, do not
	// add up.
	if (static_cast<NUInt64>(total) != TaggedHeaderSize + 4ull * count || count > Capacity ||
		headerSize + 4ull * count > bufferSize)
		LVThrowBadBlob();
	*header = Header{total, count, ReadUInt32(p + 14), ReadUInt32(p + 18)};
	ReadValues(p + headerSize, count);
	*pSize = total;
}

void FtrTemplateTexture::LoadUntagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (header->size > bufferSize || bufferSize < UntaggedHeaderSize) ThrowEndOfStream();
	const NUInt32 first = ReadUInt32(p), total = ReadUInt32(p + 4), third = ReadUInt32(p + 8);
	const NUInt32 count = ReadUInt32(p + 12);
	if (first != 6 || third != 1) LVThrowBadBlob();
	if (count > Capacity || UntaggedHeaderSize + 4ull * count > bufferSize) LVThrowBadBlob();
	// The six leading words count in the total here: 100 values need 424, where the tagged form
	// has 422.
	if (static_cast<NUInt64>(total) != UntaggedHeaderSize + 4ull * count) LVThrowBadBlob();
	header->count = count;
	header->scaleCount = ReadUInt32(p + 16);
	header->orientationCount = ReadUInt32(p + 20);
	ReadValues(p + UntaggedHeaderSize, count);
	*pSize = total;
}

}
